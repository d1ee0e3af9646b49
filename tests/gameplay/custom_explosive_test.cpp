// The explosive on the NPC tests' world with a recording world: the flash's
// strength for an NPC's head and the player's camera, each type's trigger,
// the distance bomb's test, the time bomb's set-up, what exploding leaves
// behind, the detonation of each type with the values it hands on, whom a
// flash blinds, the debug text and the refusals.
#include "ai_scene_fixture.h"
#include "support/script/call_export.h"

#include "game/camera/camera.h"
#include "gameplay/explosive/custom_explosive.h"
#include "gameplay/explosive/explosive_world.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

// The rules game whose visibility lines are all clear or all blocked.
class CExplosiveSightGame : public CAIRulesGame {
public:
    using CAIRulesGame::CAIRulesGame;
    // Ignores both ends and both objects, so the one switch decides every line a test asks about;
    // a test can block sight without placing any geometry.
    bool IsSightLineFree(int32_t, CBaseObject*, const Vec3&, CBaseObject*, const Vec3&) override { return m_clear; }
    bool m_clear = true;
};

// Keeps every effect as a line, with the number of "OnExplode" events the explosive's script had
// counted when it came.
class CRecordingExplosiveWorld : public CExplosiveWorld {
public:
    // Of the offset only the height is written down, and the exploding object not at all; the
    // centre as a full position shows up in the impulse and camera lines instead.
    void Explosion(CGameObject*, const Vec3& offset, float inner, float radius, float centre, float edge,
                   float magnitude, float attenuation) override
    {
        Note("explosion rise %g inner %g radius %g damage %g %g blast %g %g", offset.y, inner, radius, centre, edge,
             magnitude, attenuation);
    }
    void Impulse(CGameObject*, const Vec3& c, float radius, float magnitude, float attenuation) override
    {
        Note("impulse %g %g %g radius %g blast %g %g", c.x, c.y, c.z, radius, magnitude, attenuation);
    }
    void CameraEffect(CGameObject*, const Vec3& c) override { Note("camera %g %g %g", c.x, c.y, c.z); }
    void FireArea(CGameObject*, float radius) override { Note("fire %g", radius); }
    // Times and opacity are cut to three decimals, so a test that computes its expected line has
    // to format it with the same widths.
    void ScreenFlash(CGameObject*, uint32_t colour, float opacity, float in, float hold, float out) override
    {
        Note("flash %06x %.3f %.3f %.3f %.3f", colour, opacity, in, hold, out);
    }
    std::vector<std::string> calls;
    // Not owned. While it is null the count in each line is 0; the fixture points it at the
    // explosive created last, so with several explosives in a test the count is that one's.
    CGameObject* watched = nullptr;

private:
    // The implicit this counts as argument 1 for the format attribute, hence 2 for the format
    // string and 3 for the first value.
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        // Asks the script at the moment the effect arrives, not at the end of the test. A line
        // ending in "after 1" therefore proves that OnExplode had already run when the world was
        // called; "after 0" would mean the effect came first.
        const int seen = watched ? CallScript(watched, "Exploded").value.i : 0;
        calls.push_back(std::string(text) + " after " + std::to_string(seen));
    }
};

// An NPC keeping the sensation events (type 9) it is told.
class CFlashedNpc : public CCustomAgent {
public:
    using CCustomAgent::CCustomAgent;
    // Copies the event before handing it on, and the qualified call goes straight to CAgent's
    // handling, past any override in CCustomAgent.
    int OnEvent(const CGameObjectEvent& event) override
    {
        if (event.type == OE_SENSATION)
            m_sensed.push_back(event);
        return CAgent::OnEvent(event);
    }
    // Grows until a test empties it; a check that leaves old events here would count them again
    // after the next detonation.
    std::vector<CGameObjectEvent> m_sensed;
};

// Exploded is what the recording world calls for its counts, so a script used with effects needs
// it. Boom lets a test reach Explode by way of the script. Both flash flags start at 1 and are
// switched off by a test through Global.
constexpr const char* kExplosiveScript = R"(variables G { int activated_flag = 1; int exploded = 0;
  int flash_grenade_affect_player = 1; int flash_grenade_affect_enemies = 1; }
OnExplode() { global.exploded = global.exploded + 1; }
Exploded() { return global.exploded; }
Boom() { return Explode(); }
)";

