// The sentry gun on the small gun model: the burst rhythm of its fire state
// machine, muzzles taken in turn by slot, running dry, the aim cone, death by
// tilt and by damage, the script functions' failures, the player's attack
// time, and an agent target dropped once the gun has not seen it for a
// second.
#include "../foundation/fs_fixture.h"
#include "../gameobjects/sound_id_recorder.h"
#include "active_object_fixture.h"

#include "anim/bone_access.h"
#include "core/translator/resource_translator.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/math/matrix_utils.h"
#include "gameobjects/vehicles/rocket.h"
#include "gameplay/active/custom_sentry_gun.h"
#include "gameplay/active/turning_joint_ctrl.h"
#include "gameplay/ai/shot_spread.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/rocket/quorv_rocket.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/helper_object.h"
#include "support/scene/box_node.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

// A gun whose memory is the test's: it saw every target at m_seen (never when unset).
class CSightedGun : public CCustomSentryGun {
public:
    using CCustomSentryGun::CCustomSentryGun;
    // Compared with the frame's time in the agent test: a value of 9.5 at time 10 means last seen
    // half a second ago.
    float m_seen = -100.0f;
    // While false, LastSeenTime reports that the target was never seen, whatever m_seen holds.
    bool m_ever_seen = false;

protected:
    // The target is ignored, so each one gets the same answer. The time is written even when the
    // result is false, and callers have to look at the result first.
    bool LastSeenTime(CSceneObject*, float* time) override
    {
        *time = m_seen;
        return m_ever_seen;
    }
};

// The recording sound system that also keeps the waves of the sounds played at a position.
class CSentrySounds : public gameobjects_test::CSoundIdRecorder {
public:
    using CSoundIdRecorder::CSoundIdRecorder;
    CSoundEmitter* PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position, float min_dist,
                                 float max_dist, float rolloff, float volume, float* duration, CBaseObject* owner,
                                 int32_t channel, int loop) override
    {
        // A null wave is kept as an empty string, because a std::string must not be built from a
        // null pointer. The call then goes on to the recorder, which keeps its own records.
        m_waves.emplace_back(wave ? wave : "");
        return CSoundIdRecorder::PlayOneShot3D(wave, flags, position, min_dist, max_dist, rolloff, volume, duration,
                                               owner, channel, loop);
    }
    std::vector<std::string> m_waves;
};

// The extra declarations go to the end of the variables block, after the defaults, so a test can
// override a default by declaring the same name again.
std::string GunScript(const std::string& extra = "")
{
    // A cone angle of zero keeps the aim free of spread, so hits can be predicted. The killer
    // starts as "-", which shows that the death handler has not run yet.
    return R"(variables G { int activated_flag = 1; string muzzle_0 = "muzzle_0"; string muzzle_1 = "muzzle_1";
  string muzzle_2 = ""; string gun_turning_joint_bone = "tripod_kloub"; float svar_gun_cone_angle = 0.0;
  int svar_ammo_count = 200; int infinity_ammo = 0; int deaths = 0; string killer = "-"; int hits = 0; )" +
           extra + R"( }
C_OnDeathBegin(string author) { global.deaths = global.deaths + 1; global.killer = param.author; }
C_OnTakeDamage(handle author) { global.hits = global.hits + 1; }
Deaths() { return global.deaths; }
Hits() { return global.hits; }
Fire(handle target) { return BeginFire(param.target); }
Stop() { return StopFire(); }
Prefer(string name) { return SetPreferedFireTarget(param.name); }
Offset(bool flag) { return UseTargetMissOffset(param.flag); }
Firing() { return IsFiring(); }
)";
}

