/*
 * Runs the crash dialog as a modeless Win32 window with a message loop of its own. showCrashDialog
 * creates the window, whose procedure fills it from crashTrace(), then adds the upload row if
 * there is something to send, and loops until a quit message arrives. With an upload, Close Window
 * starts a thread that sends the report and posts kUploadDone; the procedure then shows the
 * outcome and a timer ends the loop. gUpload carries this state between the procedure and the
 * thread, and being null means that closing quits at once.
 */
#include "crash_dialog_win32.h"

#include "crash_dialog.h"
#include "crash_dialog_model.h"
#include "crash_report.h"
#include "crash_upload.h"
#include "system_info.h"
#include "utf.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kGlyphBitmapPixels = 32;
constexpr int kGlyphImagePixels = 24;
constexpr int kCommandLinkPart = 6;
constexpr int kThemeTextColor = 3803;

// The upload row, in dialog units, and what the dialog does with it.
constexpr int kUploadRowHeight = 14;
constexpr RECT kDoNotSendBox = {9, 275, 9 + 120, 275 + 10};
constexpr RECT kUploadStatusBox = {131, 275, 131 + 167, 275 + 10};
// Messages from WM_APP upwards are left to applications, so this one cannot collide with those of
// the system or the controls.
constexpr UINT kUploadDone = WM_APP + 1;
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT kUploadOutcomeShownMs = 1500;

// The sender thread writes outcome and the dialog reads it only after joining that thread, so no
// lock is needed.
struct UploadState {
    zrCrashDialogUpload upload;
    std::thread sender;
    std::string outcome;
};
// One dialog per process, as the handler shows it.
UploadState* gUpload = nullptr;

void setStatus(HWND dialog, const std::string& text) {
    const std::u16string utf16 = utf8ToUtf16(text);
    SetDlgItemTextW(dialog, ZR_IDC_UPLOAD_STATUS, reinterpret_cast<const wchar_t*>(utf16.c_str()));
}

// Needs gUpload to be set. The sender stays joinable until kUploadDone joins it, which marks a
// send in progress; the links stay disabled afterwards, so a second send cannot be clicked while
// the outcome shows.
void closeAfterUpload(HWND dialog) {
    if (IsDlgButtonChecked(dialog, ZR_IDC_DO_NOT_SEND) == BST_CHECKED) {
        if (gUpload->upload.discard) gUpload->upload.discard();
        PostQuitMessage(0);
        return;
    }
    if (gUpload->sender.joinable()) return;  // already sending
    setStatus(dialog, sendingText());
    for (int id : {ZR_IDC_COPY, ZR_IDC_CLOSE, ZR_IDC_DO_NOT_SEND}) EnableWindow(GetDlgItem(dialog, id), FALSE);
    // An exception leaving a thread function would end the process, so a standard one becomes the
    // outcome text instead. The message is posted, not sent: the dialog's thread may be waiting in
    // join(), and a sent message would then leave both threads waiting for each other.
    gUpload->sender = std::thread([dialog] {
        try {
            gUpload->outcome = gUpload->upload.send();
        } catch (const std::exception& error) {
            gUpload->outcome = error.what();
        }
        PostMessageW(dialog, kUploadDone, 0, 0);
    });
}

std::wstring wide(const std::string& text) {
    const std::u16string converted = utf8ToUtf16(text);
    return std::wstring(converted.begin(), converted.end());
}

