// The game object: events and posted events, physics impacts, the velocity
// estimate, geometry helpers, sound channels, auto-load resources, output and
// its life in the game's simulation list.
#include "game_object_fixture.h"

#include "core/server/engine_core.h"
#include "game/base/game_base.h"
#include "gameobjects/object/autoload_res.h"
#include "gameobjects/object/snd_spatial_handler.h"
#include "physics/iface/phys_types.h"
#include "physics/objects/phys_obj_support.h"

#include <cstring>

namespace gameobjects_test {
namespace {

// Records the types of the events it is given, with the damage of type 24.
class CEventProbe : public CGameObject {
public:
    using CGameObject::CGameObject;
    // Notes the event before the base class handles it, and hands back the base's result, so a
    // test sees both the order of arrival and the class's own answer.
    int OnEvent(const CGameObjectEvent& event) override
    {
        m_types.push_back(event.type);
        if (event.type == OE_DAMAGE) {
            t_damage_payload payload;
            // The payload is raw bytes in the event, so it is copied out into the typed struct and
            // not read through a cast pointer.
            std::memcpy(&payload, event.payload, sizeof(payload));
            m_damage.push_back(payload.amount);
        }
        // Posts one more event in the middle of a delivery. The count includes the event just
        // noted, so this happens only when the 100 is the first or second event seen: with {100,
        // 5, 6} the size is 1 here and a 101 joins the queue.
        if (event.type == 100 && m_types.size() < 3) {
            CGameObjectEvent later;
            later.type = 101;
            PostEvent(later);
        }
        return CGameObject::OnEvent(event);
    }
    std::vector<int32_t> m_types;
    std::vector<float> m_damage;
};

// Vectors are compared as text: std::to_string keeps six decimals, which hides smaller rounding
// differences, and a failed check prints both vectors in full.
std::string Text(const Vec3& v)
{
    // -0 and 0 read alike.
    return std::to_string(v.x + 0.0f) + " " + std::to_string(v.y + 0.0f) + " " + std::to_string(v.z + 0.0f);
}

CGameObjectEvent EventOf(int32_t type)
{
    CGameObjectEvent event;
    event.type = type;
    return event;
}

// The contact handler stores 9 only if the name it is given is "silent", so reading 9 back proves
// that the other object's name reached the script and not just that the handler ran. OnEvent
// stores whatever code it gets, which overwrites the 9.
const char* const kContactScript = R"(variables G { int code = 0; }
OnSObjBeginContact(string name, handle gobj, handle sobj) { if (param.name == "silent") global.code = 9; }
OnEvent(int code) { global.code = param.code; }
Code() { return global.code; }
)";

TEST_F(GameObjectTest, ContactsAndCodesReachTheScriptAndEveryContactIsConsumed)
{
    // This script has none of the handlers, which makes the object the case of a contact nobody in
    // the script listens to.
    CGameObject* silent = MakeObject("silent", "Nothing() { return 0; }\n");
    CGameObject* listener = MakeObject("listener", kContactScript);
    Start(silent);
    Start(listener);
    // A contact as the physics queues it (the other scene object named by its handle), delivered by
    // the game: the script hears the other object's name.
    ASSERT_EQ(QueuePhysGameEvent(m_game.get(), listener->GetSceneObj(), PHGE_CONTACT_BEGIN, silent->GetSceneObj(), {}),
              1);
    // The same contact seen from the other side: the object without a handler receives one through
    // the game's queue as well.
    ASSERT_EQ(QueuePhysGameEvent(m_game.get(), silent->GetSceneObj(), PHGE_CONTACT_BEGIN, listener->GetSceneObj(), {}),
              1);
    m_game->DeliverObjectEvents();
    EXPECT_EQ(CallScript(listener, "Code").value.i, 9);
    // Without "OnSObjBeginContact" the contact is still consumed.
    CGameObjectEvent contact = EventOf(OE_SOBJ_CONTACT_BEGIN);
    // Given straight to OnEvent this time, because the delivery through the game does not show the
    // returned value.
    EXPECT_EQ(silent->OnEvent(contact), 1);
    EXPECT_EQ(listener->OnEvent(contact), 1);

    CGameObjectEvent code = EventOf(OE_GAME_CODE);
    const int32_t value = 42;
    // The code is an int at the very start of the payload; the input action further down is laid
    // out the same way.
    std::memcpy(code.payload, &value, sizeof(value));
    EXPECT_EQ(listener->OnEvent(code), 1);
    EXPECT_EQ(CallScript(listener, "Code").value.i, 42);
    // An input action is kept but not consumed; unknown kinds are not consumed.
    CGameObjectEvent action = EventOf(OE_INPUT_ACTION);
    std::memcpy(action.payload, &value, sizeof(value));
    EXPECT_EQ(listener->OnEvent(action), 0);
    EXPECT_EQ(listener->GetLastInputAction(), 42);
    EXPECT_EQ(listener->OnEvent(EventOf(77)), 0);
}

TEST_F(GameObjectTest, PostedEventsArriveInOrderWithThosePostedMeanwhileAndTheListEndsEmpty)
{
    // The fixture owns the helper and the probe is a local, so the probe is destroyed at the end
    // of the test body, before TearDown removes the scene object it was made with.
    CHelperObject* helper = Make("probe");
    CEventProbe probe(m_game.get(), helper);
    for (int32_t type : {100, 5, 6})
        probe.PostEvent(EventOf(type));
    EXPECT_EQ(probe.GetPostedEventCount(), 3);
    probe.ProcessPostedEvents();
    // The 101 was posted while the 100 was being handled. It lands behind 5 and 6 and is still
    // delivered by the same ProcessPostedEvents call, so the queue is read until it is empty and
    // not just up to its first length.
    EXPECT_EQ(probe.m_types, (std::vector<int32_t>{100, 5, 6, 101}));
    EXPECT_EQ(probe.GetPostedEventCount(), 0);
    // Events still queued when the object goes are freed with it (the pool checks under ASan).
    probe.PostEvent(EventOf(7));
}

TEST_F(GameObjectTest, PhysicsImpactsAboveTwentyAskTheScriptForDamage)
{
    // Each row is an impact strength, the body of the script's function and the damage expected to
    // reach the object. 20.0 against 20.5 shows that the limit itself does not count as above it.
    struct {
        float strength;
        const char* answer;  // what C_EvalPhysImpact returns
        std::vector<float> damage;
    } const kCases[] = {
        {20.0f, "return 7.5;", {}},          // not above the threshold: the script is not asked
        {20.5f, "return 0.0;", {}},          // no damage
        {20.5f, "return \"hit\";", {}},      // not a float
        {20.5f, "return 7.5;", {7.5f}},
        {30.0f, "return param.b;", {3.0f}},  // the second mass comes second
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.strength) + " " + c.answer);
        // The text has to be in place before SetScript loads it. Each case uses its own script
        // name, impact0.script, impact1.script and so on, so no case can pick up the text of an
        // earlier one.
        m_scripts.m_text = std::string("C_EvalPhysImpact(float a, float b, float s) { ") + c.answer + " }\n";
        CEventProbe probe(m_game.get(), Make("impact" + std::to_string(n)));
        ASSERT_EQ(probe.SetScript(("impact" + std::to_string(n++) + ".script").c_str()), 1);
        t_phys_game_event impact;
        impact.impulse = c.strength;
        // The two masses differ so that a swap would show: the last case returns param.b and
        // expects 3, not 2.
        impact.mass_a = 2.0f;
        impact.mass_b = 3.0f;
        CGameObjectEvent event = EventOf(OE_PHYS_IMPACT);
        std::memcpy(event.payload, &impact, sizeof(impact));
        // The impact itself is answered with 0 even when it causes damage. The damage is checked
        // without a call to ProcessPostedEvents, so it has to come back through the probe's
        // OnEvent as an OE_DAMAGE event while this call is still running.
        EXPECT_EQ(probe.OnEvent(event), 0);
        EXPECT_EQ(probe.m_damage, c.damage);
    }
}

