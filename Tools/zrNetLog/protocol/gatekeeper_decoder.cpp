#include "protocol/gatekeeper_decoder.h"

#include "protocol/display_nodes.h"
#include "protocol/fields.h"

namespace {

constexpr FieldSpec kPingFields[] = {
    {"Ping Time: %1 ms", fieldUInt32},
    {"Trans ID: %1", fieldUInt32},
    {"Payload: %1 bytes", fieldPingPayload},
};
constexpr FieldSpec kFileSrvIpAddressRequestFields[] = {
    {"Trans ID: %1", fieldUInt32},
    {"Patcher: %1", fieldBool},
};
constexpr FieldSpec kAuthSrvIpAddressRequestFields[] = {
    {"Trans ID: %1", fieldUInt32},
};
constexpr FieldSpec kIpAddressReplyFields[] = {
    {"Trans ID: %1", fieldUInt32},
    {"Address: %1", fieldNetString},
};

constexpr MessageSpec kCli2GateKeeperMessages[] = {
    {0, "Cli2GateKeeper_PingRequest", kPingFields},
    {1, "Cli2GateKeeper_FileSrvIpAddressRequest", kFileSrvIpAddressRequestFields},
    {2, "Cli2GateKeeper_AuthSrvIpAddressRequest", kAuthSrvIpAddressRequestFields},
};
constexpr MessageSpec kGateKeeper2CliMessages[] = {
    {0, "GateKeeper2Cli_PingReply", kPingFields},
    {1, "GateKeeper2Cli_FileSrvIpAddressReply", kIpAddressReplyFields},
    {2, "GateKeeper2Cli_AuthSrvIpAddressReply", kIpAddressReplyFields},
};

constexpr ProtocolSpec kGateKeeperProtocol{"GateKeeper", kGateKeeperColour, kCli2GateKeeperMessages,
                                           kGateKeeper2CliMessages};

}  // namespace

bool decodeGateKeeper(DisplayTree* tree, const QString& timeText, int direction, ChunkQueue& queue) {
    return decodeTableMessage(kGateKeeperProtocol, tree, timeText, direction, queue);
}
