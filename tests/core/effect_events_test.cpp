// Impact and break effects on a started core: stand-in scene objects with
// materials, a stand-in scene whose viewer is the listener, the test game's
// clock and the test sound system, which records what it plays.
#include "startup_fixture.h"

#include "core/effects/effect_events.h"
#include "core/effects/sound_positions.h"
#include "core/materials/ai_material.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/scene_object_refs.h"

#include <gmock/gmock.h>

#include <memory>
#include <numbers>

namespace core_test {
namespace {

// Answers the velocity query from plain fields that a test sets, so no physics has to run. The
// answer's return value is m_physical, which starts at 0; the thinning test sets it to 1 before it
// varies the speeds.
class CStandInGameObject : public CBaseObject, public CGameObjectIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameObjectIface>(this, crc, code); }
    int GetVelocities(Vec3*, float* linear_speed, Vec3*, float* angular_speed) override
    {
        *linear_speed = m_linear_speed;
        *angular_speed = m_angular_speed;
        return m_physical;
    }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 1; }
    int m_physical = 0;
    float m_linear_speed = 0.0f;
    float m_angular_speed = 0.0f;
};

// Agents and their derived classes are known by the class registry.
class CStandInAgent : public CStandInGameObject {
    CV_DECLARE_RTTI()
};
class CStandInNpc : public CStandInAgent {
    CV_DECLARE_RTTI()
};
// The registered name is "CAgent" and not the C++ name, so a lookup by that name finds this class.
// The npc has a name of its own and reaches "CAgent" only through its parent pointer, which lets a
// test tell a check of the whole parent chain from a comparison of names.
CRTTI CStandInAgent::ms_rtti("CAgent", sizeof(CStandInAgent), &CBaseObject::ms_rtti);
CRTTI CStandInNpc::ms_rtti("CStandInNpc", sizeof(CStandInNpc), &CStandInAgent::ms_rtti);

// A scene object 256 bytes apart from its neighbours in an array, so that two pairs of
// neighbours share the exclusive-or of their addresses.
class alignas(256) CStandInSceneObject : public CBaseObject, public CSceneObjectIface {
public:
    // The identity matrix puts an object that was never moved at the origin. Tests rely on this to
    // tell the object's position from the contact point.
    CStandInSceneObject() { m_world.SetIdentity(); }
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneObjectIface>(this, crc, code); }
    CBaseObject* GetBoundGameObject() const override { return m_game_object; }
    const CObjReferenceable* GetSceneObjectRef() const override { return &m_ref; }
    const Matrix44& GetWorldMatrix() override { return m_world; }
    CAIMaterial* GetAIMaterial() override { return m_material; }
    // Keeps the segment it was asked about for later checks and hands out m_surface even when
    // m_hit is 0. A caller that ignored the return value would therefore pick up a material from a
    // ray that missed.
    int RayTest(const Vec3& from, const Vec3& to, CAIMaterial** material) override
    {
        m_ray_from = from;
        m_ray_to = to;
        *material = m_surface;
        return m_hit;
    }
    CEntity* GetEntity() override { return nullptr; }
    CEntity* SetEntity(CEntityDef*) override { return nullptr; }
    // Elements 3, 7 and 11 hold the translation, and the others keep their identity values. Sounds
    // that were already played don't move by this alone; MoveFollowingSounds has to run
    // afterwards.
    void MoveTo(const Vec3& p)
    {
        m_world.m[3] = p.x;
        m_world.m[7] = p.y;
        m_world.m[11] = p.z;
    }

    // This is the reference that GetSceneObjectRef hands out. It is a member, so it is destroyed
    // together with the object, as happens in the tests that delete a pane while something still
    // follows it.
    CObjReferenceable m_ref{g_scene_object_family, 1024, static_cast<CBaseObject*>(this)};
    Matrix44 m_world;
    CBaseObject* m_game_object = nullptr;
    CAIMaterial* m_material = nullptr;  // as an animated model
    CAIMaterial* m_surface = nullptr;   // what its ray test hits
    int m_hit = 0;
    Vec3 m_ray_from, m_ray_to;
};
// The alignment only rounds the size up to a multiple of 256. If new members pushed it to 512,
// neighbours would no longer be 256 bytes apart and the address arithmetic behind m_objects would
// fail.
static_assert(sizeof(CStandInSceneObject) == 256);

