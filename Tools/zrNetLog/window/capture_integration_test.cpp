// A live capture end to end: the real window (offscreen), the real capture
// socket, and the stand-in client started by "&Launch!".
#include "capture/pipe_thread.h"
#include "window/zrnetlog_gui.h"

#include "capture/capture_pipe.h"
#include "capture/log_file.h"
#include "testing/decode_harness.h"
#include "testing/event_loop_watch.h"
#include "testing/event_wait.h"
#include "testing/payload_builder.h"
#include "testing/system_reasons.h"
#include "window/traffic_model.h"
#include "window/traffic_view.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

std::vector<uint8_t> authRequest(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId); }
std::vector<uint8_t> authReply(uint32_t transId) { return PayloadBuilder().u16(2).u32(transId).netString("ab"); }

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

std::vector<uint8_t> registerRequest(uint32_t buildId) { return PayloadBuilder().u16(1).u32(buildId); }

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
    // Launches the flood client, which sends the given number of records.
    void launchFlood(zrNetLogGUI& window, int records) {
        qputenv("ZR_FLOOD_RECORDS", QByteArray::number(records));
        launch(window, QStringLiteral(ZRNETLOGFLOODCLIENT_PATH));
    }
    // Whether no client is being read (the capture thread itself listens on
    // for the next one).
    static bool noClientRead(zrNetLogGUI& window) { return captureThread(window)->clientsReading() == 0; }

    // Starts a capture without a client program and connects as the client.
    std::unique_ptr<CaptureClient> launchAndConnect(zrNetLogGUI& window) {
        launch(window, QString());
        std::unique_ptr<CaptureClient> client;
        std::string error;
        processEventsUntil([&] { return (client = CaptureClient::connect(error)) != nullptr; });
        return client;
    }

    static uint64_t shown(zrNetLogGUI& window) { return window.model()->messageCount(); }
    static QString topText(zrNetLogGUI& window, uint64_t message) { return window.model()->topLine(message).text; }
    // The message's tree as describeTree writes it.
    static std::string treeOf(zrNetLogGUI& window, uint64_t message) {
        return describeTree(*window.model()->tree(message, 60000));
    }
    // The text of a child of the message's top node.
    static QString childText(zrNetLogGUI& window, uint64_t message, int child) {
        return window.model()->tree(message, 60000)->firstTop()->child(child)->text();
    }
    // The messages whose top text contains the text.
    static std::vector<uint64_t> messagesWith(zrNetLogGUI& window, const QString& text) {
        std::vector<uint64_t> found;
        for (uint64_t i = 0; i < shown(window); ++i)
            if (topText(window, i).contains(text)) found.push_back(i);
        return found;
    }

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
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 5; })) << debug.text();
    ASSERT_TRUE(processEventsUntil([&] { return noClientRead(window) && !window.isDecoding(); }));
    // Each queue is decoded on its own, so the order of the messages of
    // different queues depends on timing; each must be there once.
    std::vector<std::string> messages;
    for (uint64_t i = 0; i < shown(window); ++i) messages.push_back(treeOf(window, i));
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "00000.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest [fg=#800080]\n"
                            "  Trans ID: 1\n"
                            "  [Reply: 00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply, 1 ms] [fg=#808080]\n",
                            "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply [fg=#800080]\n"
                            "  Trans ID: 1\n"
                            "  Address: ab\n"
                            "  [Request: 00000.001 --> Cli2GateKeeper_AuthSrvIpAddressRequest, 1 ms] [fg=#808080]\n",
                            "00000.003 --> Cli2GateKeeper_PingRequest [fg=#800080]\n"
                            "  Ping Time: 9 ms\n"
                            "  Trans ID: 8\n"
                            "  [No reply] [fg=#808080]\n",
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
    // The client's end, between two records, is no error.
    EXPECT_EQ(debug.text(), "");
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
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return thread->clientsReading() == 0; }));
    launch(window, second);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 2; }));
    EXPECT_EQ(window.findChildren<PipeThread*>().size(), 1);
    EXPECT_EQ(captureThread(window), thread);
    EXPECT_EQ(childText(window, 1, 0), "Trans ID: 2");
    ASSERT_TRUE(processEventsUntil([&] { return thread->clientsReading() == 0; }));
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
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) >= 1; }));
    EXPECT_EQ(captureThread(window)->clientsReading(), 1);
    window.close();
    EXPECT_EQ(captureThread(window), nullptr);
    EXPECT_LT(shown(window), 100u);
    EXPECT_EQ(debug.text(), "");
}

