// The combat helicopter on a small model with one gun (mount 0, 3 units ahead
// of the root, looking along z): the fire test and the 0/4 wait, the burst
// rhythm from the drawn waits in the order they are drawn, the window checks,
// the gun's swing onto the target, a shot's values and the player's attack
// time, damage and death, "Activate", the debug text and the check of the
// scene object, a fight against a target box that takes the damage, and the
// command lists' "BeginFire" and "EndFire".
#include "../foundation/fs_fixture.h"
#include "../gameobjects/sound_id_recorder.h"
#include "active_object_fixture.h"

#include "core/translator/resource_translator.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include "gameplay/vehicle/custom_helicopter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

// The helicopter's skeleton: the root and the gun's muzzle 3 units ahead of it.
constexpr const char* kHeliSkeleton = R"(1
skeleton "Heli"
1
{ "heli_root" 0
 1 0 0 0
 0 1 0 0
 0 0 1 0
1
{ "gun0_muzzle" 1
 1 0 0 0
 0 1 0 0
 0 0 1 3
0
}
}
0
)";

// Rules whose sight lines are all free or all blocked.
class CHeliSightGame : public CAIRulesGame {
public:
    using CAIRulesGame::CAIRulesGame;
    bool IsSightLineFree(int32_t, CBaseObject*, const Vec3&, CBaseObject*, const Vec3&) override { return !m_blocked; }
    bool m_blocked = false;
};

// A helicopter that keeps every random draw it makes: the bounds and the value.
class CDrawnHeli : public CCustomHelicopter {
public:
    using CCustomHelicopter::CCustomHelicopter;
    struct t_draw {
        float lo, hi, value;
    };
    float Uniform(float a, float b) override
    {
        const float value = CCustomHelicopter::Uniform(a, b);
        m_draws.push_back({a, b, value});
        return value;
    }
    std::vector<t_draw> m_draws;
};

// A box that bullets pass through: the trace counts it and goes on, so it becomes a further hit.
class CHeliGlass : public gameobjects_test::CMaterialBox {
public:
    using CMaterialBox::CMaterialBox;
    int RayPick(t_trace_query& query) override
    {
        if (!(query.flags & 0x40000))
            return CMaterialBox::RayPick(query);
        Vec3 entry;
        if (SegmentIntersectsAABB(m_min, m_max, *query.start, *query.end, &entry))
            ++query.pass_count[0];
        return 0;
    }
};

// A target box whose part loses the health of the damage it is dealt.
class CMortalBox : public CBoxTarget {
public:
    using CBoxTarget::CBoxTarget;
    int OnEvent(const CGameObjectEvent& event) override
    {
        if (event.type == OE_DAMAGE)
            m_part.SetHealth(m_part.GetHealth() - PayloadOf(event).amount);
        return CBoxTarget::OnEvent(event);
    }
};

// The recording sound system that also keeps the waves of the sounds played without a position.
class CShotSounds : public gameobjects_test::CSoundIdRecorder {
public:
    using CSoundIdRecorder::CSoundIdRecorder;
    CSoundEmitter* PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration, int loop) override
    {
        m_waves.emplace_back(wave ? wave : "");
        return CSoundIdRecorder::PlayOneShot2D(wave, flags, volume, duration, loop);
    }
    std::vector<std::string> m_waves;
};

// Finds the saved fight target by name in the scene, as a saved game's reader does.
class CHeliTargetFinder : public ISceneObjectFinder {
public:
    explicit CHeliTargetFinder(CScene* scene) : m_scene(scene) {}
    CBaseObject* FindSceneObject(const char* name) override { return m_scene->FindObject(name); }

private:
    CScene* m_scene;
};

const char* const kHeliScript = R"(variables G { int activated_flag = 1; int deaths = 0; string killer = "-";
  int hits = 0; %s }
C_OnDeathBegin(string author) { global.deaths = global.deaths + 1; global.killer = param.author; }
C_OnTakeDamage() { global.hits = global.hits + 1; }
)";

class HelicopterFightTest : public ActiveObjectTest {
protected:
    static constexpr float kStep = 0.05f;