class CStandInViewer : public CSndListenerQuery {
public:
    int GetListenerPos(Vec3* out) override
    {
        *out = m_position;
        return 1;
    }
    Vec3 m_position;
};

// Only the visitor context matters here. It is null until a test points m_viewer at a viewer, so
// most tests run without a listener position; the other scene calls are inert.
class CStandInScene : public CBaseObject, public CSceneIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneIface>(this, crc, code); }
    int Read(CIStream*, int32_t, int32_t) override { return 0; }
    void PrepareForSave() override {}
    int Write(COStream*, int32_t, int32_t, int32_t) override { return 0; }
    CBaseObject* FindObjectByName(const char*) override { return nullptr; }
    CBaseObject* CreateObject(const char*) override { return nullptr; }
    void AddNewObject(CBaseObject*, const char*) override {}
    CSndListenerQuery* GetVisitorContext() override { return m_viewer; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    CEntityEventRouter* GetEntityRouter() override { return nullptr; }
    CSndListenerQuery* m_viewer = nullptr;
};

class EffectEventsTest : public StartupTest {
protected:
    // The data must be written before StartCore, and the effects and game pointers can be fetched
    // only once the core runs. The scene is set last, on the running engine.
    void SetUp() override
    {
        StartupTest::SetUp();
        WriteStartableData();
        ASSERT_EQ(StartCore(), 1);
        m_effects = m_engine->GetEffectEvents();
        // The static_cast is unchecked: it holds only as long as the fixture's game object really
        // is a CTestGameIface. Impact needs the derived type to set the clock.
        m_game = static_cast<CTestGameIface*>(QueryCoreIface<CGameIface>(m_engine->GetGame()));
        ASSERT_NE(m_effects, nullptr);
        m_engine->SetScene(&m_scene);
        m_rock.m_phys_snd_class_soft = "rock_soft";
        m_rock.m_phys_snd_class_hard = "rock_hard";
        // The two softness values lie on opposite sides of the choice between sounds: a surface
        // with 0 gets the soft sound of the other object's material, and one with 3 gets the hard
        // sound.
        m_mud.m_phys_snd_softness = 0;
        m_steel.m_phys_snd_softness = 3;
        // Every object needs a material by default, because an impact without one is answered with
        // 0 before any sound is chosen.
        for (CStandInSceneObject& object : m_objects)
            object.m_material = &m_rock;
        // Drops whatever was recorded during startup, so that tests can use absolute indices and
        // counts.
        PlayedSounds().clear();
    }
    // The scene is a member of this fixture, so the engine has to let go of it while both still
    // exist, before the base class tears down.
    void TearDown() override
    {
        m_engine->SetScene(nullptr);
        StartupTest::TearDown();
    }
    // An impact of objects i and j at the game time with the strength, at the point, normal +y.
    int Impact(int i, int j, float time, float strength, const Vec3& at = Vec3(1, 2, 3))
    {
        m_game->m_time = time;
        m_contact[0] = at.x;
        m_contact[1] = at.y;
        m_contact[2] = at.z;
        m_contact[4] = 1.0f;
        m_contact[CEffectEvents::kStrengthIndex] = strength;
        t_impact_record record{&m_objects[i], &m_objects[j], m_contact, 1};
        return m_effects->OnImpact(&record);
    }
    std::vector<std::string> PlayedShaders() const
    {
        std::vector<std::string> names;
        for (const t_played_sound& sound : PlayedSounds())
            names.push_back(sound.shader);
        return names;
    }

    CEffectEvents* m_effects = nullptr;
    CTestGameIface* m_game = nullptr;
    CStandInScene m_scene;
    CAIMaterial m_rock, m_mud, m_steel;
    // With the array on a 512-byte boundary the offsets are 0, 256, 512 and 768, so 0^256 and
    // 512^768 both give 256. On a mere 256-byte boundary the carry could spoil this: 256^512 is
    // 768, but 768^1024 is 1792.
    alignas(512) CStandInSceneObject m_objects[4];
    float m_contact[8] = {};
};

