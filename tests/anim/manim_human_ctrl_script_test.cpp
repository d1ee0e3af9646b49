// The demo's configuration script of the limb IK and look-at nodes, read by a
// node made in a started core: the names it gives are the node's channels,
// and a copy that renames a bone renames the channel.
#include "anim/manim_world.h"
#include "support/sound/core_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ManimHumanCtrlScript, TheDemoScriptNamesTheIKChannels)
{
    const std::string demo = ReadSourceFile("data/DATA/SCRIPTS/CONFIG/MANIM/manim_human_ctrl.script");
    ASSERT_NE(demo.find("bone_id_hand_l"), std::string::npos);
    std::string renamed = demo;
    const std::string from = "\"Bip01 L Hand\"";
    renamed.replace(renamed.find(from), from.size(), "\"left_hand\"");
    for (const std::string* text : {&demo, static_cast<const std::string*>(&renamed)}) {
        CCoreFolder folder;
        folder.Write("DATA/SCRIPTS/CONFIG/MANIM/manim_human_ctrl.script", *text);
        ASSERT_EQ(folder.Start(), 1);
        CMAnimHumanIK node;
        EXPECT_STREQ(node.GetChannelName(CMAnimHumanIK::UPPER_ARM_L), "Bip01 L UpperArm");
        EXPECT_STREQ(node.GetChannelName(CMAnimHumanIK::HAND_L), text == &demo ? "Bip01 L Hand" : "left_hand");
        EXPECT_STREQ(node.GetChannelName(CMAnimHumanIK::FOOT_R), "Bip01 R Foot");
    }
}

} // namespace
