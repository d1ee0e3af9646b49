// The sensation-and-damage part on NPCs and other owners with real scripts:
// senses and their mark, the script functions and their parameter errors,
// damage events with their amounts, pushes, bones and delivery, the
// relationship gate, the bullet falloff, and a bullet's fly-by over a real
// subdivision.
#include "ai_scene_fixture.h"
#include "support/script/call_export.h"

#include "gameplay/custom_game.h"
#include "gameplay/object/flyby_objects.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/scene/box_node.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

constexpr const char* kSenseScript = R"(variables G { int game_side = 1; }
Sense(int m, bool flag) { return EnableSensation(param.m, param.flag); }
)";

bool Marked(CGameObject* object) { return (object->GetSceneObj()->GetFlags() & CCustomObject::kSensationMarkFlag) != 0; }

TEST_F(AISceneTest, AFreshPartSensesNothingAndAnyMaskButAllMarksALivingNpc)
{
    CCustomAgent* npc = Npc("npc", kSenseScript);
    EXPECT_EQ(npc->GetCustomObject()->GetSensationMask(), 0u);
    EXPECT_FALSE(Marked(npc));
    struct {
        int32_t mask;
        bool marked;
    } const cases[] = {{1, true}, {2, true}, {4, true}, {15, false}};
    for (const auto& c : cases) {
        npc->GetCustomObject()->SetSensationMask(CCustomObjectIface::kSenseAll, false);
        EXPECT_EQ(CallScript(npc, "Sense", {CScriptValue::Int(c.mask), CScriptValue::Bool(1)}).value.i, 1);
        EXPECT_EQ(npc->GetCustomObject()->GetSensationMask(), uint32_t(c.mask));
        EXPECT_EQ(Marked(npc), c.marked) << c.mask;
    }
    npc->GetCustomObject()->SetSensationMask(CCustomObjectIface::kSenseAll, false);
    EXPECT_EQ(CallExportByName(*npc, "EnableSensation", {CScriptValue::Float(1.9f), CScriptValue::Bool(1)}).value.i, 1);
    EXPECT_EQ(npc->GetCustomObject()->GetSensationMask(), 1u);
    npc->GetCustomObject()->SetHealth(0.0f);
    npc->GetCustomObject()->SetSensationMask(2, true);
    EXPECT_FALSE(Marked(npc));  // the dead are not marked
    // A part owner without hooks of its own is never marked.
    CPartOwner* owner = Owner("owner");
    owner->m_part.EnableSensationByName("Vision", true);
    EXPECT_EQ(owner->m_part.GetSensationMask(), 1u);
    owner->m_part.EnableSensationByName("", true);
    EXPECT_EQ(owner->m_part.GetSensationMask(), 15u);
    owner->m_part.EnableSensationByName("smell", false);
    EXPECT_EQ(owner->m_part.GetSensationMask(), 15u);
    EXPECT_FALSE(Marked(owner));
}

// The NPC library reaches the rules' part only through its boundary: what it asks there must be
// the part's own answer, not the boundary's do-nothing default.
TEST_F(AISceneTest, AnNpcReachesItsPartsSensesAndDistancesThroughTheBoundary)
{
    CCustomAgent* npc = Npc("npc", kSenseScript);
    CCustomObjectIface* part = npc->GetCustomObject();
    part->EnableSensationByName("hearing", true);
    EXPECT_EQ(part->GetSensationMask(), 2u);
    CPartOwner* other = Owner("other");
    const Vec3 here = npc->GetSceneObj()->GetWorldMatrix().GetTranslation();
    const Vec3 there = other->GetSceneObj()->GetWorldMatrix().GetTranslation();
    const float apart = Vec3Length(Vec3Sub(there, here));
    EXPECT_FLOAT_EQ(part->GetDistanceToPoint(Vec3Add(here, Vec3{3.0f, 4.0f, 0.0f})), 5.0f);
    EXPECT_FLOAT_EQ(part->GetDistanceTo(other->GetSceneObj()), apart);
    EXPECT_EQ(part->GetDistanceTo(nullptr), 0.0f);
}

