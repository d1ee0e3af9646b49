// The bone controller on a model's bone (scale rules, late binding, the pose
// cache) and the weapon attachments in a human's hands: attaching by name,
// refused names, detaching, shots and their muzzle flashes, and the check.
#include "model_fixture.h"

#include "anim/anim_sequencer.h"
#include "cinematics/bones/ctrl_attachments.h"
#include "cinematics/bones/ctrl_bone.h"
#include "core/core_imports.h"
#include "foundation/ntuple/ntuple.h"
#include "support/core/dotted_path.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cine_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A model cache that makes a gun (a bone "muzzle" half a unit along x) for the names it knows.
class CGunCache : public CBaseObject, public CModelCacheIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CModelCacheIface>(this, crc, code); }
    // Notes the name before looking it up, so the asked list also holds names the cache then
    // refuses. The lookup compares case exactly. The new object is released to the caller and the
    // cache keeps no pointer to it, only the count of objects handed out.
    CAnimObject* Get(const char* name, CEngineCore* core) override
    {
        asked.push_back(name);
        if (!known.count(name))
            return nullptr;
        ++held;
        return cine_support::MakeBoneObject(core, "gun", "{ \"gun\" 0 1 0 0 0 0 1 0 0 0 0 1 0 1 "
                                                         "{ \"muzzle\" 1 1 0 0 0.5 0 1 0 0 0 0 1 0 0 } }")
            .release();
    }
    // Only lowers the count and returns 1 whatever the name; the object itself is not deleted
    // here.
    int Release(const char*) override { return --held, 1; }
    int Exists(const char* name) override { return known.count(name) ? 1 : 0; }

    std::set<std::string> known = {"WEAPONS\\pistol.mdl", "WEAPONS\\rifle.mdl"};
    std::vector<std::string> asked;
    int held = 0;
};

struct t_flash {
    Vec3 position, direction;
};
// RecordFlash is a plain function with no link to the fixture, so it finds the running test's list
// through this pointer. SetUp must set it before it installs the hook.
std::vector<t_flash>* g_flashes = nullptr;

void RecordFlash(CBaseObject*, const Vec3& position, const Vec3& direction, CBaseObject*)
{
    g_flashes->push_back({position, direction});
}

// Puts a gun cache, a game flagged as running and a flash recorder into the world, and owns the
// controllers under test. Values are written by member path through the core, so the tests take
// the same route as any other write by name.
class BoneCtrlTest : public CineModelTest {
protected:
    void SetUp() override
    {
        CineModelTest::SetUp();
        m_world->Core().m_given_models = &m_cache;
        m_world->Core().PushGame(&m_game);
        m_game.m_running = 1;
        g_flashes = &m_flashes;
        t_scene_anim_hooks hooks;
        hooks.weapon_muzzle_effect = RecordFlash;
        SetSceneAnimHooks(hooks);
    }
    void TearDown() override
    {
        // The default hooks go in first, so nothing reaches the flash list during teardown. The
        // controllers are destroyed next, while the model cache and the world they were made on
        // still exist.
        SetSceneAnimHooks(t_scene_anim_hooks());
        m_bone.reset();
        m_hands.reset();
        m_world->Core().m_given_models = nullptr;
        CineModelTest::TearDown();
    }
    CAnimatableBone* Bone(CSceneObject* target)
    {
        // The new controller is built before the old one is destroyed, and a pointer from an
        // earlier call dangles from then on. Hands works the same way.
        m_bone = std::make_unique<CAnimatableBone>(&m_world->Scene());
        m_bone->SetTarget(target);
        return m_bone.get();
    }
    CAnimatableAttachementsHuman* Hands(CSceneObject* target)
    {
        m_hands = std::make_unique<CAnimatableAttachementsHuman>(&m_world->Scene());
        m_hands->SetName("hands");
        m_hands->SetTarget(target);
        return m_hands.get();
    }
    // Writes or reads a member of the controller by its path.
    int WriteText(CBaseObject* object, const char* member, const char* text)
    {
        // The tuple uses this one item on the stack as its storage, so the value lives only for
        // the length of the call.
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetString(0, text);
        return m_world->Core().WriteCVarValue(*CDottedPath(member), value, object);
    }
    int WriteNumber(CBaseObject* object, const char* member, float number)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetFloat(0, number);
        return m_world->Core().WriteCVarValue(*CDottedPath(member), value, object);
    }
    size_t Attached(CAnimModel* model) { return model->GetAnimObject()->GetBoneAttachments().size(); }

    CGunCache m_cache;
    cine_support::CFlagGame m_game;
    std::vector<t_flash> m_flashes;
    std::unique_ptr<CAnimatableBone> m_bone;
    std::unique_ptr<CAnimatableAttachementsHuman> m_hands;
};

