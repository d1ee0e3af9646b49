// The geometry node's own behaviour: the render-atom protocol as the
// renderer runs it over a small store, the "physics" path step, the physics
// actions of its entity, the flags normalised at load, its record and the
// entity-event targets.
#include "scene_fixture.h"

#include "core/entity/entity.h"
#include "script/object/script_value.h"
#include "scene/object/geometry_node.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/box_node.h"
#include "support/scene/render_atom_harness.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;
using scene_support::CRenderAtomHarness;
using testing::HasSubstr;

// A physical object that records the actions it is asked for and answers 1.
class CActionPhys : public CFakeRigid {
public:
    using CFakeRigid::CFakeRigid;
    // Both action calls write to one list with a prefix, so a test can check the kind, the name
    // and the order of the requests together.
    int StartAction(const char* name) override
    {
        actions.push_back(std::string("start ") + name);
        return 1;
    }
    int StopAction(const char* name) override
    {
        actions.push_back(std::string("end ") + name);
        return 1;
    }
    std::vector<std::string> actions;
};

// A box node with an optional physical object, light-map proxies and entity class.
class CPhysNode : public CBoxNode {
public:
    using CBoxNode::CBoxNode;
    CBaseObject* GetPhysObject() override { return m_phys; }
    // Only whether the result is null matters here: the mark makes the node count as light-mapped
    // in OnLoaded. The pointer is not meant to be called through.
    ILightMapNodeSet* GetLightMapNode() override { return m_light_mapped ? reinterpret_cast<ILightMapNodeSet*>(this) : nullptr; }
    // Not owned; tests point it at a local object.
    CBaseObject* m_phys = nullptr;
    int m_light_mapped = 0;
};

// One entity class with an empty body, enough for SetEntity to bind a node.
const char* const kEntities = R"(
plain { }
)";

// Defines the entity class and the extensions before any node is made, since the tests bind
// entities and write records that depend on them.
class GeometryNodeTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineEntities(kEntities), 1) << TakeErrors();
        ASSERT_EQ(DefineExtensions(""), 1);  // object records carry the data-extension block
    }
    CPhysNode* Node(const char* name, int atoms = 0)
    {
        CPhysNode* node = Make<CPhysNode>(name);
        node->m_atom_count = atoms;
        return node;
    }
};

// One slot of the store stays unused. With 2 prefilled and 2 from the small node, 8 - 1 - 4 leaves
// 3, too few for 5 atoms, so the store is flushed and the large node is asked again. That makes
// four calls: one each for small and empty, two for large.
TEST_F(GeometryNodeTest, ARefusedNodeIsAskedOnceMoreWithTheWholeStore)
{
    CPhysNode* small = Node("small", 2);
    CPhysNode* empty = Node("empty", 0);
    CPhysNode* large = Node("large", 5);  // fits the empty store of 8 (7 free), not what is left
    CRenderAtomHarness harness(8);
    harness.Prefill(2);
    ASSERT_EQ(harness.Gather({small, empty, large}), 1);
    EXPECT_EQ(harness.flushes, 1);
    EXPECT_EQ(harness.calls, 4);
    EXPECT_EQ(harness.overruns, 0);
    ASSERT_EQ(harness.drawn.size(), 9u);  // 2 prefilled + 2, then 5
    EXPECT_EQ(harness.drawn[2].node, small);
    EXPECT_EQ(harness.drawn[4].node, large);
    // These two atoms lie on either side of the flush and must carry different serials.
    EXPECT_NE(harness.drawn[2].serial, harness.drawn[4].serial);

    // A node with nothing to draw answers 1 with count 0.
    harness.request.count = 5;
    // With no room at all the empty node must still succeed, and the stale count of 5 must be
    // overwritten rather than left standing.
    harness.request.capacity = 0;
    EXPECT_EQ(empty->GetRenderAtoms(&harness.request), 1);
    EXPECT_EQ(harness.request.count, 0);

    // One that does not fit even the empty store fails the pass.
    CPhysNode* huge = Node("huge", 8);
    CRenderAtomHarness second(8);
    // 8 atoms exceed the 7 free slots even after a flush, so the second refusal is final: one call
    // for small and two for huge.
    EXPECT_EQ(second.Gather({small, huge}), 0);
    EXPECT_EQ(second.calls, 3);
}