    void SetUp() override
    {
        ActiveObjectTest::SetUp();
        m_engine->PopGame();
        auto game = std::make_unique<CHeliSightGame>(m_engine.get());
        m_sight = game.get();
        m_rules = game.get();
        m_game = std::move(game);
        m_engine->PushGame(m_game.get());
        m_rules->m_ai_scene = m_ai.get();
    }
    void TearDown() override
    {
        for (CCustomHelicopter* heli : m_helis)
            heli->OnDestroy(m_game.get());
        m_engine->m_sound = nullptr;
        m_sounds.reset();
        m_engine->m_translator = nullptr;
        m_translator.reset();
        ActiveObjectTest::TearDown();
    }
    // A started helicopter at the position with the script's extra globals.
    CDrawnHeli* Heli(const std::string& extra = "", const Vec3& position = Vec3(0.0f, 50.0f, 0.0f),
                     const char* name = "heli")
    {
        char script[1024];
        std::snprintf(script, sizeof(script), kHeliScript, extra.c_str());
        auto* placed = Make<CSoldierModel>(name);
        EXPECT_EQ(placed->Build(kHeliSkeleton), 1);
        auto object = std::make_unique<CDrawnHeli>(m_game.get(), placed);
        CDrawnHeli* made = object.get();
        Adopt(placed, std::move(object), script, position);
        EXPECT_EQ(made->OnCreate(m_game.get()), 1);
        EXPECT_EQ(made->GetWeaponKind(0), CHelicopter::MOUNT_MUZZLE);
        m_helis.push_back(made);
        Lines();
        return made;
    }
    // The helicopter stopped and deleted now.
    void DropHeli(CCustomHelicopter* heli)
    {
        heli->OnDestroy(m_game.get());
        m_helis.erase(std::find(m_helis.begin(), m_helis.end(), heli));
        DropObject(heli);
    }
    // The object and its scene object deleted now.
    void Gone(CGameObject* object)
    {
        CSceneObject* placed = object->GetSceneObj();
        DropObject(object);
        SceneObjectTest::Destroy(placed);
    }
    // The sound system with the gun's shot sound "shot_ak47_dose" (the wave "shot.wav") and an
    // engine sound "heli_loop".
    CShotSounds& Sounds()
    {
        fixture::WriteFile(m_root / "DATA/SOUNDS/guns.vsnd_def",
                           "shot_ak47_dose { wave shot.wav }\nheli_loop { wave heli.wav snd_3d }\n");
        m_translator = std::make_unique<CResourceTranslator>(m_engine.get());
        m_engine->m_translator = m_translator.get();
        m_sounds = std::make_unique<CShotSounds>(m_engine.get());
        m_engine->m_sound = m_sounds.get();
        EXPECT_EQ(m_sounds->LoadSoundShaders(), 1);
        return *m_sounds;
    }
    // One frame at the time: the game's clock, the helicopter's update, then the game events due.
    void Frame(CCustomHelicopter* heli, float now)
    {
        m_rules->m_time = now;
        heli->OnUpdate(now, kStep);
        m_game->ProcessGameEvents(now, kStep);
    }
    // Frames kStep apart from the time until the test holds (at most the count) → the last frame's
    // time.
    template <typename TTest>
    float RunUntil(CCustomHelicopter* heli, float from, TTest done, int count = 400)
    {
        float last = from;
        for (int i = 0; i < count && !done(); ++i) {
            last = from + kStep * float(i);
            Frame(heli, last);
        }
        return last;
    }
    size_t HitCount(CBoxTarget* target)
    {
        target->ProcessPostedEvents();
        const size_t count = target->m_damage.size();
        target->m_damage.clear();
        return count;
    }
    static std::string Text(CGameObject* object, const char* global)
    {
        CScriptGlobalVar var;
        var.BindString(global, object, "?");
        return var.AsString() ? var.AsString() : "(null)";
    }
    static int Int(CGameObject* object, const char* global)
    {
        CScriptGlobalVar var;
        var.BindInt(global, object, -1);
        return var.AsInt();
    }

    CHeliSightGame* m_sight = nullptr;
    std::unique_ptr<CResourceTranslator> m_translator;
    std::unique_ptr<CShotSounds> m_sounds;
    std::vector<CCustomHelicopter*> m_helis;
};