TEST_F(LiveCapture, FloodKeepsTheWindowTurningAndShowsEveryRecord) {
    constexpr int kRecords = 100000;
    zrNetLogGUI window;
    window.show();
    EventLoopWatch watch(window.view()->viewport());
    launchFlood(window, kRecords);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == uint64_t(kRecords); }, 300000)) << shown(window);
    ASSERT_TRUE(processEventsUntil([&] { return noClientRead(window) && !window.isDecoding(); }));
    for (int i = 0; i < kRecords; i += 101) {
        const auto tree = window.model()->tree(uint64_t(i), 60000);
        // The capture has ended: the requests no reply answered say so.
        ASSERT_EQ(tree->firstTop()->childCount(), 3) << i;
        ASSERT_EQ(tree->firstTop()->child(1)->text(), QStringLiteral("Trans ID: %1").arg(i));
        ASSERT_EQ(tree->firstTop()->child(2)->text(), "[No reply]");
    }
    // Seconds without a turn, as before, would show here; the benchmark
    // BM_LiveFlood measures the real figure.
    EXPECT_LT(watch.longestGapMs, 2000);
    EXPECT_GT(watch.paints, 10);
}

// The flood client's records, as the window shows them: GateKeeper ping
// requests whose Trans ID counts from 0.
std::vector<QString> floodTransIds(zrNetLogGUI& window, uint64_t first, uint64_t count) {
    std::vector<QString> ids;
    for (uint64_t i = first; i < first + count; ++i)
        ids.push_back(window.model()->tree(i, 60000)->firstTop()->child(1)->text());
    return ids;
}

// A second Launch! while a client still sends: each client is read to its
// end by a reader of its own, as a capture of its own; neither is left
// blocked in its writes.
TEST_F(LiveCapture, SecondLaunchWhileAClientRunsCapturesBoth) {
    constexpr int kRecords = 100000;
    zrNetLogGUI window;
    window.show();
    EventLoopWatch watch(window.view()->viewport());
    launchFlood(window, kRecords);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) > 0; }));
    QTest::qWait(300);
    launchFlood(window, kRecords);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 2 * uint64_t(kRecords); }, 300000))
        << shown(window);
    ASSERT_TRUE(processEventsUntil([&] { return noClientRead(window) && !window.isDecoding(); }));
    EXPECT_EQ(window.findChildren<PipeThread*>().size(), 1);
    // Every record of both clients is in the log, each entry whole.
    {
        std::FILE* log = std::fopen("GateKeeper.log", "rb");
        ASSERT_NE(log, nullptr);
        LogFileReader reader(log);
        std::vector<uint8_t> payload;
        uint32_t stamp = 0;
        int direction = 0;
        std::vector<int> seen(kRecords);
        while (reader.next(payload, stamp, direction)) ++seen.at(stamp / 10000);
        std::fclose(log);
        EXPECT_FALSE(reader.malformed());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 2), kRecords);
    }
    // A message is never cut across the clients' records: its two fields,
    // and the pairing's line of a request no reply answered.
    for (uint64_t i = 0; i < shown(window); i += 997) {
        const auto tree = window.model()->tree(i, 60000);
        ASSERT_EQ(tree->firstTop()->childCount(), 3) << treeOf(window, i);
        ASSERT_EQ(tree->firstTop()->lastChild()->text(), "[No reply]");
    }
    EXPECT_LT(watch.longestGapMs, 2000);
    EXPECT_EQ(debug.text(), "");
}