class SentryGunTest : public ActiveObjectTest {
protected:
    // The author name the gun's script kept from C_OnDeathBegin ("-" before it).
    static std::string Killer(CCustomSentryGun* gun)
    {
        // Binds a temporary variable to the gun's script global by name, so the gun must still
        // exist. A null string is replaced before it can reach the std::string result.
        CScriptGlobalVar killer;
        killer.BindString("killer", gun, "?");
        return killer.AsString() ? killer.AsString() : "(null)";
    }
    void TearDown() override
    {
        // The engine's pointers are cleared before the objects behind them are freed, and the
        // sounds go before the translator that was made first. The base teardown comes last
        // because m_engine is still needed here. In a test that never called Sounds() the resets
        // do nothing.
        m_engine->m_sound = nullptr;
        m_sounds.reset();
        m_engine->m_translator = nullptr;
        m_translator.reset();
        ActiveObjectTest::TearDown();
    }
    CSightedGun* Gun(const std::string& extra = "") { return Active<CSightedGun>("gun", GunScript(extra)); }
    // The sound system with the gun's empty-magazine sound "empty_ak47" (the wave "click.wav").
    CSentrySounds& Sounds()
    {
        // The definition has to be on disk, and the translator set in the engine, before
        // LoadSoundShaders runs below. The expected result of 1 matches the single sound defined
        // here.
        fixture::WriteFile(m_root / "DATA/SOUNDS/sentry.vsnd_def", "empty_ak47 { wave click.wav snd_3d }\n");
        m_translator = std::make_unique<CResourceTranslator>(m_engine.get());
        m_engine->m_translator = m_translator.get();
        m_sounds = std::make_unique<CSentrySounds>(m_engine.get());
        m_engine->m_sound = m_sounds.get();
        EXPECT_EQ(m_sounds->LoadSoundShaders(), 1);
        return *m_sounds;
    }
    // One frame: the gun's update, then the game events due.
    void Frame(CCustomSentryGun* gun, float time, float step = 0.0625f)
    {
        // The update runs first, so that an event it schedules for this same time can still be
        // delivered in this frame. Time is absolute and must be advanced by the caller.
        gun->OnUpdate(time, step);
        m_game->ProcessGameEvents(time, step);
    }
    // The damage events the target was posted since the last call.
    std::vector<t_damage_payload> Hits(CBoxTarget* target)
    {
        // Damage arrives as posted events and reaches m_damage only when they are processed.
        // Without this call the list would miss the latest shots.
        target->ProcessPostedEvents();
        std::vector<t_damage_payload> hits;
        for (const CGameObjectEvent& event : target->m_damage)
            hits.push_back(PayloadOf(event));
        // Clearing makes each call return only the hits since the one before, which the totals in
        // the tests count on.
        target->m_damage.clear();
        return hits;
    }
    std::unique_ptr<CResourceTranslator> m_translator;
    std::unique_ptr<CSentrySounds> m_sounds;
};

TEST_F(SentryGunTest, ABurstIsThreeShotsATenthApartThenAPauseAndTheMuzzlesTakeTurnsFromSlotZero)
{
    CSightedGun* gun = Gun();
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 1.0f, 30.0f));
    // The default script gives bones to slots 0 and 1 only, hence two.
    ASSERT_EQ(gun->m_muzzles_cnt, 2);
    ASSERT_TRUE(gun->BeginFireAt(target->GetSceneObj()));
    Frame(gun, 0.0f);  // 1 → 2
    EXPECT_EQ(gun->m_fire_fsm_state.state, 2);
    Frame(gun, 0.0625f);  // 2 → 3
    EXPECT_EQ(gun->m_fire_fsm_state.state, 3);
    const float t = 0.125f;
    Frame(gun, t);  // the burst: shots at t, t + 0.1, t + 0.2
    EXPECT_EQ(gun->m_fire_fsm_state.state, 4);
    EXPECT_EQ(gun->m_fire_fsm_state.start_time, t);
    EXPECT_EQ(gun->m_shot_cnt, 1);
    // Each shot is probed a millisecond before it is due and again when it is due: 0.224, 0.225,
    // 0.324 and 0.325. Only the event queue is advanced, which shows that the second and third
    // shots need no update of the gun.
    const float probes[][2] = {{t + 0.1f - 0.001f, 1}, {t + 0.1f, 2}, {t + 0.2f - 0.001f, 2}, {t + 0.2f, 3}};
    for (const auto& probe : probes) {
        m_game->ProcessGameEvents(probe[0], 0.0f);
        EXPECT_EQ(gun->m_shot_cnt, int(probe[1])) << probe[0];
    }
    // Muzzle 0 (left of the joint) aims right, muzzle 1 left, muzzle 0 again.
    const std::vector<t_damage_payload> hits = Hits(target);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_GT(hits[0].hit_direction[0], 0.0f);
    EXPECT_LT(hits[1].hit_direction[0], 0.0f);
    EXPECT_GT(hits[2].hit_direction[0], 0.0f);
    EXPECT_GT(hits[0].amount, 0.0f);
    EXPECT_EQ(gun->m_ammo, 197);
    // The pause: state 4 up to t + 0.5; the next frame checks, the one after fires again.
    float now = 0.375f;
    // The frames are multiples of 1/16 and so exact: 0.375, 0.4375, 0.5, 0.5625 and 0.625. The
    // last equals t + 0.5 and is still in the pause, so the state changes at 0.6875.
    for (; now <= t + 0.5f; now += 0.0625f) {
        Frame(gun, now);
        EXPECT_EQ(gun->m_fire_fsm_state.state, 4) << now;
    }
    Frame(gun, now);
    EXPECT_EQ(gun->m_fire_fsm_state.state, 2);
    Frame(gun, now + 0.0625f);
    EXPECT_EQ(gun->m_fire_fsm_state.state, 3);
    EXPECT_EQ(gun->m_shot_cnt, 3);
    // The second burst starts at 0.8125, which is 0.6875 s after the first: half a second of
    // pause, the frame that leaves it, and the two frames through states 2 and 3.
    Frame(gun, now + 0.125f);
    EXPECT_EQ(gun->m_fire_fsm_state.state, 4);
    EXPECT_EQ(gun->m_fire_fsm_state.start_time, now + 0.125f);
    EXPECT_EQ(gun->m_shot_cnt, 4);
    // Shots already scheduled still come after StopFire.
    ASSERT_EQ(CallScript(gun, "Stop").value.i, 1);
    EXPECT_EQ(CallScript(gun, "Firing").value.i, 0);
    // The gun is not updated here, only the queue. The two remaining shots of the second burst
    // raise the count from 4 to 6.
    m_game->ProcessGameEvents(now + 1.0f, 0.0f);
    EXPECT_EQ(gun->m_shot_cnt, 6);
    // Shots due after the gun is gone are dropped.
    gun->m_fire_fsm_state.state = 3;
    ASSERT_EQ(CallScript(gun, "Fire", {CScriptValue::Handle(target)}).value.i, 1);
    // Fire puts the state machine back to 1, so state 3 is set again after it. The next frame then
    // starts a burst without passing through the earlier states.
    gun->m_fire_fsm_state.state = 3;
    Frame(gun, now + 2.0f);
    // One shot of the burst has been fired and two are still waiting in the queue.
    const size_t pending = m_game->GetGameEventCount();
    EXPECT_GE(pending, 2u);
    DropObject(gun);
    m_game->ProcessGameEvents(now + 3.0f, 0.0f);
    // The events of the dropped gun are taken off the queue when due, not left in it.
    EXPECT_EQ(m_game->GetGameEventCount(), 0u);
    EXPECT_EQ(Hits(target).size(), 4u) << "the second burst's three and the last burst's first";
}