TEST_F(HelicopterFightTest, AFireTestThatFailsLeavesTheMachineWaitingHalfASecondBetweenChecksWithTheAimCleared)
{
    // Heading along +z; half the field of fire is 0.698 radians.
    struct {
        const char* name;
        Vec3 at;
        bool blocked;
        bool gone;
        bool fires;
    } const kCases[] = {
        {"exactly at the view radius", Vec3(0.0f, 50.0f, 2000.0f), false, false, true},
        {"beyond the view radius", Vec3(0.0f, 50.0f, 2000.5f), false, false, false},
        {"0.68 off the heading", Vec3(100.0f * std::sin(0.68f), 0.0f, 100.0f * std::cos(0.68f)), false, false, true},
        {"0.72 off the heading", Vec3(100.0f * std::sin(0.72f), 0.0f, 100.0f * std::cos(0.72f)), false, false, false},
        {"out of sight", Vec3(0.0f, 50.0f, 100.0f), true, false, false},
        {"gone", Vec3(0.0f, 50.0f, 100.0f), false, true, false},
    };
    int index = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string suffix = std::to_string(index++);
        CDrawnHeli* heli = Heli("", Vec3(0.0f, 50.0f, 0.0f), ("heli" + suffix).c_str());
        CBoxTarget* target = OnBox("target" + suffix, c.at);
        m_sight->m_blocked = c.blocked;
        heli->BeginFight(target->GetSceneObj(), 2.0f);
        if (c.gone)
            Gone(target);
        const size_t events = m_game->GetGameEventCount();
        Frame(heli, 0.0f);
        if (c.fires) {
            EXPECT_EQ(heli->m_state.fight_substate, 1);
            continue;
        }
        // 0 → 4 at once, back to 0 once 0.5 s have passed, 4 again in the same frame's next check.
        std::vector<float> waits;
        for (float now = kStep; now < 2.0f; now += kStep) {
            const int before = heli->m_state.fight_substate;
            Frame(heli, now);
            EXPECT_TRUE(heli->m_state.fight_substate == 0 || heli->m_state.fight_substate == 4);
            if (before == 0)
                waits.push_back(heli->m_state.fight_start_time);
            EXPECT_EQ(heli->GetMount(0).aiming, 0) << now;
        }
        // The frame past the half second leaves 4, the next one checks again.
        ASSERT_GE(waits.size(), 3u);
        EXPECT_GT(waits[1] - waits[0], 0.5f);
        EXPECT_LE(waits[1] - waits[0], 0.5f + 2.0f * kStep + 1e-4f);
        EXPECT_EQ(m_game->GetGameEventCount(), events) << "nothing fired";
        EXPECT_EQ(heli->m_state.look_at_state, 0);
        m_sight->m_blocked = false;
    }
}

TEST_F(HelicopterFightTest, BurstsLeaveAfterTheDrawnWaitsThreeShotsATenthApartAndTheWindowIsCheckedAgain)
{
    CDrawnHeli* heli = Heli();
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 50.0f, 100.0f), 2.0f);
    CShotSounds& sounds = Sounds();
    heli->BeginFight(target->GetSceneObj(), 2.0f);
    const float reached = RunUntil(heli, 0.0f, [&] { return heli->m_state.fight_substate == 3; });
    float now = reached + kStep;
    ASSERT_EQ(heli->m_state.fight_substate, 3);
    // The window, then the first pause: the first draws, in that order.
    ASSERT_GE(heli->m_draws.size(), 2u);
    EXPECT_EQ(heli->m_draws[0].lo, 3.0f);
    EXPECT_EQ(heli->m_draws[0].hi, 5.0f);
    EXPECT_EQ(heli->m_draws[1].lo, 0.1f);
    EXPECT_EQ(heli->m_draws[1].hi, 0.3f);
    EXPECT_EQ(heli->m_state.fight_duration, heli->m_draws[0].value);
    EXPECT_EQ(heli->m_state.fire_duration, heli->m_draws[1].value);
    EXPECT_EQ(heli->m_state.fire_start_time, reached);
    heli->m_draws.clear();
    sounds.m_waves.clear();

    // The first burst: the first frame past the pause; its shots 0.1, 0.2 and 0.3 s later.
    const float pause = heli->m_state.fire_duration;
    while (heli->m_state.fire_start_time == reached) {
        m_rules->m_time = now;
        heli->OnUpdate(now, kStep);
        now += kStep;
    }
    const float burst = heli->m_state.fire_start_time;
    EXPECT_GT(burst, reached + pause);
    EXPECT_LE(burst, reached + pause + kStep + 1e-5f);
    ASSERT_EQ(heli->m_draws.size(), 1u) << "the next pause is drawn at the burst, no shot yet";
    EXPECT_EQ(heli->m_draws[0].lo, 0.15f);
    EXPECT_EQ(heli->m_draws[0].hi, 0.6f);
    EXPECT_FLOAT_EQ(heli->m_state.fire_duration, 0.6f + heli->m_draws[0].value);
    const float probes[][2] = {{burst + 0.1f - 1e-3f, 0}, {burst + 0.1f, 1}, {burst + 0.2f - 1e-3f, 1},
                               {burst + 0.2f, 2},         {burst + 0.3f, 3}};
    size_t hits = 0;
    for (const auto& probe : probes) {
        m_game->ProcessGameEvents(probe[0], 0.0f);
        hits += HitCount(target);
        EXPECT_EQ(hits, size_t(probe[1])) << probe[0] - burst;
    }
    // Each shot draws its spin, then its tilt within the cone.
    ASSERT_EQ(heli->m_draws.size(), 7u);
    for (size_t shot = 0; shot < 3; ++shot) {
        EXPECT_EQ(heli->m_draws[1 + 2 * shot].hi, 6.2831855f);
        EXPECT_EQ(heli->m_draws[2 + 2 * shot].lo, -0.005f);
    }
    EXPECT_EQ(sounds.m_waves, std::vector<std::string>{"shot.wav"}) << "one sound a burst";

    // Later bursts 0.75 to 1.2 s apart until the window ends.
    float last = burst;
    const float window_end = heli->m_state.fight_start_time + heli->m_state.fight_duration;
    for (; now <= window_end; now += kStep) {
        Frame(heli, now);
        if (heli->m_state.fire_start_time != last) {
            EXPECT_GT(heli->m_state.fire_start_time - last, 0.75f);
            EXPECT_LT(heli->m_state.fire_start_time - last, 1.2f + kStep + 1e-4f);
            last = heli->m_state.fire_start_time;
        }
    }
    // Past the window the check holds: a new window in state 3.
    Frame(heli, now);
    EXPECT_EQ(heli->m_state.fight_substate, 3);
    EXPECT_EQ(heli->m_state.fight_start_time, now);
    EXPECT_GE(heli->m_state.fight_duration, 3.0f);
    EXPECT_LE(heli->m_state.fight_duration, 5.0f);
    // When it fails at the end of that window the machine goes back to 0.
    m_sight->m_blocked = true;
    const float second_end = heli->m_state.fight_start_time + heli->m_state.fight_duration;
    now = RunUntil(heli, now + kStep, [&] { return heli->m_state.fight_substate != 3; });
    EXPECT_GT(now, second_end);
    EXPECT_LE(now, second_end + kStep + 1e-4f);
    EXPECT_EQ(heli->m_state.fight_substate, 0);
}

