// The cover post on the AI scene's fixture: flags from its globals, its place
// in the AI scene's list, its lock and its fit check.
#include "ai_scene_fixture.h"

#include "gameplay/placed/custom_palpost.h"

#include <string>

namespace gameplay_test {
namespace {

class PalpostTest : public AISceneTest {
protected:
    // A post whose script declares the globals of the text, attached.
    CCustomPalpost* Post(const std::string& name, const std::string& globals = "", const Vec3& at = Vec3())
    {
        auto* post = MakeObject<CCustomPalpost>(name, globals.empty() ? "" : "variables G { " + globals + " }\n", at);
        EXPECT_EQ(post->OnCreate(m_game.get()), 1);
        return post;
    }
    int32_t Usable(bool unlocked_only)
    {
        CGameObject* out[8] = {};
        int32_t count = -1;
        m_ai->GetUsablePalposts(Vec3(), 100.0f, unlocked_only, 0, out, 8, &count);
        return count;
    }
};

TEST_F(PalpostTest, EachGlobalGivesItsBitAndAPostWithoutFlagsIsStillListed)
{
    const struct {
        const char* zeroed;
        uint32_t flags;
    } cases[] = {
        {"use_left_side", 0x1e}, {"use_right_side", 0x1d}, {"use_crouch", 0x1b},
        {"use_stand", 0x17},     {"use_grenades", 0x0f},
    };
    EXPECT_EQ(Post("defaults")->GetUseFlags(), 0x1fu);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.zeroed);
        EXPECT_EQ(Post(row.zeroed, std::string("int ") + row.zeroed + " = 0;")->m_use_flags, row.flags);
    }
    CCustomPalpost* bare = Post("bare", "int use_left_side = 0; int use_right_side = 0; int use_crouch = 0; "
                                        "int use_stand = 0; int use_grenades = 2;");
    EXPECT_EQ(bare->m_use_flags, 0x10u);  // any non-zero value sets the bit
    CCustomPalpost* none = Post("none", "int use_left_side = 0; int use_right_side = 0; int use_crouch = 0; "
                                        "int use_stand = 0; int use_grenades = 0;");
    EXPECT_EQ(none->GetUseFlags(), 0u);
    EXPECT_EQ(m_ai->GetPalpostCount(), 8);
    EXPECT_EQ(Usable(true), 8);
    // The interface the NPC code reads is the post's own.
    EXPECT_EQ(QueryCoreIface<CCustomPalpostIface>(static_cast<CGameObject*>(none)),
              static_cast<CCustomPalpostIface*>(none));
}

TEST_F(PalpostTest, ALockedPostIsSkippedWhoeverHoldsItAndOfferedAgainOnceFree)
{
    CCustomPalpost* held = Post("held");
    CCustomPalpost* anonymous = Post("anonymous");
    Post("free");
    CCustomAgent* npc = Npc("holder");
    held->SetLockedFlag(1);
    held->SetLockedAgent(npc);
    anonymous->SetLockedFlag(1);
    EXPECT_EQ(held->GetLockedAgent(), npc);
    EXPECT_EQ(Usable(true), 1);
    EXPECT_EQ(Usable(false), 3);
    held->SetLockedFlag(0);
    held->SetLockedAgent(nullptr);
    anonymous->SetLockedFlag(0);
    EXPECT_EQ(held->GetLockedAgent(), nullptr);
    EXPECT_EQ(Usable(true), 3);
}

// A post on a scene object the class does not fit.
class CUnfitPost : public CCustomPalpost {
public:
    using CCustomPalpost::CCustomPalpost;
    int IsCompatible(CBaseObject*) override { return 0; }
};

TEST_F(PalpostTest, AnUnfitSceneObjectFailsTheCheckWithItsName)
{
    EXPECT_TRUE(Post("fit")->Validate(m_game.get()));
    auto* unfit = MakeObject<CUnfitPost>("unfit", "");
    TakeErrors();
    EXPECT_FALSE(unfit->Validate(m_game.get()));
    EXPECT_EQ(TakeErrors(), "!!! Fatal Error: 'unfit' is not compatible with PALPOST game class\n");
}

}  // namespace
}  // namespace gameplay_test