TEST_F(GeometryNodeTest, ThePhysicsStepReachesThePhysicalObjectAndFallsBackWithoutOne)
{
    CActionPhys phys;
    CPhysNode* node = Node("door");
    // Reset to -1 before each lookup, so a value left by an earlier call cannot pass for a new
    // one.
    int32_t consumed = -1;
    EXPECT_EQ(node->GetSubObject(*CPath("PHYSICS.x"), &consumed), nullptr) << "no physical object";
    node->m_phys = &phys;
    consumed = -1;
    EXPECT_EQ(node->GetSubObject(*CPath("Physics.x"), &consumed), &phys);
    // Only the first of the path's two steps is used up; "x" remains for the object returned.
    EXPECT_EQ(consumed, 1);
    consumed = -1;
    node->SetEntity("plain");
    EXPECT_EQ(node->GetSubObject(*CPath("entity"), &consumed), node->GetEntity()) << "the scene object's steps";
}

TEST_F(GeometryNodeTest, PhysActionsTakeExactlyOneString)
{
    CActionPhys phys;
    CPhysNode* node = Node("door");
    ASSERT_EQ(node->SetEntity("plain"), 1);
    CEntity* entity = node->GetEntity();
    const CScriptValue one[] = {CScriptValue::String("open")};
    const CScriptValue two[] = {CScriptValue::String("open"), CScriptValue::String("fast")};
    const CScriptValue number[] = {CScriptValue::Int(3)};
    CScriptValue result;
    EXPECT_EQ(entity->ExecScriptFunc("StartPhysAction", one, 1, &result), 0) << "no physical object";
    node->m_phys = &phys;
    // Wrong argument counts and types are refused before the physical object is reached, which the
    // empty action list proves. The call below in lower case shows that function names match in
    // any case.
    EXPECT_EQ(entity->ExecScriptFunc("StartPhysAction", two, 2, &result), 0);
    EXPECT_EQ(entity->ExecScriptFunc("StartPhysAction", number, 1, &result), 0);
    EXPECT_TRUE(phys.actions.empty());
    EXPECT_EQ(entity->ExecScriptFunc("startphysaction", one, 1, &result), 1);
    EXPECT_EQ(entity->ExecScriptFunc("EndPhysAction", one, 1, &result), 1);
    EXPECT_THAT(phys.actions, testing::ElementsAre("start open", "end open"));
    // Other functions are the script's: the node has none.
    TakeErrors();
    EXPECT_EQ(entity->ExecScriptFunc("Open", one, 1, &result), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("No script object"));
    // A clone is a geometry-node entity again.
    CPhysNode* copy = Node("copy");
    copy->m_phys = &phys;
    // The clone is bound to the copy, not to the original node, so the copy needs its own physical
    // object pointer. The test owns the clone, as it is never set on the node.
    std::unique_ptr<CEntity> cloned(entity->Clone(copy));
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->ExecScriptFunc("EndPhysAction", one, 1, &result), 1);
}

// Each row gives the flags before loading and the exact flags expected after it. 0x80 marks a
// static candidate: it is set for the first four rows and withheld by 0x20000, by moving physics
// or, as checked at the end, by an entity. A world node keeps 0x400 and does not gain 0x2000, but
// on a prefab instance 0x400 is cleared and 0x1000 and 0x2000 are set instead.
TEST_F(GeometryNodeTest, OnLoadedNormalisesTheSavedFlags)
{
    CActionPhys moving(0x4);
    const struct {
        const char* name;
        uint32_t flags;     // saved flags before
        uint32_t rt_flags;  // runtime flags
        int light_mapped;
        CBaseObject* phys;
        uint32_t expected;
    } cases[] = {
        {"plain", 0, 0, 0, nullptr, 0x80 | 0x2000},
        {"world", 0x400, 0, 0, nullptr, 0x80 | 0x400},
        {"prefab world", 0x400, SO_PREFAB_INSTANCE, 0, nullptr, 0x80 | 0x1000 | 0x2000},
        {"light-mapped", 0, 0, 1, nullptr, 0x80 | 0x1000 | 0x2000},
        {"not a candidate", 0x20000, 0, 0, nullptr, 0x20000 | 0x2000},
        {"moving physics", 0x2000, 0, 0, &moving, 0x2000},
    };
    for (const auto& c : cases) {
        CPhysNode* node = Node(c.name);
        node->SetSysFlags(c.flags);
        // The sun mark here and the cache id of 7 below are planted so that OnLoaded has something
        // to clear. The node's existing runtime flags are kept by the OR.
        node->SetRtFlags(node->GetRtFlags() | c.rt_flags | SO_SUN_VIS_MARK);
        node->m_light_mapped = c.light_mapped;
        node->m_phys = c.phys;
        node->m_light_cache_id = 7;
        TakeErrors();
        EXPECT_EQ(node->OnLoaded(), 1);
        EXPECT_EQ(node->GetSysFlags(), c.expected) << c.name;
        EXPECT_EQ(node->GetRtFlags() & SO_SUN_VIS_MARK, 0u) << c.name;
        EXPECT_EQ(node->m_light_cache_id, 0) << c.name;
        const std::string errors = TakeErrors();
        // Only the prefab row may report anything; for the others even one stray error line fails.
        if (c.rt_flags & SO_PREFAB_INSTANCE)
            EXPECT_THAT(errors, HasSubstr("Prefab \"prefab world\" tagged as world node: world-node flag cleared"));
        else
            EXPECT_EQ(errors, "") << c.name;
    }
    // A node with an entity is no static candidate.
    CPhysNode* bound = Node("bound");
    ASSERT_EQ(bound->SetEntity("plain"), 1);
    bound->OnLoaded();
    // The "plain" row has the same starting flags and does get 0x80, so the entity alone makes the
    // difference.
    EXPECT_EQ(bound->GetSysFlags() & 0x80, 0u);
}

