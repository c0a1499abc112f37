// zrNetLogDump's pairing of requests and replies (--transactions), its
// response-time statistics, and the filters on the pairing, on the real program.
#include "capture/log_file.h"
#include "testing/pairing_fixture.h"
#include "testing/sample_traffic.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Runs the program to its end and returns what it printed, with Windows line ends turned into
// plain ones so that one expected text fits each platform. The checks are EXPECT, since gtest's
// ASSERT macros need a function that returns void: after a timeout or a non-zero exit code the
// test is marked failed and goes on with whatever was printed.
std::string runDump(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ZRNETLOGDUMP_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().replace("\r\n", "\n").toStdString();
}

// gtest builds a new fixture object for each test, so each has its own directory, removed with the
// object. The capture is written on request and not in the set-up, because the statistics test
// fills the directory with logs of its own.
class DumpTransactions : public ::testing::Test {
protected:
    void writeFixture() { writePairingCapture(dir.path()); }
    QTemporaryDir dir;
};

TEST_F(DumpTransactions, EachRequestShowsItsRepliesAndEachReplyItsRequest) {
    writeFixture();
    // The pairing has to tell several cases apart: a reply whose Trans ID 9 no request carries, a
    // request at 3 answered twice (at 8 and 12, so 5 and 9 ms), Trans ID 5 in use on Auth at the
    // same time, and the same ID used again at 15 by another kind of request. Each time is the
    // reply's stamp minus the request's.
    EXPECT_EQ(runDump({"--transactions", "--time-order", dir.path()}),
              "00000.001 --> Cli2GateKeeper_PingRequest\n"
              "  Ping Time: 1 ms\n"
              "  Trans ID: 7\n"
              "  [Reply: 00000.005 <-- GateKeeper2Cli_PingReply, 4 ms]\n"
              "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n"
              "  Trans ID: 9\n"
              "  Address: a\n"
              "  [No request]\n"
              "00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest\n"
              "  Trans ID: 5\n"
              "  [Reply: 00000.008 <-- GateKeeper2Cli_AuthSrvIpAddressReply, 5 ms]\n"
              "  [Reply: 00000.012 <-- GateKeeper2Cli_AuthSrvIpAddressReply, 9 ms]\n"
              "00000.005 <-- GateKeeper2Cli_PingReply\n"
              "  Ping Time: 1 ms\n"
              "  Trans ID: 7\n"
              "  [Request: 00000.001 --> Cli2GateKeeper_PingRequest, 4 ms]\n"
              "00000.008 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n"
              "  Trans ID: 5\n"
              "  Address: b\n"
              "  [Request: 00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest, 5 ms]\n"
              "00000.010 --> Cli2Auth_PingRequest\n"
              "  Ping Time: 5 ms\n"
              "  Trans ID: 5\n"
              "  [Reply: 00000.011 <-- Auth2Cli_PingReply, 1 ms]\n"
              "00000.011 <-- Auth2Cli_PingReply\n"
              "  Ping Time: 5 ms\n"
              "  Trans ID: 5\n"
              "  [Request: 00000.010 --> Cli2Auth_PingRequest, 1 ms]\n"
              "00000.012 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n"
              "  Trans ID: 5\n"
              "  Address: c\n"
              "  [Request: 00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest, 9 ms]\n"
              "00000.015 --> Cli2GateKeeper_FileSrvIpAddressRequest\n"
              "  Trans ID: 5\n"
              "  Patcher: False\n"
              "  [Reply: 00000.020 <-- GateKeeper2Cli_FileSrvIpAddressReply, 5 ms]\n"
              "00000.020 <-- GateKeeper2Cli_FileSrvIpAddressReply\n"
              "  Trans ID: 5\n"
              "  Address: d\n"
              "  [Request: 00000.015 --> Cli2GateKeeper_FileSrvIpAddressRequest, 5 ms]\n"
              "00000.030 --> Cli2GateKeeper_PingRequest\n"
              "  Ping Time: 2 ms\n"
              "  Trans ID: 8\n"
              "  [No reply]\n");
    // The same pairs in the default order; never without --transactions.
    const std::string byDirection = runDump({"--transactions", dir.filePath("GateKeeper.log")});
    // The cut at the request of 00000.003 also checks the order: sorted by time, the reply of
    // 00000.002 would stand before it and be part of the text compared.
    EXPECT_EQ(byDirection.substr(0, byDirection.find("00000.003")),
              "00000.001 --> Cli2GateKeeper_PingRequest\n"
              "  Ping Time: 1 ms\n"
              "  Trans ID: 7\n"
              "  [Reply: 00000.005 <-- GateKeeper2Cli_PingReply, 4 ms]\n");
    // Works as a test for pairing lines because nothing else printed for this capture holds a
    // bracket.
    EXPECT_EQ(runDump({dir.path()}).find("["), std::string::npos);
    // In JSON, grey italics.
    const std::string json = runDump({"--transactions", "--json", dir.filePath("Auth.log")});
    EXPECT_NE(json.find("{\"text\":\"[Reply: 00000.011 <-- Auth2Cli_PingReply, 1 ms]\",\"fg\":\"#808080\",\"italic\":true}"),
              std::string::npos)
        << json;
}

