// The post with libcurl: one easy handle per post, no redirects, http and
// https only, no signals (the handler may be single-threaded but curl's
// resolver must not raise SIGALRM into it).

#include "crash_upload.h"

#include <curl/curl.h>

#include <fmt/format.h>

namespace {

// Keeps at most 64 KiB of the answer but reports every byte as taken, since libcurl ends the
// transfer with a write error when the count differs. With 65,000 bytes held and 1,000 arriving,
// 536 are kept and 1,000 returned.
size_t appendAnswer(char* data, size_t size, size_t count, void* answer) {
    auto& body = *static_cast<std::string*>(answer);
    constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
    const std::size_t bytes = size * count;
    if (body.size() < kMaxAnswerBytes) body.append(data, std::min(bytes, kMaxAnswerBytes - body.size()));
    return bytes;
}

class CurlHttpClient final : public zrHttpClient {
public:
    CurlHttpClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlHttpClient() override { curl_global_cleanup(); }

    zrHttpResponse post(const std::string& url, const std::string& contentType, const std::string& body,
                        int timeoutMs) override {
        CURL* curl = curl_easy_init();
        if (curl == nullptr) throw zrHttpError("libcurl cannot start a transfer");
        curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
        // A header name without a value makes libcurl leave that header out, so a larger body is
        // not held back waiting for a 100 Continue.
        headers = curl_slist_append(headers, "Expect:");
        zrHttpResponse response;
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps only this pointer, so body must outlive curl_easy_perform. The size is set
        // separately because the body may contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "KelCrashHandler");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendAnswer);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        const CURLcode result = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // Handle and header list are already freed here, so the throw leaks neither; error is a
        // local array and still readable. An HTTP status such as 500 is no failure at this point:
        // it goes back to the caller in response.status.
        if (result != CURLE_OK)
            throw zrHttpError(fmt::format("{}: {}", url, error[0] != '\0' ? error : curl_easy_strerror(result)));
        response.status = static_cast<int>(status);
        return response;
    }
};

}  // namespace

std::unique_ptr<zrHttpClient> makeHttpClient() { return std::make_unique<CurlHttpClient>(); }