TEST_F(SentryGunTest, MuzzlesAreChosenBySlotSoAnEmptySlotZeroMakesEverySecondShotMiss)
{
    CSightedGun* gun = Gun(R"(string muzzle_0 = ""; string muzzle_1 = "muzzle_1"; string muzzle_2 = "muzzle_2";
  string muzzle_3 = "no_such_muzzle";)");
    EXPECT_NE(Lines().find("Sentry gun \"gun\" cannot bound bone \"no_such_muzzle\""), std::string::npos);
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 1.0f, 30.0f));
    // Only slots with a bound bone are counted: 1 and 2. Slot 0 names no bone and the bone of slot
    // 3 does not exist.
    ASSERT_EQ(gun->m_muzzles_cnt, 2);
    gun->BeginFireAt(target->GetSceneObj());
    std::string lines;
    for (int shot = 0; shot < 4; ++shot) {
        gun->Shoot(1.0f);
        // Reading the log empties it, so the lines of each shot are gathered here before they are
        // counted.
        lines += Lines();
    }
    size_t missing = 0;
    for (size_t at = lines.find("Sentry gun \"gun\" cannot find 'muzzle'"); at != std::string::npos;
         at = lines.find("Sentry gun \"gun\" cannot find 'muzzle'", at + 1))
        ++missing;
    EXPECT_EQ(missing, 2u);
    EXPECT_EQ(Hits(target).size(), 2u);
    EXPECT_EQ(gun->m_shot_cnt, 4);
    // A shot from a slot without a bone hits nothing, yet it counts as a shot and uses up a round:
    // 200 - 4 = 196, with only two hits.
    EXPECT_EQ(gun->m_ammo, 196);
}

TEST_F(SentryGunTest, TheLastRoundFiresThenTheGunClicksAndSwitchesItselfOffAtTheNextCheck)
{
    CSentrySounds& sounds = Sounds();
    CSightedGun* gun = Gun("int svar_ammo_count = 1;");
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 1.0f, 30.0f));
    ASSERT_TRUE(gun->BeginFireAt(target->GetSceneObj()));
    float now = 0.0f;
    // The frames at 0 and 0.0625 lead to state 3 and the one at 0.125 fires. The loop still adds a
    // step before it tests the state, so now ends at 0.1875 and the burst began one step earlier.
    for (; gun->m_fire_fsm_state.state != 4; now += 0.0625f)
        Frame(gun, now);
    EXPECT_TRUE(sounds.m_waves.empty()) << "the last round fires without a click";
    const float burst = now - 0.0625f;  // the frame that fired the burst's first shot
    m_game->ProcessGameEvents(burst + 0.1f, 0.0f);
    EXPECT_EQ(sounds.m_waves, std::vector<std::string>{"click.wav"}) << "the burst's second shot";
    // That is 0.4875, past the third shot's time of 0.325, so the second click has sounded too.
    m_game->ProcessGameEvents(now + 0.3f, 0.0f);
    EXPECT_EQ(sounds.m_waves.size(), 2u);
    EXPECT_EQ(gun->m_shot_cnt, 1);  // the second and third shot find the magazine empty
    EXPECT_EQ(gun->m_ammo, 0);
    EXPECT_EQ(Hits(target).size(), 1u);
    // Clicking on an empty magazine does not switch the gun off. That waits for the check in state
    // 2, after the pause.
    EXPECT_TRUE(gun->Part().IsActivated());
    // Runs out the pause. The frame that ends it only moves to state 2, so the check itself needs
    // the further frame below.
    for (; gun->m_fire_fsm_state.state == 4; now += 0.0625f)
        Frame(gun, now);
    Frame(gun, now);  // the check
    EXPECT_FALSE(gun->Part().IsActivated());
    EXPECT_EQ(gun->m_fire_flag, 0u);
    // With ammunition that never runs out the count stays.
    CSightedGun* endless = Active<CSightedGun>("endless", GunScript("int svar_ammo_count = 0; int infinity_ammo = 1;"));
    endless->BeginFireAt(target->GetSceneObj());
    endless->Shoot(1.0f);
    EXPECT_EQ(endless->m_shot_cnt, 1);
    // The shot is fired with zero rounds and the count stays at 0 instead of going to -1.
    EXPECT_EQ(endless->m_ammo, 0);
}