// The filter's pairing tests see the pairing whether or not it is printed.
TEST_F(DumpTransactions, FiltersOnThePairingSelectByIt) {
    writeFixture();
    // Only a request can lack a reply: the reply of 00000.002, which has no request, is not
    // selected.
    EXPECT_EQ(runDump({"--filter", "noreply", dir.path()}),
              "00000.030 --> Cli2GateKeeper_PingRequest\n  Ping Time: 2 ms\n  Trans ID: 8\n");
    EXPECT_EQ(runDump({"--filter", "noreply", "--transactions", dir.path()}),
              "00000.030 --> Cli2GateKeeper_PingRequest\n  Ping Time: 2 ms\n  Trans ID: 8\n  [No reply]\n");
    // The bound itself is excluded, so the ping answered after 4 ms drops out and the two requests
    // first answered after 5 ms stay. The unanswered ping is not selected either, nor are the
    // replies, though their own lines show a time too.
    const std::string slow = runDump({"--filter", "reply_ms > 4", "--time-order", dir.path()});
    EXPECT_EQ(slow,
              "00000.003 --> Cli2GateKeeper_AuthSrvIpAddressRequest\n  Trans ID: 5\n"
              "00000.015 --> Cli2GateKeeper_FileSrvIpAddressRequest\n  Trans ID: 5\n  Patcher: False\n");
    // 51 characters are the whole first line with its line end, so this compares the first message
    // selected and leaves its fields aside.
    EXPECT_EQ(runDump({"--filter", "text contains \"[No request]\"", "--transactions", dir.path()}).substr(0, 51),
              "00000.002 <-- GateKeeper2Cli_AuthSrvIpAddressReply\n");
}