TEST_F(HelicopterFightTest, AnEmptyShotSoundFiresSilently)
{
    CDrawnHeli* heli = Heli(R"(string gun_0_shot_snd = "";)");
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 50.0f, 100.0f), 2.0f);
    CShotSounds& sounds = Sounds();
    heli->FireBurst(1.0f);
    m_game->ProcessGameEvents(1.5f, 0.0f);
    EXPECT_EQ(HitCount(target), 3u);
    EXPECT_TRUE(sounds.m_waves.empty());
}

TEST_F(HelicopterFightTest, TheGunsAimSlidesOntoTheTargetInTheApproachTimeThenAimsTenToFifteenAboveIt)
{
    CDrawnHeli* heli = Heli();
    // 300 away horizontally, 50 below.
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 0.0f, 300.0f), 2.0f);
    heli->BeginFight(target->GetSceneObj(), 2.0f);
    // The swing starts again with state 2 (the frame that reaches state 3).
    const float start = RunUntil(heli, 0.0f, [&] { return heli->m_state.fight_substate == 3; });
    float now = start + kStep;
    const CHelicopter::t_weapon_mount& gun = heli->GetMount(0);
    auto aim_z = [&] { return gun.target_point.z; };
    EXPECT_EQ(heli->m_state.look_at_start, start);
    EXPECT_EQ(heli->m_state.look_at_state, 2);
    EXPECT_EQ(heli->m_state.look_at_state_dist, 100.0f);
    EXPECT_EQ(gun.aiming, 1);
    EXPECT_EQ(gun.target.Get(), nullptr);
    EXPECT_FLOAT_EQ(aim_z(), 200.0f);
    EXPECT_FLOAT_EQ(gun.target_point.y, 0.0f) << "at the target's height";
    for (int i = 1; i < 40; ++i) {
        now = start + kStep * float(i);
        Frame(heli, now);
        EXPECT_NEAR(aim_z(), 300.0f - 50.0f * (2.0f - kStep * float(i)), 1e-2f) << now - start;
    }
    heli->UpdateLookAt(0, start + 2.0f);
    EXPECT_FLOAT_EQ(aim_z(), 300.0f) << "on the target when the time is up";
    EXPECT_EQ(heli->m_state.look_at_state, 2);
    now = start + 2.0f + kStep;
    Frame(heli, now);  // past the time: the swing's end
    EXPECT_EQ(heli->m_state.look_at_state, 3);
    for (int frame = 0; frame < 5; ++frame) {
        now += kStep;
        Frame(heli, now);
        EXPECT_EQ(gun.target.Get(), target->GetSceneObj());
        EXPECT_GE(gun.target_point.y, 10.0f);
        EXPECT_LE(gun.target_point.y, 15.0f);
    }
    // A target that is gone takes the aim with it.
    Gone(target);
    Frame(heli, now + kStep);
    EXPECT_EQ(gun.aiming, 0);
    // The end of the fight clears the aim and stops the machine.
    heli->BeginFight(OnBox("other", Vec3(0.0f, 0.0f, 100.0f))->GetSceneObj(), 2.0f);
    Frame(heli, now + 2.0f * kStep);
    EXPECT_EQ(gun.aiming, 1);
    heli->EndFight();
    EXPECT_EQ(gun.aiming, 0);
    EXPECT_EQ(heli->m_state.mode, 0);
    EXPECT_EQ(heli->m_state.look_at_state, 0);
}