// The impact at 10.4 plays because the wait runs from the last sound at 10.0; the silent ones at
// 10.2 and 10.39 don't restart it. The last row comes only 0.09 seconds after its pair sounded at
// 10.41.
TEST_F(EffectEventsTest, EachPairSoundsAtMostEveryFourTenthsOfASecond)
{
    const struct {
        int a, b;
        float time;
        bool plays;
    } frames[] = {
        {0, 1, 10.0f, true},  {0, 1, 10.2f, false}, {1, 0, 10.39f, false},  // either order is the same pair
        {0, 1, 10.4f, true},  {2, 3, 10.41f, true},                          // same exclusive-or, another pair
        {0, 2, 10.42f, true}, {2, 3, 10.5f, false},
    };
    for (const auto& f : frames) {
        const size_t before = PlayedSounds().size();
        // The answer is 1 whether or not a sound plays, so silence can be seen only in the growth
        // of the recorded list.
        EXPECT_EQ(Impact(f.a, f.b, f.time, 20.0f), 1);
        EXPECT_EQ(PlayedSounds().size() - before, f.plays ? 1u : 0u) << f.a << "-" << f.b << " at " << f.time;
    }
    // Seven impacts leave three entries: 0-1, 2-3 and 0-2. Swapping the objects adds none.
    EXPECT_EQ(m_effects->GetImpactPairCount(), 3);
}

// The audible values fit 0.1 + 0.09 × strength: 1 gives 0.19, 5 gives 0.55 and 10 gives 1.0, where
// the volume stays for 20. At 0.5 the same line would give 0.145, but the impact is silent, so
// there is a lower cutoff too.
TEST_F(EffectEventsTest, StrengthDecidesTheVolume)
{
    const struct {
        float strength;
        float volume;  // 0: silent
    } cases[] = {{0.5f, 0.0f}, {1.0f, 0.19f}, {5.0f, 0.55f}, {10.0f, 1.0f}, {20.0f, 1.0f}};
    float time = 0.0f;
    for (const auto& c : cases) {
        PlayedSounds().clear();
        // Stepping the clock by a whole second keeps the rate limit from silencing the same pair
        // in the next case.
        Impact(0, 1, time += 1.0f, c.strength);
        if (c.volume == 0.0f) {
            EXPECT_TRUE(PlayedSounds().empty()) << c.strength;
            continue;
        }
        ASSERT_EQ(PlayedSounds().size(), 1u) << c.strength;
        EXPECT_FLOAT_EQ(PlayedSounds()[0].volume, c.volume) << c.strength;
        // The contact is at x = 1 while the object stands at the origin, so 0 can only come from
        // the object.
        EXPECT_EQ(PlayedSounds()[0].position.x, 0.0f) << "the sound follows object A";
    }
}

// The two distances lie on either side of the hearing limit. The far impact must leave no pair
// entry, or it could hold back a nearer impact that follows shortly after.
TEST_F(EffectEventsTest, FarImpactsAreSilentAndNearOnesCarryTheViewer)
{
    CStandInViewer viewer;
    m_scene.m_viewer = &viewer;
    EXPECT_EQ(Impact(0, 1, 1.0f, 20.0f, Vec3(200, 0, 0)), 1);
    EXPECT_TRUE(PlayedSounds().empty());
    EXPECT_EQ(m_effects->GetImpactPairCount(), 0) << "the distance test comes before the rate limit";
    Impact(0, 1, 2.0f, 20.0f, Vec3(100, 0, 0));
    ASSERT_EQ(PlayedSounds().size(), 1u);
    EXPECT_TRUE(PlayedSounds()[0].with_listener);
}

