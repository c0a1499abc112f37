// The crash handler on Windows (run under Wine with an X display): the
// dialog in this process, the symbol fall-backs on real modules, and the real
// KelCrashHandler.exe started by the real stand-in client.

#include "crash_dialog.h"
#include "crash_dialog_model.h"
#include "crash_dialog_win32.h"
#include "crash_report.h"
#include "crash_test_support.h"
#include "minidump/minidump_reader.h"
#include "paths.h"
#include "stackwalk/diagnostic_capture.h"
#include "stackwalk/stack_entry_print.h"
#include "stackwalk/stack_walk_target.h"
#include "stackwalk/symbol_lookup.h"
#include "system_info.h"
#include "test_directory.h"
#include "utf.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// On Windows wchar_t is a 16-bit UTF-16 unit, which is what lets the same memory be viewed as
// char16_t here.
std::string narrow(const std::wstring& text) {
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
std::wstring wide(const std::string& text) {
    const std::u16string converted = utf8ToUtf16(text);
    return std::wstring(converted.begin(), converted.end());
}

std::wstring besideThisProgram(const wchar_t* file) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring directory = self;
    return directory.substr(0, directory.find_last_of(L"\\/") + 1) + file;
}

// ---- the dialog in this process --------------------------------------------

struct ListColumn {
    std::string heading;
    int width;
    friend bool operator==(const ListColumn&, const ListColumn&) = default;
};