TEST_F(HelicopterFightTest, AShotFlashesAtTheMuzzleAndDealsTheGunsFalloffDamageToWhatItHitsFirst)
{
    // From the gun 3 ahead of the helicopter; the distance counts from the helicopter.
    struct {
        float distance;
        const char* globals;
        float amount;  // falloff damage × damage_bullet 51
    } const kCases[] = {
        {25.0f, "float gun_0_damage_multiplicator = 2.0;", 6.0f * 51.0f},  // halfway from 5 × 2 to 2
        {70.0f, "float gun_0_damage_multiplicator = 2.0;", 2.0f * 51.0f},
        {70.0f, "float gun_0_damage_multiplicator = 2.0; float gun_0_damage_fall_per_meter = 0.5;",
         0.4f * 51.0f},  // the fall to 0 stops at 0.2 × 2
    };
    int index = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.globals);
        const std::string suffix = std::to_string(index++);
        CDrawnHeli* heli = Heli(c.globals, Vec3(0.0f, 50.0f, 0.0f), ("heli" + suffix).c_str());
        CBoxTarget* target = OnBox("target" + suffix, Vec3(0.0f, 50.0f, c.distance), 1.5f);
        const size_t spawned = m_particles->spawns.size();
        m_rules->m_time = 4.0f;
        heli->FireShot(0);
        ASSERT_GT(m_particles->spawns.size(), spawned);
        EXPECT_EQ(m_particles->spawns[spawned].file, "Particles\\Muzzles\\muzzle.def");
        const Vec3 flash = m_particles->spawns[spawned].matrix.GetTranslation();
        EXPECT_NEAR(Vec3Length(Vec3Sub(flash, Vec3(0.0f, 50.0f, 4.0f))), 0.0f, 5e-3f) << "a unit ahead of the gun";
        target->ProcessPostedEvents();
        ASSERT_EQ(target->m_damage.size(), 1u) << "the helicopter's own model is passed";
        const t_damage_payload hit = PayloadOf(target->m_damage[0]);
        EXPECT_EQ(hit.damage_type, CCustomObject::DT_BULLET);
        EXPECT_NEAR(hit.amount, c.amount, 1e-3f);
        EXPECT_EQ(target->m_damage[0].sender_slot, heli->GetHandle().GetSlot());
        Gone(target);
        DropHeli(heli);
    }
    // A gun index without a muzzle fires nothing.
    CDrawnHeli* heli = Heli();
    const size_t spawned = m_particles->spawns.size();
    heli->FireShot(3);
    EXPECT_EQ(m_particles->spawns.size(), spawned);
    EXPECT_TRUE(heli->m_draws.empty());
}

TEST_F(HelicopterFightTest, FurtherHitsAreDamagedTooButOnlyAFirstHitOnThePlayerMarksTheAttackTime)
{
    CDrawnHeli* heli = Heli();
    // Bullets pass through a target and the player on glass boxes before they hit the crate.
    auto on_glass = [&](auto* object, float z) {
        auto* glass = static_cast<CHeliGlass*>(object->GetSceneObj());
        glass->SetBox(Vec3(-2.0f, 48.0f, z - 2.0f), Vec3(2.0f, 52.0f, z + 2.0f));
        glass->EstablishSceneLinks();
        return object;
    };
    CBoxTarget* passed = on_glass(MakeObject<CBoxTarget, CHeliGlass>("passed", "", Vec3(0.0f, 50.0f, 20.0f)), 20.0f);
    on_glass(MakeObject<CPartPlayer, CHeliGlass>("player", "", Vec3(0.0f, 50.0f, 30.0f)), 30.0f);
    CBoxTarget* crate = OnBox("crate", Vec3(0.0f, 50.0f, 60.0f), 2.0f);
    m_rules->m_time = 1.5f;
    heli->FireShot(0);
    EXPECT_EQ(HitCount(crate), 1u);
    EXPECT_EQ(HitCount(passed), 1u);
    EXPECT_EQ(m_rules->m_last_attack_to_player, -1.0f);
    // The player as the first hit.
    OnBox<CPartPlayer>("hit_player", Vec3(0.0f, 50.0f, 10.0f), 2.0f);
    m_rules->m_time = 2.5f;
    heli->FireShot(0);
    EXPECT_FLOAT_EQ(m_rules->m_last_attack_to_player, 2.5f);
    EXPECT_EQ(HitCount(crate), 0u);
}

