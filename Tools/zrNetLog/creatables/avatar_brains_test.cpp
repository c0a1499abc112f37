#include "creatables/avatar_brains.h"
#include "protocol/display_nodes.h"

#include "testing/creatable_cases.h"

#include <gtest/gtest.h>

namespace {

// Armature brain fields without the ignored key: 4 + 1 + 4 + 4 + 8 bytes.
PayloadBuilder& appendArmatureBrain(PayloadBuilder& out, bool withKey) {
    out.u32(7).u8(withKey ? 1 : 0);
    if (withKey) appendKey(out, std::nullopt);
    return out.u32(8).f32(0.5f).f64(-2);
}
const std::string kArmatureLines = "Ignored: 7\nIgnored: 8\nIgnored: 0.5\nIgnored: -2\n";
const std::string kArmatureLinesWithKey = "Ignored: 7\nIgnored Key: (NULL)\nIgnored: 8\nIgnored: 0.5\nIgnored: -2\n";

PayloadBuilder armatureBrain(uint16_t classId, bool withKey) {
    PayloadBuilder out;
    out.u16(classId);
    return appendArmatureBrain(out, withKey);
}

TEST(AvatarBrains, ArmatureBrainsWithAndWithoutTheIgnoredKey) {
    const std::string heading = "  <zrArmatureBrain>\n";
    runCreatableCases({
        {"critter without the key", armatureBrain(0x35D, false), 2 + 21, heading + indented(kArmatureLines, 2), "",
         "zrAvBrainCritter"},
        {"drive with the key", armatureBrain(0x35E, true), 2 + 22, heading + indented(kArmatureLinesWithKey, 2), "",
         "zrAvBrainDrive"},
        {"0x42D is a brain", armatureBrain(0x42D, false), 2 + 21, heading + indented(kArmatureLines, 2), "",
         "zrSharedMeshBCMsg"},
        {"0x453 is a brain", armatureBrain(0x453, false), 2 + 21, heading + indented(kArmatureLines, 2), "",
         "zxGameMgrMsg"},
        {"0x49E is a brain without a name", armatureBrain(0x49E, false), 2 + 21, heading + indented(kArmatureLines, 2),
         "Unknown class ID (049e)\n", "Unknown class ID (049e)"},
        {"human", armatureBrain(0x35C, true).u8(1), 2 + 22 + 1,
         heading + indented(kArmatureLinesWithKey, 2) + "  Is Custom Avatar: True\n", "", "zrAvBrainHuman"},
    });
}

PayloadBuilder& appendAnimStage(PayloadBuilder& out, uint32_t forwardType) {
    out.u16(0x371).safeString("SitIdle").u8(0x05).u32(forwardType).u32(2).u32(3).u32(1).i32(-1).u8(1).i32(2).u8(0).i32(0);
    return out;
}
std::string animStageLines(const char* forwardLine) {
    return std::string("Anim Name: SitIdle\n"
                       "Notify Type: 0x00000005\n"
                       "  kNotifyEnter\n"
                       "  kNotifyAdvance\n") +
           forwardLine +
           "Back Type: kAuto\n"
           "Advance Type: kOnAnyKey\n"
           "Regress Type: kOnMove\n"
           "Loops: -1\n"
           "Do Advance: True\n"
           "Advance To: 2\n"
           "Do Regress: False\n"
           "Regress To: 0\n";
}
constexpr uint64_t kAnimStageBytes = 2 + 9 + 1 + 16 + 4 + 1 + 4 + 1 + 4;

PayloadBuilder genericBrain(uint32_t stages, uint8_t mode, const std::function<void(PayloadBuilder&)>& messages) {
    PayloadBuilder out;
    appendArmatureBrain(out.u16(0x360), false).u32(stages);
    for (uint32_t i = 0; i < stages; ++i) appendAnimStage(out, 1).f32(0.25f).f32(3).i32(2).u8(1);
    out.i32(0).u32(4).u32(0x5).u8(mode).u8(1);
    messages(out);
    out.f32(0.5f).f32(1.5f).u8(2).u8(3);
    return appendKey(out, std::nullopt);
}

TEST(AvatarBrains, GenericBrains) {
    const std::string armature = "  <zrArmatureBrain>\n" + indented(kArmatureLines, 2);
    const std::string middle =
        "  Current Stage: 0\n"
        "  Type: kEmote\n"
        "  Exit Flags: 0x00000005\n"
        "    kExitAnyTask\n"
        "    kExitAnyInput\n";
    const std::string end =
        "  Fade In: 0.5\n"
        "  Fade Out: 1.5\n"
        "  Move Mode: kMoveNormal\n"
        "  Body Usage: kBodyLower\n"
        "  Recipient: (NULL)\n";
    const auto noMessages = [](PayloadBuilder& b) { b.u8(0).u8(0); };
    const auto bothMessages = [](PayloadBuilder& b) { b.u8(1).u16(0x8000).u8(1).u16(0x36C); };
    const uint64_t fixedBytes = 2 + 21 + 4 + 4 + 4 + 4 + 1 + 1 + 2 + 4 + 4 + 1 + 1 + 1;
    runCreatableCases({
        {"no stages", genericBrain(0, 1, noMessages), fixedBytes,
         armature + "  Stages\n" + middle + "  Mode: kEntering\n  Forward: True\n" + end, "", "zrAvBrainGeneric"},
        {"an animation stage, start and end messages", genericBrain(1, 0, bothMessages),
         fixedBytes + kAnimStageBytes + 13 + 4,
         armature + "  Stages\n    Stage 0: zrAnimStage\n" + indented(animStageLines("Forward Type: kKey\n"), 3) +
             "      Local Time: 0.25\n      Length: 3\n      Current Loop: 2\n      Attached: True\n" + middle +
             "  Mode: 0 [fg=#ff0000]\n  Forward: True\n  Start Message: (NULL)\n  End Message: zrAvSeekTask\n" + end,
         "", "zrAvBrainGeneric"},
    });
}

TEST(AvatarBrains, AnimationStagesAndTasks) {
    PayloadBuilder stage;
    appendAnimStage(stage, 3);
    PayloadBuilder animTask;
    animTask.u16(0x36B).safeString("Wave").f32(0).f32(1).f32(0.5f).f32(2).u8(1).u8(0).u8(1);
    runCreatableCases({
        {"forward type out of range, back type still read", stage, kAnimStageBytes,
         indented(animStageLines("Forward Type: 3 [fg=#ff0000]\n"), 1), "", "zrAnimStage"},
        {"animation task", animTask, 2 + 6 + 16 + 3,
         "  Animation Name: Wave\n  Initial Blend: 0\n  Target Blend: 1\n  Fade Speed: 0.5\n  Set Time: 2\n"
         "  Start: True\n  Loop: False\n  Attach: True\n",
         "", "zrAvAnimTask"},
        {"0x488 task", PayloadBuilder().u16(0x488).safeString("Sit").safeString("SitMarker"), 2 + 5 + 11,
         "  Animation Name: Sit\n  Marker Name: SitMarker\n", "Unknown class ID (0488)\n", "Unknown class ID (0488)"},
        {"task brain with a null brain", PayloadBuilder().u16(0x370).u16(0x8000), 4, "  Brain: (NULL)\n", "",
         "zrAvTaskBrain"},
        {"task brain with a brain", PayloadBuilder().u16(0x370).bytes(armatureBrain(0x35D, false).data()), 2 + 2 + 21,
         "  Brain: zrAvBrainCritter\n    <zrArmatureBrain>\n" + indented(kArmatureLines, 3), "", "zrAvTaskBrain"},
    });
}

// Each task brain holds the next; 64 levels decode, a 65th ends the message
// before its class id is read, and every level keeps its title.
TEST(AvatarBrains, NestingDeeperThan64LevelsEndsTheMessage) {
    for (const int levels : {64, 65}) {
        SCOPED_TRACE(levels);
        PayloadBuilder bytes;
        for (int i = 1; i < levels; ++i) bytes.u16(0x370);
        bytes.u16(0x8000);
        std::string tree = "root\n";
        for (int depth = 1; depth <= 62; ++depth) tree += std::string(std::size_t(depth) * 2, ' ') + "Brain: zrAvTaskBrain\n";
        tree += std::string(63 * 2, ' ') + (levels == 64 ? "Brain: (NULL)\n" : "Brain: zrAvTaskBrain\n");
        DecodeHarness harness;
        const DecodeResult result = harness.decodeUnder(
            [](DisplayNode* root, ChunkQueue& queue) { decodeCreatable(root, queue, 0); }, bytes);
        EXPECT_EQ(result.tree, tree);
        EXPECT_EQ(result.error, levels == 64 ? "" : "Creatable nesting too deep");
        EXPECT_EQ(result.consumed, levels == 64 ? bytes.size() : bytes.size() - 2);
    }
}

}  // namespace