std::vector<ListColumn> columnsOf(HWND list) {
    std::vector<ListColumn> columns;
    // The list view's header control is asked, because it holds one item for each column.
    const int count = int(SendMessageW(ListView_GetHeader(list), HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < count; ++c) {
        wchar_t heading[64] = {};
        LVCOLUMNW column{};
        // The mask tells the control which members to fill in. Without LVCF_WIDTH, cx would stay
        // at its initial 0.
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = heading;
        column.cchTextMax = 64;
        SendMessageW(list, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
        columns.push_back({narrow(heading), column.cx});
    }
    return columns;
}

// Reads the list as the user sees it, row by row. The caller gives the number of columns, and a
// cell without text comes back as an empty string. The buffer's address travels in the message, so
// this works for a list in this process and not for one in another program.
std::vector<std::vector<std::string>> cellsOf(HWND list, int columns) {
    std::vector<std::vector<std::string>> rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < count; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c) {
            wchar_t text[512] = {};
            LVITEMW item{};
            item.iSubItem = c;
            item.pszText = text;
            item.cchTextMax = 512;
            // The row goes in the message's own parameter; the structure names only the column and
            // the buffer.
            SendMessageW(list, LVM_GETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
            row.push_back(narrow(text));
        }
        rows.push_back(row);
    }
    return rows;
}

// The dialog over a frame list, destroyed with the fixture.
class DialogFixture : public ::testing::Test {
protected:
    HWND open(const std::vector<zrStackEntry>& frames) {
        // The frames go into the global trace first, because createCrashDialog() is handed nothing
        // but the module and has no other way to get them.
        crashTrace().frames = frames;
        dialog_ = createCrashDialog(GetModuleHandleW(nullptr));
        EXPECT_NE(dialog_, nullptr);
        return dialog_;
    }
    void TearDown() override {
        // A test that destroys its dialog itself sets the member to null, so that the window is
        // not destroyed twice. The trace is emptied too, as the next test would otherwise start
        // with these frames.
        if (dialog_ != nullptr) DestroyWindow(dialog_);
        crashTrace() = {};
    }
    HWND dialog_ = nullptr;
};

TEST_F(DialogFixture, EmptyListHasLevelAndSymbolName) {
    HWND list = GetDlgItem(open({}), ZR_IDC_FRAME_LIST);
    // Without frames there is nothing to show a file or an offset for, so only the two basic
    // columns exist.
    EXPECT_EQ(columnsOf(list), (std::vector<ListColumn>{{"Level", 50}, {"Symbol Name", 310}}));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    wchar_t product[256] = {};
    GetDlgItemTextW(dialog_, ZR_IDC_PRODUCT, product, 256);
    EXPECT_EQ(narrow(product), productString());
}

TEST_F(DialogFixture, FramesWithFilesAndLines) {
    HWND list = GetDlgItem(open({{"game.exe", "Door::open", 0x10, "C:\\src\\door.cpp", 42, true},
                                 {"util.dll", "0x18001F2A0", 0, "", 0, false}}),
                           ZR_IDC_FRAME_LIST);
    // One frame with a file is enough to bring in the File and Line columns for the whole list.
    // The second frame has neither and leaves its cells blank, and the first one's offset 0x10 is
    // not shown. Of the path C:\src\door.cpp only the file name remains.
    EXPECT_EQ(columnsOf(list),
              (std::vector<ListColumn>{{"Level", 50}, {"Symbol Name", 220}, {"File", 90}, {"Line", 50}}));
    EXPECT_EQ(cellsOf(list, 4), (std::vector<std::vector<std::string>>{{"0", "game.exe!Door::open", "door.cpp", "42"},
                                                                       {"1", "util.dll!0x18001F2A0", "", ""}}));
}

TEST_F(DialogFixture, OffsetsWithoutLines) {
    HWND list = GetDlgItem(open({{"util.dll", "spawnPoint", 0x1A, "", 0, false}, {"", "lamp", 0, "", 0, false}}),
                           ZR_IDC_FRAME_LIST);
    // With no file in any frame an Offset column takes the place of File and Line. Offsets are
    // padded to eight hexadecimal digits, so 0x1A reads +0000001A and zero is still written out. A
    // frame without a module gets its symbol alone, with no exclamation mark before it.
    EXPECT_EQ(columnsOf(list), (std::vector<ListColumn>{{"Level", 50}, {"Symbol Name", 270}, {"Offset", 90}}));
    EXPECT_EQ(cellsOf(list, 3), (std::vector<std::vector<std::string>>{{"0", "util.dll!spawnPoint", "+0000001A"},
                                                                       {"1", "lamp", "+00000000"}}));
}

TEST_F(DialogFixture, CopyPutsTheFencedReportOnTheClipboard) {
    open({{"game.exe", "Door::open", 0x10, "C:\\src\\door.cpp", 42, true}});
    SetForegroundWindow(dialog_);
    SetActiveWindow(dialog_);
    // The click is sent, not posted, so the button's action has run by the time the call returns
    // and the clipboard can be read at once.
    SendMessageW(GetDlgItem(dialog_, ZR_IDC_COPY), BM_CLICK, 0, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    // The text is copied while the memory is locked and the clipboard open. The handle belongs to
    // the clipboard, so it is unlocked afterwards but not freed.
    const std::wstring copied = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
    if (data != nullptr) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(narrow(copied), "```\n" + crashReportText() + "\n```");
    EXPECT_TRUE(narrow(copied).ends_with("Level 00: game.exe!Door::open (File: door.cpp:42)\n```"));
}

// Two command links under a plain window, as the dialog has them.
// Runs the dialog's messages until WM_QUIT or the time is up; whether the
// loop ended.
bool runUntilQuit(HWND dialog, DWORD timeoutMs = 15000) {
    const DWORD start = GetTickCount();
    // The difference of two unsigned tick counts stays right even when the counter wraps to 0
    // between them.
    while (GetTickCount() - start < timeoutMs) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return true;
            // The dialog gets each message first, for its keyboard handling. One that it has
            // processed must not be translated and dispatched a second time.
            if (IsDialogMessageW(dialog, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The queue is empty at this point, so the short sleep keeps the wait from using up a
        // processor.
        Sleep(5);
    }
    return false;
}

std::string controlText(HWND dialog, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return narrow(text);
}

// Close Window sends the report first: "Sending report…" while the links
// wait, then the outcome, then the loop ends; a ticked box sends nothing.
TEST_F(DialogFixture, UploadRowSendsOnCloseUnlessTicked) {
    // The first round sends and the second ticks the box. Both must end the message loop, but only
    // one of the two callbacks may run in each.
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        open({});
        // The size is taken before the upload row is offered, to show below that the dialog grows
        // to make room for it.
        RECT before;
        GetWindowRect(dialog_, &before);
        // Holds the sending back until the state in between has been checked. It is set only after
        // the click has returned, so the sending has to run on another thread, and the values
        // shared with it are atomic.
        std::atomic<bool> release{false};
        std::atomic<int> sends{0};
        bool discarded = false;
        // A quit an earlier dialog's destruction left is not this one's.
        MSG stale;
        while (PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        offerUpload(dialog_, {[&] {
                                  ++sends;
                                  while (!release) Sleep(5);
                                  return std::string("Report sent: bp-7");
                              },
                              [&] { discarded = true; }});
        RECT after;
        GetWindowRect(dialog_, &after);
        EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
        EXPECT_EQ(controlText(dialog_, ZR_IDC_DO_NOT_SEND), "Do not send this report");
        if (ticked) CheckDlgButton(dialog_, ZR_IDC_DO_NOT_SEND, BST_CHECKED);
        // With the box unticked this returns while the sending is still held, which is what makes
        // the next checks possible: the status row announces the sending and the Close link is
        // disabled.
        SendMessageW(GetDlgItem(dialog_, ZR_IDC_CLOSE), BM_CLICK, 0, 0);
        if (!ticked) {
            EXPECT_EQ(controlText(dialog_, ZR_IDC_UPLOAD_STATUS), "Sending report\u2026");
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, ZR_IDC_CLOSE)));
            release = true;
        }
        EXPECT_TRUE(runUntilQuit(dialog_));
        // The status is read after the loop has ended but before the window is destroyed, so the
        // outcome is still in the row. With the box ticked the row was never written.
        EXPECT_EQ(controlText(dialog_, ZR_IDC_UPLOAD_STATUS), ticked ? "" : "Report sent: bp-7");
        EXPECT_EQ(sends.load(), ticked ? 0 : 1);
        EXPECT_EQ(discarded, ticked);
        DestroyWindow(dialog_);
        // Tells TearDown() that nothing is left to destroy, and frees the member for the dialog of
        // the next round.
        dialog_ = nullptr;
        // The quit the destruction posts.
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
}

TEST(CommandLinkGlyphs, OnlyFromWindows81) {
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
    // The glyphs are set on the controls with these two ids, so a bare parent with two such
    // buttons is enough and no crash dialog is needed.
    for (int id : {ZR_IDC_COPY, ZR_IDC_CLOSE})
        CreateWindowExW(0, L"BUTTON", L"link", WS_CHILD | 0x0E /* command link */, 0, 0, 300, 40, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
    // The structure starts out zeroed, so a button that was given no image list yields a null
    // handle.
    auto imageList = [parent](int id) {
        BUTTON_IMAGELIST images{};
        SendMessageW(GetDlgItem(parent, id), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
        return images.himl;
    };
    setCommandLinkGlyphs(parent, 6, 1);  // Windows 7
    EXPECT_EQ(imageList(ZR_IDC_COPY), nullptr);
    EXPECT_EQ(imageList(ZR_IDC_CLOSE), nullptr);
    // Version 10.0 has a lower minor number than the 6.1 above and must still get glyphs, so the
    // minor number may only count between equal major ones.
    setCommandLinkGlyphs(parent, 10, 0);
    for (int id : {ZR_IDC_COPY, ZR_IDC_CLOSE}) {
        HIMAGELIST images = imageList(id);
        ASSERT_NE(images, nullptr);
        const int count = ImageList_GetImageCount(images);
        EXPECT_TRUE(count == 1 || count == 5) << count;  // one highlight glyph without a theme, five with one
        int width = 0, height = 0;
        ImageList_GetIconSize(images, &width, &height);
        EXPECT_EQ(width, 24);
        EXPECT_EQ(height, 24);
    }
    // Destroying the parent destroys both buttons with it.
    DestroyWindow(parent);
}

// ---- symbol fall-backs on real modules ------------------------------------

// Wine's symbol handler gives short module names in lower case, Windows's in
// the file's own.
bool sameModule(const std::string& shortName, const std::string& expected) {
    // The invariant locale keeps the result independent of the user's language settings, and -1
    // means that the strings end at their terminating zero.
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, shortName.c_str(), -1, expected.c_str(), -1) ==
           CSTR_EQUAL;
}

// The symbol handler opened for this process through a real handle, as for
// another process, so that module files are read.
class RealModules : public ::testing::Test {
protected:
    void openSymbols() {
        process_ = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
        ASSERT_NE(process_, nullptr);
        zrWalkTarget target;
        // The target carries handles as plain 64-bit numbers, hence the casts. The ids beside them
        // name the same process and thread.
        target.processHandle = reinterpret_cast<uint64_t>(process_);
        target.processId = GetCurrentProcessId();
        target.threadHandle = reinterpret_cast<uint64_t>(GetCurrentThread());
        target.threadId = GetCurrentThreadId();
        walk_ = openStackWalkPlatform(target, context_);
    }
    void TearDown() override {
        // The walk was opened with the process handle, so it has to go before that handle is
        // closed. The copied modules are unloaded last.
        walk_.reset();
        if (process_ != nullptr) CloseHandle(process_);
        for (HMODULE module : loaded_) FreeLibrary(module);
    }
    // Loads a copy of the module without symbols; returns an address of its
    // code before its entry point, which the symbol handler may name.
    uint64_t loadCopy(const wchar_t* name, HMODULE* loaded = nullptr) {
        // Each test names a copy of its own, so it can check for that module name and even remove
        // the file without touching the original or another test's copy.
        const std::wstring copy = besideThisProgram(name);
        EXPECT_TRUE(CopyFileW(besideThisProgram(L"zrCrashNoSymbols.dll").c_str(), copy.c_str(), FALSE));
        HMODULE module = LoadLibraryW(copy.c_str());
        EXPECT_NE(module, nullptr);
        loaded_.push_back(module);
        if (loaded != nullptr) *loaded = module;
        // A module handle is the address the module is loaded at. It begins with the DOS header,
        // whose e_lfanew is the distance to the PE headers.
        const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            reinterpret_cast<const char*>(module) + reinterpret_cast<const IMAGE_DOS_HEADER*>(module)->e_lfanew);
        // The address returned is the first one of the code. This check makes sure that it really
        // lies before the entry point.
        EXPECT_LT(headers->OptionalHeader.BaseOfCode, headers->OptionalHeader.AddressOfEntryPoint);
        return reinterpret_cast<uint64_t>(module) + headers->OptionalHeader.BaseOfCode;
    }
    static uint64_t preferredBaseOf(const std::wstring& file) {
        // The base is read from the file because the header in memory may hold the address the
        // module was actually loaded at, which would make the rebasing in the test meaningless.
        std::ifstream in(narrow(file), std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        return reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes.data() + dos->e_lfanew)->OptionalHeader.ImageBase;
    }
    zrSymbolHandler& symbols() { return walk_->symbolHandler(); }

    HANDLE process_ = nullptr;
    std::vector<uint8_t> context_ = std::vector<uint8_t>(threadContextBytes());
    std::unique_ptr<zrStackWalkPlatform> walk_;
    std::vector<HMODULE> loaded_;
};

TEST_F(RealModules, ModuleWithoutSymbolsGivesTheRebasedAddress) {
    HMODULE module = nullptr;
    const uint64_t address = loadCopy(L"zrCrashNoSymbolsKept.dll", &module);
    openSymbols();
    DiagnosticCapture diagnostics;
    const zrStackEntry entry = symbolizeFrame(symbols(), 0, address);
    // Moves the address to where it would be had the module been loaded at its preferred base. For
    // example, 0x7FF612341000 in a module loaded at 0x7FF612340000 is 0x1000 into it, and with a
    // preferred base of 0x180000000 it becomes 0x180001000.
    const uint64_t rebased =
        address - reinterpret_cast<uint64_t>(module) + preferredBaseOf(besideThisProgram(L"zrCrashNoSymbolsKept.dll"));
    EXPECT_TRUE(sameModule(entry.module, "zrCrashNoSymbolsKept")) << entry.module;
    // The module name is taken from the entry itself, since its case may differ and the line above
    // has already checked it. The rebased address stands where the symbol's name would be, with
    // offset 0.
    EXPECT_EQ(entry, (zrStackEntry{entry.module, fmt::format("0x{:08X}", rebased), 0, "", 0, false}));
    EXPECT_TRUE(diagnostics.text().starts_with("Failed to get symbol for level 0: failed to lookup symbol: "))
        << diagnostics.text();
}

TEST_F(RealModules, AddressOutsideEveryModuleIsInProcessSpace) {
    openSymbols();
    DiagnosticCapture diagnostics;
    // 0x1000 lies in the lowest 64 KB of the address space, where Windows loads no module. The
    // number is therefore shown as it is, padded to eight digits.
    const zrStackEntry entry = symbolizeFrame(symbols(), 3, 0x1000);
    EXPECT_EQ(entry, (zrStackEntry{"", "0x00001000 (process space)", 0, "", 0, false}));
    EXPECT_NE(diagnostics.text().find("failed to get module info: "), std::string::npos) << diagnostics.text();
}

TEST_F(RealModules, ModuleWhoseFileIsGoneGivesTheOffset) {
    HMODULE module = nullptr;
    const uint64_t address = loadCopy(L"zrCrashNoSymbolsGone.dll", &module);
    openSymbols();
    // The file may go only now: it was needed to load the module, and the symbol handler has been
    // opened. What remains is a module that is known and a file that cannot be read for its
    // preferred base.
    const std::wstring file = besideThisProgram(L"zrCrashNoSymbolsGone.dll");
    // A loaded module's file may refuse to be deleted; moved away it is gone as well.
    if (!DeleteFileW(file.c_str()))
        ASSERT_TRUE(MoveFileExW(file.c_str(), (file + L".moved").c_str(), MOVEFILE_REPLACE_EXISTING));
    DiagnosticCapture diagnostics;
    const zrStackEntry entry = symbolizeFrame(symbols(), 1, address);
    EXPECT_TRUE(sameModule(entry.module, "zrCrashNoSymbolsGone")) << entry.module;
    // Without the preferred base the distance from the load address is all that can be given. The
    // mark "(offset)" keeps 0x00001000 from being read as an address.
    EXPECT_EQ(entry, (zrStackEntry{entry.module,
                                   fmt::format("0x{:08X} (offset)", address - reinterpret_cast<uint64_t>(module)), 0,
                                   "", 0, false}));
    EXPECT_NE(diagnostics.text().find("unable to virtualize address: couldn't CreateFile for module "),
              std::string::npos)
        << diagnostics.text();
}

// ---- the real programs ------------------------------------------------------

// A program started with its standard output on a pipe.
class ChildProcess {
public:
    ChildProcess(const std::wstring& program, const std::wstring& arguments) {
        // Makes both ends of the pipe inheritable, as the child can use its standard output only
        // if it inherits that handle.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        CreatePipe(&output_, &writeEnd, &inherit, 0);
        // The reading end stays with this process, so it is taken out of the inheritance again.
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        // The program is quoted because its path may contain spaces. The string has to be
        // writable, as CreateProcessW may change the command line in place.
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        PROCESS_INFORMATION info{};
        const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            nullptr, &startup, &info);
        EXPECT_TRUE(started) << narrow(program);
        // The child has its own copy by now. If this one stayed open, the pipe would never report
        // its end and readLine() would wait forever on a child that has already ended.
        CloseHandle(writeEnd);
        if (!started) return;
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        id_ = info.dwProcessId;
    }
    ~ChildProcess() {
        if (process_ != nullptr) {
            // A wait of zero only asks whether the process has ended. One that is still running,
            // as after a failed assertion, is terminated so that it does not outlive the test.
            if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
            CloseHandle(process_);
        }
        CloseHandle(output_);
    }
    DWORD id() const { return id_; }
    // Reads one byte at a time so that nothing beyond the newline is taken from the pipe and the
    // next call starts at the next line. When the child closes its end, the text so far is
    // returned, which may be empty.
    std::string readLine() {
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
        return line;
    }
    // The exit code, or -1 when it did not end in time.
    long waitForExit(DWORD timeoutMs = 30000) const {
        // When the time runs out the process is left running; the destructor deals with it.
        if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return long(code);
    }

private:
    HANDLE process_ = nullptr;
    HANDLE output_ = nullptr;
    DWORD id_ = 0;
};