// A barrel that senses damage once its script says so and goes off at the first.
constexpr const char* kBarrelScript = R"(variables G { int activated_flag = 1; }
Sense() { return EnableSensation(4, TRUE); }
C_OnTakeDamage(handle author) { Explode(); }
)";

// An aggregate with defaults, so a test names only what it cares about: {ET_FLASH} keeps the fuse
// at 3 and stays unarmed, and {} is an unarmed grenade.
struct t_explosive_values {
    int type = CCustomExplosive::ET_GRENADE;
    float fuse = 3.0f;
    bool armed = false;
};

// Swaps the base fixture's game for one with switchable sight and gives every explosive the same
// recording world, so the calls of all explosives in a test end up in one list. Tests drive time
// by hand through At and Update.
class ExplosiveTest : public AISceneTest {
protected:
    void SetUp() override
    {
        AISceneTest::SetUp();
        // The base's game leaves the engine before the assignment to m_game destroys it, so the
        // engine is not left holding a dead pointer. The new game is pushed only once m_game owns
        // it.
        m_engine->PopGame();
        auto game = std::make_unique<CExplosiveSightGame>(m_engine.get());
        // Both raw pointers are taken before the move, which leaves the local pointer empty. They
        // name the same object, once as the sight switch and once as the rules.
        m_sight = game.get();
        m_rules = game.get();
        m_game = std::move(game);
        m_engine->PushGame(m_game.get());
        // The AI scene belonged to the replaced game's set-up, so the new rules have to be given
        // it again.
        m_rules->m_ai_scene = m_ai.get();
    }
    // An explosive of the type (radius 40, damage 2, blast 0.5 and 0.25, sensing radius 30) at the
    // position, started at time 0.
    CCustomExplosive* Explosive(const std::string& name, t_explosive_values values, const Vec3& at = Vec3(),
                                const std::string& script = kExplosiveScript, bool with_record = true)
    {
        auto* placed = Make<npc_test::CItemModel>(name);
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        placed->extension = "CCustomExplosive";
        // Without the record OnCreate is expected to fail with 0, yet the object is still
        // returned, so a test can look at the refusal's message.
        if (with_record) {
            // Whole numbers, fractions and the armed flag are all held as doubles so that one loop
            // can write them.
            const struct {
                const char* field;
                double value;
            } fields[] = {{"type", double(values.type)},          {"blast_radius", 40},     {"damage", 2},
                          {"blast_magnitude", 0.5},       {"blast_attenuation", 0.25}, {"fuse", values.fuse},
                          {"sensing_radius", 30},         {"armed_at_start", values.armed ? 1.0 : 0.0}};
            for (const auto& f : fields)
                SetField(placed, "CCustomExplosive", "weapon_info", f.field, f.value);
        }
        auto object = std::make_unique<CCustomExplosive>(m_game.get(), placed);
        CCustomExplosive* explosive = object.get();
        Adopt(placed, std::move(object), script, at);
        // The world and the watched pointer are in place before OnCreate, so nothing the explosive
        // does from its start on escapes the recorder.
        explosive->SetWorld(&m_world);
        m_world.watched = explosive;
        // Creating an explosive turns the shared clock back to 0. A test that has already moved
        // time must set it again with At before it releases anything.
        m_rules->m_time = 0.0f;
        EXPECT_EQ(explosive->OnCreate(m_game.get()), with_record ? 1 : 0);
        return explosive;
    }
    // Moves the clock without updating anything; a release takes its time from here.
    void At(float time) { m_rules->m_time = time; }
    void Update(CCustomExplosive* explosive, float time)
    {
        // The clock and the update's argument are kept equal, because release times come from the
        // clock while the update is handed its time directly.
        At(time);
        explosive->OnUpdate(time, 0.05f);
    }
    // The NPC at the position, mapped into the scene's subdivision.
    static void PlaceMapped(CGameObject* object, const Vec3& at)
    {
        // The position comes first, so that the links are made for the new place and not for the
        // old one.
        object->GetSceneObj()->SetPosition(at, 1);
        object->GetSceneObj()->EstablishSceneLinks();
    }
    // An NPC's head bone and its forward axis.
    static void EyeOf(CAgent* agent, Vec3* eye, Vec3* forward)
    {
        Matrix44 head;
        // An ASSERT only leaves this helper, not the test, and needs a void function, which is why
        // the results go out through pointers. The axis is normalised so that scaling it by 100
        // gives a point exactly 100 from the eye.
        ASSERT_TRUE(agent->GetBoneTM(1, &head));
        *eye = head.GetTranslation();
        *forward = Vec3GetNormalized(head.GetAxisZ());
    }