TEST_F(SentryGunTest, ATargetMoreThanAboutTwentySixDegreesOffTheMuzzleAxisIsNotShot)
{
    const struct {
        float degrees;
        // The limit lies between 24 and 26 degrees. The case of -26 shows that it holds on the
        // other side as well.
        size_t hits;
    } cases[] = {{0.0f, 1}, {24.0f, 1}, {26.0f, 0}, {-26.0f, 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const std::string index = std::to_string(n++);
        // With slot 1 emptied, muzzle 0 is the only one left and the angle is measured from its
        // axis. The index gives each case a gun and a target of its own name.
        CSightedGun* gun = Active<CSightedGun>("gun" + index, GunScript("string muzzle_1 = \"\";"));
        const float a = c.degrees * CTurningJointCtrl::kPi / 180.0f;
        // 30 units from muzzle 0 (at (-0.2, 1, 2)) at the angle off its axis.
        CBoxTarget* target =
            OnBox("target" + index, Vec3(-0.2f + 30.0f * std::sin(a), 1.0f, 2.0f + 30.0f * std::cos(a)), 0.5f);
        gun->BeginFireAt(target->GetSceneObj());
        const size_t spawns = m_particles->spawns.size();
        // Called directly, without a frame before it, so the joint has not turned and the muzzle
        // still points along its rest axis.
        gun->Shoot(1.0f);
        EXPECT_EQ(Hits(target).size(), c.hits);
        EXPECT_EQ(m_particles->spawns.size() > spawns, c.hits > 0) << "the muzzle flash only with a shot";
    }
}

TEST_F(SentryGunTest, AGunTippedOverPastSixtyDegreesDiesAtOnce)
{
    const struct {
        float degrees;
        bool dies;
    } cases[] = {{59.0f, false}, {61.0f, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        CSightedGun* gun = Active<CSightedGun>("gun" + std::to_string(n++), GunScript());
        Matrix44 tipped;
        // Only the third angle is set, so the gun leans over without pitching or turning. 59 and
        // 61 degrees bracket the limit.
        MatrixFromEuler(tipped, 0.0f, 0.0f, c.degrees * CTurningJointCtrl::kPi / 180.0f);
        gun->GetSceneObj()->SetLocalTM(tipped, 1);
        // A single frame has to be enough: the tilt is noticed in the update, with no damage event
        // involved.
        Frame(gun, 1.0f);
        EXPECT_EQ(CallScript(gun, "Deaths").value.i, c.dies ? 1 : 0);
        EXPECT_EQ(gun->Part().IsActivated(), !c.dies);
        EXPECT_EQ(gun->Part().IsAlive(), !c.dies);
        if (c.dies) {
            EXPECT_EQ(Killer(gun), "");
        }
    }
}

TEST_F(SentryGunTest, DamageToNothingRaisesBothEventsWithTheAuthorAndStopsFiring)
{
    CSightedGun* gun = Gun();
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 1.0f, 30.0f));
    CGameObject* shooter = MakeObject<CGameObject>("shooter", "");
    ASSERT_TRUE(gun->BeginFireAt(target->GetSceneObj()));
    CGameObjectEvent damage;
    damage.type = OE_DAMAGE;
    damage.sender_slot = shooter->GetHandle().GetSlot();
    damage.sender_serial = shooter->GetHandle().GetSerial();
    t_damage_payload payload;
    payload.amount = 60.0f;
    payload.unconditional = 1;
    std::memcpy(damage.payload, &payload, sizeof(payload));
    EXPECT_EQ(gun->OnEvent(damage), 1);
    // The gun starts with 100 health, so the first hit of 60 leaves 40 and it keeps firing.
    EXPECT_FLOAT_EQ(gun->Part().GetHealth(), 40.0f);
    EXPECT_EQ(CallScript(gun, "Deaths").value.i, 0);
    EXPECT_EQ(gun->m_fire_flag, 1u);
    EXPECT_EQ(gun->OnEvent(damage), 1);
    // 40 - 60 would be -20, but health stops at zero.
    EXPECT_FLOAT_EQ(gun->Part().GetHealth(), 0.0f);
    EXPECT_EQ(CallScript(gun, "Hits").value.i, 2);
    EXPECT_EQ(CallScript(gun, "Deaths").value.i, 1);
    EXPECT_EQ(Killer(gun), "shooter");
    EXPECT_EQ(gun->m_fire_flag, 0u);
    // A dying gun sends its joint home, unlike the security camera, whose head stays where it was.
    EXPECT_EQ(gun->GetJoint()->GetState(), CTurningJointCtrl::JS_RETURNING);
    EXPECT_EQ(gun->OnEvent(damage), 1);  // dead: consumed, nothing more
    EXPECT_EQ(CallScript(gun, "Hits").value.i, 2);
    Frame(gun, 1.0f);
    EXPECT_FALSE(gun->Part().IsActivated());
}