TEST_F(HelicopterFightTest, DamageLowersHealthRaisesTheEventsAndDeathBeginsOnceUnlessDamageIsIgnored)
{
    CDrawnHeli* heli = Heli();
    CPartOwner* shooter = Owner("shooter", "", Vec3(0.0f, 50.0f, 100.0f));
    auto damage = [&](CGameObject* author, float amount) {
        CGameObjectEvent event;
        event.type = OE_DAMAGE;
        t_damage_payload payload;
        payload.damage_type = CCustomObject::DT_BULLET;
        payload.amount = amount;
        std::memcpy(event.payload, &payload, sizeof(payload));
        if (author) {
            event.sender_slot = author->GetHandle().GetSlot();
            event.sender_serial = author->GetHandle().GetSerial();
        }
        return heli->OnEvent(event);
    };
    EXPECT_EQ(damage(shooter, 40.0f), 1);
    EXPECT_FLOAT_EQ(heli->Part().GetHealth(), 60.0f);
    EXPECT_EQ(Int(heli, "hits"), 1);
    EXPECT_EQ(Int(heli, "deaths"), 0);
    EXPECT_EQ(damage(shooter, 59.9995f), 1);  // 0.0005 left: dead
    EXPECT_EQ(heli->Part().GetHealth(), 0.0f);
    EXPECT_EQ(Int(heli, "deaths"), 1);
    EXPECT_EQ(Text(heli, "killer"), "shooter");
    EXPECT_EQ(damage(shooter, 10.0f), 1) << "consumed after death";
    EXPECT_EQ(Int(heli, "hits"), 2);
    EXPECT_EQ(Int(heli, "deaths"), 1);
    // Death leaves the fight machine running.
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 50.0f, 100.0f), 2.0f);
    heli->BeginFight(target->GetSceneObj(), 2.0f);
    Frame(heli, 1.0f);
    EXPECT_EQ(heli->m_state.fight_substate, 1);

    // Without an author the name is empty; with ignore_damage nothing changes and nothing is raised.
    CDrawnHeli* orphan = Heli("", Vec3(0.0f, 50.0f, 0.0f), "orphan");
    CDrawnHeli* armoured = Heli("int ignore_damage = 1;", Vec3(0.0f, 50.0f, 0.0f), "armoured");
    heli = orphan;
    EXPECT_EQ(damage(nullptr, 500.0f), 1);
    EXPECT_EQ(Text(orphan, "killer"), "");
    heli = armoured;
    EXPECT_EQ(damage(shooter, 500.0f), 1);
    EXPECT_EQ(armoured->Part().GetHealth(), 100.0f);
    EXPECT_EQ(Int(armoured, "hits"), 0);
    EXPECT_EQ(Int(armoured, "deaths"), 0);
}

TEST_F(HelicopterFightTest, ActivateSwitchesTheFlagAndTheEngineSoundAndTheDebugTextFollowsTheFlag)
{
    CShotSounds& sounds = Sounds();
    CDrawnHeli* heli = Heli(R"(string engine_sound_id = "heli_loop";)");
    ASSERT_EQ(heli->IsSoundPlaying(), 0);
    sounds.Take();
    std::string text;
    uint32_t colour = 0;
    ASSERT_EQ(heli->GetDebugText(&text, &colour), 1);
    EXPECT_EQ(text, "heli\nHealth: 100.000\n");
    EXPECT_EQ(colour, 0xff82419fu);
    auto call = [&](CScriptValue value) {
        t_script_params params{&value, 1};
        CScriptValue result;
        EXPECT_EQ(heli->CallExportFunc(heli->GetExportedFuncHandle("Activate"), &params, &result), 1);
        return result.value.i;
    };
    EXPECT_EQ(call(CScriptValue::Bool(1)), 1);
    EXPECT_EQ(heli->IsSoundPlaying(), 1);
    EXPECT_EQ(call(CScriptValue::Bool(0)), 1);
    EXPECT_FALSE(heli->Part().IsActivated());
    EXPECT_EQ(heli->IsSoundPlaying(), 0);
    EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"play 1 1 1", "play 1 0 0"}));
    colour = 0;
    heli->GetDebugText(&text, &colour);
    EXPECT_EQ(text, "");
    EXPECT_EQ(colour, 0xff82419fu);
    // Switched off, the fight does not run.
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 50.0f, 100.0f), 2.0f);
    heli->BeginFight(target->GetSceneObj(), 2.0f);
    Frame(heli, 1.0f);
    EXPECT_EQ(heli->m_state.fight_substate, 0);
    EXPECT_EQ(heli->m_state.look_at_state, 1);
    EXPECT_EQ(call(CScriptValue::Bool(1)), 1);
    EXPECT_TRUE(heli->Part().IsActivated());
    Lines();
    EXPECT_EQ(call(CScriptValue::Int(1)), 0);
    EXPECT_NE(Lines().find("Error: Script function \"Activate\" - bad param 0 type"), std::string::npos);
    EXPECT_TRUE(heli->Part().IsActivated());
}