TEST_F(BoneCtrlTest, TheBoneTakesTheMembersAndAScaleThatIsNotPositiveCountsAsOne)
{
    // Zero and -2 would flatten or mirror the bone, so they give a scale of 1, while 3 passes
    // through unchanged.
    struct t_case {
        float scalex;
        float expected_xx;
    } const cases[] = {{0.0f, 1.0f}, {-2.0f, 1.0f}, {3.0f, 3.0f}};
    CAnimModel* model = Model("hero");
    for (const t_case& c : cases) {
        CAnimatableBone* bone = Bone(model);
        ASSERT_EQ(WriteText(bone, "bone_id", "Bip01 Head"), 1);
        ASSERT_EQ(bone->IsBound(), 1);
        bone->posx = 1.0f;
        bone->scalex = c.scalex;
        bone->scaley = 2.0f;
        bone->PreUpdate(0.0f);
        Matrix44 head;
        ASSERT_EQ(model->GetBoneTM("Bip01 Head", &head, 0), 1);
        // The matrix keeps its rows together: m[0] and m[5] hold the x and y scale, and m[3] and
        // m[7] the x and y of the position. The x of 1 comes from posx; the test does not set
        // posy, so 1.5 is the head's own height.
        EXPECT_FLOAT_EQ(head.m[0], c.expected_xx) << c.scalex;
        EXPECT_FLOAT_EQ(head.m[5], 2.0f);
        EXPECT_FLOAT_EQ(head.m[3], 1.0f);
        EXPECT_FLOAT_EQ(head.m[7], 1.5f);
    }
    // Rotation in degrees: 90 about the first angle turns the head's y axis.
    m_bone->scalex = m_bone->scaley = 1.0f;
    // The controller from the last pass still carries a scalex of 3, a scaley of 2 and a posx of
    // 1, which would mix into the matrix read below.
    m_bone->posx = 0.0f;
    m_bone->rotx = 90.0f;
    m_bone->PreUpdate(0.0f);
    Matrix44 turned;
    ASSERT_EQ(model->GetBoneTM("Bip01 Head", &turned, 0), 1);
    // At unit scale m[5] is the cosine of the angle, so 90 degrees gives 0. Taken as radians, 90
    // would give about -0.45.
    EXPECT_NEAR(turned.m[5], 0.0f, 1e-6f);
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(BoneCtrlTest, AnUnknownBoneStaysUnboundSilentlyAndBindsOnceTheModelHasIt)
{
    // This model has a single bone, "root", so the name written next finds nothing. The write
    // still returns 1, because the name is kept for a later attempt.
    CAnimModel* bare = Model("bare", "{ \"root\" 0 1 0 0 0 0 1 0 0 0 0 1 0 0 }");
    CAnimatableBone* bone = Bone(bare);
    EXPECT_EQ(WriteText(bone, "bone_id", "Bip01 Head"), 1);
    EXPECT_EQ(bone->IsBound(), 0);
    bone->PreUpdate(0.0f);
    EXPECT_EQ(bone->IsBound(), 0);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    EXPECT_EQ(WriteNumber(bone, "bone_id", 1.0f), 0) << "a name must be a text";
    CAnimModel* hero = Model("hero");
    bone->SetTarget(hero);
    // The name is not written again: the controller looks up the one it kept, now on the new
    // target.
    bone->PreUpdate(0.0f);
    EXPECT_EQ(bone->IsBound(), 1);
    EXPECT_STREQ(bone->GetBoneName(), "Bip01 Head");
}

TEST_F(BoneCtrlTest, APreUpdateInvalidatesThePoseCaches)
{
    CAnimModel* model = Model("hero");
    CAnimatableBone* bone = Bone(model);
    CAnimSequencer* sequencer = model->GetAnimObject()->GetSequencer();
    Matrix44 head;
    // Asking for a bone builds the pose, and SetDrawn marks it as drawn. Both states must be set
    // beforehand, or the zeros at the end would prove nothing.
    ASSERT_EQ(model->GetBoneTM("Bip01 Head", &head, 0), 1);
    sequencer->SetDrawn();
    ASSERT_EQ(sequencer->IsCacheValid(), 1);
    // The cached pose was built without this controller's values, so it has to be dropped for the
    // next request to include them.
    bone->PreUpdate(0.0f);
    EXPECT_EQ(sequencer->IsCacheValid(), 0);
    EXPECT_EQ(sequencer->IsDrawn(), 0);
}

TEST_F(BoneCtrlTest, AWeaponAttachesOnceByNameInAnyCaseAndASpaceEmptiesItsHand)
{
    CAnimModel* model = Model("hero");
    CAnimatableAttachementsHuman* hands = Hands(model);
    ASSERT_EQ(WriteText(hands, "l_hand_gun", "WEAPONS\\pistol.mdl"), 1);
    ASSERT_EQ(Attached(model), 1u);
    // The cache knows only the exact spelling "WEAPONS\\pistol.mdl" and would refuse this one. The
    // write succeeds because the name is compared, ignoring case, with the one already in the hand
    // before the cache is asked.
    EXPECT_EQ(WriteText(hands, "l_hand_gun", "weapons\\PISTOL.MDL"), 1);
    EXPECT_EQ(m_cache.asked.size(), 1u) << "the same model in another case changes nothing";
    ASSERT_EQ(WriteText(hands, "r_hand_gun", "WEAPONS\\rifle.mdl"), 1);
    EXPECT_EQ(Attached(model), 2u);
    // A single space is the text for an empty hand and is not looked up as a model name. The
    // pistol goes back to the cache, which leaves the rifle as the one object held.
    EXPECT_EQ(WriteText(hands, "l_hand_gun", " "), 1);
    EXPECT_EQ(Attached(model), 1u);
    EXPECT_EQ(hands->GetSlot(CAnimatableAttachementsHuman::kLeft).model, nullptr);
    EXPECT_EQ(m_cache.held, 1);
    hands->OnDeactivate();
    EXPECT_EQ(Attached(model), 0u) << "deactivation removes every model";
    EXPECT_EQ(m_cache.held, 0);
}

TEST_F(BoneCtrlTest, NamesOutsideTheModelsFolderOrUnknownModelsLoadNothing)
{
    CAnimModel* model = Model("hero");
    CAnimatableAttachementsHuman* hands = Hands(model);
    // The first five names climb out of the folder, name a drive or start with a slash, and are
    // refused on their text alone. The last is well formed, so it reaches the cache and fails
    // there, with the same message.
    for (const char* name : {"..\\..\\secret.mdl", "WEAPONS\\..\\..\\x.mdl", "C:\\x.mdl", "\\x.mdl", "/tmp/x.mdl",
                             "WEAPONS\\missing.mdl"}) {
        EXPECT_EQ(WriteText(hands, "r_hand_gun", name), 0) << name;
        EXPECT_THAT(TakeErrors(), HasSubstr("cannot load \"" + std::string(name) + "\"")) << name;
        EXPECT_EQ(hands->GetSlot(CAnimatableAttachementsHuman::kRight).model, nullptr);
    }
    EXPECT_THAT(m_cache.asked, ElementsAre("WEAPONS\\missing.mdl")) << "names that leave the folder are never asked";
    EXPECT_EQ(Attached(model), 0u);
}

TEST_F(BoneCtrlTest, AShotTrackOfThreeKeysFiresTwoShotsAtTheMuzzleWhileAGameRuns)
{
    CAnimModel* model = Model("hero");
    for (const int running : {1, 0}) {
        m_flashes.clear();
        m_game.m_running = running;
        CAnimatableAttachementsHuman* hands = Hands(model);
        ASSERT_EQ(WriteText(hands, "l_hand_gun", "WEAPONS\\pistol.mdl"), 1);
        // All three keys get the same value, 7, so the shots cannot come from the values stored
        // here; they depend on the renumbering done by the read below.
        for (float at : {0.0f, 1.0f, 2.0f})
            ASSERT_TRUE(SetKey(*hands, "Left hand Shot", at, int32_t(7)));
        CNTuple::t_item item;
        CNTuple count(&item, 1);
        // Reading the track as a parameter returns its key count and numbers the keys in order.
        // Without this read the three keys would all still hold 7.
        ASSERT_EQ(hands->ReadParamCVar(hands->FindParam("Left hand Shot"), count), 1);
        float keys = 0.0f;
        ASSERT_TRUE(count.GetFloat(0, &keys));
        EXPECT_FLOAT_EQ(keys, 3.0f) << "the read renumbers the keys";
        hands->OnPlay();
        // Thirteen updates pass over three keys, so most of them see a number that has not changed
        // and must not fire. Numbered 0, 1 and 2, the track starts at 0 and fires on reaching 1
        // and 2.
        for (float t = 0.0f; t <= 3.0f; t += 0.25f)
            hands->UpdateAtTime(t);
        // The shot number advances whether or not a game runs; only the flash is held back.
        EXPECT_EQ(hands->GetLastShot(CAnimatableAttachementsHuman::kLeft), 2);
        if (!running) {
            EXPECT_THAT(m_flashes, IsEmpty());
            continue;
        }
        ASSERT_EQ(m_flashes.size(), 2u);
        // The left hand at (-0.4, 1, 0), its offset, then the muzzle half a unit along the gun's x.
        EXPECT_NEAR(m_flashes[0].position.x, -0.4f + 1.46747f + 0.5f * -0.00868f, 1e-5f);
        EXPECT_NEAR(m_flashes[0].position.y, 1.0f - 0.24918f + 0.5f * 0.0126f, 1e-5f);
        EXPECT_NEAR(m_flashes[0].position.z, 0.27907f + 0.5f * 0.99988f, 1e-5f);
        // The flash does not point along the gun's x, on which the muzzle lies, but at right
        // angles to it: the dot product of the two directions is about -0.00865 - 0.00105 +
        // 0.00970, which is 0.
        EXPECT_NEAR(m_flashes[0].direction.x, 0.9965f, 1e-6f);
        EXPECT_NEAR(m_flashes[0].direction.y, -0.08307f, 1e-6f);
        EXPECT_NEAR(m_flashes[0].direction.z, 0.0097f, 1e-6f);
    }
}

TEST_F(BoneCtrlTest, AShotValueNoIntegerHoldsChangesNothing)
{
    CAnimModel* model = Model("hero");
    CAnimatableAttachementsHuman* hands = Hands(model);
    ASSERT_EQ(WriteText(hands, "r_hand_gun", "WEAPONS\\rifle.mdl"), 1);
    // This first write stores 4 without a flash, although a game is running, as the empty list
    // further down confirms.
    ASSERT_EQ(WriteNumber(hands, "r_hand_gun_shot", 4.0f), 1);
    // Converting NaN, infinity or a number beyond about 2.147e9 to a 32-bit integer is undefined
    // in C++, so such values must be caught before the cast. The write still returns 1, and the
    // stored number stays 4.
    for (const float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f,
                            -3e9f}) {
        EXPECT_EQ(WriteNumber(hands, "r_hand_gun_shot", odd), 1);
        EXPECT_EQ(hands->GetLastShot(CAnimatableAttachementsHuman::kRight), 4);
    }
    EXPECT_THAT(m_flashes, IsEmpty());
    ASSERT_EQ(WriteNumber(hands, "r_hand_gun_shot", 5.9f), 1);
    EXPECT_EQ(hands->GetLastShot(CAnimatableAttachementsHuman::kRight), 5) << "truncated";
    // Going from 4 to 5 is a new shot, and it adds the only flash of this test.
    EXPECT_EQ(m_flashes.size(), 1u);
}