// A process that this one did not start, opened while it runs so that its
// exit code can be read however soon it ends.
class OpenedProcess {
public:
    // Asks for just the rights that are used: to wait, to read the exit code and to terminate. The
    // process cannot be waited for by its id alone, and once it has ended the id may no longer
    // lead to it.
    explicit OpenedProcess(DWORD processId)
        : process_(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                               processId)) {
        EXPECT_NE(process_, nullptr) << "process " << processId;
    }
    ~OpenedProcess() {
        if (process_ == nullptr) return;
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
        CloseHandle(process_);
    }
    long waitForExit(DWORD timeoutMs = 30000) const {
        DWORD code = 0;
        // A process that could not be opened gives -1 like one that did not end, so a caller's
        // check of the exit code fails without a test for null.
        if (process_ == nullptr || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_, &code))
            return -1;
        return long(code);
    }

private:
    HANDLE process_;
};

// A visible top-level window of the process, with that title when one is given.
HWND findWindowOf(DWORD processId, const wchar_t* title = nullptr, std::chrono::milliseconds timeout = 30s) {
    struct Search {
        DWORD processId;
        const wchar_t* title;
        HWND found;
    } search{processId, title, nullptr};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The windows are looked through before the time is checked, so even a very short timeout
    // gives one full pass.
    do {
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                // A lambda that serves as a Windows callback cannot capture, so the search travels
                // through the parameter. Returning TRUE goes on to the next window and FALSE ends
                // the enumeration.
                auto* s = reinterpret_cast<Search*>(parameter);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t text[64] = {};
                GetWindowTextW(window, text, 64);
                if (owner != s->processId || !IsWindowVisible(window) || (s->title && wcscmp(text, s->title) != 0))
                    return TRUE;
                s->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

std::string clipboardText() {
    std::string text;
    // Another program may hold the clipboard, or the text may not have arrived yet. Both look like
    // an empty text and are tried again, up to 50 times with 100 ms between, so for about five
    // seconds.
    for (int attempt = 0; attempt < 50 && text.empty(); ++attempt) {
        if (OpenClipboard(nullptr)) {
            if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                text = narrow(static_cast<const wchar_t*>(GlobalLock(data)));
                GlobalUnlock(data);
            }
            CloseClipboard();
        }
        if (text.empty()) std::this_thread::sleep_for(100ms);
    }
    return text;
}

// Run before a test that copies, so that text from an earlier one cannot pass for the new report.
void clearClipboard() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// Where the dump goes when no report directory is set. The tests delete it first, so a dump found
// here afterwards is from their own run.
std::string dumpPath() { return joinPaths(logDirectory(), "crash.dmp"); }

bool fileExists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CrashKind {
    const char* mode;
    const char* crashFunction;
    const char* crashMark;  // the mark on the line of the crash
    uint32_t exceptionCode;
};

// GoogleTest finds this by its name and the argument's type, and prints the mode in place of the
// structure's raw bytes.
void PrintTo(const CrashKind& kind, std::ostream* out) { *out << kind.mode; }

class CrashKinds : public ::testing::TestWithParam<CrashKind> {};

TEST_P(CrashKinds, DumpsWalksAndShowsTheClientsFrames) {
    const CrashKind& kind = GetParam();
    DeleteFileW(wide(dumpPath()).c_str());
    clearClipboard();
    ChildProcess client(besideThisProgram(L"zrCrashDemoClient.exe"), wide(kind.mode));
    // The client reports in two lines: "ready" with the handler's process id, then, once it has
    // been released, "handled" with a time and the id of the crashed thread. Reading them also
    // keeps this test in step with the client.
    const std::string ready = client.readLine();
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;
    const DWORD handlerId = DWORD(std::stoul(ready.substr(6)));
    const OpenedProcess handler(handlerId);

    const std::string handled = client.readLine();
    ASSERT_TRUE(handled.starts_with("handled ")) << handled;
    // The number runs from position 8, after "handled ", to the next space. In "handled 950 us",
    // for example, that space is at 11, so 11 - 8 = 3 characters are taken.
    RecordProperty("notify_to_release_us", handled.substr(8, handled.find(' ', 8) - 8));
    const uint32_t crashedThread = uint32_t(std::stoul(handled.substr(handled.find("thread ") + 7)));
    HWND dialog = findWindowOf(handlerId);
    ASSERT_NE(dialog, nullptr);
    // Released before the dialog: the client has ended by now.
    EXPECT_EQ(client.waitForExit(5000), long(kind.exceptionCode));

    // A click carries no pointer, so it can be sent to a window of another process. The text comes
    // back through the clipboard for the same reason.
    SendMessageW(GetDlgItem(dialog, ZR_IDC_COPY), BM_CLICK, 0, 0);
    const std::string copied = clipboardText();
    SendMessageW(GetDlgItem(dialog, ZR_IDC_CLOSE), BM_CLICK, 0, 0);
    EXPECT_EQ(handler.waitForExit(), 0);

    const std::string head = "```\n" + productString() + "\n" + systemInformation() + "\n\nStack Trace:\n";
    ASSERT_TRUE(copied.starts_with(head)) << copied;
    EXPECT_TRUE(copied.ends_with("\n```")) << copied;
    std::vector<std::string> lines;
    std::istringstream body(copied.substr(head.size()));
    // Collects the frame lines and stops at the closing fence, leaving the fence itself out.
    for (std::string line; std::getline(body, line) && line != "```";) lines.push_back(line);
    const std::map<std::string, int> marks = frameMarks(ZR_CRASH_DEMO_CLIENT_SOURCE);
    const std::string file = " (File: " ZR_CRASH_DEMO_CLIENT_SOURCE_NAME ":";
    // Innermost function first, as a stack is listed. Each name is paired with the mark in the
    // client's source that gives its line number.
    const std::vector<std::pair<std::string, std::string>> chain = {
        {kind.crashFunction, kind.crashMark},
        {"crashBy", "crashBy " + std::string(kind.mode)},
        {"descend", "descend"},
        {"demoDepth3", "demoDepth3"},
        {"demoDepth2", "demoDepth2"},
        {"demoDepth1", "demoDepth1"}};
    // The crash's own function first (many times over for the overflow), then
    // its callers in order, each with its file and line.
    std::size_t at = 0;
    // The position only moves forward, so the functions have to appear in this order, while frames
    // of other code may stand between them.
    for (const auto& [function, mark] : chain) {
        while (at < lines.size() && lines[at].find("!" + function) == std::string::npos) ++at;
        ASSERT_LT(at, lines.size()) << function << " missing in\n" << copied;
        const bool crashFrame = function == kind.crashFunction;
        if (crashFrame) EXPECT_EQ(at, 0u) << copied;
        // A caller is named at its return address, which may already be on
        // the line after the call.
        const std::string prefix = fmt::format("Level {:02}: ", at);
        const std::string module = lines[at].substr(prefix.size(), lines[at].find('!') - prefix.size());
        EXPECT_TRUE(sameModule(module, "zrCrashDemoClient")) << lines[at];
        const int line = marks.at(mark);
        const std::string rest = lines[at].substr(lines[at].find('!'));
        EXPECT_TRUE(rest == fmt::format("!{}{}{})", function, file, line) ||
                    (!crashFrame && rest == fmt::format("!{}{}{})", function, file, line + 1)))
            << lines[at];
        ++at;
        // The levels of the overflow's recursion, each at its call.
        while (crashFrame && at < lines.size() && lines[at].find("!" + function) != std::string::npos) {
            // The first level is at the mark of the crash itself, but the deeper ones have stopped
            // at the recursive call, which has the function's own name as its mark. Only the
            // overflow gets here, as the others have a single level.
            const int call = marks.at(function);
            const std::string recursion = lines[at].substr(lines[at].find('!'));
            EXPECT_TRUE(recursion == fmt::format("!{}{}{})", function, file, call) ||
                        recursion == fmt::format("!{}{}{})", function, file, call + 1))
                << lines[at];
            ++at;
        }
    }

    const zrMinidumpFile dump = readMinidump(readFileBytes(dumpPath()));
    ASSERT_TRUE(dump.exception);
    // The client named this thread itself, so the dump is checked against a source other than the
    // handler.
    EXPECT_EQ(dump.exception->threadId, crashedThread);
    EXPECT_EQ(dump.exception->exceptionRecord.exceptionCode, kind.exceptionCode);
    EXPECT_NE(dump.thread(crashedThread), nullptr);
}

// Only the overflow has a mark that differs from its function's name: the access that fails and
// the recursive call are on different lines of the same function.
INSTANTIATE_TEST_SUITE_P(EveryKind, CrashKinds,
                         ::testing::Values(CrashKind{"segv", "writeThroughNull", "writeThroughNull", 0xC0000005u},
                                           CrashKind{"fpe", "divideByZero", "divideByZero", 0xC0000094u},
                                           CrashKind{"overflow", "recurseForever", "recurseForever probe",
                                                     0xC00000FDu}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(CrashHandlerProgram, StartedByHandShowsTheWarning) {
    ChildProcess handler(besideThisProgram(L"KelCrashHandler.exe"), L"");
    HWND box = findWindowOf(handler.id(), L"Error");
    ASSERT_NE(box, nullptr);
    wchar_t text[128] = {};
    // Each child's text overwrites the one before until the message is found. If it is not there,
    // the text of the last child remains and shows up in the failed comparison.
    EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            wchar_t* out = reinterpret_cast<wchar_t*>(found);
            GetWindowTextW(child, out, 128);
            return wcscmp(out, L"You should never run this manually.") != 0;
        },
        reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"You should never run this manually.");
    // This is the command that the OK button would give. It is posted, so the test does not wait
    // inside the call while the box closes.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(handler.waitForExit(), 1);
}

TEST(CrashHandlerProgram, ForcedDialogHasNoRows) {
    ChildProcess handler(besideThisProgram(L"KelCrashHandler.exe"), L"-force");
    HWND dialog = findWindowOf(handler.id());
    ASSERT_NE(dialog, nullptr);
    HWND list = GetDlgItem(dialog, ZR_IDC_FRAME_LIST);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(ListView_GetHeader(list), HDM_GETITEMCOUNT, 0, 0), 2);
    // Counts and widths come back as plain results. Headings and cells would need a buffer that
    // the other process can write to, so they are left to the tests with the dialog in this
    // process.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 50);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 310);
    SendMessageW(GetDlgItem(dialog, ZR_IDC_CLOSE), BM_CLICK, 0, 0);
    EXPECT_EQ(handler.waitForExit(), 0);
}