TEST_F(HelicopterFightTest, AStaticOrUnanimatedSceneObjectIsNotCompatible)
{
    CDrawnHeli* heli = Heli();
    EXPECT_TRUE(heli->Validate(heli));
    EXPECT_EQ(Lines(), "");
    heli->GetSceneObj()->SetSysFlags(heli->GetSceneObj()->GetSysFlags() | SCENE_OBJECT_STATIC);
    EXPECT_FALSE(heli->Validate(heli));
    EXPECT_NE(Lines().find("!!! Fatal Error: 'heli' is not compatible with CUSTOM HELICOPTER game class"),
              std::string::npos);
    auto* boxed = MakeObject<CCustomHelicopter, gameobjects_test::CMaterialBox>("boxed", "");
    EXPECT_FALSE(boxed->Validate(boxed));
    EXPECT_NE(Lines().find("!!! Fatal Error: 'boxed' is not compatible with CUSTOM HELICOPTER game class"),
              std::string::npos);
    EXPECT_EQ(heli->GameRTTI(), 100004);
    EXPECT_STREQ(heli->GetClassId(), "co_helicopter");
}

TEST_F(HelicopterFightTest, AFightWoundsTheTargetWithinFiveSecondsAndEndsWithTheShotsAlreadyScheduled)
{
    CDrawnHeli* heli = Heli();
    auto* target = OnBox<CMortalBox>("target", Vec3(0.0f, 48.0f, 150.0f), 3.0f);
    ASSERT_EQ(target->m_part.Init(), 1);
    heli->BeginFight(target->GetSceneObj(), 2.0f);
    float now = RunUntil(heli, 0.0f, [&] {
        target->ProcessPostedEvents();
        return target->m_part.GetHealth() < 100.0f;
    }, int(5.0f / kStep));
    EXPECT_LT(target->m_part.GetHealth(), 100.0f) << "wounded after " << now << " s";
    // Shots already scheduled still fire after the end; nothing more is scheduled.
    while (m_game->GetGameEventCount() == 0)
        Frame(heli, now += kStep);
    heli->EndFight();
    const float health = target->m_part.GetHealth();
    for (int frame = 0; frame < 40; ++frame)
        Frame(heli, now += kStep);
    EXPECT_EQ(m_game->GetGameEventCount(), 0u);
    target->ProcessPostedEvents();
    EXPECT_LT(target->m_part.GetHealth(), health);
    // Shots due after the helicopter is gone are dropped.
    heli->FireBurst(now);
    DropHeli(heli);
    m_game->ProcessGameEvents(now + 1.0f, 0.0f);
    EXPECT_EQ(m_game->GetGameEventCount(), 0u);
}

TEST_F(HelicopterFightTest, TheFightStateTravelsWithTheHelicoptersRecordAndFindsItsTargetByName)
{
    CDrawnHeli* heli = Heli();
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 50.0f, 100.0f), 2.0f);
    heli->BeginFight(target->GetSceneObj(), 2.5f);
    RunUntil(heli, 0.0f, [&] { return heli->m_state.fight_substate == 3; });
    const std::string bytes =
        scene_test::WrittenBytes(0, [&](COStream& out) { return heli->WriteObject(&out, nullptr) ? 1 : 0; });
    CDrawnHeli* copy = Heli("", Vec3(0.0f, 50.0f, 0.0f), "copy");
    CHeliTargetFinder finder(m_scene.get());
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream in;
    ASSERT_TRUE(in.OpenSource("heli.sav", &source, &g_TextLexer, 0));
    ASSERT_TRUE(copy->ReadObject(&in, static_cast<ISceneObjectFinder*>(&finder))) << bytes;
    const CCustomHelicopter::t_heli_state_ctx& a = heli->m_state;
    const CCustomHelicopter::t_heli_state_ctx& b = copy->m_state;
    EXPECT_EQ(b.mode, 1);
    EXPECT_EQ(b.fight_substate, 3);
    EXPECT_EQ(b.fight_target.Get(), target->GetSceneObj());
    EXPECT_FLOAT_EQ(b.fight_start_time, a.fight_start_time);
    EXPECT_FLOAT_EQ(b.fight_duration, a.fight_duration);
    EXPECT_EQ(b.look_at_state, 2);
    EXPECT_FLOAT_EQ(b.look_at_start, a.look_at_start);
    EXPECT_FLOAT_EQ(b.look_at_state_timeout, 2.5f);
    EXPECT_FLOAT_EQ(b.look_at_state_dist, a.look_at_state_dist);
    EXPECT_FLOAT_EQ(b.fire_start_time, a.fire_start_time);
    EXPECT_FLOAT_EQ(b.fire_duration, a.fire_duration);
}