void fillFrameList(HWND list, const std::vector<zrStackEntry>& frames, bool stackCut) {
    const std::vector<zrCrashListColumn> columns = crashListColumns(frames);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::wstring heading = wide(columns[c].heading);
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = columns[c].widthPixels;
        column.pszText = heading.data();
        column.iSubItem = columns[c].subItem;
        SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    }
    const std::vector<std::vector<std::string>> rows = crashListRows(frames, stackCut);
    // Only reserves room for the rows; the insert messages below create them.
    SendMessageW(list, LVM_SETITEMCOUNT, rows.size(), 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const zrCrashListColumn& column : columns) {
            const std::string& cell = rows[i][std::size_t(column.subItem)];
            if (column.subItem != 0 && cell.empty()) continue;  // the first cell inserts the row, even empty
            std::wstring text = wide(cell);
            LVITEMW item{};
            // Each row starts with LVM_INSERTITEMW for subitem 0, because LVM_SETITEMW can only
            // change a row that exists. The columns must therefore list subitem 0 before the
            // others.
            item.mask = LVIF_TEXT;
            item.iItem = int(i);
            item.iSubItem = column.subItem;
            item.pszText = text.data();
            SendMessageW(list, column.subItem == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
}

// A 32 x 32 bitmap of the glyph drawn in a colour on white, on a memory
// context that has the font; the caller deletes it.
HBITMAP drawGlyph(HDC memory, HBITMAP bitmap, wchar_t glyph, COLORREF colour) {
    SelectObject(memory, bitmap);
    SetBkMode(memory, OPAQUE);
    SetBkColor(memory, RGB(255, 255, 255));
    FloodFill(memory, 0, 0, RGB(255, 255, 255));
    SetTextColor(memory, colour);
    TextOutW(memory, 0, 0, &glyph, 1);
    return bitmap;
}

void setLinkGlyph(HWND dialog, HDC dc, HDC memory, HTHEME theme, int linkId, wchar_t glyph) {
    HWND link = GetDlgItem(dialog, linkId);
    // In the one-bit mask the black glyph is the part that shows and the white around it is
    // transparent.
    HBITMAP mask = drawGlyph(memory, CreateBitmap(kGlyphBitmapPixels, kGlyphBitmapPixels, 1, 1, nullptr), glyph,
                             RGB(0, 0, 0));
    BUTTON_IMAGELIST images{};
    SendMessageW(link, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
    // After a theme change the link still has its list from last time, which is then refilled
    // instead of created anew.
    if (images.himl == nullptr) images.himl = ImageList_Create(kGlyphImagePixels, kGlyphImagePixels, ILC_COLOR24 | ILC_MASK, 0, 0);
    std::vector<HBITMAP> colours;
    if (theme != nullptr) {
        ImageList_SetImageCount(images.himl, 5);
        // A button with several images takes one per state. Theme states count from 1 and images
        // from 0, hence state - 1 below; without a theme, a single image serves all states.
        for (int state = 1; state <= 5; ++state) {
            COLORREF colour = RGB(0, 0, 0);
            if (FAILED(GetThemeColor(theme, kCommandLinkPart, state, kThemeTextColor, &colour))) colour = RGB(0, 0, 0);
            colours.push_back(
                drawGlyph(memory, CreateCompatibleBitmap(dc, kGlyphBitmapPixels, kGlyphBitmapPixels), glyph, colour));
            ImageList_Replace(images.himl, state - 1, colours.back(), mask);
        }
    } else {
        ImageList_SetImageCount(images.himl, 1);
        colours.push_back(drawGlyph(memory, CreateCompatibleBitmap(dc, kGlyphBitmapPixels, kGlyphBitmapPixels), glyph,
                                    GetSysColor(COLOR_HIGHLIGHT)));
        ImageList_Replace(images.himl, 0, colours.back(), mask);
    }
    images.margin = {0, 0, kGlyphImagePixels, kGlyphImagePixels};
    images.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    SendMessageW(link, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
    SelectObject(memory, GetStockObject(BLACK_PEN));  // lets go of the last bitmap before it is deleted
    DeleteObject(mask);
    for (HBITMAP colour : colours) DeleteObject(colour);
}

INT_PTR CALLBACK crashDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // This message arrives while CreateDialogParamW is still running, so crashTrace() must be
        // filled before the dialog is created.
        SetDlgItemTextW(dialog, ZR_IDC_PRODUCT, wide(productString()).c_str());
        fillFrameList(GetDlgItem(dialog, ZR_IDC_FRAME_LIST), crashTrace().frames, crashTrace().cut);
        const zrOSVersion version = platformVersion();
        setCommandLinkGlyphs(dialog, version.major, version.minor);
        break;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == 0) {
            if (LOWORD(wParam) == ZR_IDC_COPY) copyReportToClipboard();
            if (LOWORD(wParam) == ZR_IDC_CLOSE) {
                if (gUpload != nullptr)
                    closeAfterUpload(dialog);
                else
                    PostQuitMessage(0);
            }
        }
        break;
    case WM_NCHITTEST:
        // The dialog has no caption: every point of it drags it.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, HTCAPTION);
        return TRUE;
    case WM_THEMECHANGED: {
        const zrOSVersion version = platformVersion();
        setCommandLinkGlyphs(dialog, version.major, version.minor);
        break;
    }
    case kUploadDone:
        // Posting this message is the thread's last act, so the join hardly waits; it must come
        // before outcome is read.
        if (gUpload != nullptr && gUpload->sender.joinable()) gUpload->sender.join();
        if (gUpload != nullptr) setStatus(dialog, gUpload->outcome);
        SetTimer(dialog, kCloseTimer, kUploadOutcomeShownMs, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam != kCloseTimer) break;
        // Windows timers repeat until killed.
        KillTimer(dialog, kCloseTimer);
        PostQuitMessage(0);
        return TRUE;
    case WM_DESTROY:
        // Closed another way than by its link (Alt+F4): the program must still end.
        if (gUpload != nullptr) {
            // Waits for a running send to finish; destroying a thread object that is still
            // joinable would terminate the process.
            if (gUpload->sender.joinable()) gUpload->sender.join();
            delete gUpload;
            gUpload = nullptr;
        }
        PostQuitMessage(0);
        break;
    }
    return DefWindowProcW(dialog, message, wParam, lParam);
}

}  // namespace

HWND createCrashDialog(HINSTANCE instance) {
    return CreateDialogParamW(instance, MAKEINTRESOURCEW(ZR_IDD_CRASH_DIALOG), nullptr, crashDialogProcedure, 0);
}

