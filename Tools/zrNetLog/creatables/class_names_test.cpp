#include "creatables/class_names.h"

#include "testing/decode_harness.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    uint32_t classId;
    const char* name;
};

TEST(ClassNames, NamesTheThreeRanges) {
    const NameCase cases[] = {
        {0x000, "zrSceneNode"},
        {0x001, "zrSceneObject"},
        {0x002, "qmKeyedObject"},
        {0x022, "UNUSED_zrRandomTMModifier"},
        {0x081, "UNUSED___zrInventoryMod"},
        {0x0B5, "zrClothingItem"},
        {0x13B, "zrVolumeSensorConditionalObjectNoArbitration"},
        {0x200, "zrObjRefMsg"},
        {0x201, "zrNodeRefMsg"},
        {0x202, "zrMessage"},
        {0x26B, "zrNetMsgGameMessage"},
        {0x2ED, "zrNotifyMsg"},
        {0x31D, "_UNUSED_zrPuppetBrainMsg"},
        {0x364, "zxKIMsg"},
        {0x3C1, "zrAvatarSpawnNotifyMsg"},
        {0x400, "zrVaultGameServerInitializationTask"},
        {0x42D, "zrSharedMeshBCMsg"},
        {0x453, "zxGameMgrMsg"},
        {0x470, "__UNUSED__zxClimbingWallMsg"},
        {0x477, "zrAvBrainRideAnimatedPhysical"},
    };
    DebugCapture debug;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classIdName(c.classId).toStdString(), c.name);
        EXPECT_STREQ(findClassName(c.classId), c.name);
    }
    EXPECT_EQ(debug.text(), "");
}

TEST(ClassNames, RangesHold886EntriesWithGapsBetween) {
    std::size_t entries = 0;
    for (const ClassIdRange& range : classIdRanges()) entries += range.count;
    EXPECT_EQ(entries, 886u);
    std::size_t named = 0;
    for (uint32_t id = 0; id < 0x10000; ++id) named += findClassName(id) != nullptr ? 1 : 0;
    EXPECT_EQ(named, 886u);
}

TEST(ClassNames, UnknownIdsAreNamedByNumberAndReported) {
    const NameCase cases[] = {
        {0x13C, "Unknown class ID (013c)"},
        {0x1FF, "Unknown class ID (01ff)"},
        {0x3C2, "Unknown class ID (03c2)"},
        {0x3FF, "Unknown class ID (03ff)"},
        {0x478, "Unknown class ID (0478)"},
        {0x488, "Unknown class ID (0488)"},
        {0x8000, "Unknown class ID (8000)"},
        {0x12345, "Unknown class ID (12345)"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture debug;
        EXPECT_EQ(classIdName(c.classId).toStdString(), c.name);
        EXPECT_EQ(findClassName(c.classId), nullptr);
        EXPECT_EQ(debug.text(), std::string(c.name) + "\n");
    }
}

}  // namespace