// The fire commands' checks as a list is prepared: each refusal with its message naming the
// container, the list, the command and its line; other names are the flying helicopter's.
TEST_F(HelicopterFightTest, FireCommandsAreCheckedAsTheirListIsPreparedWithTheirOwnMessages)
{
    CDrawnHeli* heli = Heli();
    OnBox("target", Vec3(0.0f, 48.0f, 150.0f));
    const struct {
        const char* command;
        const char* params;
        int valid;
        const char* message;  // after "Error: "
    } kCases[] = {
        {"BeginFire", "target", 1, ""},
        {"BeginFire", "target 1.5", 1, ""},
        {"BeginFire", "target 3", 1, ""},
        {"BeginFire", "target 1 2", 0, "Bad number of parameters in command list 'heli':'seq', in command 'BeginFire' at line 4"},
        {"BeginFire", "", 0, "Bad number of parameters in command list 'heli':'seq', in command 'BeginFire' at line 5"},
        {"BeginFire", "7", 0, "Bad type of parameters in command list 'heli':'seq', in command 'BeginFire' at line 6"},
        {"BeginFire", "ghost", 0,
         "Object 'ghost' referenced in command list 'heli':'seq', in command 'BeginFire' at line 7, doesn't exists"},
        {"BeginFire", "target soon", 0, "Bad type of parameters in command list 'heli':'seq', in command 'BeginFire' at line 8"},
        {"EndFire", "", 1, ""},
        {"EndFire", "now", 0, "Bad number of parameters in command list 'heli':'seq', in command 'EndFire' at line 10"},
        {"SetVelocity", "33", 1, ""},
    };
    std::vector<std::pair<std::string, std::string>> commands;
    for (const auto& c : kCases)
        commands.emplace_back(c.command, c.params);
    std::unique_ptr<CCmdList> list(NewCmdList("heli", commands));
    for (int32_t i = 0; i < int32_t(std::size(kCases)); ++i) {
        const auto& c = kCases[i];
        EXPECT_EQ(heli->PrepareCommand(list.get(), i, heli), c.valid) << c.command << " " << c.params;
        const std::string expected = *c.message ? "Error: " + std::string(c.message) + "\n" : "";
        EXPECT_EQ(Lines(), expected) << c.command << " " << c.params;
    }
    int32_t id = -1, waits = 1;
    ICmdExecutor* begin = heli->FindCommand("BeginFire", &id, &waits);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(heli->FindCommand("EndFire", &id, &waits), begin) << "one handler for both";
    EXPECT_EQ(id, 1);
    EXPECT_NE(heli->FindCommand("FlyTo", &id, &waits), begin);
}

// Executing the fire commands: "BeginFire" fights the named object with its approach time (2 s
// unless given) once per command; an object gone since the list was prepared changes nothing;
// "EndFire" ends the fight.
TEST_F(HelicopterFightTest, BeginFireFightsTheNamedObjectOnceAndEndFireEndsTheFight)
{
    CDrawnHeli* heli = Heli();
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 48.0f, 150.0f));
    CBoxTarget* other = OnBox("other", Vec3(0.0f, 48.0f, -150.0f));
    std::unique_ptr<CCmdList> list(
        NewCmdList("heli", {{"BeginFire", "other"}, {"BeginFire", "target 3"}, {"EndFire", ""}}));
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(heli->PrepareCommand(list.get(), i, heli), 1);
    int32_t id = -1, waits = 0, wait = 1;
    ICmdExecutor* handler = heli->FindCommand("BeginFire", &id, &waits);
    t_cmd_context context;
    int32_t state = 0;
    const auto run = [&](int32_t index) {
        t_cmd_step step{&state, &context, 1.0f, kStep, list.get(), index};
        heli->CreateCmdExecutor(list->GetCommandName(index), list.get(), index, &state, &wait);
        return handler->Step(step);
    };

    // The object named is gone at execution: the fighting stays as it was.
    heli->m_state.fight_substate = 3;
    Gone(other);
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(heli->m_state.mode, 0);
    EXPECT_EQ(heli->m_state.fight_substate, 3);
    EXPECT_EQ(heli->GetFightTarget(), nullptr);

    context.NextCommand();
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(wait, 0) << "never waits";
    EXPECT_EQ(heli->m_state.mode, 1);
    EXPECT_EQ(heli->m_state.fight_substate, 0);
    EXPECT_EQ(heli->m_state.look_at_state, 1);
    EXPECT_FLOAT_EQ(heli->m_state.look_at_state_timeout, 3.0f) << "an int converts";
    EXPECT_EQ(heli->GetFightTarget(), target->GetSceneObj());
    // A second execution of the same command does nothing.
    heli->m_state.fight_substate = 2;
    heli->m_state.mode = 0;
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(heli->m_state.mode, 0);
    EXPECT_EQ(heli->m_state.fight_substate, 2);

    heli->m_state.mode = 1;
    context.NextCommand();
    EXPECT_EQ(run(2), 1);
    EXPECT_EQ(heli->m_state.mode, 0);
    EXPECT_EQ(heli->m_state.look_at_state, 0);

    // A list attached to the helicopter runs "BeginFire" at once, with the default approach time.
    heli->SetCmdList(NewCmdList("heli", {{"BeginFire", "target"}}), 0);
    EXPECT_EQ(heli->m_state.mode, 1);
    EXPECT_FLOAT_EQ(heli->m_state.look_at_state_timeout, 2.0f);
    EXPECT_EQ(Lines(), "");
}

}  // namespace
}  // namespace gameplay_test
