#include "protocol/auth_decoder.h"

#include "game/message_queues.h"
#include "testing/auth_payload.h"
#include "testing/decode_harness.h"
#include "testing/payload_builder.h"
#include "testing/sample_traffic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

const std::vector<uint8_t> kUuidA = byteRun(0x00, 16);
const std::vector<uint8_t> kUuidB = byteRun(0x10, 16);
constexpr const char* kUuidAText = "{03020100-0504-0706-0809-0a0b0c0d0e0f}";
constexpr const char* kUuidBText = "{13121110-1514-1716-1819-1a1b1c1d1e1f}";

struct AuthCase {
    const char* name;
    int direction;
    std::vector<uint8_t> bytes;
    uint64_t consumed;
    std::string tree;
    bool recognised = true;
    std::string debug = "";
    std::string error = "";
};

void expectDecodes(const AuthCase& c) { expectMessageDecodes(decodeAuth, c); }

std::string withUuids(std::string text) {
    for (const auto& [mark, uuid] : {std::pair{"<A>", kUuidAText}, std::pair{"<B>", kUuidBText}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, 3, uuid);
    return text;
}

TEST(AuthDecoder, DecodesEveryClientMessage) {
    const AuthCase cases[] = {
        {"ping request", 0, PayloadBuilder().u16(0).u32(5).u32(7).u32(0), 14,
         "00000.000 --> Cli2Auth_PingRequest [fg=#0000ff]\n"
         "  Ping Time: 5 ms\n"
         "  Trans ID: 7\n"},
        {"ping request with payload is bold", 0, PayloadBuilder().u16(0).u32(5).u32(7).u32(5).zeros(5), 19,
         "00000.000 --> Cli2Auth_PingRequest [fg=#0000ff bold]\n"
         "  Ping Time: 5 ms\n"
         "  Trans ID: 7\n"
         "  Payload: 5 bytes\n"},
        {"client register request", 0, PayloadBuilder().u16(1).u32(0xFFFFFFFF), 6,
         "00000.000 --> Cli2Auth_ClientRegisterRequest [fg=#0000ff]\n"
         "  Build ID: 4294967295\n"},
        {"login request", 0,
         PayloadBuilder().u16(3).u32(1).u32(0xDEADBEEF).netString("alice").bytes(byteRun(0xA0, 20))
             .netString("tok").netString("win"),
         58,
         "00000.000 --> Cli2Auth_AcctLoginRequest [fg=#0000ff]\n"
         "  Trans ID: 1\n"
         "  Challenge: 3735928559\n"
         "  Account Name: alice\n"
         "  Challenge Hash: a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3\n"
         "  Auth Token: tok\n"
         "  OS: win\n"},
        {"set player request", 0, PayloadBuilder().u16(6).u32(2).u32(1001), 10,
         "00000.000 --> Cli2Auth_AcctSetPlayerRequest [fg=#0000ff]\n"
         "  Trans ID: 2\n"
         "  Player ID: 1001\n"},
        {"player delete request", 0, PayloadBuilder().u16(13).u32(3).u32(1002), 10,
         "00000.000 --> Cli2Auth_PlayerDeleteRequest [fg=#0000ff]\n"
         "  Trans ID: 3\n"
         "  Player ID: 1002\n"},
        {"player create request", 0,
         PayloadBuilder().u16(17).u32(4).netString("Bob").netString("male").netString(""), 26,
         "00000.000 --> Cli2Auth_PlayerCreateRequest [fg=#0000ff]\n"
         "  Trans ID: 4\n"
         "  Player Name: Bob\n"
         "  Avatar Shape: male\n"
         "  Friend Invite: \n"},
        {"node create", 0, PayloadBuilder().u16(25).u32(5).u32(20).u64(0x81).u32(77).u32(22), 26,
         "00000.000 --> Cli2Auth_VaultNodeCreate [fg=#0000ff]\n"
         "  Trans ID: 5\n"
         "  Node\n"
         "    Node ID: 77\n"
         "    Node Type: Folder\n"},
        {"node create with a node size below 8", 0, PayloadBuilder().u16(25).u32(5).u32(7), 10,
         "00000.000 --> Cli2Auth_VaultNodeCreate [fg=#0000ff]\n"
         "  Trans ID: 5\n"
         "  Node\n"},
        {"node fetch", 0, PayloadBuilder().u16(26).u32(6).u32(500), 10,
         "00000.000 --> Cli2Auth_VaultNodeFetch [fg=#0000ff]\n"
         "  Trans ID: 6\n"
         "  Node ID: 500\n"},
        {"node save", 0,
         PayloadBuilder().u16(27).u32(7).u32(501).bytes(kUuidA).u32(30).u64(0x100000).bytes(sizedWideString(u"hi")),
         48,
         withUuids("00000.000 --> Cli2Auth_VaultNodeSave [fg=#0000ff]\n"
                   "  Trans ID: 7\n"
                   "  Node ID: 501\n"
                   "  Revision ID: <A>\n"
                   "  Node\n"
                   "    String64_1: hi\n")},
        {"node add", 0, PayloadBuilder().u16(29).u32(8).u32(1).u32(2).u32(3), 18,
         "00000.000 --> Cli2Auth_VaultNodeAdd [fg=#0000ff]\n"
         "  Trans ID: 8\n"
         "  Parent ID: 1\n"
         "  Child ID: 2\n"
         "  Owner ID: 3\n"},
        {"node remove", 0, PayloadBuilder().u16(30).u32(9).u32(1).u32(2), 14,
         "00000.000 --> Cli2Auth_VaultNodeRemove [fg=#0000ff]\n"
         "  Trans ID: 9\n"
         "  Parent ID: 1\n"
         "  Child ID: 2\n"},
        {"fetch node refs", 0, PayloadBuilder().u16(31).u32(10).u32(42), 10,
         "00000.000 --> Cli2Auth_VaultFetchNodeRefs [fg=#0000ff]\n"
         "  Trans ID: 10\n"
         "  Node ID: 42\n"},
        {"init age request", 0,
         PayloadBuilder().u16(32).u32(11).bytes(kUuidA).bytes(kUuidB).netString("Workshop").netString("Workshop")
             .netString("Bob's").netString("Bob's Workshop").u32(0xFFFFFFFF).i32(3),
         124,
         withUuids("00000.000 --> Cli2Auth_VaultInitAgeRequest [fg=#0000ff]\n"
                   "  Trans ID: 11\n"
                   "  Age Instance ID: <A>\n"
                   "  Parent Age Instance ID: <B>\n"
                   "  Age Filename: Workshop\n"
                   "  Age Instance Name: Workshop\n"
                   "  Age User Name: Bob's\n"
                   "  Age Description: Bob's Workshop\n"
                   "  Age Sequence: -1\n"
                   "  Age Language: 3\n")},
        {"node find", 0, PayloadBuilder().u16(33).u32(12).u32(16).u64(0x80).u32(2), 22,
         "00000.000 --> Cli2Auth_VaultNodeFind [fg=#0000ff]\n"
         "  Trans ID: 12\n"
         "  Template Node\n"
         "    Node Type: Player\n"},
        {"send node has no trans id", 0, PayloadBuilder().u16(35).u32(600).u32(1003), 10,
         "00000.000 --> Cli2Auth_VaultSendNode [fg=#0000ff]\n"
         "  Source Node ID: 600\n"
         "  Dest Player ID: 1003\n"},
        {"age request", 0, PayloadBuilder().u16(36).u32(13).netString("mill").bytes(kUuidB), 32,
         withUuids("00000.000 --> Cli2Auth_AgeRequest [fg=#0000ff]\n"
                   "  Trans ID: 13\n"
                   "  Age Name: mill\n"
                   "  Age UUID: <B>\n")},
        {"public age list request", 0, PayloadBuilder().u16(41).u32(14).netString("Greenhouse01"), 32,
         "00000.000 --> Cli2Auth_GetPublicAgeList [fg=#0000ff]\n"
         "  Trans ID: 14\n"
         "  Age Filename: Greenhouse01\n"},
        {"python traceback keeps its line breaks", 0, PayloadBuilder().u16(43).netString("Traceback:\nline 1"), 38,
         "00000.000 --> Cli2Auth_LogPythonTraceback [fg=#0000ff]\n"
         "  Traceback:\\nline 1\n"},
        {"empty stack dump", 0, PayloadBuilder().u16(44).netString(""), 4,
         "00000.000 --> Cli2Auth_LogStackDump [fg=#0000ff]\n"
         "  \n"},
        {"stack dump with placeholders", 0, PayloadBuilder().u16(44).netString("%1 %2"), 14,
         "00000.000 --> Cli2Auth_LogStackDump [fg=#0000ff]\n"
         "  %1 %2\n"},
        {"score request", 0, PayloadBuilder().u16(48).u32(15).u32(1004).netString("Peril"), 22,
         "00000.000 --> Cli2Auth_ScoreGetScores [fg=#0000ff]\n"
         "  Trans ID: 15\n"
         "  Owner ID: 1004\n"
         "  Game Name: Peril\n"},
    };
    for (const AuthCase& c : cases) expectDecodes(c);
}

std::vector<uint8_t> ageEntry(const std::vector<uint8_t>& instance, std::u16string_view filename) {
    return PayloadBuilder()
        .bytes(instance)
        .bytes(fixedWideString(filename, 64))
        .bytes(fixedWideString(u"Instance", 64))
        .bytes(fixedWideString(u"Bob's", 64))
        .bytes(fixedWideString(u"A quiet place", 1024))
        .u32(0xFFFFFFFF)
        .i32(0)
        .u32(12)
        .u32(3);
}

std::string ageEntryTree(const char* instance, const char* filename) {
    return std::string("    Age Instance ") + instance + "\n      Age Filename: " + filename +
           "\n"
           "      Age Instance Name: Instance\n"
           "      Age User Name: Bob's\n"
           "      Age Description: A quiet place\n"
           "      Age Sequence: -1\n"
           "      Age Language: 0\n"
           "      Population: 12\n"
           "      Current Population: 3\n";
}

TEST(AuthDecoder, DecodesEveryServerMessage) {
    const AuthCase cases[] = {
        {"ping reply", 1, PayloadBuilder().u16(0).u32(4294967295u).u32(4294967295u).u32(0), 14,
         "00000.000 <-- Auth2Cli_PingReply [fg=#0000ff]\n"
         "  Ping Time: 4294967295 ms\n"
         "  Trans ID: 4294967295\n"},
        {"ping reply with payload is bold", 1, PayloadBuilder().u16(0).u32(5).u32(7).u32(2).zeros(2), 16,
         "00000.000 <-- Auth2Cli_PingReply [fg=#0000ff bold]\n"
         "  Ping Time: 5 ms\n"
         "  Trans ID: 7\n"
         "  Payload: 2 bytes\n"},
        {"server address", 1, PayloadBuilder().u16(1).bytes({192, 168, 0, 1}).bytes(kUuidA), 22,
         withUuids("00000.000 <-- Auth2Cli_ServerAddr [fg=#0000ff]\n"
                   "  Address: 192.168.0.1\n"
                   "  Token: <A>\n")},
        {"client register reply", 1, PayloadBuilder().u16(3).u32(0x12345678), 6,
         "00000.000 <-- Auth2Cli_ClientRegisterReply [fg=#0000ff]\n"
         "  Challenge: 305419896\n"},
        {"login reply", 1,
         PayloadBuilder().u16(4).u32(16).u32(0).bytes(kUuidB).u32(0x2A).u32(1).u32(0x01020304).u32(0xA)
             .u32(0xFFFFFFFF).u32(0),
         50,
         withUuids("00000.000 <-- Auth2Cli_AcctLoginReply [fg=#0000ff]\n"
                   "  Trans ID: 16\n"
                   "  Result: kNetSuccess\n"
                   "  Account ID: <B>\n"
                   "  Account Flags: 0x0000002a\n"
                   "  Billing Type: 1\n"
                   "  Encryption Key: (0x01020304, 0x0000000a, 0xffffffff, 0x00000000)\n")},
        {"player info", 1, PayloadBuilder().u16(6).u32(17).u32(1001).netString("Bob").netString("male").u32(1), 32,
         "00000.000 <-- Auth2Cli_AcctPlayerInfo [fg=#0000ff]\n"
         "  Trans ID: 17\n"
         "  Player ID: 1001\n"
         "  Player Name: Bob\n"
         "  Avatar Shape: male\n"
         "  Explorer: 1\n"},
        {"set player reply", 1, PayloadBuilder().u16(7).u32(18).u32(14), 10,
         "00000.000 <-- Auth2Cli_AcctSetPlayerReply [fg=#0000ff]\n"
         "  Trans ID: 18\n"
         "  Result: kNetErrPlayerNotFound\n"},
        {"player create reply", 1,
         PayloadBuilder().u16(16).u32(19).u32(12).u32(1005).u32(0).netString("Eve").netString("female"), 40,
         "00000.000 <-- Auth2Cli_PlayerCreateReply [fg=#0000ff]\n"
         "  Trans ID: 19\n"
         "  Result: kNetErrPlayerAlreadyExists\n"
         "  Player ID: 1005\n"
         "  Explorer: 0\n"
         "  Player Name: Eve\n"
         "  Avatar Shape: female\n"},
        {"player delete reply with a result outside the table", 1, PayloadBuilder().u16(17).u32(20).u32(49), 10,
         "00000.000 <-- Auth2Cli_PlayerDeleteReply [fg=#0000ff]\n"
         "  Trans ID: 20\n"
         "  Result: (INVALID RESULT CODE - 49)\n"},
        {"node created", 1, PayloadBuilder().u16(23).u32(21).u32(0).u32(700), 14,
         "00000.000 <-- Auth2Cli_VaultNodeCreated [fg=#0000ff]\n"
         "  Trans ID: 21\n"
         "  Result: kNetSuccess\n"
         "  Node ID: 700\n"},
        {"node fetched", 1, PayloadBuilder().u16(24).u32(22).u32(0).u32(24).u64(0x5).u32(5).u32(9), 30,
         "00000.000 <-- Auth2Cli_VaultNodeFetched [fg=#0000ff]\n"
         "  Trans ID: 22\n"
         "  Result: kNetSuccess\n"
         "  Node\n"
         "    Node ID: 5\n"
         "    Modify Time: 9\n"},
        {"node changed", 1, PayloadBuilder().u16(25).u32(701).bytes(kUuidA), 22,
         withUuids("00000.000 <-- Auth2Cli_VaultNodeChanged [fg=#0000ff]\n"
                   "  Node ID: 701\n"
                   "  Revision ID: <A>\n")},
        {"node added", 1, PayloadBuilder().u16(27).u32(1).u32(2).u32(3), 14,
         "00000.000 <-- Auth2Cli_VaultNodeAdded [fg=#0000ff]\n"
         "  Parent ID: 1\n"
         "  Child ID: 2\n"
         "  Owner ID: 3\n"},
        {"node removed", 1, PayloadBuilder().u16(28).u32(1).u32(2), 10,
         "00000.000 <-- Auth2Cli_VaultNodeRemoved [fg=#0000ff]\n"
         "  Parent ID: 1\n"
         "  Child ID: 2\n"},
        {"no refs", 1, PayloadBuilder().u16(29).u32(1).u32(0).u32(0), 14,
         "00000.000 <-- Auth2Cli_VaultNodeRefsFetched [fg=#0000ff]\n"
         "  Trans ID: 1\n"
         "  Result: kNetSuccess\n"
         "  Refs\n"},
        {"refs seen and unseen", 1,
         PayloadBuilder().u16(29).u32(1).u32(0).u32(2).u32(1).u32(2).u32(3).u8(0).u32(4).u32(5).u32(4294967295u).u8(2),
         40,
         "00000.000 <-- Auth2Cli_VaultNodeRefsFetched [fg=#0000ff]\n"
         "  Trans ID: 1\n"
         "  Result: kNetSuccess\n"
         "  Refs\n"
         "    Parent: 1;  Child: 2;  Owner: 3;  []\n"
         "    Parent: 4;  Child: 5;  Owner: 4294967295;  [SEEN]\n"},
        {"init age reply", 1, PayloadBuilder().u16(30).u32(23).u32(0).u32(800).u32(801), 18,
         "00000.000 <-- Auth2Cli_VaultInitAgeReply [fg=#0000ff]\n"
         "  Trans ID: 23\n"
         "  Result: kNetSuccess\n"
         "  Age Vault ID: 800\n"
         "  Age Info Vault ID: 801\n"},
        {"find reply without nodes", 1, PayloadBuilder().u16(31).u32(2).u32(18).u32(0), 14,
         "00000.000 <-- Auth2Cli_VaultNodeFindReply [fg=#0000ff]\n"
         "  Trans ID: 2\n"
         "  Result: kNetErrVaultNodeNotFound\n"
         "  Nodes\n"},
        {"find reply with nodes", 1, PayloadBuilder().u16(31).u32(2).u32(0).u32(3).u32(10).u32(11).u32(12), 26,
         "00000.000 <-- Auth2Cli_VaultNodeFindReply [fg=#0000ff]\n"
         "  Trans ID: 2\n"
         "  Result: kNetSuccess\n"
         "  Nodes\n"
         "    Node ID: 10\n"
         "    Node ID: 11\n"
         "    Node ID: 12\n"},
        {"save node reply", 1, PayloadBuilder().u16(32).u32(24).u32(0), 10,
         "00000.000 <-- Auth2Cli_VaultSaveNodeReply [fg=#0000ff]\n"
         "  Trans ID: 24\n"
         "  Result: kNetSuccess\n"},
        {"add node reply", 1, PayloadBuilder().u16(33).u32(25).u32(23), 10,
         "00000.000 <-- Auth2Cli_VaultAddNodeReply [fg=#0000ff]\n"
         "  Trans ID: 25\n"
         "  Result: kNetErrCircularReference\n"},
        {"remove node reply", 1, PayloadBuilder().u16(34).u32(26).u32(48), 10,
         "00000.000 <-- Auth2Cli_VaultRemoveNodeReply [fg=#0000ff]\n"
         "  Trans ID: 26\n"
         "  Result: kNetErrVaultNodeAccessViolation\n"},
        {"age reply", 1,
         PayloadBuilder().u16(35).u32(27).u32(0).u32(900).bytes(kUuidB).u32(901).bytes({10, 0, 0, 255}), 38,
         withUuids("00000.000 <-- Auth2Cli_AgeReply [fg=#0000ff]\n"
                   "  Trans ID: 27\n"
                   "  Result: kNetSuccess\n"
                   "  Age MCP: 900\n"
                   "  Instance UUID: <B>\n"
                   "  Vault ID: 901\n"
                   "  Address: 10.0.0.255\n")},
        {"empty public age list", 1, PayloadBuilder().u16(40).u32(28).u32(4).u32(0), 14,
         "00000.000 <-- Auth2Cli_PublicAgeList [fg=#0000ff]\n"
         "  Trans ID: 28\n"
         "  Result: kNetErrAgeNotFound\n"
         "  Ages\n"},
        {"public age list of two", 1,
         PayloadBuilder().u16(40).u32(28).u32(0).u32(2).bytes(ageEntry(kUuidA, u"Greenhouse01"))
             .bytes(ageEntry(kUuidB, u"")),
         2 + 4 + 4 + 4 + 2 * 2464,
         withUuids("00000.000 <-- Auth2Cli_PublicAgeList [fg=#0000ff]\n"
                   "  Trans ID: 28\n"
                   "  Result: kNetSuccess\n"
                   "  Ages\n" +
                   ageEntryTree("<A>", "Greenhouse01") + ageEntryTree("<B>", ""))},
        {"no scores still reads the extra word", 1, PayloadBuilder().u16(43).u32(29).u32(43).u32(0).u32(77), 18,
         "00000.000 <-- Auth2Cli_ScoreGetScoresReply [fg=#0000ff]\n"
         "  Trans ID: 29\n"
         "  Result: kNetErrScoreNoDataFound\n"
         "  Scores\n"},
        {"scores", 1,
         PayloadBuilder().u16(43).u32(29).u32(0).u32(2).u32(77)
             .u32(5).u32(0xFFFFFFFF).u32(1000).u32(2).u32(0xFFFFFFFF).bytes(sizedWideString(u"Golf"))
             .u32(6).u32(1).u32(1001).u32(3).i32(250).bytes(sizedWideString(u"")),
         2 + 4 + 4 + 4 + 4 + 34 + 26,
         "00000.000 <-- Auth2Cli_ScoreGetScoresReply [fg=#0000ff]\n"
         "  Trans ID: 29\n"
         "  Result: kNetSuccess\n"
         "  Scores\n"
         "    Score 5\n"
         "      Owner: 4294967295\n"
         "      Created Time: 1000\n"
         "      Game Type: Accumulative (Allow Negative)\n"
         "      Value: -1\n"
         "      Game Name: Golf\n"
         "    Score 6\n"
         "      Owner: 1\n"
         "      Created Time: 1001\n"
         "      Game Type: 3 [fg=#ff0000]\n"
         "      Value: 250\n"
         "      Game Name: \n"},
        {"server caps", 1, PayloadBuilder().u16(4098).u32(123).u32(1).u32(0x41), 14,
         "00000.000 <-- Auth2Cli_ServerCaps [fg=#0000ff]\n"
         "  kCapsScoreLeaderBoards\n"
         "  kCapsGameMgrVarSync\n"},
        {"server caps without words", 1, PayloadBuilder().u16(4098).u32(0).u32(0), 10,
         "00000.000 <-- Auth2Cli_ServerCaps [fg=#0000ff]\n"},
    };
    for (const AuthCase& c : cases) expectDecodes(c);
}

TEST(AuthDecoder, RejectsIdentifiersItDoesNotKnowInThatDirection) {
    const AuthCase cases[] = {
        {"2 from the client", 0, PayloadBuilder().u16(2).u32(0), 2,
         "00000.000 --> Invalid Cli2Auth message (2) [fg=#ff0000 bold]\n", false, "Invalid Cli2Auth message (2)\n"},
        {"4098 from the client", 0, PayloadBuilder().u16(4098).u32(0), 2,
         "00000.000 --> Invalid Cli2Auth message (4098) [fg=#ff0000 bold]\n", false,
         "Invalid Cli2Auth message (4098)\n"},
        {"49 from the client", 0, PayloadBuilder().u16(49), 2,
         "00000.000 --> Invalid Cli2Auth message (49) [fg=#ff0000 bold]\n", false,
         "Invalid Cli2Auth message (49)\n"},
        {"44 from the server", 1, PayloadBuilder().u16(44).u32(0), 2,
         "00000.000 <-- Invalid Auth2Cli message (44) [fg=#ff0000 bold]\n", false, "Invalid Auth2Cli message (44)\n"},
        {"4097 from the server", 1, PayloadBuilder().u16(4097), 2,
         "00000.000 <-- Invalid Auth2Cli message (4097) [fg=#ff0000 bold]\n", false,
         "Invalid Auth2Cli message (4097)\n"},
        {"65535 from the server", 1, PayloadBuilder().u16(65535), 2,
         "00000.000 <-- Invalid Auth2Cli message (65535) [fg=#ff0000 bold]\n", false,
         "Invalid Auth2Cli message (65535)\n"},
    };
    for (const AuthCase& c : cases) expectDecodes(c);
}

// Every identifier that the tables accept, by direction; everything else of
// the 16-bit range is invalid.
TEST(AuthDecoder, TablesHoldExactlyTheValidIdentifiers) {
    const std::set<uint32_t> clientIds = {0, 1, 3, 6, 13, 17, 25, 26, 27, 29, 30, 31, 32, 33, 35, 36, 41, 43, 44, 48};
    const std::set<uint32_t> serverIds = {0,  1,  3,  4,  6,  7,  16, 17, 23, 24, 25, 27,
                                          28, 29, 30, 31, 32, 33, 34, 35, 40, 43, 4098};
    ASSERT_EQ(clientIds.size(), 20u);
    ASSERT_EQ(serverIds.size(), 23u);
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        ASSERT_EQ(findMessage(authProtocol(), 0, id) != nullptr, clientIds.count(id) == 1) << id;
        ASSERT_EQ(findMessage(authProtocol(), 1, id) != nullptr, serverIds.count(id) == 1) << id;
    }
    for (const auto& table : {authProtocol().clientToServer, authProtocol().serverToClient})
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                                   [](const MessageSpec& a, const MessageSpec& b) { return a.id <= b.id; }));
}