void offerUpload(HWND dialog, const zrCrashDialogUpload& upload) {
    // A second call is ignored, so that the state a sender may be using is not replaced.
    if (!upload.send || gUpload != nullptr) return;
    gUpload = new UploadState{upload, {}, {}};
    // Converts dialog units to pixels; only bottom matters. With a base height of 16 pixels, 14
    // units become 14 * 16 / 8 = 28 pixels.
    RECT grow = {0, 0, 0, kUploadRowHeight};
    MapDialogRect(dialog, &grow);
    RECT window;
    GetWindowRect(dialog, &window);
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + grow.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    // The box is taken by value because MapDialogRect converts it in place. The identifier travels
    // in the menu argument, as for child windows, so that GetDlgItem finds the control.
    const auto make = [&](const wchar_t* type, const std::string& text, DWORD style, RECT box, int id) {
        MapDialogRect(dialog, &box);
        const std::u16string utf16 = utf8ToUtf16(text);
        HWND control = CreateWindowExW(0, type, reinterpret_cast<const wchar_t*>(utf16.c_str()),
                                       WS_CHILD | WS_VISIBLE | style, box.left, box.top, box.right - box.left,
                                       box.bottom - box.top, dialog, reinterpret_cast<HMENU>(INT_PTR(id)),
                                       GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };
    make(L"Button", ZR_CRASH_DO_NOT_SEND_TEXT, BS_AUTOCHECKBOX | WS_TABSTOP, kDoNotSendBox, ZR_IDC_DO_NOT_SEND);
    make(L"Static", "", SS_RIGHT, kUploadStatusBox, ZR_IDC_UPLOAD_STATUS);
}

void setCommandLinkGlyphs(HWND dialog, uint32_t majorVersion, uint32_t minorVersion) {
    // 6.2 returns here, while 6.3 and 10.0 go on.
    if (majorVersion < 6 || (majorVersion == 6 && minorVersion < 3)) return;
    HDC dc = GetDC(dialog);
    // A negative height asks for character height without internal leading: 14 points at 96 dpi
    // give 14 * 96 / 72, rounded to 19 pixels.
    HFONT font = CreateFontW(-MulDiv(14, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                             L"Segoe UI Symbol");
    if (font == nullptr) {
        ReleaseDC(dialog, dc);
        return;
    }
    HTHEME theme = OpenThemeData(dialog, L"BUTTON");
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ originalFont = SelectObject(memory, font);
    setLinkGlyph(dialog, dc, memory, theme, ZR_IDC_COPY, wchar_t(0xE16F));
    setLinkGlyph(dialog, dc, memory, theme, ZR_IDC_CLOSE, wchar_t(0xE126));
    // The font must be out of the context before it is deleted, as GDI objects cannot be deleted
    // while selected.
    SelectObject(memory, originalFont);
    DeleteDC(memory);
    if (theme != nullptr) CloseThemeData(theme);
    DeleteObject(font);
    ReleaseDC(dialog, dc);
}

void copyReportToClipboard() {
    const std::string fenced = fencedReportText(crashReportText());
    if (fenced.empty()) return;
    const std::u16string text = utf8ToUtf16(fenced);
    if (text.empty()) return;
    // Two bytes per UTF-16 unit and one more unit for the terminator: three characters take 8
    // bytes. The clipboard requires movable memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    if (memory == nullptr) return;
    HWND owner = GetActiveWindow();
    if (!OpenClipboard(owner)) {
        GlobalFree(memory);
        return;
    }
    void* locked = GlobalLock(memory);
    if (locked == nullptr) {
        GlobalFree(memory);
        CloseClipboard();
        return;
    }
    std::memcpy(locked, text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(memory);
    // An owner-less clipboard is not emptied.
    if (owner != nullptr) EmptyClipboard();
    // On success the system owns the memory and it must not be freed here; up to then each failure
    // path frees it.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    CloseClipboard();
}

void showCrashDialog() {
    HWND dialog = createCrashDialog(GetModuleHandleW(nullptr));
    if (dialog == nullptr) return;
    offerUpload(dialog, crashDialogUpload());
    BringWindowToTop(dialog);
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = dialog;
    flash.dwFlags = FLASHW_TRAY;
    flash.uCount = 5;
    flash.dwTimeout = 0;
    FlashWindowEx(&flash);
    MSG message;
    // Zero means the quit message and -1 an error; both end the loop. IsDialogMessageW handles
    // keys such as Tab and dispatches what it takes, so such a message must not be dispatched
    // again.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void showManualStartMessage() {
    HWND active = GetActiveWindow();
    // WS_POPUP is the top bit of the style, so a negative value means a popup window. It is
    // minimised while the message box, which blocks until answered, is open.
    if (GetWindowLongA(active, GWL_STYLE) < 0) ShowWindow(active, SW_MINIMIZE);
    MessageBoxW(nullptr, wide(kManualStartText).c_str(), wide(kManualStartCaption).c_str(), MB_ICONWARNING);
    ShowWindow(active, SW_RESTORE);
}