// The same with a client that holds its connection open: the client a launch
// starts meanwhile is read to its end while the first one still waits.
TEST_F(LiveCapture, ClientLaunchedWhileAnotherIsConnectedIsReadToItsEnd) {
    constexpr int kRecords = 20000;
    zrNetLogGUI window;
    window.show();
    std::unique_ptr<CaptureClient> held = launchAndConnect(window);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->writeRecord(kAuth, 0, 10000, registerRequest(1)));
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 1; }));
    launchFlood(window, kRecords);
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 1 + uint64_t(kRecords); }, 300000))
        << shown(window);
    // The flood client has ended while the first client is still read.
    ASSERT_TRUE(processEventsUntil([&] { return captureThread(window)->clientsReading() == 1; }));
    const std::vector<QString> ids = floodTransIds(window, 1, kRecords);
    for (int i = 0; i < kRecords; i += 97) ASSERT_EQ(ids[std::size_t(i)], QStringLiteral("Trans ID: %1").arg(i));
    ASSERT_TRUE(held->writeRecord(kAuth, 0, 20000, registerRequest(2)));
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 2 + uint64_t(kRecords); }));
    EXPECT_EQ(childText(window, shown(window) - 1, 0), "Build ID: 2");
    held.reset();
    ASSERT_TRUE(processEventsUntil([&] { return noClientRead(window); }));
}

// A client's end between two records is its orderly end and no error; a
// stream cut inside a header or a payload is reported.
TEST_F(LiveCapture, OnlyAClientCutInsideARecordIsReported) {
    uint8_t header[NetLogHeader::kSize];
    NetLogHeader{2, 0, 10000, 6}.serialize(header);
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;   // sent after one whole record
        std::string debugText;
    };
    const std::string brokenPipe = "[Error reading pipe]\n" + brokenPipeReason() + "\n";
    const Case cases[] = {
        {"orderly end", {}, ""},
        {"cut inside a header", std::vector<uint8_t>(header, header + 10), brokenPipe},
        {"cut inside a payload", [&] {
             std::vector<uint8_t> tail(header, header + sizeof header);
             tail.insert(tail.end(), {2, 0, 7});
             return tail;
         }(), brokenPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        debug.clear();
        zrNetLogGUI window;
        std::unique_ptr<CaptureClient> client = launchAndConnect(window);
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(client->writeRecord(kGateKeeper, 0, 10000, authRequest(1)));
        if (!c.tail.empty()) ASSERT_TRUE(client->write(c.tail.data(), c.tail.size()));
        client.reset();
        ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 1 && noClientRead(window); }));
        EXPECT_EQ(debug.text(), c.debugText);
    }
}

// A client whose stream cannot be followed is let go, not left blocked in
// its writes.
TEST_F(LiveCapture, ClientSendingAPayloadTooLargeIsLetGo) {
    zrNetLogGUI window;
    std::unique_ptr<CaptureClient> client = launchAndConnect(window);
    ASSERT_NE(client, nullptr);
    uint8_t header[NetLogHeader::kSize];
    NetLogHeader{2, 0, 10000, 1ull << 40}.serialize(header);
    ASSERT_TRUE(client->write(header, sizeof header));
    std::atomic<bool> writeFailed{false};
    std::thread writer([&] {
        const std::vector<uint8_t> chunk(1 << 20);
        for (int i = 0; i < 1000 && !writeFailed; ++i) writeFailed = !client->write(chunk.data(), chunk.size());
    });
    ASSERT_TRUE(processEventsUntil([&] { return writeFailed.load(); }, 60000));
    writer.join();
    EXPECT_TRUE(noClientRead(window));
    EXPECT_EQ(debug.text(), "[queueMessage]\nPayload too large (1099511627776 bytes)\n");
}