TEST_F(GameObjectTest, VelocityNeedsTwoSamplesAtLeastAFiftiethOfASecondApart)
{
    CGameObject* object = MakeObject("mover", "Nothing() { return 0; }\n");
    object->EnableVelocityEstimate(1);
    Start(object);
    // Zero stands for "no estimate yet": it is the answer with no sample here, with a single
    // sample below, and again after the reset.
    EXPECT_EQ(object->EstimatedVelocityMag(), 0.0f);
    object->OnUpdate(1.0f, 0.0f);
    EXPECT_EQ(object->GetVelocitySampleCount(), 1);
    EXPECT_EQ(object->EstimatedVelocityMag(), 0.0f);
    // 0.05 s later is not above the period: no sample.
    object->OnUpdate(1.05f, 0.05f);
    EXPECT_EQ(object->GetVelocitySampleCount(), 1);
    Matrix44 moved;
    moved.SetIdentity();
    moved.SetTranslation(Vec3(3.0f, 0.0f, 4.0f));
    object->GetSceneObj()->SetLocalTM(moved, 0);
    // The object has moved by (3, 0, 4), a length of 5, between the samples at 1.0 and 1.5, hence
    // 5 / 0.5 = 10. Dividing by the frame time of 0.45 would give about 11.1, so the times of the
    // samples are what counts.
    object->OnUpdate(1.5f, 0.45f);
    EXPECT_EQ(object->GetVelocitySampleCount(), 2);
    EXPECT_NEAR(object->EstimatedVelocityMag(), 10.0f, 1e-4f);
    object->ResetVelocityEstimate();
    EXPECT_EQ(object->EstimatedVelocityMag(), 0.0f);
}

