// What only the Windows build has: the settings in the registry and the
// copied text on the system's clipboard, read back with the system's own
// calls rather than through Qt; the heap of its own that the program's modules
// share.
#include "window/zrnetlog_gui.h"

#include "capture/log_file.h"
#include "testing/event_wait.h"
#include "testing/payload_builder.h"
#include "thread_caching_heap.h"
#include "window/traffic_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace {

// The test program's main set the heap up before QApplication loaded the
// platform and style plugins.
TEST(WindowsThreadCachingHeap, ServesQtAndThePluginsItLoadedLater) {
    EXPECT_NE(GetModuleHandleW(L"qwindows.dll"), nullptr);
    EXPECT_EQ(modulesBesideThreadCachingHeap(), std::vector<std::string>{});
    // Made in Qt6Core, freed on another thread through the test's inline code
    // and Qt's.
    QString text = QString::number(1234567).repeated(20);
    EXPECT_TRUE(isThreadCachingHeapBlock(text.constData()));
    std::thread([moved = std::move(text)]() mutable {
        moved.append(QStringLiteral(" and more"));
        moved = QString();
    }).join();
    // Made by the test's own inline code (QByteArray's), grown and freed in Qt6Core.
    QByteArray bytes(16, 'b');
    bytes.append(QByteArray(4000, 'c'));
    EXPECT_EQ(bytes.size(), 4016);
}

const wchar_t kSettingsKey[] = L"Software\\Dravik\\zrNetLog";

std::optional<std::wstring> registryText(const wchar_t* value) {
    wchar_t buffer[1024];
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, value, RRF_RT_REG_SZ, nullptr, buffer, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

std::optional<std::wstring> clipboardText() {
    if (!OpenClipboard(nullptr)) return std::nullopt;
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = std::wstring(chars);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

class WindowsSystem : public ::testing::Test {
protected:
    WindowsSystem() { QSettings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog")).clear(); }
    ~WindowsSystem() override { QSettings(QStringLiteral("Dravik"), QStringLiteral("zrNetLog")).clear(); }
    QTemporaryDir workDir;
};

TEST_F(WindowsSystem, SettingsAreKeptInTheRegistryAndReadBackByTheNextStart) {
    {
        zrNetLogGUI window;
        window.show();
        qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy())->setText("C:/Games/Velka/client.exe");
        window.close();
    }
    EXPECT_EQ(registryText(L"ClientPath"), std::optional<std::wstring>(L"C:/Games/Velka/client.exe"));
    DWORD type = 0;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"Geometry", RRF_RT_ANY, &type, nullptr, nullptr),
              ERROR_SUCCESS);

    // The next start reads what the registry holds, whoever wrote it.
    const std::wstring path = L"D:\\Other\\client.exe";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"ClientPath", REG_SZ, path.c_str(),
                              DWORD((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    zrNetLogGUI again;
    EXPECT_EQ(qobject_cast<QLineEdit*>(again.findChild<QLabel*>()->buddy())->text(), "D:\\Other\\client.exe");
}

TEST_F(WindowsSystem, CtrlCPutsTheSubtreeOnTheSystemClipboard) {
    const QString path = workDir.filePath("gk.log");
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    const std::vector<uint8_t> reply = PayloadBuilder().u16(2).u32(8).netString("x\\y");
    writeLogEntry(file, 1, 10000, reply);
    std::fclose(file);

    zrNetLogGUI window;
    window.resize(400, 300);
    window.show();
    window.setFileChooser([path](QWidget*, const QString&) { return path; });
    window.onLoadGate();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
    QApplication::clipboard()->clear();
    window.view()->setCurrentNode(NodeRef{0, 0});
    window.view()->setFocus();
    QTest::keyClick(window.view(), Qt::Key_C, Qt::ControlModifier);
    // Windows keeps text on the clipboard with CR LF line ends.
    const std::wstring expected = L"00000.001 <-- GateKeeper2Cli_AuthSrvIpAddressReply\r\n"
                                  L"  Trans ID: 8\r\n"
                                  L"  Address: x\\\\y\r\n"
                                  L"  [No request]\r\n";
    EXPECT_TRUE(processEventsUntil([&] { return clipboardText() == expected; }, 20000))
        << "clipboard: " << QString::fromStdWString(clipboardText().value_or(L"(none)")).toStdString();
}

}  // namespace