// Each queue is decoded on its own: a Game message waiting for its bytes and
// a GateKeeper message waiting for its own hold back no other queue.
TEST_F(LiveCapture, StalledMessagesHoldBackNoOtherQueue) {
    zrNetLogGUI window;
    window.show();
    std::unique_ptr<CaptureClient> client = launchAndConnect(window);
    ASSERT_NE(client, nullptr);
    // A propagated buffer cut after its message id, and a GateKeeper reply cut
    // inside its Trans ID: both decoders wait for the rest.
    ASSERT_TRUE(client->writeRecord(kGame, 0, 10000, std::vector<uint8_t>{2, 0}));
    ASSERT_TRUE(client->writeRecord(kGateKeeper, 1, 15000, std::vector<uint8_t>{2, 0, 7}));
    for (uint32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(client->writeRecord(kGateKeeper, 0, 20000, authRequest(i)));
        ASSERT_TRUE(client->writeRecord(kAuth, 0, 30000, registerRequest(i)));
    }
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 200; })) << shown(window);
    QStringList gateKeeper, auth;
    for (uint64_t i = 0; i < shown(window); ++i) {
        if (topText(window, i).contains("Cli2GateKeeper_")) gateKeeper << childText(window, i, 0);
        if (topText(window, i).contains("Cli2Auth_")) auth << childText(window, i, 0);
    }
    QStringList expectedGateKeeper, expectedAuth;
    for (int i = 0; i < 100; ++i) {
        expectedGateKeeper << QStringLiteral("Trans ID: %1").arg(i);
        expectedAuth << QStringLiteral("Build ID: %1").arg(i);
    }
    EXPECT_EQ(gateKeeper, expectedGateKeeper);
    EXPECT_EQ(auth, expectedAuth);
    EXPECT_TRUE(messagesWith(window, "Cli2Game_").empty());
    // The rest of the reply shows it; the capture's end ends the Game message.
    ASSERT_TRUE(client->writeRecord(kGateKeeper, 1, 40000, std::vector<uint8_t>{0, 0, 0, 0, 0}));
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 201; })) << shown(window);
    EXPECT_EQ(treeOf(window, 200),
              "00000.001 <-- GateKeeper2Cli_AuthSrvIpAddressReply [fg=#800080]\n"
              "  Trans ID: 7\n"
              "  Address: \n"
              "  [No request] [fg=#808080]\n");
    client.reset();
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 202 && noClientRead(window); }));
    EXPECT_EQ(treeOf(window, 201),
              "00000.001 --> Cli2Game_PropagateBuffer [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
}

TEST_F(LiveCapture, CaptureEndDrainsEveryQueueAndEndsTheWaitingMessage) {
    zrNetLogGUI window;
    window.show();
    std::unique_ptr<CaptureClient> client = launchAndConnect(window);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->writeRecord(kGame, 1, 10000, std::vector<uint8_t>{2, 0, 0x26}));
    for (uint32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(client->writeRecord(kAuth, 0, 20000, registerRequest(i)));
        ASSERT_TRUE(client->writeRecord(kGateKeeper, 1, 30000, authReply(i)));
    }
    client.reset();   // the client ends at once
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 101 && !window.isDecoding(); })) << shown(window);
    const std::vector<uint64_t> game = messagesWith(window, "Game2Cli_PropagateBuffer");
    ASSERT_EQ(game.size(), 1u);
    EXPECT_EQ(treeOf(window, game[0]),
              "00000.001 <-- Game2Cli_PropagateBuffer [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
    EXPECT_EQ(messagesWith(window, "Cli2Auth_ClientRegisterRequest").size(), 50u);
    EXPECT_EQ(messagesWith(window, "GateKeeper2Cli_AuthSrvIpAddressReply").size(), 50u);
}