    CExplosiveSightGame* m_sight = nullptr;
    CRecordingExplosiveWorld m_world;
    CDAABBSubdiv m_subdivision{nullptr};  // outlives the scene objects mapped into it
};

TEST_F(ExplosiveTest, TheFlashIsMeasuredFromAnNpcsHeadOrThePlayersCamera)
{
    CCustomExplosive* flash = Explosive("flash", {CCustomExplosive::ET_FLASH});
    CCustomAgent* npc = Npc("npc", "variables G { int activated_flag = 1; }\n");
    // Moved off the origin before the head is read, so a strength measured from the origin would
    // not give the expected values.
    npc->GetSceneObj()->SetPosition(Vec3(40.0f, 0.0f, 10.0f), 1);
    Vec3 eye, forward;
    EyeOf(npc, &eye, &forward);
    EXPECT_NEAR(flash->GetFlashStrength(Vec3Add(eye, Vec3Scale(forward, 100.0f)), npc, 100.0f, 250.0f), 1.0f, 1e-4f);
    // The expected half fits a linear fall that starts at 100 and is 250 wide: 1 - (225 - 100) /
    // 250 = 0.5.
    EXPECT_NEAR(flash->GetFlashStrength(Vec3Add(eye, Vec3Scale(forward, 225.0f)), npc, 100.0f, 250.0f), 0.5f, 1e-4f);
    m_sight->m_clear = false;
    // At 25 the distance alone would give the full 1, so the half here comes from the blocked
    // line.
    EXPECT_NEAR(flash->GetFlashStrength(Vec3Add(eye, Vec3Scale(forward, 25.0f)), npc, 100.0f, 250.0f), 0.5f, 1e-4f);

    m_sight->m_clear = true;
    CPartPlayer* player = Player("player");
    EXPECT_EQ(flash->GetFlashStrength(Vec3(), player, 100.0f, 250.0f), 0.0f);  // no camera: no eye
    CCamera camera;
    camera.SetLookAt(Vec3(0.0f, 0.0f, -300.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
    m_rules->m_camera = &camera;
    // The camera stands at z = -300 and looks along +z, so this flash is 100 in front of it and
    // the next one 225, the same two distances as for the NPC.
    EXPECT_NEAR(flash->GetFlashStrength(Vec3(0.0f, 0.0f, -200.0f), player, 100.0f, 250.0f), 1.0f, 1e-4f);
    EXPECT_NEAR(flash->GetFlashStrength(Vec3(0.0f, 0.0f, -75.0f), player, 100.0f, 250.0f), 0.5f, 1e-4f);
    // The rules hold a bare pointer to a camera on this test's stack, so it is taken back before
    // the camera goes out of scope.
    m_rules->m_camera = nullptr;
    // Only NPCs and the player have eyes.
    EXPECT_EQ(flash->GetFlashStrength(Vec3(), MakeObject<CGameObject>("crate", ""), 100.0f, 250.0f), 0.0f);
}

TEST_F(ExplosiveTest, FusedTypesGoOffOnTheFirstUpdateAfterTheFuse)
{
    for (int type : {CCustomExplosive::ET_GRENADE, CCustomExplosive::ET_FLASH, CCustomExplosive::ET_TIME_BOMB,
                     CCustomExplosive::ET_MOLOTOV}) {
        SCOPED_TRACE(type);
        // The explosives of earlier rounds stay in the scene, so each gets a name of its own;
        // creating it also sets the clock back to 0.
        CCustomExplosive* explosive = Explosive("fused" + std::to_string(type), {type});
        Update(explosive, 5.0f);  // not released: no fuse runs
        EXPECT_FALSE(explosive->m_exploded_flag);
        At(1.0f);
        explosive->MarkReleased(nullptr);
        EXPECT_FLOAT_EQ(explosive->GetTimeToExplode(), 3.0f);
        // Released at 1 with a fuse of 3, it is due at 4. An update at exactly 4 is not yet
        // enough; the time has to be past it.
        Update(explosive, 4.0f);
        EXPECT_FALSE(explosive->m_exploded_flag);
        Update(explosive, 4.01f);
        EXPECT_TRUE(explosive->m_exploded_flag);
    }
}

TEST_F(ExplosiveTest, SmokeGoesOffOnlyOnExplodeAndARemoteBombOnTheUpdateAfterRelease)
{
    CCustomExplosive* smoke = Explosive("smoke", {CCustomExplosive::ET_SMOKE, 3.0f, true});
    EXPECT_TRUE(smoke->m_released_flag);  // armed at start
    // Far beyond the fuse of 3 and already released, so only the type keeps it from going off.
    Update(smoke, 100.0f);
    EXPECT_FALSE(smoke->m_exploded_flag);
    EXPECT_EQ(CallScript(smoke, "Boom").value.i, 1);
    EXPECT_TRUE(smoke->m_exploded_flag);

    CCustomExplosive* bomb = Explosive("bomb", {CCustomExplosive::ET_REMOTE_BOMB});
    CCustomAgent* placer = Npc("placer");
    Update(bomb, 1.0f);
    // Empties the log, so the search below can only find the message of the refused call.
    TakeLines();
    EXPECT_EQ(CallExportByName(*bomb, "Release", {CScriptValue::String("x")}).value.i, 0);
    EXPECT_NE(TakeLines().find("Error: Script function \"Release\" - bad param 0 type"), std::string::npos);
    EXPECT_FALSE(bomb->m_released_flag);
    At(2.0f);
    // The script passes a scene object's handle, while the owner that comes back is the game
    // object behind it.
    EXPECT_EQ(CallExportByName(*bomb, "Release", {CScriptValue::Handle(placer->GetSceneObj())}).value.i, 1);
    EXPECT_EQ(bomb->GetOwner(), placer);
    EXPECT_FLOAT_EQ(bomb->m_time_of_release, 2.0f);
    EXPECT_FALSE(bomb->m_exploded_flag);
    // Only 0.05 after the release: the record's fuse of 3 plays no part for this type.
    Update(bomb, 2.05f);
    EXPECT_TRUE(bomb->m_exploded_flag);
}

TEST_F(ExplosiveTest, ADistanceBombWaitsForALiveCharacterInSightOtherThanItsActivator)
{
    // Set before anything is mapped, since PlaceMapped below links the objects into the scene's
    // subdivision.
    m_scene->m_subdivision = &m_subdivision;
    CCustomExplosive* bomb = Explosive("mine", {CCustomExplosive::ET_DISTANCE_BOMB}, Vec3(100.0f, 0.0f, 0.0f));
    CCustomAgent* placer = Npc("placer");
    CCustomAgent* dead = Npc("dead");
    CCustomAgent* walker = Npc("walker");
    PlaceMapped(bomb, Vec3(100.0f, 0.0f, 0.0f));
    PlaceMapped(placer, Vec3(105.0f, 0.0f, 0.0f));
    PlaceMapped(dead, Vec3(95.0f, 0.0f, 0.0f));
    dead->GetCustomObject()->SetHealth(0.0f);
    // 100 away from the bomb, well outside the sensing radius of 30, while the other two stand 5
    // away.
    PlaceMapped(walker, Vec3(0.0f, 0.0f, 0.0f));
    At(0.5f);
    bomb->MarkReleased(placer);
    Update(bomb, 1.0f);  // the activator and a dead character are near
    EXPECT_FALSE(bomb->m_exploded_flag);
    EXPECT_FLOAT_EQ(bomb->m_last_dist_test_time, 1.0f);
    PlaceMapped(walker, Vec3(100.0f, 0.0f, 10.0f));
    m_sight->m_clear = false;
    // 0.3 after the test at 1.0, so a new test is made. It finds nobody in sight but still counts
    // as the last test, as the time checked below shows.
    Update(bomb, 1.3f);  // near, but out of sight
    EXPECT_FALSE(bomb->m_exploded_flag);
    m_sight->m_clear = true;
    Update(bomb, 1.5f);  // within a quarter second of the last test
    EXPECT_FALSE(bomb->m_exploded_flag);
    EXPECT_FLOAT_EQ(bomb->m_last_dist_test_time, 1.3f);
    // 0.26 after the test at 1.3, just over the quarter second; at 1.5 only 0.2 had passed.
    Update(bomb, 1.56f);
    EXPECT_TRUE(bomb->m_exploded_flag);
}

TEST_F(ExplosiveTest, ItsScriptSetsItsOwnSensesAndADamageItSensesReachesTheScript)
{
    CCustomExplosive* barrel = Explosive("barrel", {CCustomExplosive::ET_REMOTE_BOMB}, Vec3(), kBarrelScript);
    CCustomAgent* shooter = Npc("shooter");
    CGameObjectEvent damage;
    damage.type = OE_DAMAGE;
    damage.sender_slot = shooter->GetHandle().GetSlot();
    damage.sender_serial = shooter->GetHandle().GetSerial();
    t_damage_payload payload;
    payload.amount = 10.0f;
    // The event carries its payload as raw bytes, so the structure is copied in rather than
    // assigned.
    std::memcpy(damage.payload, &payload, sizeof(payload));
    // The event is answered with 1 whether or not the damage is sensed, so the return value alone
    // does not tell the two cases apart.
    EXPECT_EQ(barrel->OnEvent(damage), 1);
    EXPECT_FALSE(barrel->m_exploded_flag) << "no sense of damage yet";

    EXPECT_EQ(CallScript(barrel, "Sense").value.i, 1);
    EXPECT_EQ(barrel->Part().GetSensationMask() & 4u, 4u) << "the script reached the explosive's own part";
    EXPECT_EQ(barrel->OnEvent(damage), 1);
    // No update has run: the script's handler calls Explode while the event is still being
    // handled.
    EXPECT_TRUE(barrel->m_exploded_flag);
}

TEST_F(ExplosiveTest, ATimeBombsSetUpReleasesItWithItsActivatorAfterThreeSeconds)
{
    CCustomExplosive* bomb = Explosive("timer", {CCustomExplosive::ET_TIME_BOMB, 10.0f});
    CCustomAgent* placer = Npc("placer");
    // The set-up state is written straight into the fields. The fuse of 10 keeps the explosion out
    // of the way of what is checked here.
    bomb->m_time_bomb_prereleased = 1;
    bomb->m_time_bomb_prerelease_time = 1.0f;
    bomb->m_activator.Set(placer);
    Update(bomb, 4.0f);
    EXPECT_FALSE(bomb->m_released_flag);
    // Set up at 1, it is due after 4. The release carries the time of the update that noticed it,
    // 4.1, not the 4.0 at which the wait ran out.
    Update(bomb, 4.1f);
    EXPECT_TRUE(bomb->m_released_flag);
    EXPECT_FLOAT_EQ(bomb->m_time_of_release, 4.1f);
    EXPECT_EQ(bomb->GetOwner(), placer);
}

TEST_F(ExplosiveTest, EachTypeHandsItsValuesToTheWorldAfterOnExplodeAndAnExplodedOneStaysQuiet)
{
    CCustomExplosive* grenade = Explosive("grenade", {CCustomExplosive::ET_GRENADE}, Vec3(10.0f, 2.0f, -4.0f));
    grenade->Detonate(0.0f);
    // The list is compared whole, so the order counts too. The grenade stands at height 2 and the
    // effects are raised by 5, hence 7. The inner radius is a quarter of 40, and the damages 200
    // and 20 are 100 and 10 times the record's 2.
    const std::vector<std::string> blast = {
        "explosion rise 5 inner 10 radius 40 damage 200 20 blast 0.5 0.25 after 1",
        "impulse 10 7 -4 radius 40 blast 0.5 0.25 after 1",
        "camera 10 7 -4 after 1",
    };
    EXPECT_EQ(m_world.calls, blast);
    // Exploded: releases, updates and fuses do nothing; a script's Explode goes off again.
    At(1.0f);
    grenade->MarkReleased(nullptr);
    Update(grenade, 10.0f);
    EXPECT_EQ(m_world.calls.size(), 3u);
    // The same three effects come once more, which makes six.
    EXPECT_EQ(CallScript(grenade, "Boom").value.i, 1);
    EXPECT_EQ(m_world.calls.size(), 6u);

    m_world.calls.clear();
    Explosive("molotov", {CCustomExplosive::ET_MOLOTOV})->Detonate(0.0f);
    EXPECT_EQ(m_world.calls, std::vector<std::string>{"fire 40 after 1"});

    // A flash without a player only looks for characters.
    m_world.calls.clear();
    Explosive("flash", {CCustomExplosive::ET_FLASH})->Detonate(0.0f);
    EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(ExplosiveTest, AFlashPlanesThePlayersScreenAndBlindsTheCharactersItReachesButSparesFriends)
{
    CPartPlayer* player = Player("player");
    CCamera camera;
    camera.SetLookAt(Vec3(0.0f, 0.0f, -300.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
    m_rules->m_camera = &camera;
    // Sides: the player 0, the thrower 1, its friend 2, a stranger 3; the friend is the thrower's
    // friend (kind 2), the stranger the player's friend.
    m_ai->SetRelationship(2, 1, 2, 0.0f, 0.0f, 0, 0.0f);
    m_ai->SetRelationship(3, 0, 2, 0.0f, 0.0f, 0, 0.0f);
    m_ai->SetRelationship(1, 0, 1, 0.0f, 0.0f, 0, 0.0f);
    auto side = [](int value) {
        return "variables G { int activated_flag = 1; int game_side = " + std::to_string(value) + "; }\n";
    };
    auto* thrower = Npc<CFlashedNpc>("thrower", side(1));
    auto* friend_npc = Npc<CFlashedNpc>("friend", side(2));
    auto* stranger = Npc<CFlashedNpc>("stranger", side(3));
    auto* far = Npc<CFlashedNpc>("far", side(3));
    std::vector<CFlashedNpc*> npcs = {thrower, friend_npc, stranger, far};
    // The flash stands before each head at 30 (the far one 400 away: beyond 100 + 150 × 0.5).
    Vec3 eye, forward;
    // The thrower has not been moved, and the others are put on the same spot below, so one flash
    // position lies 30 in front of three heads at once.
    EyeOf(thrower, &eye, &forward);
    const Vec3 flash_at = Vec3Add(eye, Vec3Scale(forward, 30.0f));
    for (size_t i = 1; i < npcs.size(); ++i)
        npcs[i]->GetSceneObj()->SetPosition(Vec3(0.0f, 0.0f, i == 3 ? 400.0f : 0.0f), 1);
    CCustomExplosive* flash = Explosive("flash", {CCustomExplosive::ET_FLASH}, flash_at);
    EXPECT_EQ(CallExportByName(*flash, "GetExplosiveType", {}).value.i, 1);
    m_world.calls.clear();

    // Lists, in the order of npcs, who was told of a flash since the last call, and clears the
    // lists for the next detonation. Each name is followed by a blank, so the expected strings end
    // in one.
    auto blinded = [&]() {
        std::string names;
        for (CFlashedNpc* npc : npcs) {
            // The sensations are posted, not delivered at once; without this step the lists would
            // still be empty.
            npc->ProcessPostedEvents();
            for (const CGameObjectEvent& event : npc->m_sensed) {
                int32_t words[3];
                std::memcpy(words, event.payload, sizeof(words));
                EXPECT_EQ(words[0], 1);
                EXPECT_EQ(words[1], flash->GetHandle().GetSlot());
                EXPECT_EQ(event.time, 7.0f);
                names += std::string(npc->GetName()) + " ";
            }
            npc->m_sensed.clear();
        }
        return names;
    };

    // With the thrower as activator: its friend is spared.
    At(1.0f);
    flash->MarkReleased(thrower);
    // Called directly, so neither the fuse nor the clock matters; the 7 passed here is the time
    // the events must carry.
    flash->Detonate(7.0f);
    // The thrower is not spared by its own flash, and the far one is out of reach.
    EXPECT_EQ(blinded(), "thrower stranger ");
    const float s = flash->GetFlashStrength(flash_at, player, 100.0f, 250.0f);
    // At strength 0 the line built below would describe no visible flash, so the test stops here
    // instead of comparing it.
    ASSERT_GT(s, 0.0f);
    char plane[128];
    // Opacity is the strength itself and the three times grow with it: a strength of 1 would give
    // 0.250 in, 1.500 hold and 3.500 out.
    std::snprintf(plane, sizeof(plane), "flash ffffff %.3f %.3f %.3f %.3f after 1", s, s * 0.25f, s * 1.5f, s * 3.5f);
    EXPECT_EQ(m_world.calls, std::vector<std::string>{plane});

    // Without an activator the sides against the player decide.
    flash->MarkReleased(nullptr);
    flash->Detonate(7.0f);
    EXPECT_EQ(blinded(), "thrower friend stranger ");
    flash->Global(CCustomExplosive::FG_AFFECT_PLAYER).SetInt(0);
    m_world.calls.clear();
    flash->Detonate(7.0f);
    EXPECT_TRUE(m_world.calls.empty());  // the player's screen stays
    // With the player's flag off, the player's friend is spared along with the screen.
    EXPECT_EQ(blinded(), "thrower friend ");
    flash->Global(CCustomExplosive::FG_AFFECT_ENEMIES).SetInt(0);
    flash->Detonate(7.0f);
    // With the enemies' flag off as well, the thrower, tied to the player by kind 1, drops out.
    // Its friend has no relationship to the player set here and is still blinded.
    EXPECT_EQ(blinded(), "friend ");
    m_rules->m_camera = nullptr;
}

TEST_F(ExplosiveTest, TheDebugTextFollowsTheStateAndTheInterfaceAnswersForTheHands)
{
    CCustomExplosive* grenade = Explosive("grenade", {CCustomExplosive::ET_GRENADE});
    std::string text;
    EXPECT_EQ(grenade->GetDebugText(&text, nullptr), 1);
    EXPECT_EQ(text, "grenade \\ Grenade \\ not released\n");
    auto* hands = QueryCoreIface<CCustomExplosiveIface>(grenade);
    ASSERT_NE(hands, nullptr);
    EXPECT_TRUE(hands->IsGrenade());
    EXPECT_TRUE(hands->MayBePickedUp());
    EXPECT_EQ(hands->GetBlastRadius(), 40.0f);
    At(1.0f);
    CCustomAgent* thrower = Npc("thrower");
    // Takes the scene object, while GetThrower answers with the game object. From here on the
    // grenade may no longer be picked up.
    hands->SetReleasedBy(thrower->GetSceneObj());
    EXPECT_EQ(hands->GetThrower(), thrower);
    EXPECT_FALSE(hands->MayBePickedUp());
    At(2.0f);
    grenade->GetDebugText(&text, nullptr);
    // Released at 1 with a fuse of 3, at 2 there are 2.0 left.
    EXPECT_EQ(text, "grenade \\ Grenade \\ released\ntime to explode = 2.0");
    // Picking it up undoes the release.
    hands->OnPickedUp();
    EXPECT_TRUE(grenade->IsNotReleased());

    CCustomExplosive* mine = Explosive("mine", {CCustomExplosive::ET_DISTANCE_BOMB, 3.0f, true});
    mine->GetDebugText(&text, nullptr);
    EXPECT_EQ(text, "mine \\ Distance Bomb \\ released\nradius of sensing = 30.0");
    EXPECT_FALSE(QueryCoreIface<CCustomExplosiveIface>(mine)->IsGrenade());
    CCustomExplosive* timer = Explosive("timer", {CCustomExplosive::ET_TIME_BOMB});
    timer->m_time_bomb_prereleased = 1;
    timer->GetDebugText(&text, nullptr);
    EXPECT_EQ(text, "timer \\ Time Bomb \\ setup timeout phase (3 sec)\n");
    timer->Part().SetActivated(false);
    timer->GetDebugText(&text, nullptr);
    // The text is replaced and not added to, so the timer's earlier line is gone as well.
    EXPECT_EQ(text, "");
    EXPECT_STREQ(CCustomExplosive::TypeName(7), "Unknown type");
}

TEST_F(ExplosiveTest, AStaticForeignOrRecordlessObjectIsRefused)
{
    CCustomExplosive* grenade = Explosive("grenade", {CCustomExplosive::ET_GRENADE});
    TakeLines();
    // Accepted first, so that the static flag set next is the only thing that can cause the
    // refusal.
    EXPECT_TRUE(grenade->Validate(m_scene.get()));
    grenade->GetSceneObj()->SetSysFlags(grenade->GetSceneObj()->GetSysFlags() | SCENE_OBJECT_STATIC);
    EXPECT_FALSE(grenade->Validate(m_scene.get()));
    EXPECT_NE(TakeLines().find("!!! Fatal Error: 'grenade' is static !!! Change it to ANIM BODY pls !!!"),
              std::string::npos);
    auto* helper = MakeObject<CCustomExplosive>("marker", "");
    EXPECT_FALSE(helper->Validate(m_scene.get()));
    EXPECT_NE(TakeLines().find("!!! Fatal Error: 'marker' is not compatible with EXPLOSIVE game class"),
              std::string::npos);
    // The values are not used without a record; the failing OnCreate is already checked inside
    // Explosive.
    Explosive("dud", {}, Vec3(), kExplosiveScript, false);
    EXPECT_NE(TakeLines().find("'dud' has no weapon_info record"), std::string::npos);
}

}  // namespace
}  // namespace gameplay_test