// The sample traffic feeds the benchmarks and the stand-in client; it is only
// a fair sample if every message of both directions occurs in it.
TEST(AuthDecoder, SampleTrafficHoldsEveryMessage) {
    std::set<std::string> expected;
    for (const auto& [table, arrow] : {std::pair{authProtocol().clientToServer, " --> "},
                                       std::pair{authProtocol().serverToClient, " <-- "}})
        for (const MessageSpec& message : table) expected.insert(arrow + std::string(message.name));
    MessageQueues queues;
    for (LogRecord& record : sampleRecords(1, 400, 5)) queues.push(std::move(record));
    DisplayTree tree;
    queues.drain(tree);
    std::set<std::string> seen;
    for (int i = 0; i < tree.topCount(); ++i)
        seen.insert(tree.top(i)->text().mid(9).toStdString());
    EXPECT_EQ(seen, expected);
}

TEST(AuthDecoder, TopNodeCarriesTheTimeText) {
    DecodeHarness harness;
    const DecodeResult result = harness.decode(decodeAuth, 1, PayloadBuilder().u16(3).u32(1), 123456789);
    EXPECT_EQ(result.tree, "00012.345 <-- Auth2Cli_ClientRegisterReply [fg=#0000ff]\n  Challenge: 1\n");
}