TEST_F(AISceneTest, TheVisionBoneBindsOnTheOwnersModelOrIsReported)
{
    CCustomAgent* eyed = Npc("eyed", "variables G { string sense_vision_bone = \"Bip01 Spine\"; }\n");
    EXPECT_NE(CustomObjectOf(eyed)->GetVisionBone(), nullptr);
    TakeErrors();
    CCustomAgent* blind = Npc("blind", "variables G { string sense_vision_bone = \"Bip01 Eye\"; }\n");
    EXPECT_EQ(CustomObjectOf(blind)->GetVisionBone(), nullptr);
    EXPECT_NE(TakeErrors().find("'blind' - cannot bound bone 'Bip01 Eye'"), std::string::npos);
    EXPECT_FLOAT_EQ(CustomObjectOf(blind)->GetVisionSectors()[9], 45.0f);  // the defaults cached
}

TEST_F(AISceneTest, ScriptFunctionsAnswerAndReportBadParametersWithTheirIndex)
{
    CPartOwner* owner = Owner("owner", R"(variables G { int game_side = 1; }
Dist(string n) { return GetDistance(param.n); }
Link1() { return LinkToObject(5); }
LinkGhost() { return LinkToObject("ghost"); }
UnlinkGhost() { return UnlinkFromObject("ghost"); }
Rel(handle h) { return GetRelationship(param.h); }
Live() { return IsLive(); }
Fighting() { return IsFighting(); }
)");
    CPartOwner* target = Owner("target", "variables G { int game_side = 2; }\n", Vec3(3.0f, 4.0f, 0.0f));
    TakeErrors();
    // The functions called as a script calls them, with the kinds the interpreter hands on.
    struct {
        const char* function;
        std::vector<CScriptValue (*)()> values;
        int index;
    } const bad[] = {
        {"EnableSensation", {[] { return CScriptValue::String("x"); }, [] { return CScriptValue::Bool(1); }}, 0},
        {"EnableSensation", {[] { return CScriptValue::Int(1); }, [] { return CScriptValue::Int(5); }}, 1},
        {"GetDistance", {[] { return CScriptValue::Int(5); }}, 0},
        {"LinkToObject", {[] { return CScriptValue::Int(5); }}, 0},
        {"LinkToObject", {[] { return CScriptValue::String("target"); }, [] { return CScriptValue::Int(5); }}, 1},
        {"LinkToObject",
         {[] { return CScriptValue::String("target"); }, [] { return CScriptValue::String("b"); },
          [] { return CScriptValue::Int(5); }},
         2},
        {"UnlinkFromObject", {[] { return CScriptValue::String("target"); }, [] { return CScriptValue::Float(1.0f); }}, 1},
        {"GetRelationship", {[] { return CScriptValue::String("target"); }}, 0},
    };
    for (const auto& c : bad) {
        std::vector<CScriptValue> values;
        for (auto make : c.values)
            values.push_back(make());
        const t_script_export* record = owner->GetExportedFuncHandle(c.function);
        ASSERT_NE(record, nullptr) << c.function;
        t_script_params params{values.data(), int32_t(values.size())};
        CScriptValue answer;
        owner->CallExportFunc(record, &params, &answer);
        const std::string line = std::string("Error: Script function \"") + c.function + "\" - bad param " +
                                 std::to_string(c.index) + " type";
        EXPECT_NE(TakeErrors().find(line), std::string::npos) << c.function << " " << c.index;
        if (answer.type == SV_FLOAT)
            EXPECT_FLOAT_EQ(answer.value.f, CCustomObject::kUnknownDistance) << c.function;
        else
            EXPECT_EQ(answer.value.i, 0) << c.function << " " << c.index;
    }
    // A script's own call reaches the variadic functions' checks.
    EXPECT_EQ(CallScript(owner, "Link1").value.i, 0);
    EXPECT_NE(TakeErrors().find("Error: Script function \"LinkToObject\" - bad param 0 type"), std::string::npos);
    EXPECT_FLOAT_EQ(CallScript(owner, "Dist", {CScriptValue::String("target")}).value.f, 5.0f);
    EXPECT_FLOAT_EQ(CallScript(owner, "Dist", {CScriptValue::String("ghost")}).value.f, CCustomObject::kUnknownDistance);
    EXPECT_NE(TakeErrors().find("GetDistance: Unknown target ghost"), std::string::npos);
    EXPECT_EQ(CallScript(owner, "LinkGhost").value.i, 0);
    EXPECT_NE(TakeErrors().find("LinkToObject: Unknown target ghost"), std::string::npos);
    EXPECT_EQ(CallScript(owner, "UnlinkGhost").value.i, 0);
    EXPECT_NE(TakeErrors().find("UnlinkFromObject: Unknown target ghost"), std::string::npos);

    EXPECT_EQ(CallScript(owner, "Rel", {CScriptValue::Handle(target)}).value.i, 0);
    m_ai->SetRelationship(1, 2, 2, 0.0f, 0.0f, 0, 0.0f);
    EXPECT_EQ(CallScript(owner, "Rel", {CScriptValue::Handle(target)}).value.i, 2);

    EXPECT_EQ(CallScript(owner, "Live").value.i, 1);
    EXPECT_EQ(CallScript(owner, "Fighting").value.i, 0);
    owner->m_part.SetHealth(0.0f);
    EXPECT_EQ(CallScript(owner, "Live").value.i, 0);
    owner->m_with_part = false;  // an owner without the part is live and fighting
    EXPECT_EQ(CallScript(owner, "Live").value.i, 1);
    EXPECT_EQ(CallScript(owner, "Fighting").value.i, 1);
}