TEST_F(SentryGunTest, BeginFireWithoutAJointFailsWithItsMessageAndAnIncompatibleObjectIsRefused)
{
    // The bone does not exist on the model, so the gun is created without a turning joint.
    CSightedGun* gun = Active<CSightedGun>("gun", GunScript("string gun_turning_joint_bone = \"no_joint\";"));
    CBoxTarget* target = OnBox("target", Vec3(0.0f, 1.0f, 30.0f));
    EXPECT_EQ(gun->GetJoint(), nullptr);
    Lines();
    // A null target counts as success. Only a real target that cannot be aimed at for want of a
    // joint returns 0 and logs the message.
    EXPECT_EQ(CallScript(gun, "Fire", {CScriptValue::Handle(nullptr)}).value.i, 1);  // nothing to fire at
    EXPECT_EQ(CallScript(gun, "Fire", {CScriptValue::Handle(target)}).value.i, 0);
    EXPECT_NE(Lines().find("BeginFire(): cannot begin fire"), std::string::npos);
    EXPECT_EQ(gun->m_fire_flag, 0u);
    // A missing joint does not make the object incompatible; the object below, made without the
    // gun's script variables, is.
    EXPECT_TRUE(gun->Validate(gun));
    auto* plain = MakeObject<CSightedGun>("plain", "");
    EXPECT_FALSE(plain->Validate(plain));
    EXPECT_NE(Lines().find("!!! Fatal Error: 'plain' is not compatible with SENTRY GUN game class"),
              std::string::npos);
}

TEST_F(SentryGunTest, AHitOnThePlayerIsRecordedAndAnUnseenAgentTargetIsDroppedAfterASecond)
{
    CSightedGun* gun = Gun("string muzzle_1 = \"\";");
    auto* player = OnBox<CPartPlayer>("player", Vec3(0.0f, 1.0f, 30.0f));
    ASSERT_TRUE(gun->BeginFireAt(player->GetSceneObj()));
    // The time given to Shoot is what the rules keep as the last attack on the player.
    gun->Shoot(2.5f);
    EXPECT_FLOAT_EQ(m_rules->m_last_attack_to_player, 2.5f);
    // State 2 keeps an agent seen less than a second ago and drops it after that.
    gun->m_ever_seen = true;
    // Seen 0.5 s before the frame at 10, so the target is kept. With 8.9 below the gap is 1.1 s
    // and it is dropped.
    gun->m_seen = 9.5f;
    // Sets the state by hand so that the next frame makes the check at once.
    gun->m_fire_fsm_state.state = 2;
    Frame(gun, 10.0f);
    EXPECT_EQ(gun->m_fire_fsm_state.state, 3);
    EXPECT_EQ(gun->m_fire_flag, 1u);
    gun->m_seen = 8.9f;
    gun->m_fire_fsm_state.state = 2;
    Frame(gun, 10.0f);
    EXPECT_EQ(gun->m_fire_flag, 0u);
    // A gun without the sensation module has no memory: it never keeps an agent target.
    auto* plain = Active<CCustomSentryGun>("plain", GunScript("int attach_sensation_modul = 0;"));
    ASSERT_EQ(plain->Part().GetMemory(), nullptr);
    ASSERT_TRUE(plain->BeginFireAt(player->GetSceneObj()));
    Frame(plain, 11.0f);
    // The frame before only moved from state 1 to 2. This one makes the check, clears the firing
    // flag and stays in state 2.
    Frame(plain, 11.0625f);
    EXPECT_EQ(plain->m_fire_flag, 0u);
    EXPECT_EQ(plain->m_fire_fsm_state.state, 2);
}