// A garbled byte count must not reserve gigabytes; the message ends with an
// error, and the rest of that queue, out of step now, is dropped.
TEST(AuthDecoder, OversizedStringEndsTheMessageInTheDrain) {
    const std::vector<uint8_t> scores = PayloadBuilder()
        .u16(43).u32(29).u32(0).u32(1).u32(0)
        .u32(5).u32(1).u32(2).u32(0).i32(3).u32(67108865).zeros(16);
    const std::vector<uint8_t> next = PayloadBuilder().u16(3).u32(9);
    MessageQueues queues;
    queues.push({1, 1, 0, scores});
    queues.push({1, 1, 10000, next});
    queues.push({1, 0, 0, PayloadBuilder().u16(1).u32(7)});
    DisplayTree tree;
    DebugCapture debug;
    queues.drain(tree);
    EXPECT_EQ(describeTree(tree),
              "00000.000 --> Cli2Auth_ClientRegisterRequest [fg=#0000ff]\n"
              "  Build ID: 7\n"
              "00000.000 <-- Auth2Cli_ScoreGetScoresReply [fg=#ff0000 bold]\n"
              "  Trans ID: 29\n"
              "  Result: kNetSuccess\n"
              "  Scores\n"
              "    Score 5\n"
              "      Owner: 1\n"
              "      Created Time: 2\n"
              "      Game Type: Fixed\n"
              "      Value: 3\n"
              "  Field too large (67108865 bytes) [fg=#ff0000]\n");
    EXPECT_EQ(debug.text(), "[addNodes]\nField too large (67108865 bytes)\n");
    EXPECT_EQ(queues.queue(1, 1).remaining(), 0u);
}

TEST(AuthDecoder, StringOfTheLargestSizeIsStillRead) {
    DecodeHarness harness;
    const DecodeResult result = harness.decode(
        decodeAuth, 1, PayloadBuilder().u16(43).u32(1).u32(0).u32(1).u32(0).u32(5).u32(1).u32(2).u32(0).i32(3)
                           .u32(67108864).zeros(8));
    EXPECT_EQ(result.error, "Message incomplete: no more data");
    EXPECT_EQ(result.consumed, 2u + 16 + 20 + 4 + 8);
}

}  // namespace
