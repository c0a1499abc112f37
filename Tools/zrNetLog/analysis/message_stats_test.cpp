/*
 * Checks the message statistics from two sides. The first test decodes single payloads straight
 * from a queue and compares the three outcome flags. The second writes two small logs into a
 * temporary directory, runs the whole dump over them with statistics switched on, and compares the
 * output character for character, first as text and then as JSON. The expected totals follow from
 * the sizes of the payloads written, so a change to a payload, a stamp or the order of the records
 * has to be carried over into both expected outputs.
 */
#include "analysis/message_stats.h"

#include "capture/log_file.h"
#include "analysis/log_dump.h"
#include "game/message_decoders.h"
#include "testing/decode_harness.h"
#include "testing/hostile_messages.h"
#include "testing/payload_builder.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// How a message ended, read from what the drain's decoding made of it.
TEST(MessageOutcome, ComesFromTheTreesOwnLines) {
    // The flags of an outcome stand in the order invalid, over budget, incomplete; empty braces
    // expect none of them. The last case makes sure that a decoding error of another kind sets no
    // flag.
    const struct {
        const char* name;
        int protocolIndex;
        int direction;
        std::vector<uint8_t> payload;
        MessageOutcome outcome;
    } cases[] = {
        {"a ping", kGateKeeper, 0, PayloadBuilder().u16(0).u32(5).u32(7).u32(0), {}},
        {"an invalid identifier", kAuth, 1, {44, 0}, {true, false, false}},
        {"cut short", kGateKeeper, 0, {0, 0, 5}, {false, false, true}},
        {"cut short inside a propagated buffer", kGame, 0, PayloadBuilder().u16(2).u32(0x26B).u32(40).u16(0x26B),
         {false, false, true}},
        {"over the substream budget", kGame, 1, nestedGameMessagesPayload(3, 40u << 20), {false, true, false}},
        {"an error that is none of these", kGame, 1,
         PayloadBuilder().u16(2).u32(0x26B).u32(0xFFFFFFF0u).u16(0x13C).take(), {}},
    };
    // Queue and tree are new for each case, so bytes left over from one payload can't reach the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        ChunkQueue queue;
        queue.push(c.payload, 0);
        DisplayTree tree;
        decodeNextMessage(messageDecoderFor(c.protocolIndex), tree, c.direction, queue);
        // A message that ends before its first byte leaves no top node to dereference, so every
        // payload above holds at least one byte.
        const MessageOutcome outcome = outcomeOf(*tree.lastTop());
        EXPECT_EQ(outcome.invalid, c.outcome.invalid);
        EXPECT_EQ(outcome.overBudget, c.outcome.overBudget);
        EXPECT_EQ(outcome.incomplete, c.outcome.incomplete);
    }
}