// --stats gives, per request name, what a script computes from the
// --transactions output: here the test is that script.
TEST_F(DumpTransactions, ResponseTimeStatisticsAreWhatTheTransactionsSay) {
    for (int protocolIndex : {0, 1}) {
        const char* names[] = {"GateKeeper.log", "Auth.log"};
        std::FILE* file = std::fopen(QFile::encodeName(dir.filePath(names[protocolIndex])).constData(), "wb");
        writeSampleLog(file, protocolIndex, 200000, 11 + protocolIndex);
        // A request without a reply, after them all.
        if (protocolIndex == 0) writeLogEntry(file, 0, 0x7fffffff, gateKeeperPingPayload(3, 424242));
        // Closing writes out what is still buffered; the program, a separate process, could
        // otherwise read a log cut short.
        std::fclose(file);
    }
    std::map<std::string, std::vector<int64_t>> answered;
    std::map<std::string, int> unanswered;
    std::istringstream lines(runDump({"--transactions", dir.path()}));
    std::string line, request;
    bool firstReplySeen = false;
    // A line that is not indented starts a message, and the indented lines after it belong to that
    // message. For a reply the request name becomes empty, which makes the loop pass over its
    // lines.
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != ' ') {
            const std::size_t arrow = line.find(" --> ");
            request = arrow == std::string::npos ? "" : line.substr(arrow + 5);
            firstReplySeen = false;
            continue;
        }
        // Only the first reply counts as the response: a request with replies after 5 and 9 ms
        // adds just the 5.
        if (request.empty() || firstReplySeen) continue;
        if (line == "  [No reply]") {
            ++unanswered[request];
            firstReplySeen = true;
        } else if (line.rfind("  [Reply: ", 0) == 0) {
            // The 6 taken off is the comma and blank before the number plus the four characters of
            // " ms]" after it, so a line ending in ", 4 ms]" yields 4.
            const std::size_t comma = line.rfind(", ");
            answered[request].push_back(std::stoll(line.substr(comma + 2, line.size() - comma - 6)));
            firstReplySeen = true;
        }
    }
    // Without enough kinds of request in the traffic the comparison below would pass having
    // compared little.
    ASSERT_GT(answered.size(), 5u);
    ASSERT_EQ(unanswered["Cli2GateKeeper_PingRequest"], 1);
    const QJsonArray sections = QJsonDocument::fromJson(QByteArray::fromStdString(runDump({"--stats", "--json", dir.path()}))).array();
    int checked = 0;
    for (const QJsonValue& section : sections) {
        for (const QJsonValue& message : section["messages"].toArray()) {
            const std::string name = message["name"].toString().toStdString();
            // Looks names up with count, because operator[] would insert an empty entry and turn a
            // message that is no request into one.
            const bool isRequest = answered.count(name) > 0 || unanswered.count(name) > 0;
            SCOPED_TRACE(name);
            // Checks both ways: requests must have the statistics and other messages must not.
            ASSERT_EQ(message.toObject().contains("requests"), isRequest);
            if (!isRequest) continue;
            std::vector<int64_t> ms = answered[name];
            // Once sorted, the smallest and largest are the ends, and the median and the
            // percentile can be picked by position.
            std::sort(ms.begin(), ms.end());
            const QJsonObject requests = message["requests"].toObject();
            EXPECT_EQ(requests["count"].toInteger(), int64_t(ms.size()) + unanswered[name]);
            EXPECT_EQ(requests["answered"].toInteger(), int64_t(ms.size()));
            EXPECT_EQ(requests["unanswered"].toInteger(), unanswered[name]);
            const QJsonObject times = requests["responseMs"].toObject();
            double sum = 0;
            for (const int64_t value : ms) sum += double(value);
            const std::size_t n = ms.size();
            EXPECT_EQ(times["min"].toInteger(), ms.front());
            EXPECT_EQ(times["max"].toInteger(), ms.back());
            EXPECT_DOUBLE_EQ(times["mean"].toDouble(), sum / double(n));
            // An odd count has a middle value, an even one takes the mean of the two around the
            // middle: 4, 5, 9 gives 5, and 4, 5, 9, 12 gives 7.
            EXPECT_DOUBLE_EQ(times["median"].toDouble(),
                             n % 2 ? double(ms[n / 2]) : (double(ms[n / 2 - 1]) + double(ms[n / 2])) / 2);
            // The 95th percentile is a time that occurred, not one interpolated: the rank is
            // rounded up, then made an index from 0. With 30 times, 28.5 becomes rank 29, so
            // ms[28], the second largest.
            EXPECT_EQ(times["p95"].toInteger(), ms[std::size_t(std::ceil(0.95 * double(n))) - 1]);
            ++checked;
        }
    }
    // Fails if the JSON was empty or its names did not match, when the loop would have compared
    // nothing.
    EXPECT_GT(checked, 5);
    // The text table says the same.
    const std::string text = runDump({"--stats", dir.path()});
    EXPECT_NE(text.find("Requests  Answered  Unanswered  Min ms  Mean ms  Median ms  P95 ms  Max ms"), std::string::npos);
}

}  // namespace
