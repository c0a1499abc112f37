#include "creatables/avatar_messages.h"

#include "testing/creatable_cases.h"

#include <gtest/gtest.h>

namespace {

const std::string kHeader = indented(kEmptyHeaderLines, 1);

TEST(AvatarMessages, TasksInputStateAndGenericBrainCommands) {
    runCreatableCases({
        {"task message without a task", messageStart(0x298).u8(0), 2 + kEmptyHeaderBytes + 1, kHeader, "",
         "zrAvTaskMsg"},
        {"task message with a null task", messageStart(0x298).u8(1).u16(0x8000), 2 + kEmptyHeaderBytes + 3,
         kHeader + "  Task: (NULL)\n", "", "zrAvTaskMsg"},
        {"task message with a seek task", messageStart(0x298).u8(5).u16(0x36C), 2 + kEmptyHeaderBytes + 3,
         kHeader + "  Task: zrAvSeekTask\n", "", "zrAvTaskMsg"},
        {"input state", messageStart(0x347).u16(0x0081), 2 + kEmptyHeaderBytes + 2,
         kHeader + "  State: 0x00000081\n    Move Forward\n    Jump\n", "", "zrAvatarInputStateMsg"},
        {"input state, high bits", messageStart(0x347).u16(0x9800), 2 + kEmptyHeaderBytes + 2,
         kHeader + "  State: 0x00009800\n    Ladder Inverted\n    (1<<12)\n    (1<<15)\n", "", "zrAvatarInputStateMsg"},
        {"generic brain command", messageStart(0x38F).u32(2).i32(-1).u8(1).f32(0.5f).u8(0).u8(1).f32(2),
         2 + kEmptyHeaderBytes + 19,
         kHeader + "  Type: kGotoStage\n  Stage: -1\n  Set Time: True\n  New Time: 0.5\n  Set Direction: False\n"
                   "  New Direction: True\n  Transition Time: 2\n",
         "", "zrAvBrainGenericMsg"},
        {"generic brain command of an unknown type still reads every field",
         messageStart(0x38F).u32(9).i32(3).u8(0).f32(0).u8(0).u8(0).f32(0), 2 + kEmptyHeaderBytes + 19,
         kHeader + "  Type: 9 [fg=#ff0000]\n  Stage: 3\n  Set Time: False\n  New Time: 0\n  Set Direction: False\n"
                   "  New Direction: False\n  Transition Time: 0\n",
         "", "zrAvBrainGenericMsg"},
    });
}

PayloadBuilder loadAvatar(const std::function<void(PayloadBuilder&)>& trigger, bool initialTask) {
    ObjectIdRecord clone;
    clone.contents = 1;
    clone.classId = 0x001;
    clone.name = "Avatar";
    clone.cloneId = 3;
    clone.clonePlayerId = 2001;
    PayloadBuilder out = messageStart(0x3B1);
    appendKey(out, clone);
    appendKey(out, std::nullopt).u32(2001).u32(0).u8(1).u8(1);
    trigger(out);
    appendKey(out.u8(1), std::nullopt);
    if (initialTask)
        out.u8(1).u16(0x36E);
    else
        out.u8(0);
    return out.safeString("Male");
}

TEST(AvatarMessages, LoadingAnAvatarAlwaysReadsTheTriggerMessage) {
    const std::string cloneBody =
        "    Clone Key\n"
        "      Contents: 0x00000001\n"
        "        kHasCloneIDs\n"
        "      Location: 00010020 (Flags: 0000)\n"
        "      Type: zrSceneObject\n"
        "      ID: 1\n"
        "      Name: Avatar\n"
        "      Clone ID: 3\n"
        "      Clone Player ID: 2001\n"
        "    Requestor: (NULL)\n"
        "    Origin Player ID: 2001\n"
        "    User Data: 0\n"
        "    Message Valid: True\n"
        "    Is Loading: True\n";
    const PayloadBuilder nullTrigger = loadAvatar([](PayloadBuilder& b) { b.u16(0x8000); }, false);
    const PayloadBuilder taskTrigger =
        loadAvatar([](PayloadBuilder& b) { appendEmptyMessageHeader(b.u16(0x298)).u8(0); }, true);
    runCreatableCases({
        {"null trigger message", nullTrigger, nullTrigger.size(),
         "  <zrLoadCloneMsg>\n" + indented(kEmptyHeaderLines, 2) + cloneBody + "    Trigger Message: (NULL)\n" +
             "  Is Player: True\n  Spawn Point: (NULL)\n  User String: Male\n",
         "", "zrLoadAvatarMsg"},
        {"task message trigger and an initial task", taskTrigger, taskTrigger.size(),
         "  <zrLoadCloneMsg>\n" + indented(kEmptyHeaderLines, 2) + cloneBody + "    Trigger Message: zrAvTaskMsg\n" +
             indented(kEmptyHeaderLines, 3) +
             "  Is Player: True\n  Spawn Point: (NULL)\n  Initial Task: zrAvOneShotTask\n  User String: Male\n",
         "", "zrLoadAvatarMsg"},
    });
}

// A nested object without a decoder has no size: inside a message queue the
// message ends there (see the Game decoder), inside a substream the rest of
// the substream is dropped and the enclosing object goes on.
TEST(AvatarMessages, NestedUnsupportedObjectEndsTheMessage) {
    runCreatableCases({
        {"from a message queue", messageStart(0x298).u8(1).u16(0x201).zeros(4), 2 + kEmptyHeaderBytes + 3,
         kHeader + "  Task: zrNodeRefMsg [fg=#ff0000 bold]\n    Unsupported creatable (0201) [fg=#ff0000 bold]\n",
         "Unsupported creatable (0201)\n", "", "Unsupported creatable (0201)", true},
    });
}

}  // namespace