TEST_F(LiveCapture, OversizedPingEndsItsMessageAndTheStreamGoesOn) {
    zrNetLogGUI window;
    window.show();
    std::unique_ptr<CaptureClient> client = launchAndConnect(window);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->writeRecord(kGateKeeper, 0, 10000,
                                    std::vector<uint8_t>(PayloadBuilder().u16(0).u32(5).u32(1).u32(0xFFFFFFFF).bytes({1, 2, 3}))));
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 1; }));
    EXPECT_EQ(treeOf(window, 0),
              "00000.001 --> Cli2GateKeeper_PingRequest [fg=#ff0000 bold]\n"
              "  Ping Time: 5 ms\n"
              "  Trans ID: 1\n"
              "  Field too large (4294967295 bytes) [fg=#ff0000]\n");
    for (uint32_t i = 2; i < 5; ++i) ASSERT_TRUE(client->writeRecord(kGateKeeper, 0, 20000, authRequest(i)));
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 4; }));
    EXPECT_EQ(childText(window, 3, 0), "Trans ID: 4");
    client.reset();
    ASSERT_TRUE(processEventsUntil([&] { return noClientRead(window); }));
    EXPECT_NE(debug.text().find("[addNodes]\nField too large (4294967295 bytes)\n"), std::string::npos) << debug.text();
}

TEST_F(LiveCapture, LoadedLogNeverMixesWithTheLiveCapture) {
    constexpr uint64_t kLoaded = 300000;
    constexpr uint64_t kLive = 60;
    // A GateKeeper log whose last message is cut short.
    const QString log = workDir.filePath("saved.log");
    {
        std::FILE* file = std::fopen(QFile::encodeName(log).constData(), "wb");
        for (uint64_t i = 0; i < kLoaded; ++i) writeLogEntry(file, 0, 10000, authRequest(uint32_t(i)));
        writeLogEntry(file, 0, 20000, std::vector<uint8_t>{0, 0, 5, 0});
        std::fclose(file);
    }
    zrNetLogGUI window;
    window.show();
    window.setFileChooser([&](QWidget*, const QString&) { return log; });
    std::unique_ptr<CaptureClient> client = launchAndConnect(window);
    ASSERT_NE(client, nullptr);
    // The live capture: Auth requests 10 ms apart, the first before the load.
    ASSERT_TRUE(client->writeRecord(kAuth, 0, 30000, registerRequest(0)));
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == 1; }));
    std::thread live([&] {
        for (uint32_t i = 1; i < uint32_t(kLive); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!client->writeRecord(kAuth, 0, 30000, registerRequest(i))) return;
        }
    });
    window.onLoadGate();
    ASSERT_TRUE(processEventsUntil([&] { return !window.isLoading(); }));
    // The loaded log's last message has ended, without waiting for the capture.
    const std::vector<uint64_t> cut = messagesWith(window, "Cli2GateKeeper_PingRequest");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(treeOf(window, cut[0]),
              "00000.002 --> Cli2GateKeeper_PingRequest [fg=#ff0000 bold]\n"
              "  Message incomplete: no more data [fg=#ff0000]\n");
    live.join();
    ASSERT_TRUE(processEventsUntil([&] { return shown(window) == kLoaded + 1 + kLive; })) << shown(window);
    QStringList liveShown, loadedShown;
    int liveDuringLoad = 0;
    const uint64_t firstLoaded = messagesWith(window, "Cli2GateKeeper_").front();
    for (uint64_t i = 0; i < shown(window); ++i) {
        if (topText(window, i).contains("Cli2Auth_ClientRegisterRequest")) {
            liveShown << childText(window, i, 0);
            if (i > firstLoaded && i < cut[0]) ++liveDuringLoad;
        } else if (topText(window, i).contains("AuthSrvIpAddressRequest")) {
            loadedShown << childText(window, i, 0);
        }
    }
    QStringList expectedLive, expectedLoaded;
    for (uint32_t i = 0; i < uint32_t(kLive); ++i) expectedLive << QStringLiteral("Build ID: %1").arg(i);
    for (uint64_t i = 0; i < kLoaded; ++i) expectedLoaded << QStringLiteral("Trans ID: %1").arg(i);
    EXPECT_EQ(liveShown, expectedLive);
    EXPECT_EQ(loadedShown, expectedLoaded);
    // The capture's messages kept arriving while the file was loaded.
    EXPECT_GT(liveDuringLoad, 0);
    client.reset();
    ASSERT_TRUE(processEventsUntil([&] { return noClientRead(window); }));
}

}  // namespace