TEST_F(BoneCtrlTest, TheCheckReportsKeysThatNameNoModelFile)
{
    const std::filesystem::path gun = m_world->Folder() + "/DATA/MODELS/WEAPONS/pistol.mdl";
    std::filesystem::create_directories(gun.parent_path());
    // The content is no model, so the check can accept this key only because the file exists.
    std::ofstream(gun) << "1";
    CAnimModel* model = Model("hero");
    CAnimatableAttachementsHuman* hands = Hands(model);
    ASSERT_TRUE(SetKey(*hands, "l_hand_gun", 0.0f, "WEAPONS\\pistol.mdl"));
    ASSERT_TRUE(SetKey(*hands, "l_hand_gun", 1.0f, "WEAPONS\\none.mdl"));
    // From the models folder this path leads back to the pistol that exists, yet it must be
    // reported, because the name steps out of the folder.
    ASSERT_TRUE(SetKey(*hands, "r_hand_gun", 0.0f, "..\\MODELS\\WEAPONS\\pistol.mdl"));
    // The check returns 1 even with bad keys; what it finds is told only through the error text.
    EXPECT_EQ(hands->ValidateSubdivMapping(0), 1);
    const std::string errors = TakeErrors();
    // Parameters and keys count from zero: param#0 is the left hand's gun, param#1 the right
    // hand's, and key#1 the second key.
    EXPECT_THAT(errors, HasSubstr("CAnimatableAttachementsHuman:hands: param#0 key#1: Undefined model "
                                  "\"WEAPONS\\none.mdl\""));
    EXPECT_THAT(errors, HasSubstr("CAnimatableAttachementsHuman:hands: param#1 key#0: Undefined model "
                                  "\"..\\MODELS\\WEAPONS\\pistol.mdl\""));
    EXPECT_THAT(errors, testing::Not(HasSubstr("key#0: Undefined model \"WEAPONS\\pistol.mdl\"")));
}

}  // namespace
}  // namespace cine_test
