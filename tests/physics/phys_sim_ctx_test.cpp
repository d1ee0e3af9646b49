// The simulation context base over the fake scene: the object-state block saved and restored in
// both stream forms (names twice, unknown names, other sizes and malformed blocks), the impact
// callback's game events and effects, and the forwarding of effect requests.
#include "phys_bodies_fixture.h"

#include <cstring>

namespace phys_test {
namespace {

using phys_support::CStateObject;

// The scene of these tests holds one object of each sort the state block treats differently: no
// state bytes, 136 bytes, 9000 bytes, and a scene object with no physical object behind it.
// Entries are looked up by these names, and the order fixes the indices used below: m_objects[1]
// is the crate and m_objects[3] the plain one.
class PhysSimCtxTest : public PhysBodiesTest {
protected:
    void SetUp() override
    {
        PhysBodiesTest::SetUp();
        AddObject("empty", &m_empty);
        AddObject("crate", &m_crate);
        AddObject("hull", &m_hull);
        AddObject("plain", nullptr);
    }

    CStateObject m_empty{0};
    CStateObject m_crate{136, 0x11};
    CStateObject m_hull{9000, 0x22};
};

TEST_F(PhysSimCtxTest, SavedStatesReadBackInBothForms)
{
    for (int binary : {0, 1}) {
        m_crate.state.assign(136, uint8_t(0x30 + binary));
        m_hull.state.assign(9000, uint8_t(0x40 + binary));
        const std::string bytes = Written(binary, [&](COStream* out) { EXPECT_EQ(m_ctx.SaveObjectStates(out, nullptr), 1); });
        const std::vector<std::string> log = phys_support::TakeMessages();
        ASSERT_EQ(log.size(), 1u);
        // rfind with position 0 tests for a prefix, so the rest of the line is left open. Two
        // objects are counted: the empty and the plain one add no entry.
        EXPECT_EQ(log[0].rfind("L: CPhysSimCtx: state serialized (2 objects) in ", 0), 0u) << log[0];
        // Wiped, so that the saved bytes can only come back through the stream.
        m_crate.state.assign(136, 0);
        m_hull.state.assign(9000, 0);
        EXPECT_EQ(ReadBack(bytes, binary, [&](CIStream* in) { return m_ctx.LoadObjectStates(in, nullptr); }), 1);
        EXPECT_EQ(m_crate.state, std::vector<uint8_t>(136, uint8_t(0x30 + binary)));
        EXPECT_EQ(m_hull.state, std::vector<uint8_t>(9000, uint8_t(0x40 + binary)));
        EXPECT_EQ(m_empty.loads, 0);
        EXPECT_TRUE(phys_support::TakeMessages().empty());
    }
}

TEST_F(PhysSimCtxTest, ASceneWithoutStatesSavesAnEmptyBlock)
{
    m_scene.m_objects = {m_objects[0].get(), m_objects[3].get()};  // the empty and the plain object
    const std::string members = Written(0, [&](COStream* out) { m_ctx.Write(out, nullptr); });
    const std::string bytes = Written(0, [&](COStream* out) { m_ctx.SaveObjectStates(out, nullptr); });
    // The text form gives the opening brace, the integer 1 and the context's own members, then at
    // once the closing brace, as neither object adds an entry.
    EXPECT_EQ(bytes, "{\n1\n" + members + "}\n");
    const std::vector<std::string> log = phys_support::TakeMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("L: CPhysSimCtx: state serialized (0 objects) in ", 0), 0u) << log[0];
}

// One entry of a hand-written block: a name (an identifier when ident), a size and that many bytes.
struct t_entry {
    const char* name;
    int32_t size;
    uint8_t fill;
    int ident = 0;
};

TEST_F(PhysSimCtxTest, BlocksSkipWhatTheyCannotRestore)
{
    // An unknown name or a wrong size is logged and its bytes are skipped, so the answer stays 1.
    // A number in place of a name, or a size that is negative or beyond the stream, ends the read
    // with 0. Entries restored before the stop keep their new state: 0x08 stands although the
    // answer is 0.
    const struct {
        std::vector<t_entry> entries;
        const char* tail;  // what follows the entries in place of "}"
        int answer;
        uint8_t crate;     // the crate's first byte afterwards
        int loads;
        std::vector<std::string> messages;
    } cases[] = {
        {{{"crate", 136, 0x01}, {"CRATE", 136, 0x02, 1}}, nullptr, 1, 0x02, 2, {}},  // twice: the later wins
        {{{"ghost", 4, 0x03}, {"crate", 136, 0x04}}, nullptr, 1, 0x04, 1,
         {"E: CPhysSimCtx: phys-obj \"ghost\" not found"}},
        {{{"plain", 8, 0x05}, {"crate", 135, 0x06}, {"crate", 136, 0x07}}, nullptr, 1, 0x07, 1,
         {"E: CPhysSimCtx: phys-obj \"plain\" not found", "E: CPhysSimCtx: phys-obj \"crate\" state buffer size mismatch"}},
        {{{"crate", 136, 0x08}}, "2.5", 0, 0x08, 1, {}},          // a number where a name goes
        {{{"ghost", 1 << 30, 0x09}}, nullptr, 0, 0x11, 0,          // more bytes than the stream holds
         {"E: CPhysSimCtx: phys-obj \"ghost\" not found"}},
        {{{"crate", -4, 0x0A}}, nullptr, 0, 0x11, 0, {"E: CPhysSimCtx: phys-obj \"crate\" state buffer size mismatch"}},
    };
    for (int binary : {0, 1}) {
        for (const auto& c : cases) {
            const std::string bytes = Written(binary, [&](COStream* out) {
                out->BeginBlock();
                // Saving writes 1 here; the blocks that read back with 1 show that the loader does
                // not insist on that value.
                out->WriteInt(7);
                m_ctx.Write(out, nullptr);
                for (const t_entry& e : c.entries) {
                    // The name may be a quoted string or a bare identifier, and CRATE finds the
                    // crate: the lookup ignores case.
                    if (e.ident)
                        out->WriteIdentifier(e.name);
                    else
                        out->WriteString(e.name);
                    out->WriteInt(e.size);
                    // The declared size is written as it stands, but bytes follow only for sizes
                    // from 1 to 4095. So 1 << 30 announces a gigabyte that is not there, without
                    // the test building it, and -4 has no bytes either.
                    const std::vector<uint8_t> state(e.size > 0 && e.size < 4096 ? size_t(e.size) : 0, e.fill);
                    out->WriteBytes(state.data(), int(state.size()));
                }
                if (c.tail)
                    out->Printf("%s\n", c.tail);
                else
                    out->EndBlock();
            });
            // 0x11 is the fill of no entry, so finding it afterwards proves that nothing was
            // loaded.
            m_crate.state.assign(136, 0x11);
            m_crate.loads = 0;
            EXPECT_EQ(ReadBack(bytes, binary, [&](CIStream* in) { return m_ctx.LoadObjectStates(in, nullptr); }), c.answer)
                << binary << " " << c.entries[0].name;
            EXPECT_EQ(m_crate.state[0], c.crate) << binary << " " << c.entries[0].name;
            EXPECT_EQ(m_crate.loads, c.loads) << binary << " " << c.entries[0].name;
            EXPECT_EQ(phys_support::TakeMessages(), c.messages) << binary << " " << c.entries[0].name;
        }
    }
}

TEST_F(PhysSimCtxTest, ABlockTheObjectRefusesIsReportedByNameAndTheReadGoesOn)
{
    m_crate.state.assign(136, 0x30);
    m_hull.state.assign(9000, 0x40);
    const std::string bytes = Written(1, [&](COStream* out) { EXPECT_EQ(m_ctx.SaveObjectStates(out, nullptr), 1); });
    // Drops the line that saving logged, so that the last check sees only what loading reports.
    phys_support::TakeMessages();
    m_crate.state.assign(136, 0x11);
    m_hull.state.assign(9000, 0);
    m_crate.refuse = 1;
    EXPECT_EQ(ReadBack(bytes, 1, [&](CIStream* in) { return m_ctx.LoadObjectStates(in, nullptr); }), 1);
    // The load was tried once and refused: the count rises although the state stays. The hull
    // follows the crate in the block, so its restored state shows that the crate's bytes were
    // consumed all the same.
    EXPECT_EQ(m_crate.loads, 1);
    EXPECT_EQ(m_crate.state[0], 0x11) << "kept";
    EXPECT_EQ(m_hull.state[0], 0x40) << "the next object still reads";
    EXPECT_EQ(phys_support::TakeMessages(),
              std::vector<std::string>{"E: CPhysSimCtx: phys-obj \"crate\" state refused; its state is kept"});
}

TEST_F(PhysSimCtxTest, ImpactsQueueEventsWhileAGameIsCurrentAndAlwaysReachTheEffects)
{
    CStateObject dynamic, fixed(0);
    dynamic.mass = 80.0f;
    fixed.m_create_flags = PHCF_STATIC;
    phys_support::CPhysSceneObject* owner_a = AddObject("a", &fixed, 1);
    phys_support::CPhysSceneObject* owner_b = AddObject("b", &dynamic, 1);
    fixed.m_owner = owner_a;
    dynamic.m_owner = owner_b;
    // Its m_owner is never set, so an impact with it has a scene object on one side only.
    CStateObject unowned;
    const struct {
        std::vector<float> speeds;  // element 7 of each contact
        int game;
        CPhysObjBase* b;
        size_t queued;  // per game object
        size_t effects;
    } cases[] = {
        {{}, 1, &dynamic, 0, 0},  // no contacts: nothing at all
        {{0.5f, 3.0f, -1.0f}, 1, &dynamic, 1, 1},
        {{0.0f, -2.0f}, 1, &dynamic, 0, 1},  // no approach: effects only
        {{3.0f}, 0, &dynamic, 0, 1},         // no current game: effects only
        {{3.0f}, 1, &unowned, 0, 1},         // B has no owner
    };
    for (const auto& c : cases) {
        m_core.game = c.game ? &m_game : nullptr;
        std::vector<CPhysSimCtx::t_contact_entry> contacts(c.speeds.size());
        for (size_t i = 0; i < c.speeds.size(); ++i)
            contacts[i].m_approach_speed = c.speeds[i];
        CPhysSimCtx::t_contact_set set;
        set.m_obj_a = &fixed;
        set.m_obj_b = c.b;
        set.m_contacts = contacts.data();
        set.m_count = int32_t(contacts.size());
        m_effects.impacts.clear();
        EXPECT_EQ(m_ctx.ImpactCallback(&set), 1);
        // An impact that queues makes one event per side, hence twice the count. The second case
        // has 0.5, 3 and -1: one approaching contact is enough, and three contacts still make one
        // event for each side.
        EXPECT_EQ(m_game.GetObjectEventCount(), 2 * c.queued) << c.speeds.size();
        ASSERT_EQ(m_effects.impacts.size(), c.effects) << c.speeds.size();
        if (c.effects) {
            const t_impact_record& impact = m_effects.impacts[0];
            EXPECT_EQ(impact.a, owner_a);
            EXPECT_EQ(impact.b, c.b->m_owner);
            EXPECT_EQ(impact.count, set.m_count);
            // The effects get the contacts as a flat run of floats, 14 to a contact, with the
            // approach speed at 7: the second contact's is element 21.
            EXPECT_FLOAT_EQ(impact.contact[7], c.speeds[0]);
            if (set.m_count > 1) {
                EXPECT_FLOAT_EQ(impact.contact[14 + 7], c.speeds[1]);
            }
        }
        m_game.DeliverObjectEvents();
    }
    ASSERT_EQ(owner_a->m_game_object->events.size(), 1u);
    ASSERT_EQ(owner_b->m_game_object->events.size(), 1u);
    const CGameObjectEvent& event = owner_a->m_game_object->events[0];
    EXPECT_EQ(event.type, 23);
    EXPECT_FLOAT_EQ(event.time, -1.0f);
    t_phys_game_event payload;
    std::memcpy(&payload, event.payload, sizeof(payload));
    EXPECT_EQ(payload.other_slot, owner_b->GetSceneObjectRef()->GetSlot());
    EXPECT_EQ(payload.other_serial, owner_b->GetSceneObjectRef()->GetSerial());
    EXPECT_EQ(payload.reserved, 0);
    // The event carries 3, the largest of the case's speeds 0.5, 3 and -1.
    EXPECT_FLOAT_EQ(payload.impulse, 3.0f);
    EXPECT_FLOAT_EQ(payload.mass_a, 1e9f);  // the static object
    EXPECT_FLOAT_EQ(payload.mass_b, 80.0f);
    std::memcpy(&payload, owner_b->m_game_object->events[0].payload, sizeof(payload));
    EXPECT_EQ(payload.other_slot, owner_a->GetSceneObjectRef()->GetSlot());
}

TEST_F(PhysSimCtxTest, EffectRequestsNamingASceneObjectReachTheReceiver)
{
    CPhysSimCtx::t_effect_request request;
    request.kind = t_effect_record::RIFLE_SHELL;
    request.position = Vec3(1, 2, 3);
    // Answers 1 too, but the single effect recorded below shows that a request without an object
    // is not passed on.
    EXPECT_EQ(m_ctx.PlayEffect(&request), 1);  // no object
    request.object = m_objects[1].get();
    EXPECT_EQ(m_ctx.PlayEffect(&request), 1);
    ASSERT_EQ(m_effects.effects.size(), 1u);
    EXPECT_EQ(m_effects.effects[0].object, m_objects[1].get());
    EXPECT_EQ(m_effects.effects[0].kind, t_effect_record::RIFLE_SHELL);
    EXPECT_FLOAT_EQ(m_effects.effects[0].position.y, 2.0f);
    // With no receiver the request is dropped and the answer is still 1.
    m_core.effects = nullptr;
    EXPECT_EQ(m_ctx.PlayEffect(&request), 1);
}

}  // namespace
}  // namespace phys_test