TEST_F(SentryGunTest, APreferredTargetTakesOverAtTheNextCheckAndTheMissOffsetRaisesTheAim)
{
    CSightedGun* gun = Gun("float target_miss_offset_y = 4.0;");
    CBoxTarget* first = OnBox("first", Vec3(5.0f, 1.0f, 30.0f));
    CBoxTarget* second = OnBox("second", Vec3(-5.0f, 1.0f, 30.0f));
    ASSERT_TRUE(gun->BeginFireAt(first->GetSceneObj()));
    Frame(gun, 0.0f);
    ASSERT_EQ(CallScript(gun, "Prefer", {CScriptValue::String("second")}).value.i, 1);
    EXPECT_EQ(gun->m_fire_fsm_state.state, 1);  // BeginFireAt again
    // Choosing the preferred target has already aimed the gun at it. The old target is put back by
    // hand so that only the check can bring the second one in.
    gun->m_fight_target.Set(first->GetSceneObj());
    Frame(gun, 0.0625f);
    Frame(gun, 0.125f);  // the check: the living preferred target wins
    EXPECT_EQ(gun->GetFightTarget(), second->GetSceneObj());
    // The miss offset aims at the target's place raised by target_miss_offset_y.
    ASSERT_EQ(CallScript(gun, "Offset", {CScriptValue::Bool(1)}).value.i, 1);
    // Sixteen frames, from 0.1875 to 1.125, give the joint time to settle on the raised point.
    for (int i = 0; i < 16; ++i)
        Frame(gun, 0.1875f + 0.0625f * float(i));
    // The target is level with the joint, 5 to the side and 30 ahead, and the offset raises the
    // point by 4. The distance along the ground is about 30.41, which makes a pitch of about 0.131
    // rad.
    const float pitch = std::atan2(4.0f, std::sqrt(25.0f + 900.0f));
    EXPECT_NEAR(gun->GetJoint()->GetPitch(), pitch, 1e-3f);
    // An empty name stops firing.
    ASSERT_EQ(CallScript(gun, "Prefer", {CScriptValue::String("")}).value.i, 1);
    EXPECT_EQ(gun->m_fire_flag, 0u);
    EXPECT_EQ(gun->m_prefered_target.Get(), nullptr);
    // An unknown name leaves the gun as it is.
    ASSERT_EQ(CallScript(gun, "Prefer", {CScriptValue::String("nobody")}).value.i, 1);
    // An unknown name also returns 1, so the script cannot tell it from success by the result.
    // Here it neither starts firing nor changes the flag.
    EXPECT_EQ(gun->m_fire_flag, 0u);
}

TEST(ShotSpreadTest, TheSpreadTiltsTheAimByTheTiltWhateverTheSpin)
{
    const Vec3 aims[] = {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0.6f, 0.0f, -0.8f), Vec3(0.3f, 0.9f, 0.3f)};
    for (Vec3 u : aims) {
        // Not all the aims above have unit length, the last being about 0.995 long, and the angle
        // below is taken from a plain dot product. The loop works on a copy, as the array is
        // const.
        Vec3Normalize(u);
        for (float spin : {0.0f, 1.0f, 4.0f}) {
            const Vec3 s = SpreadShotDirection(u, 0.05f, spin);
            EXPECT_NEAR(Vec3Length(s), 1.0f, 1e-5f);
            // Rounding can lift the dot product of two unit vectors slightly above 1, where acos
            // gives NaN, so it is capped first.
            EXPECT_NEAR(std::acos(std::fmin(1.0f, Vec3Dot(s, u))), 0.05f, 1e-3f) << spin;
        }
        const Vec3 straight = SpreadShotDirection(u, 0.0f, 2.0f);
        EXPECT_NEAR(Vec3Dot(straight, u), 1.0f, 1e-6f);
    }
    // Straight up there is no horizontal axis: the aim stays.
    const Vec3 up = SpreadShotDirection(Vec3(0, 1, 0), 0.05f, 1.0f);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

TEST_F(SentryGunTest, AGunTurnsOntoATargetOffToItsSideAndItsBulletsHitIt)
{
    CSightedGun* gun = Gun("float svar_gun_cone_angle = 0.005;");
    const float yaw = 0.6f;  // about 34 degrees: out of the muzzles' cone until the joint turns
    CBoxTarget* target = OnBox("target", Vec3(-40.0f * std::sin(yaw), 1.0f, 40.0f * std::cos(yaw)));
    // Stands straight ahead, where the muzzles point before the joint turns. Any shot fired too
    // early would show up here.
    CBoxTarget* bystander = OnBox("bystander", Vec3(0.0f, 1.0f, 40.0f));
    ASSERT_EQ(CallScript(gun, "Fire", {CScriptValue::Handle(target)}).value.i, 1);
    size_t hits = 0;
    int first_hit_frame = -1;
    // The frames run from 0 to 1.9375 s. At one burst every 0.6875 s, starting at 0.125, that
    // leaves time for three bursts or nine shots. The demand for five hits allows for shots held
    // back while the joint is still turning.
    for (int frame = 0; frame < 32; ++frame) {
        Frame(gun, 0.0625f * float(frame));
        const size_t now = Hits(target).size();
        if (now && first_hit_frame < 0)
            first_hit_frame = frame;
        hits += now;
    }
    EXPECT_NEAR(gun->GetJoint()->GetYaw(), yaw, 1e-3f);
    EXPECT_TRUE(gun->GetJoint()->IsOnTarget());
    // Frames 0 and 1 only step the state from 1 to 3, so the earliest possible shot is in frame 2.
    EXPECT_GE(first_hit_frame, 2) << "no shot before the burst";
    EXPECT_GE(hits, 5u);
    EXPECT_EQ(int(hits), gun->m_shot_cnt) << "every shot that left hit the target";
    EXPECT_TRUE(Hits(bystander).empty());
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

// Hands out the prefab "rocket" as a helper with a rocket; any other name as a helper without a
// game object. The rockets are the manager's.
class CRocketPrefabs : public CPrefabMgrIface {
public:
    explicit CRocketPrefabs(CGameBase* game) : m_game(game) {}
    // The helper is placed in the given scene and returned to the caller. The rocket stays owned
    // by this manager and the helper is only bound to it, so rockets last as long as the manager
    // does.
    CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t) override
    {
        auto* placed = NewSceneObject<CHelperObject>(static_cast<CScene*>(scene));
        placed->SetName(name);
        if (std::string(name) == "rocket") {
            m_rockets.push_back(std::make_unique<CRocket>(m_game, placed));
            placed->BindGameObject(m_rockets.back().get());
        }
        return placed;
    }
    void ReleaseAll() override {}
    CGameBase* m_game;
    // Kept in the order of loading, so the last element is the rocket of the latest shot.
    std::vector<std::unique_ptr<CRocket>> m_rockets;
};