TEST_F(EffectEventsTest, SurfaceOfBChoosesSoftOrHard)
{
    const struct {
        int hit;
        CAIMaterial* surface;
        const char* sound;
    } cases[] = {{1, &m_mud, "rock_soft"}, {1, &m_steel, "rock_hard"}, {1, nullptr, "rock_hard"}, {0, &m_mud, "rock_hard"}};
    float time = 0.0f;
    for (const auto& c : cases) {
        m_objects[1].m_hit = c.hit;
        m_objects[1].m_surface = c.surface;
        PlayedSounds().clear();
        Impact(0, 1, time += 1.0f, 20.0f);
        EXPECT_EQ(PlayedShaders(), std::vector<std::string>{c.sound});
    }
    // The contact is at y = 2 and the normal is +y, so the ray runs from 4.5 down to -0.5, right
    // through the surface of B.
    EXPECT_EQ(m_objects[1].m_ray_from.y, 2.0f + 2.5f) << "from 2.5 above the contact along the normal";
    EXPECT_EQ(m_objects[1].m_ray_to.y, 2.0f - 2.5f);

    m_rock.m_phys_snd_class_hard = "";
    Impact(0, 1, time += 1.0f, 20.0f);
    // The one sound is left from the loop's last case, since the list is not cleared in between.
    // That case set a miss, so this impact asks for the hard name again.
    EXPECT_EQ(PlayedSounds().size(), 1u) << "an empty sound name plays nothing";
}

// An answer of 0 is kept for impacts these rules don't handle: an agent on either side, also of a
// derived class, or no material on A. Ordinary silence is answered with 1.
TEST_F(EffectEventsTest, AgentsAndObjectsWithoutMaterialAnswerZero)
{
    CStandInAgent agent;
    CStandInNpc npc;
    m_objects[0].m_game_object = &agent;
    EXPECT_EQ(Impact(0, 1, 1.0f, 20.0f), 0);
    m_objects[0].m_game_object = nullptr;
    m_objects[1].m_game_object = &npc;
    EXPECT_EQ(Impact(0, 1, 2.0f, 20.0f), 0);
    m_objects[1].m_game_object = nullptr;
    m_objects[0].m_material = nullptr;
    EXPECT_EQ(Impact(0, 1, 3.0f, 20.0f), 0);
    EXPECT_TRUE(PlayedSounds().empty());
    // Object 0 still has no material here, so the answer 1 shows that a record without contacts is
    // settled before materials are looked at.
    t_impact_record no_contacts{&m_objects[0], &m_objects[1], m_contact, 0};
    EXPECT_EQ(m_effects->OnImpact(&no_contacts), 1);
    EXPECT_EQ(m_effects->OnImpact(nullptr), 1);
}

// At strength 3 both speeds count: fast spin with a linear speed of 1 is silent, and so is a
// linear speed of 5 without spin. Strength 6 sounds in every case.
TEST_F(EffectEventsTest, WeakImpactsOfSlowOrStillObjectsAreThinnedOut)
{
    CStandInGameObject body;
    body.m_physical = 1;
    m_objects[0].m_game_object = &body;
    const struct {
        float linear, angular;
        bool plays;
    } cases[] = {{1.0f, 10.0f, false}, {5.0f, 0.0f, false}, {5.0f, float(std::numbers::pi), true}, {5.0f, 50.0f, true}};
    float time = 0.0f;
    for (const auto& c : cases) {
        body.m_linear_speed = c.linear;
        body.m_angular_speed = c.angular;
        PlayedSounds().clear();
        Impact(0, 1, time += 1.0f, 3.0f);
        EXPECT_EQ(PlayedSounds().size(), c.plays ? 1u : 0u) << c.linear << " " << c.angular;
        // Uses another pair at the same time, because 0-1 may just have sounded and would then be
        // held back by the rate limit instead of by its strength.
        Impact(0, 2, time, 6.0f);
        EXPECT_EQ(PlayedSounds().size(), c.plays ? 2u : 1u) << "strong impacts are never thinned";
    }
}

// Five kinds are sent but four sounds are expected, so one kind plays nothing and is still
// answered with 1.
TEST_F(EffectEventsTest, EffectKindsPlayTheirShaders)
{
    m_objects[0].MoveTo(Vec3(7, 8, 9));
    const Vec3 at(4, 5, 6);
    for (int kind = 0; kind <= 4; ++kind) {
        t_effect_record record{&m_objects[0], kind, at};
        EXPECT_EQ(m_effects->OnEffectEvent(&m_objects[0], &record), 1);
    }
    EXPECT_EQ(PlayedShaders(), (std::vector<std::string>{"phys_break_glass", "shell_pistol", "shell_rifle", "shell_shotgun"}));
    EXPECT_EQ(PlayedSounds()[0].position.x, 7.0f) << "glass follows its object";
    EXPECT_EQ(PlayedSounds()[3].position.z, 6.0f) << "shells sound where they fell";
    EXPECT_EQ(PlayedSounds()[1].volume, 1.0f);
    EXPECT_FALSE(PlayedSounds()[2].with_listener);
}

