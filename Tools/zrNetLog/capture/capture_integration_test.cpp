// A live capture end to end: the real window (offscreen), the real capture
// socket, and the stand-in client started by "&Launch!".
#include "capture/pipe_thread.h"
#include "capture/zrnetlog_gui.h"

#include "capture/log_file.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

std::vector<uint8_t> authRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> authReply(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId).netString("ab"); }

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Processes events until the condition holds; false after 30 s.
bool waitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class LiveCapture : public ::testing::Test {
protected:
    LiveCapture() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
        qputenv("ZR_DEMO_DELAY_MS", "5");
        previousDirectory = QDir::currentPath();
        QDir::setCurrent(workDir.path());
    }
    ~LiveCapture() override { QDir::setCurrent(previousDirectory); }

    using Entries = std::vector<std::pair<int, std::vector<uint8_t>>>;

    // A client directory with the stand-in client and the traffic it replays,
    // GateKeeper, Auth and Game logs in that order.
    QString makeClient(const QString& name, const Entries& gateKeeper, const Entries& auth = {},
                       const Entries& game = {}) {
        QDir clients(clientsDir.path());
        clients.mkpath(name + "/DemoTraffic");
        const QString program = clients.filePath(name + "/client.exe");
        QFile::copy(QStringLiteral(ZRNETLOGDEMOCLIENT_PATH), program);
        QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        uint32_t stamp = 0;
        const std::pair<const char*, const Entries*> logs[] = {
            {"GateKeeper.log", &gateKeeper}, {"Auth.log", &auth}, {"Game.log", &game}};
        for (const auto& [file, entries] : logs) {
            if (entries->empty()) continue;
            std::FILE* log = std::fopen(QFile::encodeName(clients.filePath(name + "/DemoTraffic/" + file)), "wb");
            for (const auto& [direction, payload] : *entries) writeLogEntry(log, direction, stamp += 10000, payload);
            std::fclose(log);
        }
        return program;
    }

    void launch(zrNetLogGUI& window, const QString& program) {
        qobject_cast<QLineEdit*>(window.findChild<QLabel*>()->buddy())->setText(program);
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->text() == "&Launch!") button->click();
    }

    static PipeThread* captureThread(zrNetLogGUI& window) { return window.findChild<PipeThread*>(); }

    QTemporaryDir settingsDir, runtimeDir, workDir, clientsDir;
    QString previousDirectory;
    DebugCapture debug;
};

TEST_F(LiveCapture, ShowsAndLogsWhatTheClientSends) {
    const QString client =
        makeClient("a", {{0, authRequest(1)}, {1, authReply(1)}, {0, {0, 0, 9, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}}},
                   {{0, {1, 0, 0x2A, 0, 0, 0}}}, {{1, {0, 0, 0xFA, 0, 0, 0}}});
    zrNetLogGUI window;
    launch(window, client);
    ASSERT_TRUE(waitFor([&] { return window.tree()->topLevelItemCount() == 5; })) << debug.text();
    ASSERT_TRUE(waitFor([&] { return !captureThread(window)->isRunning(); }));
    // Records that arrive together are drained client-to-server first, so
    // the order of the messages depends on timing; each must be there once.
    std::vector<std::string> messages;
    for (int i = 0; i < window.tree()->topLevelItemCount(); ++i)
        messages.push_back(describeNode(*window.tree()->topLevelItem(i)));
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "00000.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
                            "  Trans ID: 1\n",
                            "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply [fg=#800080]\n"
                            "  Trans ID: 1\n"
                            "  Address: ab\n",
                            "00000.003 --> Cli2GateKeeper_PingRequest [fg=#800080]\n"
                            "  Ping Time: 9 ms\n"
                            "  Trans ID: 8\n",
                            "00000.004 --> Cli2Auth_ClientRegisterRequest [fg=#0000ff]\n"
                            "  Build ID: 42\n",
                            "00000.005 <-- Game2Cli_PingReply [fg=#008000]\n"
                            "  Ping Time: 250 ms\n",
                        }));
    // The log the viewer wrote is the very log the client replayed.
    EXPECT_EQ(contentsOf(workDir.filePath("GateKeeper.log")),
              contentsOf(QFileInfo(client).absolutePath() + "/DemoTraffic/GateKeeper.log"));
    EXPECT_EQ(contentsOf(workDir.filePath("Auth.log")), "[>>> 40000]\n01 00 2A 00 00 00\n");
    EXPECT_EQ(contentsOf(workDir.filePath("Game.log")), "[<<< 50000]\n00 00 FA 00 00 00\n");
    EXPECT_EQ(debug.text(), "[Error reading pipe]\n" + std::string(std::strerror(EPIPE)) + "\n");
}

TEST_F(LiveCapture, LaunchingAgainKeepsOneCaptureAndCapturesTheNextClient) {
    {
        std::FILE* old = std::fopen("GateKeeper.log", "wb");
        std::fputs("left from an earlier run\n", old);
        std::fclose(old);
    }
    const QString first = makeClient("first", {{0, authRequest(1)}});
    const QString second = makeClient("second", {{0, authRequest(2)}});
    zrNetLogGUI window;
    launch(window, first);
    PipeThread* thread = captureThread(window);
    ASSERT_TRUE(waitFor([&] { return window.tree()->topLevelItemCount() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !thread->isRunning(); }));
    launch(window, second);
    ASSERT_TRUE(waitFor([&] { return window.tree()->topLevelItemCount() == 2; }));
    EXPECT_EQ(window.findChildren<PipeThread*>().size(), 1);
    EXPECT_EQ(captureThread(window), thread);
    EXPECT_EQ(window.tree()->topLevelItem(1)->child(0)->text(0), "Trans ID: 2");
    ASSERT_TRUE(waitFor([&] { return !thread->isRunning(); }));
    // Truncated by the first launch only: the second capture appended.
    EXPECT_EQ(contentsOf("GateKeeper.log"), "[>>> 10000]\n02 00 01 00 00 00\n[>>> 10000]\n02 00 02 00 00 00\n");
}

TEST_F(LiveCapture, ClosingTheWindowEndsARunningCapture) {
    std::vector<std::pair<int, std::vector<uint8_t>>> many;
    for (uint32_t i = 0; i < 100; ++i) many.push_back({0, authRequest(i)});
    const QString client = makeClient("slow", many);
    qputenv("ZR_DEMO_DELAY_MS", "200");
    zrNetLogGUI window;
    window.show();
    launch(window, client);
    ASSERT_TRUE(waitFor([&] { return window.tree()->topLevelItemCount() >= 1; }));
    EXPECT_TRUE(captureThread(window)->isRunning());
    window.close();
    EXPECT_EQ(captureThread(window), nullptr);
    EXPECT_LT(window.tree()->topLevelItemCount(), 100);
    EXPECT_EQ(debug.text(), "");
}

}  // namespace