// A GateKeeper log and a Game log counted by hand: names sorted, payload
// bytes as decoded (a queue's bytes dropped after an invalid message count
// for none), first and last stamps, and a section without messages.
TEST(MessageStatsOfLogs, AsCountedByHand) {
    QTemporaryDir dir;
    // Two bytes of identifier, three little-endian 32-bit numbers and three bytes of data: 2 + 12
    // + 3 = 17.
    const std::vector<uint8_t> ping = {0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3};   // 17 bytes
    // Its number 9 equals neither the 5 nor the 7 of the pings. The text is two 16-bit characters,
    // the second a line break: 2 + 4 + 2 + 4 = 12 bytes.
    const std::vector<uint8_t> reply = {2, 0, 9, 0, 0, 0, 2, 0, 'a', 0, '\n', 0};               // 12 bytes
    const std::vector<uint8_t> overBudget = nestedGameMessagesPayload(3, 40u << 20);
    const std::string gateKeeper = dir.filePath("GateKeeper.log").toStdString();
    std::FILE* file = std::fopen(gateKeeper.c_str(), "wb");
    // Stamps count 100 ns, so 10000000 shows as 00001.000 and each step of 10000 adds a
    // millisecond. Client to server adds up to 17 + 17 + 4 = 38 bytes.
    writeLogEntry(file, 0, 10000000, ping);
    writeLogEntry(file, 1, 10010000, reply);
    writeLogEntry(file, 0, 10020000, ping);
    writeLogEntry(file, 1, 10030000, std::vector<uint8_t>{3, 0});   // invalid: the rest of its queue is dropped
    // Dropped with the queue, so the server's side stays at 12 + 2 = 14 bytes in two messages, and
    // this reply's stamp, 00001.004, appears nowhere.
    writeLogEntry(file, 1, 10040000, reply);
    // Counts as a message with its 4 bytes and as the incomplete one, but not as a request: hence
    // three messages and two requests.
    writeLogEntry(file, 0, 10050000, std::vector<uint8_t>{0, 0, 5, 0});   // cut short
    // Closing writes out what is still buffered; dumpLogs() opens the log by its path and has to
    // find every entry.
    std::fclose(file);
    const std::string game = dir.filePath("Game.log").toStdString();
    file = std::fopen(game.c_str(), "wb");
    // The highest 32-bit stamp, 429.4967295 s, is expected as 00429.496: the time text cuts off
    // after milliseconds and does not round.
    writeLogEntry(file, 1, 4294967295u, overBudget);
    // Still counted, so a message over its budget does not end the queue as an invalid one does.
    // It is logged second but listed first, because names are sorted. Its size is 2 + 4 = 6 bytes.
    writeLogEntry(file, 1, 20010000, PayloadBuilder().u16(0).u32(250).take());
    std::fclose(file);

    DebugCapture capture;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    DumpSettings settings;
    settings.stats = true;
    dumpLogs({{gateKeeper, kGateKeeper}, {game, kGame}}, out, settings);
    const std::string overBudgetBytes = std::to_string(overBudget.size());
    // The 6 bytes are those of the ping reply.
    const std::string allBytes = std::to_string(overBudget.size() + 6);
    // The request columns appear only in the section that has requests. Sizes taken from the built
    // payload are padded on the left to 13 characters, the width of the "Payload bytes" heading.
    EXPECT_EQ(out.data().toStdString(),
              "GateKeeper, client to server\n"
              "  Message                     Count  Payload bytes  First      Last       Requests  Answered  Unanswered"
              "  Min ms  Mean ms  Median ms  P95 ms  Max ms\n"
              // Two pings with a Trans ID that no reply answers, one cut short before its own.
              "  Cli2GateKeeper_PingRequest      3             38  00001.000  00001.005         2         0           2\n"
              "  All messages                    3             38\n"
              "  Invalid: 0, over budget: 0, incomplete: 1\n"
              "\n"
              "GateKeeper, server to client\n"
              "  Message                               Count  Payload bytes  First      Last\n"
              "  GateKeeper2Cli_AuthSrvIpAddressReply      1             12  00001.001  00001.001\n"
              "  Invalid GateKeeper2Cli message (3)        1              2  00001.003  00001.003\n"
              "  All messages                              2             14\n"
              "  Invalid: 1, over budget: 0, incomplete: 0\n"
              "\n"
              "Game, client to server\n"
              "  Message       Count  Payload bytes  First  Last\n"
              "  All messages      0              0\n"
              "  Invalid: 0, over budget: 0, incomplete: 0\n"
              "\n"
              "Game, server to client\n"
              "  Message                   Count  Payload bytes  First      Last\n"
              "  Game2Cli_PingReply            1              6  00002.001  00002.001\n"
              "  Game2Cli_PropagateBuffer      1  " + std::string(13 - overBudgetBytes.size(), ' ') + overBudgetBytes +
                  "  00429.496  00429.496\n"
              "  All messages                  2  " + std::string(13 - allBytes.size(), ' ') + allBytes + "\n"
              "  Invalid: 0, over budget: 1, incomplete: 0\n");

    QBuffer json;
    json.open(QIODevice::WriteOnly);
    settings.format = TreeFormat::Json;
    // Direction 1 is server to client. With the filter set, the other direction gets no section at
    // all, unlike the empty one that the text above lists.
    settings.filter.setDirection(1);
    dumpLogs({{game, kGame}}, json, settings);
    // Each stamp appears twice, as the raw number and as its time text. Neither message is a
    // request, so no response fields are expected.
    EXPECT_EQ(json.data().toStdString(),
              "[\n"
              "    {\n"
              "        \"count\": 2,\n"
              "        \"direction\": \"s2c\",\n"
              "        \"incomplete\": 0,\n"
              "        \"invalid\": 0,\n"
              "        \"messages\": [\n"
              "            {\n"
              "                \"count\": 1,\n"
              "                \"firstStamp\": 20010000,\n"
              "                \"firstTime\": \"00002.001\",\n"
              "                \"lastStamp\": 20010000,\n"
              "                \"lastTime\": \"00002.001\",\n"
              "                \"name\": \"Game2Cli_PingReply\",\n"
              "                \"payloadBytes\": 6\n"
              "            },\n"
              "            {\n"
              "                \"count\": 1,\n"
              "                \"firstStamp\": 4294967295,\n"
              "                \"firstTime\": \"00429.496\",\n"
              "                \"lastStamp\": 4294967295,\n"
              "                \"lastTime\": \"00429.496\",\n"
              "                \"name\": \"Game2Cli_PropagateBuffer\",\n"
              "                \"payloadBytes\": " + overBudgetBytes + "\n"
              "            }\n"
              "        ],\n"
              "        \"overBudget\": 1,\n"
              "        \"payloadBytes\": " + allBytes + ",\n"
              "        \"protocol\": \"Game\"\n"
              "    }\n"
              "]\n");
}

}  // namespace