class SentryRocketTest : public SentryGunTest {
protected:
    void SetUp() override
    {
        SentryGunTest::SetUp();
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        // The physics engine has to be set before the scene is made. The assertion below confirms
        // that the scene got a simulation context.
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
        m_prefabs = std::make_unique<CRocketPrefabs>(m_game.get());
        m_engine->m_prefabs = m_prefabs.get();
    }
    void TearDown() override
    {
        // Guns stand in m_world, so they go first. Prefabs with their rockets, the world and the
        // physics engine follow, the reverse of the order in SetUp, so nothing outlives what it
        // was built on.
        DropObjects();
        m_engine->m_prefabs = nullptr;
        m_prefabs.reset();
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        SentryGunTest::TearDown();
    }
    // A started gun of the world firing the prefab.
    CSightedGun* WorldGun(const char* prefab)
    {
        // Built by hand because the gun must stand in m_world, the scene with physics.
        auto* placed = NewSceneObject<CSoldierModel>(m_world.get());
        placed->SetName("rocket_gun");
        EXPECT_EQ(placed->Build(kGunSkeleton), 1);
        EXPECT_EQ(m_world->GetObjects()->AddObject(placed), 1);
        auto object = std::make_unique<CSightedGun>(m_game.get(), placed);
        // The plain pointer is taken before the object is moved into Adopt, since the unique_ptr
        // is empty afterwards.
        CSightedGun* gun = object.get();
        Adopt(placed, std::move(object), GunScript(std::string("string muzzle_1 = \"\"; string rocket = \"") + prefab +
                                                   "\"; float target_miss_offset_y = 3.0;"),
              Vec3());
        EXPECT_EQ(gun->OnCreate(m_game.get()), 1);
        return gun;
    }
    CQuorvRocket* LastRocket()
    {
        // Null until a rocket has been loaded, which the tests check before using the result.
        return m_prefabs->m_rockets.empty() ? nullptr : m_prefabs->m_rockets.back()->GetPhysRocket();
    }

    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CScene> m_world;
    std::unique_ptr<CRocketPrefabs> m_prefabs;
};

TEST_F(SentryRocketTest, ARocketLeavesTheMuzzleHomingWithTheBoxCentreOffsetOrStraightWithoutATarget)
{
    CSightedGun* gun = WorldGun("rocket");
    auto* box = NewSceneObject<scene_support::CBoxNode>(m_world.get());
    box->SetName("truck");
    ASSERT_EQ(m_world->GetObjects()->AddObject(box), 1);
    // The corners put the centre at (0, 2, 42), the point expected below for a rocket sent at the
    // truck.
    box->SetBox(Vec3(-1.0f, 0.0f, 40.0f), Vec3(1.0f, 4.0f, 44.0f));
    gun->Shoot(1.0f);  // no target: straight on
    ASSERT_NE(LastRocket(), nullptr);
    // Starts out as the box, so the null found afterwards must have been written by GetTarget.
    CSceneObject* target = box;
    Vec3 point;
    LastRocket()->GetTarget(&target, &point);
    EXPECT_EQ(target, nullptr);
    EXPECT_NEAR(point.z, 2.0f + CRocket::kFlyDirDistance, 1e-2f) << "ahead of muzzle 0";
    const Vec3 start = m_prefabs->m_rockets.back()->GetWorldMatrix().GetTranslation();
    EXPECT_FLOAT_EQ(start.x, -0.2f);
    EXPECT_FLOAT_EQ(start.z, 2.0f);
    EXPECT_TRUE(m_prefabs->m_rockets.back()->IsInSimulation());
    // At the truck: the box centre's offset from its place, raised when asked.
    ASSERT_TRUE(gun->BeginFireAt(box));
    gun->Shoot(2.0f);
    LastRocket()->GetTarget(&target, &point);
    EXPECT_EQ(target, box);
    EXPECT_FLOAT_EQ(point.y, 2.0f);
    EXPECT_FLOAT_EQ(point.z, 42.0f);
    gun->m_use_target_miss_offset = 1;
    gun->Shoot(3.0f);
    LastRocket()->GetTarget(&target, &point);
    // The centre's height of 2 plus target_miss_offset_y of 3.
    EXPECT_FLOAT_EQ(point.y, 5.0f);
    EXPECT_EQ(m_prefabs->m_rockets.size(), 3u);
    EXPECT_EQ(gun->m_ammo, 197);
}

