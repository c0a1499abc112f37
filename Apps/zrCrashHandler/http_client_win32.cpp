// The post with WinHTTP, synchronous, within one overall time-out: WinHTTP's
// own time-outs bound each step, not the whole post (and Wine's bound even
// less), so a watchdog closes the request when the time is up, which ends
// whatever call waits on it.

#include "crash_upload.h"

#include "utf.h"

#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Closes its handle on every way out of post, including exceptions. A null handle is skipped,
// which is how a request the watchdog has already closed avoids a second close.
struct InternetHandle {
    HINTERNET handle = nullptr;
    ~InternetHandle() {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
};

// wchar_t is 16 bits wide on Windows, so the UTF-16 units carry over one for one.
std::wstring wide(const std::string& text) {
    const std::u16string utf16 = utf8ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

// Must be called straight after the failed call. The error code is read first, before the
// formatting can make calls that overwrite it.
[[noreturn]] void fail(const std::string& url, const char* step) {
    const DWORD error = GetLastError();
    throw zrHttpError(fmt::format("{}: {} failed: {}", url, step,
                                  error == ERROR_WINHTTP_TIMEOUT ? std::string("the server did not answer in time")
                                                                 : fmt::format("WinHTTP error {}", error)));
}

// Closes the request if the post has not finished when the time is up.
class Watchdog {
public:
    // Holds the caller's handle variable by reference, not a copy, so setting it to null is seen
    // by the InternetHandle that owns it.
    Watchdog(HINTERNET& request, int timeoutMs)
        : thread_([this, &request, timeoutMs] {
              std::unique_lock lock(mutex_);
              // The predicate covers a stop() that comes before the wait begins, as well as
              // spurious wake-ups. The result is false only when the time is up and finished_ is
              // still unset.
              if (!done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; })) {
                  expired_ = true;
                  WinHttpCloseHandle(request);
                  request = nullptr;
              }
          }) {}
    ~Watchdog() { stop(); }
    // Ends the watch; whether the time had run out before.
    bool stop() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        // post calls stop() and the destructor calls it again; the second call finds nothing to
        // join and returns the same result. After the join no other thread can change expired_, so
        // it is read without the lock.
        if (thread_.joinable()) thread_.join();
        return expired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool expired_ = false;
    // Declared last because the thread starts in the constructor and uses the members above at
    // once; they have to be initialised before it.
    std::thread thread_;
};

class WinHttpClient final : public zrHttpClient {
public:
    zrHttpResponse post(const std::string& url, const std::string& contentType, const std::string& body,
                        int timeoutMs) override {
        std::wstring wideUrl = wide(url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = DWORD(-1);
        parts.dwUrlPathLength = DWORD(-1);
        parts.dwExtraInfoLength = DWORD(-1);
        if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) ||
            (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
            throw zrHttpError(fmt::format("{}: not an http or https URL", url));
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";

        InternetHandle session{WinHttpOpen(L"KelCrashHandler", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0)};
        if (session.handle == nullptr) fail(url, "WinHttpOpen");
        WinHttpSetTimeouts(session.handle, timeoutMs, timeoutMs, timeoutMs, timeoutMs);
        InternetHandle connection{WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0)};
        if (connection.handle == nullptr) fail(url, "WinHttpConnect");
        InternetHandle request{WinHttpOpenRequest(connection.handle, L"POST", path.c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
        if (request.handle == nullptr) fail(url, "WinHttpOpenRequest");
        DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
        // With redirects off, a 3xx answer comes back to the caller as its status.
        WinHttpSetOption(request.handle, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
        // Declared after request, so it is destroyed first: the thread has ended before the
        // InternetHandle looks at the handle.
        Watchdog watchdog(request.handle, timeoutMs);
        try {
            zrHttpResponse response = exchange(request.handle, url, contentType, body);
            // An answer that completes just as the time runs out is dropped, and the time-out is
            // reported instead.
            if (!watchdog.stop()) return response;
        } catch (const zrHttpError&) {
            // Closing the request makes the waiting call fail with an error that says nothing of
            // the time limit. If the watchdog caused it, the message below replaces it; otherwise
            // the original error goes on.
            if (!watchdog.stop()) throw;
        }
        throw zrHttpError(fmt::format("{}: the server did not answer within {} ms", url, timeoutMs));
    }

private:
    static zrHttpResponse exchange(HINTERNET request, const std::string& url, const std::string& contentType,
                                   const std::string& body) {
        const std::wstring headers = wide("Content-Type: " + contentType + "\r\n");
        // The header length of -1 means a null-terminated string. Passing the body size as both
        // the optional and the total length sends the whole body with this call, so no
        // WinHttpWriteData follows.
        if (!WinHttpSendRequest(request, headers.c_str(), DWORD(-1), const_cast<char*>(body.data()),
                                DWORD(body.size()), DWORD(body.size()), 0))
            fail(url, "sending");
        if (!WinHttpReceiveResponse(request, nullptr)) fail(url, "receiving");
        zrHttpResponse response;
        DWORD status = 0, size = sizeof status;
        if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            fail(url, "reading the status");
        response.status = int(status);
        constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
        for (;;) {
            char buffer[4096];
            DWORD got = 0;
            if (!WinHttpReadData(request, buffer, sizeof buffer, &got)) fail(url, "reading the answer");
            if (got == 0) break;
            // Past 64 KiB the answer is still read to its end, but the rest is thrown away;
            // sixteen full buffers of 4096 bytes reach the limit.
            if (response.body.size() < kMaxAnswerBytes)
                response.body.append(buffer, std::min<std::size_t>(got, kMaxAnswerBytes - response.body.size()));
        }
        return response;
    }
};

}  // namespace

std::unique_ptr<zrHttpClient> makeHttpClient() { return std::make_unique<WinHttpClient>(); }
