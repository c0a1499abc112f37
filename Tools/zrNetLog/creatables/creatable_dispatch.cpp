#include "creatables/creatable_dispatch.h"

#include "diagnostics/debug_channel.h"
#include "creatables/avatar_brains.h"
#include "creatables/avatar_messages.h"
#include "creatables/class_names.h"
#include "creatables/creatable_fields.h"
#include "creatables/general_messages.h"
#include "creatables/net_messages.h"
#include "creatables/state_messages.h"
#include "creatables/substream.h"
#include "protocol/display_nodes.h"
#include "protocol/payload_readers.h"

#include <algorithm>

namespace {

void decodeNoFields(DisplayNode*, ChunkQueue&) {}

constexpr const char* kNetMessageHeading = "<zrNetMessage>";
constexpr const char* kArmatureBrainHeading = "<zrArmatureBrain>";

// The decoder is chosen by the class id alone: 0x42D and 0x453 are decoded as
// brains although the class-name table names them as messages, and 0x488 and
// 0x49E are decoded although it has no name for them.
constexpr CreatableDecoder kCreatableDecoders[] = {
    {0x218, nullptr, decodeNetMsgPagingRoom},
    {0x264, nullptr, decodeNetMsgGroupOwner},
    {0x265, nullptr, decodeNetMsgGameStateRequest},
    {0x26B, nullptr, decodeNetMsgGameMessage},
    {0x26F, nullptr, decodeServerReplyMsg},
    {0x27D, nullptr, decodeNetMsgTestAndSet},
    {0x298, nullptr, decodeAvTaskMsg},
    {0x2AD, kNetMessageHeading, decodeNetMessageHeader},   // zrNetMsgMembersListReq
    {0x2AE, nullptr, decodeNetMsgMembersList},
    {0x2B1, nullptr, decodeNetMsgMemberUpdate},
    {0x2B8, nullptr, decodeNetMsgInitialAgeStateSent},
    {0x2CD, nullptr, decodeNetMsgSDLState},
    {0x2ED, nullptr, decodeNotifyMsg},
    {0x300, nullptr, decodeLinkEffectsTriggerMsg},
    {0x329, nullptr, decodeNetMsgSDLState},   // zrNetMsgSDLStateBCast
    {0x32E, nullptr, decodeNetMsgGameMessageDirected},
    {0x347, nullptr, decodeAvatarInputStateMsg},
    {0x35C, nullptr, decodeAvBrainHuman},
    {0x35D, kArmatureBrainHeading, decodeArmatureBrain},   // zrAvBrainCritter
    {0x35E, kArmatureBrainHeading, decodeArmatureBrain},   // zrAvBrainDrive
    {0x360, nullptr, decodeAvBrainGeneric},
    {0x363, nullptr, decodeInputIfaceMgrMsg},
    {0x364, nullptr, decodeKIMsg},
    {0x36B, nullptr, decodeAvAnimTask},
    {0x36C, nullptr, decodeNoFields},   // zrAvSeekTask
    {0x36E, nullptr, decodeNoFields},   // zrAvOneShotTask
    {0x370, nullptr, decodeAvTaskBrain},
    {0x371, nullptr, decodeAnimStage},
    {0x38F, nullptr, decodeAvBrainGenericMsg},
    {0x390, nullptr, decodeNoFields},   // zrAvTaskSeek
    {0x3AC, nullptr, decodeNetMsgRelevanceRegions},
    {0x3B1, nullptr, decodeLoadAvatarMsg},
    {0x3B3, nullptr, decodeNetMsgLoadClone},
    {0x3B4, nullptr, decodeNetMsgPlayerPage},
    {0x42D, kArmatureBrainHeading, decodeArmatureBrain},
    {0x453, kArmatureBrainHeading, decodeArmatureBrain},
    {0x488, nullptr, decodeAnimMarkerTask},
    {0x49E, kArmatureBrainHeading, decodeArmatureBrain},
};

static_assert(std::adjacent_find(std::begin(kCreatableDecoders), std::end(kCreatableDecoders),
                                 [](const CreatableDecoder& a, const CreatableDecoder& b) {
                                     return a.classId >= b.classId;
                                 }) == std::end(kCreatableDecoders),
              "class ids must ascend without duplicates");

const CreatableDecoder* findDecoder(uint16_t classId) {
    const auto found = std::lower_bound(std::begin(kCreatableDecoders), std::end(kCreatableDecoders), classId,
                                        [](const CreatableDecoder& entry, uint16_t id) { return entry.classId < id; });
    return found != std::end(kCreatableDecoders) && found->classId == classId ? &*found : nullptr;
}

// Counts the creatables being decoded on this thread, outermost first.
thread_local int tNestingDepth = 0;

class NestingLevel {
public:
    NestingLevel() {
        if (tNestingDepth >= kMaxCreatableNesting) throw DecodeError("Creatable nesting too deep");
        ++tNestingDepth;
    }
    ~NestingLevel() { --tNestingDepth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

// The object's name without a debug line, for titling a node whose object
// ended in an error (its name has already been looked up or will not be).
QString quietObjectName(uint16_t classId) {
    if (classId == kNullClassId) return QStringLiteral("(NULL)");
    const char* name = findClassName(classId);
    return name ? QString::fromLatin1(name) : unknownClassIdText(classId);
}

// Shows an object of a class without a decoder and moves the reader past it
// where that can be done.
QString skipUnsupported(DisplayNode* node, ChunkQueue& queue, uint64_t size, uint16_t classId) {
    const QString text = fillText("Unsupported creatable (%1)", hexText(classId, 4));
    markPathBad(addNode(node, text));
    debugChannel((text + QLatin1Char('\n')).toStdString());
    // A size of 1 cannot even hold the class id; it is as good as unknown.
    if (size >= 2) {
        // A size read from a hostile or broken capture could otherwise pass
        // over every record that follows it in a live stream.
        checkFieldSize(size);
        queue.skip(size - 2);
    } else if (Substream::holds(queue)) {
        queue.clear();
    } else {
        classIdName(classId);   // looked up, with its debug line, as where the name is returned
        throw UnskippableCreatable(text.toStdString());
    }
    return classIdName(classId);
}

QString decodeClass(DisplayNode* node, ChunkQueue& queue, uint64_t size, uint16_t classId) {
    if (classId == kNullClassId) return QStringLiteral("(NULL)");
    const CreatableDecoder* decoder = findDecoder(classId);
    if (decoder == nullptr) return skipUnsupported(node, queue, size, classId);
    decoder->decode(decoder->heading ? addNode(node, QString::fromLatin1(decoder->heading)) : node, queue);
    return classIdName(classId);
}

}  // namespace

std::span<const CreatableDecoder> creatableDecoders() { return kCreatableDecoders; }

QString decodeCreatable(DisplayNode* node, ChunkQueue& queue, uint64_t size) {
    const NestingLevel level;
    return decodeClass(node, queue, size, readUInt16(queue));
}

DisplayNode* decodeNestedCreatable(DisplayNode* parent, ChunkQueue& queue, uint64_t size,
                                       const CreatableTitle& title) {
    const NestingLevel level;
    const uint16_t classId = readUInt16(queue);
    DisplayNode* node = addNode(parent, QString());
    QString name;
    try {
        name = decodeClass(node, queue, size, classId);
    } catch (const DecodeError&) {
        node->setText(title(quietObjectName(classId)));
        throw;
    }
    node->setText(title(name));
    return node;
}

DisplayNode* decodeNestedCreatable(DisplayNode* parent, ChunkQueue& queue, const char* label) {
    return decodeNestedCreatable(parent, queue, 0, [label](const QString& name) { return fillText(label, name); });
}

void fieldCreatable(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    decodeNestedCreatable(parent, queue, label);
}

void fieldOptionalCreatable(ChunkQueue& queue, DisplayNode* parent, const char* label) {
    if (readUInt8(queue) != 0) decodeNestedCreatable(parent, queue, label);
}