TEST_F(AISceneTest, AScriptsNumberForAnObjectIsRefusedAndZeroIsNoObject)
{
    CPartOwner* owner = Owner("owner", R"(variables G { int game_side = 1; }
RelFive() { return GetRelationship(5); }
RelNone() { return GetRelationship(0); }
)");
    TakeErrors();
    // The handler never sees 5 as an object's address: the interpreter refuses the call.
    EXPECT_EQ(CallScript(owner, "RelFive").value.i, 0);
    EXPECT_NE(TakeErrors().find("incompatible type of parameter in  \"GetRelationship\""), std::string::npos);
    // 0 is the null handle: no object, no relationship, no error.
    EXPECT_EQ(CallScript(owner, "RelNone").value.i, 0);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(AISceneTest, DamageAmountsAndPushesFollowTheType)
{
    CCustomAgent* shooter = Npc("shooter");
    CRecordingNpc* victim = Victim("victim");
    CCustomObject* part = CustomObjectOf(shooter);
    ASSERT_NE(part, nullptr);
    const Vec3 at(1.0f, 2.0f, 3.0f), along(0.0f, 0.0f, 1.0f);
    struct {
        int32_t type;
        float push;
        float expected_push;
        float factor;  // the shooter's global for the type
    } const cases[] = {
        {CCustomObject::DT_HAND, 0.0f, 0.3f, 150.0f}, {CCustomObject::DT_BAT, 0.0f, 0.6f, 26.0f},
        {CCustomObject::DT_BULLET, 0.0f, 1.0f, 51.0f}, {CCustomObject::DT_EXPLOSION, 0.0f, 1.0f, 101.0f},
        {CCustomObject::DT_HAND, 2.0f, 2.0f, 150.0f},
    };
    for (const auto& c : cases) {
        victim->m_damage.clear();
        victim->ClearPendingImpacts();
        ASSERT_TRUE(part->MakeDamage(c.type, victim->GetSceneObj(), "Bip01 Head", at, along, c.push, 2.0f, 0.0f));
        ASSERT_EQ(victim->m_damage.size(), 1u) << c.type;  // at once, not posted
        const t_damage_payload payload = PayloadOf(victim->m_damage[0]);
        EXPECT_EQ(payload.damage_type, c.type);
        EXPECT_FLOAT_EQ(payload.amount, 2.0f * c.factor);
        EXPECT_FLOAT_EQ(payload.hit_direction[2], 1.0f);
        const bool bullet = c.type == CCustomObject::DT_BULLET;
        EXPECT_EQ(payload.bullet, bullet ? 2 : 0);
        EXPECT_STREQ(payload.bone, bullet ? "Bip01 Head" : "");
        EXPECT_FLOAT_EQ(payload.hit_position[1], bullet ? 2.0f : 0.0f);
        EXPECT_EQ(victim->m_damage[0].sender_slot, shooter->GetHandle().GetSlot());
        ASSERT_EQ(victim->GetPendingImpactCount(), 1);
        EXPECT_FLOAT_EQ(victim->GetPendingImpact(0).magnitude, c.expected_push);
    }
    EXPECT_FALSE(part->MakeDamage(2, victim->GetSceneObj(), "", at, along, 1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(part->MakeDamage(CCustomObject::DT_HAND, nullptr, "", at, along, 1.0f, 1.0f, 0.0f));

    // A bone of 39 characters is carried, one of 40 leaves the field empty.
    for (size_t length : {39u, 40u}) {
        victim->m_damage.clear();
        const std::string bone(length, 'b');
        ASSERT_TRUE(part->MakeDamage(CCustomObject::DT_BULLET, victim->GetSceneObj(), bone.c_str(), at, along, 1.0f,
                                     1.0f, 0.0f));
        EXPECT_EQ(std::string(PayloadOf(victim->m_damage[0]).bone), length == 39 ? bone : "") << length;
    }
}

TEST_F(AISceneTest, OnlyAnOpponentOrNoRelationshipLetsDamageThrough)
{
    CCustomAgent* shooter = Npc("shooter", "variables G { int game_side = 1; }\n");
    CRecordingNpc* victim = Victim("victim", "variables G { int game_side = 2; }\n");
    CCustomObject* part = CustomObjectOf(shooter);
    const Vec3 at, along(1.0f, 0.0f, 0.0f);
    auto shoot = [&] {
        return part->MakeDamage(CCustomObject::DT_BULLET, victim->GetSceneObj(), "", at, along, 0.0f, 1.0f, 0.5f);
    };
    m_ai->SetRelationship(1, 2, 2, 0.5f, 1.5f, 0, 0.0f);
    EXPECT_FALSE(shoot());
    EXPECT_TRUE(victim->m_damage.empty());
    EXPECT_EQ(victim->GetPendingImpactCount(), 0);

    m_ai->SetRelationship(1, 2, 1, 0.5f, 1.5f, 0, 0.0f);
    ASSERT_TRUE(shoot());
    EXPECT_FLOAT_EQ(PayloadOf(victim->m_damage.back()).amount, 51.0f);  // blend 0.5 between 0.5 and 1.5

    m_ai->Clear();
    ASSERT_TRUE(shoot());
    EXPECT_EQ(victim->m_damage.size(), 2u);
    EXPECT_EQ(victim->GetPendingImpactCount(), 2);
}

TEST_F(AISceneTest, DamageReachesOtherOwnersPostedAndObjectsWithoutAPartAsACoreEvent)
{
    CCustomAgent* shooter = Npc("shooter");
    CCustomObject* part = CustomObjectOf(shooter);
    const Vec3 at, along(1.0f, 0.0f, 0.0f);
    CPartOwner* owner = Owner("owner");
    ASSERT_TRUE(part->MakeDamage(CCustomObject::DT_HAND, owner->GetSceneObj(), "", at, along, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(owner->GetPostedEventCount(), 1);

    auto* plain = MakeObject<CNotifiedObject>("plain", "");
    ASSERT_TRUE(part->MakeDamage(CCustomObject::DT_HAND, plain->GetSceneObj(), "", at, along, 0.0f, 1.0f, 0.0f));
    ASSERT_EQ(plain->m_notes.size(), 1u);
    const uint8_t bytes[8] = {91, 254, 100, 128, 117, 83, 237, 135};
    const CCoreEvent expected(bytes);
    EXPECT_EQ(plain->m_notes[0].m_code0, expected.m_code0);
    EXPECT_EQ(plain->m_notes[0].m_code1, expected.m_code1);

    // A dead NPC takes the event and its ragdoll counts the hit.
    CRecordingNpc* corpse = Victim("corpse");
    corpse->GetCustomObject()->SetHealth(0.0f);
    EXPECT_TRUE(part->MakeDamage(CCustomObject::DT_BULLET, corpse->GetSceneObj(), "", at, along, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(corpse->m_damage.size(), 1u);
    EXPECT_EQ(corpse->GetPendingImpactCount(), 0);
    EXPECT_EQ(corpse->GetAppliedImpactCount(), 1);

    EXPECT_FALSE(CCustomObject::IsObjectAlive(nullptr));
    EXPECT_TRUE(CCustomObject::IsObjectAlive(plain->GetSceneObj()));  // no part
    EXPECT_FALSE(CCustomObject::IsObjectAlive(corpse->GetSceneObj()));
    EXPECT_TRUE(CCustomObject::IsObjectAlive(shooter->GetSceneObj()));
}

// The rules game as the shooter's game, whose "blood" 1 (its default) turns gore on.
class CGoreGame : public CCustomGame {
public:
    using CCustomGame::CCustomGame;
    CCustomAIScene* GetAIScene() override { return m_ai_scene; }
    CCustomAIScene* m_ai_scene = nullptr;
};

TEST_F(AISceneTest, WithGoreOnADeadNpcTakesTheEventButNoPush)
{
    CGoreGame rules(m_engine.get());
    rules.m_ai_scene = m_ai.get();
    ASSERT_TRUE(rules.IsGoreEnabled());
    auto* placed = Make<CHelperObject>("gunner");
    auto made = std::make_unique<CPartOwner>(&rules, placed);
    CPartOwner* gunner = made.get();
    Adopt(placed, std::move(made), "", Vec3());
    CRecordingNpc* corpse = Victim("corpse");
    corpse->GetCustomObject()->SetHealth(0.0f);
    const Vec3 at, along(1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(gunner->m_part.MakeDamage(CCustomObject::DT_BULLET, corpse->GetSceneObj(), "", at, along, 0.0f, 1.0f,
                                           0.0f));
    EXPECT_EQ(corpse->m_damage.size(), 1u);
    EXPECT_EQ(corpse->GetAppliedImpactCount(), 0);
    // A living NPC is pushed all the same.
    CRecordingNpc* living = Victim("living");
    EXPECT_TRUE(gunner->m_part.MakeDamage(CCustomObject::DT_BULLET, living->GetSceneObj(), "", at, along, 0.0f, 1.0f,
                                          0.0f));
    EXPECT_EQ(living->GetPendingImpactCount(), 1);
    DropObject(gunner);
}

TEST_F(AISceneTest, TakenDamageRaisesTheEventUnlessTheRelationshipForbidsIt)
{
    CCustomAgent* shooter = Npc("shooter", "variables G { int game_side = 1; }\n");
    CPartOwner* owner = Owner("owner", R"(variables G { int game_side = 2; int hits = 0; string by = ""; }
C_OnTakeDamage(handle author) { global.hits = global.hits + 1; }
Hits() { return global.hits; }
)");
    CGameObjectEvent event;
    event.type = OE_DAMAGE;
    event.sender_slot = shooter->GetHandle().GetSlot();
    event.sender_serial = shooter->GetHandle().GetSerial();
    owner->m_part.RaiseOnTakeDamage(event);
    EXPECT_EQ(CallScript(owner, "Hits").value.i, 1);
    m_ai->SetRelationship(2, 1, 2, 0.0f, 0.0f, 0, 0.0f);
    owner->m_part.RaiseOnTakeDamage(event);
    EXPECT_EQ(CallScript(owner, "Hits").value.i, 1);
    t_damage_payload payload;
    payload.unconditional = 1;
    std::memcpy(event.payload, &payload, sizeof(payload));
    owner->m_part.RaiseOnTakeDamage(event);
    EXPECT_EQ(CallScript(owner, "Hits").value.i, 2);
    event.sender_slot = -1;  // no author: nothing
    owner->m_part.RaiseOnTakeDamage(event);
    EXPECT_EQ(CallScript(owner, "Hits").value.i, 2);
}

TEST(BulletFalloff, DamageAndPushFallWithTheDistance)
{
    struct {
        float distance;
        float push;
        float damage;
        float blend;
    } const cases[] = {
        {100.0f, 4.0f, 2.0f, 0.0f},    // at the const distance: the multiplicator
        {50.0f, 4.0f, 3.0f, 1.0f},     // half way: the mean of it and the maximum
        {0.0f, 4.0f, 4.0f, 1.0f},      // point blank: the maximum
        {150.0f, 3.0f, 1.5f, 0.0f},    // 5 m beyond: both fall by 5 x 0.05
        {10000.0f, 1.0f, 0.5f, 0.0f},  // far: the push 0 becomes 1, the damage is raised to the minimum
    };
    for (const auto& c : cases) {
        t_bullet_falloff_in in;
        in.distance = c.distance;
        in.const_dist = 100.0f;
        in.magnitude = 4.0f;
        in.damage = 2.0f;
        in.min_damage = 0.5f;
        in.max_damage = 4.0f;
        in.magnitude_fall = 0.05f;
        in.damage_fall = 0.05f;
        const t_bullet_falloff out = ComputeBulletFalloff(in);
        EXPECT_FLOAT_EQ(out.push, c.push) << c.distance;
        EXPECT_FLOAT_EQ(out.damage, c.damage) << c.distance;
        EXPECT_FLOAT_EQ(out.blend, c.blend) << c.distance;
    }
}

// The AI scene's world over a real subdivision, for the fly-by's sphere query and trace.
class FlyByTest : public AISceneTest {
protected:
    void SetUp() override
    {
        AISceneTest::SetUp();
        m_scene->m_subdivision = &m_real;
    }
    // A part owner on a mapped box of side 2 around the point.
    CPartOwner* Boxed(const char* name, const Vec3& at)
    {
        CPartOwner* owner = MakeObject<CPartOwner, scene_support::CBoxNode>(name, "", at);
        auto* box = static_cast<scene_support::CBoxNode*>(owner->GetSceneObj());
        box->SetBox(Vec3(at.x - 1.0f, at.y - 1.0f, at.z - 1.0f), Vec3(at.x + 1.0f, at.y + 1.0f, at.z + 1.0f));
        box->EstablishSceneLinks();
        return owner;
    }
    CDAABBSubdiv m_real{nullptr};
};

TEST_F(FlyByTest, ObjectsBesideThePathUpToTheFirstObstacleHearTheBullet)
{
    CPartOwner* shooter = Boxed("shooter", Vec3(0.0f, 0.0f, 0.0f));
    CPartOwner* near = Boxed("near", Vec3(40.0f, 10.0f, 0.0f));
    CPartOwner* far = Boxed("far", Vec3(40.0f, 14.0f, 0.0f));
    CPartOwner* wall = Boxed("wall", Vec3(60.0f, 0.0f, 0.0f));
    CPartOwner* hidden = Boxed("hidden", Vec3(80.0f, 5.0f, 0.0f));
    shooter->m_part.NotifyBulletFlyBy(Vec3(2.0f, 0.0f, 0.0f), Vec3(100.0f, 0.0f, 0.0f), 12.0f);
    EXPECT_EQ(near->GetPostedEventCount(), 1);
    EXPECT_EQ(far->GetPostedEventCount(), 0);
    EXPECT_EQ(wall->GetPostedEventCount(), 1);
    EXPECT_EQ(hidden->GetPostedEventCount(), 0);
    EXPECT_EQ(shooter->GetPostedEventCount(), 0);
    // With the wall out of the way the object farther on hears it too.
    static_cast<scene_support::CBoxNode*>(wall->GetSceneObj())->m_pickable = 0;
    shooter->m_part.NotifyBulletFlyBy(Vec3(2.0f, 0.0f, 0.0f), Vec3(100.0f, 0.0f, 0.0f), 12.0f);
    EXPECT_EQ(hidden->GetPostedEventCount(), 1);
}

TEST_F(FlyByTest, TheFrameListOfGameObjectsGivesTheNoticesTheSphereQueryGives)
{
    // Objects around a shooter, one of them with its box well off its position (the sphere meets
    // the box, the distance to the path is the position's), and an obstacle; segments in every
    // direction. Each segment's notices through the subdivision's sphere query, then through the
    // frame's list of game objects (gathered once, used for every segment): the same objects.
    CPartOwner* shooter = Boxed("shooter", Vec3(0.0f, 0.0f, 0.0f));
    std::vector<CPartOwner*> others;
    const Vec3 places[] = {Vec3(10, 0, 0),  Vec3(-8, 3, 5), Vec3(0, 11, -4), Vec3(5, -6, 12),
                           Vec3(-14, 0, -9), Vec3(3, 2, 1),  Vec3(25, 1, 0),  Vec3(-2, -13, 2)};
    for (size_t i = 0; i < std::size(places); ++i)
        others.push_back(Boxed(("other" + std::to_string(i)).c_str(), places[i]));
    auto* off = static_cast<scene_support::CBoxNode*>(others[1]->GetSceneObj());
    off->SetBox(Vec3(-30, 3, 5), Vec3(-28, 4, 6));
    off->EstablishSceneLinks();
    others.push_back(Boxed("obstacle", Vec3(0, 0, 18)));

    CFlyByObjects list;
    std::mt19937 random(212);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int heard = 0;
    for (int i = 0; i < 60; ++i) {
        const Vec3 start(unit(random) * 3, unit(random) * 3, unit(random) * 3);
        const Vec3 end = Vec3Add(start, Vec3(unit(random) * 30, unit(random) * 30, unit(random) * 30));
        std::vector<int> before, after;
        shooter->m_part.NotifyBulletFlyBy(start, end, 12.0f, nullptr);
        for (CPartOwner* other : others) {
            before.push_back(other->GetPostedEventCount());
            other->ProcessPostedEvents();
        }
        shooter->m_part.NotifyBulletFlyBy(start, end, 12.0f, &list);
        for (CPartOwner* other : others) {
            after.push_back(other->GetPostedEventCount());
            other->ProcessPostedEvents();
        }
        EXPECT_EQ(before, after) << "segment " << i;
        EXPECT_EQ(shooter->GetPostedEventCount(), 0);
        for (int count : before)
            heard += count;
    }
    EXPECT_GT(heard, 60) << "segments that notify nobody check nothing";
}

TEST_F(FlyByTest, TheFrameListRulesOutOnlySegmentsWhoseNoticesReachNoOne)
{
    // Objects far apart around the shooter (the nearest one an obstacle to segments past it), and
    // short segments and long ones towards the objects from beside the shooter: a segment the list
    // rules out notifies no one, and the shooter beside every start is no reason to keep one.
    CPartOwner* shooter = Boxed("shooter", Vec3(0.0f, 0.0f, 0.0f));
    std::vector<CPartOwner*> others;
    const Vec3 places[] = {Vec3(60, 0, 0), Vec3(-50, 20, 10), Vec3(0, -45, 40), Vec3(30, 30, -60), Vec3(0, 0, 25)};
    for (size_t i = 0; i < std::size(places); ++i)
        others.push_back(Boxed(("other" + std::to_string(i)).c_str(), places[i]));
    CScene* scene = shooter->GetSceneObj()->GetScene();
    CFlyByObjects list;
    std::mt19937 random(162);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int ruled_out = 0, heard = 0;
    for (int i = 0; i < 200; ++i) {
        // Every other segment aims past an object, by up to 20 units, and ends short of it or past it.
        const Vec3 start(unit(random) * 3, unit(random) * 3, unit(random) * 3);
        const Vec3 aim = Vec3Add(places[size_t(i / 2) % std::size(places)],
                                 Vec3(unit(random) * 20, unit(random) * 20, unit(random) * 20));
        const Vec3 end = i % 2 ? Vec3Add(start, Vec3Scale(Vec3Sub(aim, start), 0.6f + 0.3f * float(i % 4)))
                               : Vec3Add(start, Vec3(unit(random) * 8, unit(random) * 8, unit(random) * 8));
        const bool near = list.AnyNear(scene, start, end, 12.0f, shooter);
        shooter->m_part.NotifyBulletFlyBy(start, end, 12.0f, &list);
        int posted = 0;
        for (CPartOwner* other : others) {
            posted += other->GetPostedEventCount();
            other->ProcessPostedEvents();
        }
        EXPECT_TRUE(near || posted == 0) << "segment " << i;
        ruled_out += !near;
        heard += posted > 0;
    }
    EXPECT_GT(ruled_out, 20);
    EXPECT_GT(heard, 20);
}

}  // namespace
}  // namespace gameplay_test