TEST_F(GameObjectTest, SidesAndMatricesFromDirections)
{
    CGameObject* self = MakeObject("self", "");
    struct {
        float forward;
        int axis;
        int side;
    } const kCases[] = {{0.04f, 2, 0}, {-0.04f, 2, 0}, {0.06f, 2, 1}, {-0.06f, 2, -1}, {0.5f, 0, 0}, {0.5f, 3, 0}};
    int n = 0;
    for (const auto& c : kCases) {
        CGameObject* other = MakeObject("other" + std::to_string(n++), "", Vec3(0.0f, 0.0f, c.forward));
        EXPECT_EQ(self->ClassifyWhichSide(other, c.axis), c.side) << c.forward << " axis " << c.axis;
    }
    Matrix44 m;
    // A direction straight up or down has no horizontal part to build the other axes from, so it
    // is refused whatever its length.
    EXPECT_EQ(CGameObject::MatrixFromDir(Vec3(0.0f, 1.0f, 0.0f), &m), 0);
    EXPECT_EQ(CGameObject::MatrixFromDir(Vec3(0.0f, -2.0f, 0.0f), &m), 0);
    ASSERT_EQ(CGameObject::MatrixFromDir(Vec3(1.0f, 0.0f, 0.0f), &m), 1);
    // Column 2 is the direction, column 1 is up, and column 0 is their cross product: (0, 1, 0) x
    // (1, 0, 0) = (0, 0, -1).
    EXPECT_EQ(Text(m.GetColumn(2)), Text(Vec3(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(Text(m.GetColumn(0)), Text(Vec3(0.0f, 0.0f, -1.0f)));
    EXPECT_EQ(Text(m.GetColumn(1)), Text(Vec3(0.0f, 1.0f, 0.0f)));
    // MatrixToPoint faces the point horizontally and stands on it.
    ASSERT_EQ(self->MatrixToPoint(Vec3(5.0f, 9.0f, 0.0f), &m), 1);
    // From the origin to (5, 9, 0) the height of 9 is dropped from the direction, which leaves (1,
    // 0, 0), but it is kept in the translation.
    EXPECT_EQ(Text(m.GetColumn(2)), Text(Vec3(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(Text(m.GetTranslation()), Text(Vec3(5.0f, 9.0f, 0.0f)));
}

TEST_F(GameObjectTest, SoundChannelsRaiseThePositionAndRefuseUnknownChannels)
{
    CGameObject* object = MakeObject("speaker", "", Vec3(1.0f, 2.0f, 3.0f));
    const float head = m_game->GetVar(GV_SND_HEAD_PIVOT_OFFSY).AsFloat();
    // With an offset of zero, channels 0 and 1 would give the same point and the checks below
    // could not tell them apart.
    ASSERT_NE(head, 0.0f);
    CObjSndSpatialReqHandler* handler = object->GetSndSpatialReqHandler();
    Vec3 out;
    EXPECT_EQ(handler->GetPosition(static_cast<CBaseObject*>(object), 0, &out), 1);
    EXPECT_EQ(Text(out), Text(Vec3(1.0f, 2.0f + head, 3.0f)));
    EXPECT_EQ(handler->GetPosition(static_cast<CBaseObject*>(object), 1, &out), 1);
    EXPECT_EQ(Text(out), Text(Vec3(1.0f, 2.0f, 3.0f)));
    // Empties the collected output, so that the search below finds only what the refused channel
    // writes.
    Lines();
    EXPECT_EQ(handler->GetPosition(static_cast<CBaseObject*>(object), 6, &out), 0);
    // The output still held (1, 2, 3) from the call before, so the zeros show that a refused
    // channel clears it.
    EXPECT_EQ(Text(out), Text(Vec3(0.0f, 0.0f, 0.0f)));
    EXPECT_NE(Lines().find("CObjSndSpatialReqHandler: invalid sound channel"), std::string::npos);
    // One handler for every game object.
    EXPECT_EQ(MakeObject("second", "")->GetSndSpatialReqHandler(), handler);
}

// An auto-load resource that counts its loads.
class CCountingRes : public CGameObject::CAutoLoadRes {
public:
    // Returns the new count, which is nonzero on each call after a reset to 0, so it also serves
    // as the answer of a load that worked.
    int Load() override { return ++g_loads; }
    int Unload() override { return ++g_unloads; }
    // Static, so the counts can be read after the resource is gone; they also last from one test
    // to the next, which is why the test sets them to 0 first.
    static inline int g_loads = 0;
    static inline int g_unloads = 0;
};

class CCountingResFactory : public CFactory {
public:
    CCountingResFactory() { SetName("res_counting"); }
    CFactoryObject* Create() override
    {
        auto* made = new CCountingRes;
        // Ties the new resource to the factory that made it, which the object cannot know by
        // itself.
        made->SetFactory(this);
        return made;
    }
};

// A factory that exists under its name but makes an object that is no auto-load resource, so
// registration has to look at the class and not just at the name.
class CPlainFactory : public CFactory {
public:
    CPlainFactory() { SetName("plain_object"); }
    CFactoryObject* Create() override { return new CBaseObject; }
};

TEST_F(GameObjectTest, AutoLoadResourcesComeFromFactoriesOfTheirClassAndLoadWithTheObject)
{
    m_engine->RegisterFactory(new CCountingResFactory);
    m_engine->RegisterFactory(new CPlainFactory);
    CGameObject* object = MakeObject("owner", "Nothing() { return 0; }\n");
    Lines();
    EXPECT_EQ(object->RegAutoLoadRes("plain_object", "wrong", "x"), 0);
    EXPECT_EQ(object->RegAutoLoadRes("no_such_factory", "none", "x"), 0);
    const std::string lines = Lines();
    // A factory of the wrong class and a missing factory are reported with the same message, and
    // neither leaves an entry in the list.
    EXPECT_NE(lines.find("RegAutoLoadRes: \"plain_object\" - invalid factory ID"), std::string::npos) << lines;
    EXPECT_NE(lines.find("RegAutoLoadRes: \"no_such_factory\" - invalid factory ID"), std::string::npos) << lines;
    EXPECT_TRUE(object->GetAutoLoadList().empty());

    CCountingRes::g_loads = CCountingRes::g_unloads = 0;
    ASSERT_EQ(object->RegAutoLoadRes("res_counting", "counter", "FILE.DAT"), 1);
    CGameObject::CAutoLoadRes* resource = object->FindAutoLoadRes("counter");
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(resource->GetFileName(), "FILE.DAT");
    EXPECT_EQ(resource->IsOwned(), 1);
    Start(object);
    // Entering the simulation loads the resource and leaving it unloads it, once each; a second
    // load in registration or start would make this count 2.
    EXPECT_EQ(CCountingRes::g_loads, 1);
    EXPECT_EQ(m_game->RemoveFromSimulation(object, 0), 1);
    EXPECT_EQ(CCountingRes::g_unloads, 1);
}

TEST_F(GameObjectTest, OutputIsCutToItsBufferAndTimedLinesNameTimeAndObject)
{
    CGameObject* object = MakeObject("talker", "");
    m_game->m_time = 2.5f;
    // Well above the length that can be written, so each of the three long lines below has to be
    // cut.
    const std::string long_text(5000, 'x');
    Lines();
    object->Error("%s", long_text.c_str());
    object->Log("%s", long_text.c_str());
    object->TimedError("%s", long_text.c_str());
    object->TimedLog("hello %d", 7);
    const std::string lines = Lines();
    // The two searches fix the length from both sides: some line holds a run of 1023, and none
    // holds 1024. That is a buffer of 1024 characters with its closing zero. Lines are joined by
    // line breaks, so runs of neighbouring lines cannot merge into a longer one.
    EXPECT_NE(lines.find(std::string(1023, 'x')), std::string::npos);
    EXPECT_EQ(lines.find(std::string(1024, 'x')), std::string::npos);
    EXPECT_NE(lines.find("2.500 : \"talker\" : hello 7"), std::string::npos) << lines;
    // Two categories built in a row each keep their own text.
    const std::string first = CGameObject::ConcatCategory("Agents\\", "Soldier");
    // A null second part adds nothing and leaves the category as it is.
    const std::string second = CGameObject::ConcatCategory("Vehicles\\", nullptr);
    EXPECT_EQ(first, "Agents\\Soldier");
    EXPECT_EQ(second, "Vehicles\\");
}

TEST_F(GameObjectTest, AnObjectDeletedWhileSimulatedLeavesTheGameWithoutRunningItsEnd)
{
    CGameObject* object = MakeObject("doomed", "variables G { int ended = 0; }\nOnDestroy { global.ended = 1; }\n");
    Start(object);
    ASSERT_EQ(m_game->GetSimulationList().GetCount(), 1);
    // The same order as in DropObject: the scene object lives on until TearDown, so its link goes
    // before the object does.
    object->GetSceneObj()->BindGameObject(nullptr);
    // Deletes the object without RemoveFromSimulation, so its destructor has to take it off the
    // game's list; otherwise the list would keep a pointer to freed memory and the name search
    // below would follow it.
    m_objects.pop_back();
    EXPECT_EQ(m_game->GetSimulationList().GetCount(), 0);
    EXPECT_EQ(m_game->FindSimulatedObject("doomed"), nullptr);
}

}  // namespace
}  // namespace gameobjects_test
