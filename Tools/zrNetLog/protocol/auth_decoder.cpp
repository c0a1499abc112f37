#include "protocol/auth_decoder.h"

#include "protocol/auth_fields.h"
#include "protocol/capability_set.h"
#include "protocol/display_nodes.h"
#include "protocol/fields.h"
#include "protocol/score_record.h"
#include "protocol/vault_node.h"

#include <array>
#include <cstddef>

namespace {

// The elements of the lists that the server sends.
constexpr FieldSpec kVaultRefElement{"Parent: %1;  Child: %2;  Owner: %3;  [%4]", fieldVaultRef};
constexpr FieldSpec kNodeIdElement{"Node ID: %1", fieldUInt32};
constexpr FieldSpec kAgeEntryElement{"Age Instance %1", fieldAgeEntry};
constexpr FieldSpec kScoreElement{"Score %1", fieldScore};

// Every field that an Auth message carries, in either direction.
enum class F : std::size_t {
    PingTime, TransId, Payload, BuildId, Challenge, AccountName, ChallengeHash, AuthToken, OS, Result, Address,
    Token, AccountId, AccountFlags, BillingType, EncryptionKey, PlayerId, PlayerName, AvatarShape, FriendInvite,
    Explorer, NodeId, RevisionId, ParentId, ChildId, OwnerId, SourceNodeId, DestPlayerId, AgeInstanceId,
    ParentAgeInstanceId, AgeFilename, AgeInstanceName, AgeUserName, AgeDescription, AgeSequence, AgeLanguage,
    AgeName, AgeUuid, AgeVaultId, AgeInfoVaultId, AgeMcp, InstanceUuid, VaultId, GameName, LogText, Node,
    TemplateNode, RefList, NodeIdList, AgeList, ScoreList, Capabilities,
};

struct AuthFieldKind {
    F field;
    FieldSpec entry;
};

constexpr AuthFieldKind kAuthFieldKinds[] = {
    {F::PingTime, {"Ping Time: %1 ms", fieldUInt32}},
    {F::TransId, {"Trans ID: %1", fieldUInt32}},
    {F::Payload, {"Payload: %1 bytes", fieldPingPayload}},
    {F::BuildId, {"Build ID: %1", fieldUInt32}},
    {F::Challenge, {"Challenge: %1", fieldUInt32}},
    {F::AccountName, {"Account Name: %1", fieldNetString}},
    {F::ChallengeHash, {"Challenge Hash: %1", fieldDigest20}},
    {F::AuthToken, {"Auth Token: %1", fieldNetString}},
    {F::OS, {"OS: %1", fieldNetString}},
    {F::Result, {"Result: %1", fieldResultCode}},
    {F::Address, {"Address: %1.%2.%3.%4", fieldAddress}},
    {F::Token, {"Token: %1", fieldUuid}},
    {F::AccountId, {"Account ID: %1", fieldUuid}},
    {F::AccountFlags, {"Account Flags: 0x%1", fieldHex8}},
    {F::BillingType, {"Billing Type: %1", fieldUInt32}},
    {F::EncryptionKey, {"Encryption Key: (0x%1, 0x%2, 0x%3, 0x%4)", fieldEncryptionKey}},
    {F::PlayerId, {"Player ID: %1", fieldUInt32}},
    {F::PlayerName, {"Player Name: %1", fieldNetString}},
    {F::AvatarShape, {"Avatar Shape: %1", fieldNetString}},
    {F::FriendInvite, {"Friend Invite: %1", fieldNetString}},
    {F::Explorer, {"Explorer: %1", fieldUInt32}},
    {F::NodeId, {"Node ID: %1", fieldUInt32}},
    {F::RevisionId, {"Revision ID: %1", fieldUuid}},
    {F::ParentId, {"Parent ID: %1", fieldUInt32}},
    {F::ChildId, {"Child ID: %1", fieldUInt32}},
    {F::OwnerId, {"Owner ID: %1", fieldUInt32}},
    {F::SourceNodeId, {"Source Node ID: %1", fieldUInt32}},
    {F::DestPlayerId, {"Dest Player ID: %1", fieldUInt32}},
    {F::AgeInstanceId, {"Age Instance ID: %1", fieldUuid}},
    {F::ParentAgeInstanceId, {"Parent Age Instance ID: %1", fieldUuid}},
    {F::AgeFilename, {"Age Filename: %1", fieldNetString}},
    {F::AgeInstanceName, {"Age Instance Name: %1", fieldNetString}},
    {F::AgeUserName, {"Age User Name: %1", fieldNetString}},
    {F::AgeDescription, {"Age Description: %1", fieldNetString}},
    {F::AgeSequence, {"Age Sequence: %1", fieldInt32}},
    {F::AgeLanguage, {"Age Language: %1", fieldInt32}},
    {F::AgeName, {"Age Name: %1", fieldNetString}},
    {F::AgeUuid, {"Age UUID: %1", fieldUuid}},
    {F::AgeVaultId, {"Age Vault ID: %1", fieldUInt32}},
    {F::AgeInfoVaultId, {"Age Info Vault ID: %1", fieldUInt32}},
    {F::AgeMcp, {"Age MCP: %1", fieldUInt32}},
    {F::InstanceUuid, {"Instance UUID: %1", fieldUuid}},
    {F::VaultId, {"Vault ID: %1", fieldUInt32}},
    {F::GameName, {"Game Name: %1", fieldNetString}},
    {F::LogText, {"%1", fieldNetString}},   // the client's traceback as it stands, no label
    {F::Node, {"Node", fieldVaultNode}},
    {F::TemplateNode, {"Template Node", fieldVaultNode}},
    {F::RefList, {"Refs", fieldList<kVaultRefElement>}},
    {F::NodeIdList, {"Nodes", fieldList<kNodeIdElement>}},
    {F::AgeList, {"Ages", fieldList<kAgeEntryElement>}},
    {F::ScoreList, {"Scores", fieldList<kScoreElement, 1>}},   // a word between count and scores
    {F::Capabilities, {"", fieldCapabilities}},
};

constexpr bool rowsFollowTheFieldOrder() {
    for (std::size_t i = 0; i < std::size(kAuthFieldKinds); ++i)
        if (std::size_t(kAuthFieldKinds[i].field) != i) return false;
    return std::size(kAuthFieldKinds) == std::size_t(F::Capabilities) + 1;
}
static_assert(rowsFollowTheFieldOrder());

// A message's fields in wire order.
template <F... fields>
constexpr std::array<FieldSpec, sizeof...(fields)> kFields{kAuthFieldKinds[std::size_t(fields)].entry...};

constexpr MessageSpec kCli2AuthMessages[] = {
    {0, "Cli2Auth_PingRequest", kFields<F::PingTime, F::TransId, F::Payload>},
    {1, "Cli2Auth_ClientRegisterRequest", kFields<F::BuildId>},
    {3, "Cli2Auth_AcctLoginRequest",
     kFields<F::TransId, F::Challenge, F::AccountName, F::ChallengeHash, F::AuthToken, F::OS>},
    {6, "Cli2Auth_AcctSetPlayerRequest", kFields<F::TransId, F::PlayerId>},
    {13, "Cli2Auth_PlayerDeleteRequest", kFields<F::TransId, F::PlayerId>},
    {17, "Cli2Auth_PlayerCreateRequest", kFields<F::TransId, F::PlayerName, F::AvatarShape, F::FriendInvite>},
    {25, "Cli2Auth_VaultNodeCreate", kFields<F::TransId, F::Node>},
    {26, "Cli2Auth_VaultNodeFetch", kFields<F::TransId, F::NodeId>},
    {27, "Cli2Auth_VaultNodeSave", kFields<F::TransId, F::NodeId, F::RevisionId, F::Node>},
    {29, "Cli2Auth_VaultNodeAdd", kFields<F::TransId, F::ParentId, F::ChildId, F::OwnerId>},
    {30, "Cli2Auth_VaultNodeRemove", kFields<F::TransId, F::ParentId, F::ChildId>},
    {31, "Cli2Auth_VaultFetchNodeRefs", kFields<F::TransId, F::NodeId>},
    {32, "Cli2Auth_VaultInitAgeRequest",
     kFields<F::TransId, F::AgeInstanceId, F::ParentAgeInstanceId, F::AgeFilename, F::AgeInstanceName,
             F::AgeUserName, F::AgeDescription, F::AgeSequence, F::AgeLanguage>},
    {33, "Cli2Auth_VaultNodeFind", kFields<F::TransId, F::TemplateNode>},
    {35, "Cli2Auth_VaultSendNode", kFields<F::SourceNodeId, F::DestPlayerId>},
    {36, "Cli2Auth_AgeRequest", kFields<F::TransId, F::AgeName, F::AgeUuid>},
    {41, "Cli2Auth_GetPublicAgeList", kFields<F::TransId, F::AgeFilename>},
    {43, "Cli2Auth_LogPythonTraceback", kFields<F::LogText>},
    {44, "Cli2Auth_LogStackDump", kFields<F::LogText>},
    {48, "Cli2Auth_ScoreGetScores", kFields<F::TransId, F::OwnerId, F::GameName>},
};

constexpr MessageSpec kAuth2CliMessages[] = {
    {0, "Auth2Cli_PingReply", kFields<F::PingTime, F::TransId, F::Payload>},
    {1, "Auth2Cli_ServerAddr", kFields<F::Address, F::Token>},
    {3, "Auth2Cli_ClientRegisterReply", kFields<F::Challenge>},
    {4, "Auth2Cli_AcctLoginReply",
     kFields<F::TransId, F::Result, F::AccountId, F::AccountFlags, F::BillingType, F::EncryptionKey>},
    {6, "Auth2Cli_AcctPlayerInfo", kFields<F::TransId, F::PlayerId, F::PlayerName, F::AvatarShape, F::Explorer>},
    {7, "Auth2Cli_AcctSetPlayerReply", kFields<F::TransId, F::Result>},
    {16, "Auth2Cli_PlayerCreateReply",
     kFields<F::TransId, F::Result, F::PlayerId, F::Explorer, F::PlayerName, F::AvatarShape>},
    {17, "Auth2Cli_PlayerDeleteReply", kFields<F::TransId, F::Result>},
    {23, "Auth2Cli_VaultNodeCreated", kFields<F::TransId, F::Result, F::NodeId>},
    {24, "Auth2Cli_VaultNodeFetched", kFields<F::TransId, F::Result, F::Node>},
    {25, "Auth2Cli_VaultNodeChanged", kFields<F::NodeId, F::RevisionId>},
    {27, "Auth2Cli_VaultNodeAdded", kFields<F::ParentId, F::ChildId, F::OwnerId>},
    {28, "Auth2Cli_VaultNodeRemoved", kFields<F::ParentId, F::ChildId>},
    {29, "Auth2Cli_VaultNodeRefsFetched", kFields<F::TransId, F::Result, F::RefList>},
    {30, "Auth2Cli_VaultInitAgeReply", kFields<F::TransId, F::Result, F::AgeVaultId, F::AgeInfoVaultId>},
    {31, "Auth2Cli_VaultNodeFindReply", kFields<F::TransId, F::Result, F::NodeIdList>},
    {32, "Auth2Cli_VaultSaveNodeReply", kFields<F::TransId, F::Result>},
    {33, "Auth2Cli_VaultAddNodeReply", kFields<F::TransId, F::Result>},
    {34, "Auth2Cli_VaultRemoveNodeReply", kFields<F::TransId, F::Result>},
    {35, "Auth2Cli_AgeReply",
     kFields<F::TransId, F::Result, F::AgeMcp, F::InstanceUuid, F::VaultId, F::Address>},
    {40, "Auth2Cli_PublicAgeList", kFields<F::TransId, F::Result, F::AgeList>},
    {43, "Auth2Cli_ScoreGetScoresReply", kFields<F::TransId, F::Result, F::ScoreList>},
    {4098, "Auth2Cli_ServerCaps", kFields<F::Capabilities>},
};

constexpr ProtocolSpec kAuthProtocol{"Auth", kAuthColour, kCli2AuthMessages, kAuth2CliMessages};

}  // namespace

bool decodeAuth(DisplayTree* tree, const QString& timeText, int direction, ChunkQueue& queue) {
    return decodeTableMessage(kAuthProtocol, tree, timeText, direction, queue);
}

const ProtocolSpec& authProtocol() { return kAuthProtocol; }