TEST_F(GeometryNodeTest, TheRecordRoundTripsAndRefusesAWrongTail)
{
    CPhysNode* node = Node("crate");
    node->SetSysFlags(0x4000);
    for (int binary : {0, 1}) {
        const std::string bytes = WriteRecord(node, binary);
        CPhysNode* read = Node("read");
        ASSERT_EQ(ReadRecord(read, bytes, binary), 1) << binary;
        EXPECT_EQ(read->GetSysFlags(), 0x4000u);
        // Writing the read node again and comparing bytes also covers record fields that have no
        // check of their own.
        EXPECT_EQ(WriteRecord(read, binary), bytes);
    }
    // The scene object's record followed by a tail of the wrong kinds.
    const std::string base = WrittenBytes(0, [&](COStream& out) { return node->CSceneObject::WriteRecord(&out); });
    // The base was written through the qualified CSceneObject call, which bypasses the override
    // and so ends before the geometry node's own tail. That tail is two integers: a string in
    // either place or 1.5 in the first is refused.
    for (const char* bad : {"\"x\" 1.0\n", "1 \"x\"\n", "1.5 1\n"}) {
        CPhysNode* read = Node("bad");
        EXPECT_EQ(ReadRecord(read, base + bad, 0), 0) << bad;
    }
    // The same base with a proper tail is accepted, so the refusals above come from the tail and
    // not from the base.
    EXPECT_EQ(ReadRecord(Node("good"), base + "1 7\n", 0), 1);
}

// A target must be a named object with an entity. A node without one, an unknown name, an empty
// name and a null name all give null.
TEST_F(GeometryNodeTest, EventTargetsAreFoundByName)
{
    CPhysNode* owner = Node("owner");
    CPhysNode* target = Node("target");
    Node("unbound");
    ASSERT_EQ(target->SetEntity("plain"), 1);
    EXPECT_EQ(ResolveEventTarget(owner, "target"), target->GetEntity());
    EXPECT_EQ(ResolveEventTarget(owner, "unbound"), nullptr);
    EXPECT_EQ(ResolveEventTarget(owner, "missing"), nullptr);
    EXPECT_EQ(ResolveEventTarget(owner, ""), nullptr);
    EXPECT_EQ(ResolveEventTarget(owner, nullptr), nullptr);
}

TEST_F(GeometryNodeTest, BoundingSphereEnclosesTheLocalBox)
{
    CPhysNode* node = Node("box");
    node->SetBox(Vec3(-1, -2, -3), Vec3(1, 2, 3));
    float sphere[4];
    ASSERT_EQ(node->GetBoundingSphere(sphere), 1);
    // Approximate: never smaller than the box's own sphere, every corner inside.
    EXPECT_GE(sphere[3], std::sqrt(14.0f));
    // The box's half diagonal is sqrt(1 + 4 + 9), about 3.74, so the radius may reach about 4.86
    // before the sphere counts as too loose.
    EXPECT_LT(sphere[3], 1.3f * std::sqrt(14.0f));
    // The three low bits of i choose the sign on each axis: 5 gives (1, -2, 3). The factor 1.0001
    // allows for rounding when a corner lies on the sphere.
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? 1.0f : -1.0f, (i & 2) ? 2.0f : -2.0f, (i & 4) ? 3.0f : -3.0f);
        const Vec3 d(corner.x - sphere[0], corner.y - sphere[1], corner.z - sphere[2]);
        EXPECT_LE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), sphere[3] * 1.0001f) << i;
    }
}

}  // namespace
}  // namespace scene_test