TEST_F(SentryRocketTest, APrefabThatIsNoRocketIsDeletedWithAnError)
{
    CSightedGun* gun = WorldGun("crate");
    std::vector<CSceneObject*> before;
    // Counted before and after the shot: equal numbers show that the helper made for "crate" does
    // not stay behind in the scene.
    m_world->GetObjects()->CollectObjects(&before, 0);
    Lines();
    gun->Shoot(1.0f);
    EXPECT_NE(Lines().find("Sentry gun \"rocket_gun\": prefab \"crate\" is no rocket"), std::string::npos);
    std::vector<CSceneObject*> after;
    m_world->GetObjects()->CollectObjects(&after, 0);
    EXPECT_EQ(after.size(), before.size());
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

// A gun whose physics model is the test's.
class CBodyGun : public CSightedGun {
public:
    using CSightedGun::CSightedGun;
    // Not owned by the gun. The test makes the physics object and destroys it after the gun has
    // been dropped.
    CQuorvModelInterface* m_body = nullptr;

protected:
    CQuorvModelInterface* GetGunBodyModel() override { return m_body; }
};

TEST_F(SentryRocketTest, TheGunsBodyFollowsTheDummyBoneTurnedByTheJoint)
{
    auto* placed = NewSceneObject<CSoldierModel>(m_world.get());
    placed->SetName("body_gun");
    ASSERT_EQ(placed->Build(kGunSkeleton), 1);
    ASSERT_EQ(m_world->GetObjects()->AddObject(placed), 1);
    auto* ctx = static_cast<CQuorvSimCtx*>(m_world->GetPhysSimCtx());
    // The body's name differs from the joint's bone in the case of its letters, and body index 0
    // is expected all the same.
    const std::string script = "{ density(1) rbody { name(\"Tripod_Kloub\") tm(\"tripod_kloub\") primaddbox(0.5, 0.5, 1) } }";
    CSourceMem source;
    source.SetData(script.data(), script.size());
    CIStream stream;
    stream.OpenSource("gun.pscript", &source, &g_TextLexer, 0);
    CPhysObjBase* physics = ctx->CreateScriptedModelFromStream(placed, &stream);
    ASSERT_NE(physics, nullptr) << Lines();
    auto object = std::make_unique<CBodyGun>(m_game.get(), placed);
    CBodyGun* gun = object.get();
    // Set before OnCreate, so the gun's model is in place when the gun is set up and its body
    // index is read.
    gun->m_body = dynamic_cast<CQuorvModelInterface*>(physics);
    Adopt(placed, std::move(object), GunScript(), Vec3());
    ASSERT_EQ(gun->OnCreate(m_game.get()), 1);
    ASSERT_EQ(gun->GetBodyIndex(), 0);
    // 10 above the joint and 30 away, which asks for a pitch of about 0.32 and a yaw of 0.5. Both
    // angles must be non-zero for the comparison to test the whole turn.
    CBoxTarget* target = OnBox("target", Vec3(-30.0f * std::sin(0.5f), 11.0f, 30.0f * std::cos(0.5f)));
    ASSERT_TRUE(gun->BeginFireAt(target->GetSceneObj()));
    CBoneInterface dummy(placed->GetAnimObject());
    ASSERT_EQ(dummy.Bind("tripod_kloub_dummy"), 1);
    // The joint starts at rest, so the first frame is compared with an unturned body.
    float pitch = 0.0f, yaw = 0.0f;
    for (int frame = 0; frame < 6; ++frame) {
        Frame(gun, 0.0625f * float(frame));
        // The body is placed before the joint steps: at the angles of the frame before.
        Matrix44 expected, turn, body;
        ASSERT_EQ(dummy.GetBoneMatrix(placed->GetWorldTM(), &expected), 1);
        MatrixFromEuler(turn, pitch, yaw, 0.0f);
        expected = expected.Multiply(turn);
        ASSERT_EQ(gun->m_body->GetBodyTM(0, &body), 1);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(body.m[i], expected.m[i], 1e-5f) << "frame " << frame << " element " << i;
        // Saved after the comparison, for use in the next frame. Reading the angles earlier would
        // compare the body with a turn it has not received yet.
        pitch = gun->GetJoint()->GetPitch();
        yaw = gun->GetJoint()->GetYaw();
    }
    // Shows that the joint really moved; with a resting gun the comparisons above would prove
    // little.
    EXPECT_GT(gun->GetJoint()->GetYaw(), 0.4f);
    EXPECT_GT(gun->GetJoint()->GetPitch(), 0.2f);
    // The gun holds a plain pointer to the physics model, so it has to go before that model is
    // destroyed.
    DropObject(gun);
    ctx->DestroyPhysObj(physics);
}

}  // namespace
}  // namespace gameplay_test
