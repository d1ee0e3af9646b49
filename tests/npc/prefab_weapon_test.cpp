// A weapon prefab through the core's prefab manager: a model with a muzzle
// bone and the item records, saved as a prefab file, taken by a character as
// the game gives it (the library's clone), held on the right hand bone at the
// game's reference matrix, with its muzzle at the bone of the weapon's model.
#include "npc_fixture.h"

#include "anim/bone_access.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/prefab/prefab_mgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace npc_test {
namespace {

// The skeleton every prefab weapon builds its model from (the generated soldier's).
std::string& PrefabWeaponSkeleton()
{
    // One shared string lets Init, which gets nothing but a stream, reach the skeleton. It is
    // empty until the test assigns it, so the assignment has to come before the first load.
    static std::string skeleton;
    return skeleton;
}

// A firearm model of the prefab library: its record is the model node's, its model the skeleton's.
class CPrefabWeapon : public CSoldierModel {
public:
    // The same constant registers the factory, creates the object and is returned by
    // GetFactoryName, so the three names cannot drift apart.
    static constexpr const char* kFactory = "test_weapon";
    explicit CPrefabWeapon(CScene* scene) : CSoldierModel(scene) {}
    const char* GetFactoryName() const override { return kFactory; }
    const char* GetExtraExtName() override { return "CWeaponFirearm"; }
    int Init(CIStream* stream) override
    {
        // Reads an opening brace, an integer, the geometry node's own record, then a string, two
        // integers and the closing brace. Any mismatch gives 0. The string is only checked for
        // being there: the model is built from the shared skeleton.
        CLexerGuard lexer(stream);
        int32_t version = 0;
        if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER, &version) ||
            !CGeometryNode::Init(stream))
            return 0;
        CToken model = stream->NextToken();
        // The kind is noted before the token is cleared, so the check below does not depend on
        // what Clear leaves in it.
        const bool named = model.kind == TK_STRING;
        model.Clear();
        return named && NextTokenOf(stream, TK_INTEGER) && NextTokenOf(stream, TK_INTEGER) &&
               NextTokenOf(stream, TK_RBRACE) && Build(PrefabWeaponSkeleton());
    }
    CSceneObject* Clone(CScene* scene, int) override
    {
        auto* copy = NewSceneObject<CPrefabWeapon>(scene);
        // A copy that fails half way is deleted here, so the caller gets either a complete clone
        // or null.
        if (copy && !copy->CopyFrom(this)) {
            delete copy;
            return nullptr;
        }
        return copy;
    }
};

TEST_F(NpcTest, APrefabWeaponTakenByACharacterHangsOnTheRightHandWithItsMuzzle)
{
    PrefabWeaponSkeleton() = m_skeleton;
    m_scene->RegisterSceneFactory(new CSceneClassFactory<CPrefabWeapon>(CPrefabWeapon::kFactory));
    std::filesystem::create_directories(m_root / "DATA/PREFABS/WEAPONS");
    CPrefabMgr library(m_engine.get());
    // The engine now points at an object on this function's stack, so the fixture's manager has to
    // be put back before the test returns.
    m_engine->m_prefabs = &library;
    {
        // This weapon lives only to the end of the block; the one held later therefore has to come
        // from the library.
        std::unique_ptr<CBaseObject> made(m_scene->CreateByFactory(CPrefabWeapon::kFactory));
        auto* weapon = dynamic_cast<CPrefabWeapon*>(made.get());
        ASSERT_NE(weapon, nullptr);
        ASSERT_EQ(weapon->Build(m_skeleton), 1);
        SetText(weapon, "CGeometryNode", "ai_manipulate", "ref_name", "");
        SetField(weapon, "CGeometryNode", "gui_info", "category", 3);
        SetText(weapon, "CGeometryNode", "ai_basic_info", "id", "rifle");
        SetField(weapon, "CWeaponFirearm", "weapon_info", "magazine_size", 30);
        SetText(weapon, "CWeaponFirearm", "weapon_info", "ammo_id", "762");
        SetText(weapon, "CWeaponFirearm", "weapon_info", "muzzle_bone", "Bip01 Head");
        ASSERT_EQ(library.SavePrefab(weapon, "WEAPONS\\rifle"), 1) << TakeErrors();
    }
    // Three rows of four, the last column being the offset (0.5, 1, -3). The rest is a quarter
    // turn about x, so a transposed matrix or a swapped multiplication order would show.
    const float ref_rows[12] = {1, 0, 0, 0.5f, 0, 0, -1, 1, 0, 1, 0, -3};
    ASSERT_EQ(m_game->SetLinkInfo("ref_gun_r", ref_rows), 1);
    CArmedAgent* agent = Character("soldier", true, Vec3(-6, 0, 9));

    const int32_t key = agent->GetInventory()->AddPrefab("WEAPONS\\rifle");
    ASSERT_EQ(key, 300) << TakeErrors();
    CCustomInventory::t_inv_slot* slot = agent->GetInventory()->FindSlot(key);
    auto* held = dynamic_cast<CPrefabWeapon*>(slot->Object());
    ASSERT_NE(held, nullptr);
    // The test owns the clone from here on.
    std::unique_ptr<CSceneObject> owned(held);
    EXPECT_STREQ(held->GetPrefabName(), "WEAPONS\\rifle");
    EXPECT_EQ(slot->ammo_pool->count, 30);
    ASSERT_TRUE(agent->PutToHand(0, key)) << TakeErrors();
    EXPECT_EQ(TakeErrors().find("couldn't"), std::string::npos) << "no back muzzle is named: none is looked for";

    const auto& attachments = agent->GetModelAnimObject()->GetBoneAttachments();
    ASSERT_EQ(attachments.size(), 1u);
    CBoneInterface hand(agent->GetModelAnimObject());
    ASSERT_TRUE(hand.Bind("Bip01 R Hand"));
    EXPECT_EQ(attachments[0]->bone, hand.GetBone());
    EXPECT_EQ(attachments[0]->object, held->GetAnimObject());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(attachments[0]->offset.m[i], ref_rows[i]) << i;

    Matrix44 hand_world, ref, muzzle_model, identity;
    identity.SetIdentity();
    ref.SetIdentity();
    // Only the first twelve values are filled; the bottom row stays as SetIdentity left it.
    for (int i = 0; i < 12; ++i)
        ref.m[i] = ref_rows[i];
    ASSERT_TRUE(hand.GetBoneMatrix(agent->GetWorldMatrix(), &hand_world));
    CBoneInterface muzzle(held->GetAnimObject());
    ASSERT_TRUE(muzzle.Bind("Bip01 Head"));
    // With an identity world the bone's matrix comes out in the weapon's own space, ready to be
    // chained after the hand and the reference matrix.
    ASSERT_TRUE(muzzle.GetBoneMatrix(identity, &muzzle_model));
    const Matrix44 expected = hand_world.Multiply(ref).Multiply(muzzle_model);
    ExpectFrontMuzzle(*agent, expected);

    // The clone leaves the hand, the subdivision and the scene before its owner frees it, so none
    // of them is left holding it.
    agent->ClearHand(0);
    held->UnmapFromSubdivision(held);
    m_scene->RemoveObject(held);
    m_engine->m_prefabs = &m_prefabs;
    library.ReleaseAll();
}

}  // namespace
}  // namespace npc_test