TEST_F(EffectEventsTest, SoundOfADeletedObjectMovesOutOfTheWorld)
{
    // The pane lives on the heap so that it can be destroyed while the position object that
    // follows it stays alive.
    auto pane = std::make_unique<CStandInSceneObject>();
    pane->MoveTo(Vec3(1, 2, 3));
    CObjectSoundPosition position(pane.get());
    Vec3 at;
    ASSERT_EQ(position.GetPosition(nullptr, 0, &at), 1);
    EXPECT_EQ(at.y, 2.0f);
    EXPECT_EQ(position.GetSoundObject(nullptr), pane.get());
    pane.reset();
    position.GetPosition(nullptr, 0, &at);
    EXPECT_EQ(at.x, 9999999.0f);
    EXPECT_EQ(at.z, 9999999.0f);
    EXPECT_EQ(position.GetSoundObject(nullptr), nullptr);
}

// Positions are refreshed only by MoveFollowingSounds, not when an object moves. Two of the three
// sounds are tracked; the shell keeps x = 4 although the object named in its record moves to 1.
TEST_F(EffectEventsTest, GlassAndImpactSoundsFollowTheirObjectWhileTheyPlay)
{
    m_objects[0].MoveTo(Vec3(7, 8, 9));
    const t_effect_record glass{&m_objects[0], t_effect_record::GLASS_BREAK, Vec3(4, 5, 6)};
    const t_effect_record shell{&m_objects[0], t_effect_record::RIFLE_SHELL, Vec3(4, 5, 6)};
    m_effects->OnEffectEvent(&m_objects[0], &glass);
    m_effects->OnEffectEvent(&m_objects[0], &shell);
    Impact(2, 1, 1.0f, 20.0f);
    ASSERT_EQ(PlayedSounds().size(), 3u);
    EXPECT_EQ(m_effects->GetFollowingSoundCount(), 2) << "the shell sounds where it fell";

    m_objects[0].MoveTo(Vec3(1, 1, 1));
    m_objects[2].MoveTo(Vec3(-2, 0, 5));
    m_effects->MoveFollowingSounds();
    EXPECT_EQ(PlayedSounds()[0].position.x, 1.0f) << "the glass follows its pane";
    EXPECT_EQ(PlayedSounds()[1].position.x, 4.0f);
    EXPECT_EQ(PlayedSounds()[2].position.z, 5.0f) << "the impact follows object A";

    // The pane goes while its sound plays: the sound leaves the world.
    auto pane = std::make_unique<CStandInSceneObject>();
    const t_effect_record breaking{pane.get(), t_effect_record::GLASS_BREAK, Vec3()};
    m_effects->OnEffectEvent(pane.get(), &breaking);
    pane.reset();
    m_effects->MoveFollowingSounds();
    EXPECT_EQ(PlayedSounds()[3].position.y, CObjectSoundPosition::kGone);

    // Sounds that ended are forgotten.
    PlayedSounds().clear();
    // Clearing the list makes the sounds count as ended. The entries go during this call, so the
    // count has to be read after it.
    m_effects->MoveFollowingSounds();
    EXPECT_EQ(m_effects->GetFollowingSoundCount(), 0);
}

// At 46 the first pair is 46 seconds old and goes, while the second is 36 and stays. At 55.5 the
// second has reached 45.5 and goes as well. The purge reads the game's clock, so the test only has
// to set the time.
TEST_F(EffectEventsTest, PairsOlderThanFortyFiveSecondsArePurged)
{
    Impact(0, 1, 0.0f, 20.0f);
    Impact(2, 3, 10.0f, 20.0f);
    m_game->m_time = 46.0f;
    m_effects->PurgeImpactTimes();
    EXPECT_EQ(m_effects->GetImpactPairCount(), 1) << "36 seconds old stays";
    m_game->m_time = 55.5f;
    m_effects->PurgeImpactTimes();
    EXPECT_EQ(m_effects->GetImpactPairCount(), 0);
}

} // namespace
} // namespace core_test