TEST(CrashHandlerProgram, ClientWithoutCrashIsReleasedAndNothingIsShown) {
    // Both modes end without a crash, and the handler has to come to its own end after each with
    // no window to be closed.
    for (const wchar_t* mode : {L"notify", L"exit"}) {
        SCOPED_TRACE(narrow(mode));
        DeleteFileW(wide(dumpPath()).c_str());
        ChildProcess client(besideThisProgram(L"zrCrashDemoClient.exe"), mode);
        const std::string ready = client.readLine();
        ASSERT_TRUE(ready.starts_with("ready ")) << ready;
        const OpenedProcess handler(DWORD(std::stoul(ready.substr(6))));
        EXPECT_EQ(client.waitForExit(), 0);
        EXPECT_EQ(handler.waitForExit(10000), 0);
        // Looked at only after both processes have ended, when neither can write a dump any more.
        EXPECT_FALSE(fileExists(dumpPath()));
    }
}

// With no dialog asked for, the handler writes the report beside the dump in
// the report directory, under the crash's own name, releases the client and
// ends by itself: no window to close.
TEST(CrashHandlerProgram, NoDialogWritesTheReportAndEnds) {
    const TestDirectory reports("windows-no-dialog");
    // The settings travel by inheritance: a child started without an environment of its own gets a
    // copy of this one. They must therefore be set before the client starts.
    SetEnvironmentVariableW(L"ZR_CRASH_NO_DIALOG", L"1");
    SetEnvironmentVariableW(L"ZR_CRASH_REPORT_DIR", wide(reports.path()).c_str());
    DeleteFileW(wide(dumpPath()).c_str());
    {
        ChildProcess client(besideThisProgram(L"zrCrashDemoClient.exe"), L"segv");
        const std::string ready = client.readLine();
        ASSERT_TRUE(ready.starts_with("ready ")) << ready;
        const OpenedProcess handler(DWORD(std::stoul(ready.substr(6))));
        EXPECT_TRUE(client.readLine().starts_with("handled "));
        // Only the end as such matters here; the test of the crash kinds checks the exit code
        // itself.
        EXPECT_NE(client.waitForExit(), -1);
        EXPECT_EQ(handler.waitForExit(60000), 0);
        // The handler has ended already, so a short search is enough to show that no window is
        // left.
        EXPECT_EQ(findWindowOf(DWORD(std::stoul(ready.substr(6))), nullptr, 100ms), nullptr);
    }
    // A null value removes the variable, so that clients started by later tests show their dialog
    // again.
    SetEnvironmentVariableW(L"ZR_CRASH_NO_DIALOG", nullptr);
    SetEnvironmentVariableW(L"ZR_CRASH_REPORT_DIR", nullptr);
    // The report directory replaces the usual place of the dump; it does not get a second copy.
    EXPECT_FALSE(fileExists(dumpPath()));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(reports.path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. Sorted by character codes, the capital K comes
    // before the small z, and .dmp comes before .txt, which gives each file its index.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "KelCrashHandler.log");
    EXPECT_TRUE(names[1].starts_with("zrCrashDemoClient-") && names[1].ends_with(".dmp")) << names[1];
    // Dropping the four characters of ".dmp" leaves the name that dump and text share, so the two
    // can be matched when the directory holds several crashes.
    EXPECT_EQ(names[2], names[1].substr(0, names[1].size() - 4) + ".txt");
    const std::vector<uint8_t> dump = readFileBytes(reports.path(names[1]));
    ASSERT_GE(dump.size(), 4u);
    // A minidump file starts with these four characters as its signature.
    EXPECT_EQ(std::string(dump.begin(), dump.begin() + 4), "MDMP");
    const std::string text = reports.read(names[2]);
    EXPECT_TRUE(text.starts_with(productString() + "\n")) << text;
    EXPECT_NE(text.find("\nStack Trace:\nLevel 00: zrcrashdemoclient!writeThroughNull"), std::string::npos) << text;
}

}  // namespace
