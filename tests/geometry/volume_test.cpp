// The oriented-box volume: line-of-sight and line-of-fire traces, the scale
// folded into the box (and a zero axis refused), its node-space bounds, its
// record in both forms, collision queries, copies and the physics box on a
// fake simulation context.
#include "model_scene_fixture.h"

#include "geometry/volume/volume.h"
#include "mesh/render_atom.h"
#include "scene/subdivision/scene_queries.h"
#include "support/core/dotted_path.h"
#include "support/geometry/lmap_streams.h"
#include "support/physics/fake_sim_ctx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

using testing::HasSubstr;

// A rigid body that notes the calls a volume makes on it.
class CNotingRigid : public CFakeRigid {
public:
    using CFakeRigid::CFakeRigid;
    int SetShapeOrientedBox(const Vec3* half, const Matrix44* local) override
    {
        // The values are copied, so the test can inspect them after the caller's vector and matrix
        // are gone.
        box_half = *half;
        box_local = *local;
        calls.push_back("oriented box");
        return 1;
    }
    int SetShapeBox(const Vec3* half) override
    {
        // Leaves box_local untouched, since this call brings no local transform; a test reading it
        // would see the value from an earlier oriented call.
        box_half = *half;
        calls.push_back("box");
        return 1;
    }
    void SetContactSwitches(int first, int second) override
    {
        // Arguments go into the text, so one comparison of the list checks the order of calls and
        // their values together: SetBodyFlag(2, 0) is noted as "flag 2 0".
        calls.push_back("switches " + std::to_string(first) + " " + std::to_string(second));
    }
    int SetBodyFlag(int kind, int on) override
    {
        calls.push_back("flag " + std::to_string(kind) + " " + std::to_string(on));
        return 1;
    }
    // A body of the target context, as the plug-in's copies are.
    CPhysObjBase* Clone(CPhysSimCtx* target, CSceneObject*) override { return target->CreatePhysObj(0, m_create_flags); }
    Vec3 box_half;
    Matrix44 box_local;
    std::vector<std::string> calls;
};

// A context whose bodies note their calls (none when refuse is set).
class CNotingSimCtx : public FakeSimCtx {
public:
    CPhysObjBase* CreatePhysObj(int type, int flags) override
    {
        // Refuses before anything is recorded, so made and bodies_made keep describing only bodies
        // that exist.
        if (refuse)
            return nullptr;
        made.push_back({type, flags});
        bodies_made.push_back(std::make_unique<CNotingRigid>(flags));
        // The context keeps ownership; the raw pointer stays valid until DestroyPhysObj erases the
        // entry or the context itself goes.
        return bodies_made.back().get();
    }
    int DestroyPhysObj(CPhysObjBase* object) override
    {
        // Counts every call, including one for an object that is not in the list.
        ++destroyed;
        for (auto at = bodies_made.begin(); at != bodies_made.end(); ++at) {
            if (at->get() == object) {
                // Erasing frees the body and invalidates the iterator, so the loop has to stop
                // here.
                bodies_made.erase(at);
                break;
            }
        }
        return 1;
    }
    int refuse = 0;
    int destroyed = 0;
    // Type and flags of each body in order of creation. Bodies made by CNotingRigid::Clone are
    // listed too, since it goes through CreatePhysObj.
    std::vector<std::pair<int, int>> made;
    // Held by pointer, so a body's address does not change when the vector grows.
    std::vector<std::unique_ptr<CNotingRigid>> bodies_made;
};

// The fixture owns the volumes and the context, while the scene comes from the base class. Volumes
// refer to both, so they have to be destroyed first; TearDown sees to that.
class VolumeTest : public ModelRecordsTest {
protected:
    // The physics record as a value of 48 bytes: the kind first.
    bool WriteDefinitions() override
    {
        // One UINT32 and eleven FLOATs make 4 + 11 x 4 = 48 bytes. The record is attached to
        // CGeometryNode under the name "physics", the pair SetPhysicsKind looks up.
        fixture::WriteFile(m_dir / "DATA/DDE/physics.dde",
                           "struct PhysRecord { UINT32 kind = 0; FLOAT p1; FLOAT p2; FLOAT p3; FLOAT p4; FLOAT p5;"
                           " FLOAT p6; FLOAT p7; FLOAT p8; FLOAT p9; FLOAT p10; FLOAT p11; };\n"
                           "extend CSceneObject { }\nextend CGeometryNode { PhysRecord physics; }\n");
        return true;
    }
    void SetUp() override
    {
        ModelRecordsTest::SetUp();
        // Drops the lines logged during the base set-up, so each test reads only what it caused.
        TakeLines();
    }
    void TearDown() override
    {
        // Goes before the base TearDown, while the scene the volumes belong to and the context
        // holding their bodies are still there.
        m_volumes.clear();
        ModelRecordsTest::TearDown();
    }
    // A volume of the scene with the box of half extents h around the node's origin.
    CVolumeOBB* Volume(const Vec3& half = Vec3(1.0f, 1.0f, 1.0f))
    {
        // The fixture keeps the volume until TearDown, and the returned pointer survives growth of
        // the vector because only the owning pointers move.
        m_volumes.emplace_back(NewSceneObject<CVolumeOBB>(m_scene.get()));
        CVolumeOBB* volume = m_volumes.back().get();
        volume->SetOBBFromAABB(Vec3(-half.x, -half.y, -half.z), half);
        return volume;
    }
    // The trace of the segment with the flags against the volume → RayPick's answer, the hit
    // point into *point.
    static int Trace(CVolumeOBB* volume, const Vec3& from, const Vec3& to, uint32_t flags, Vec3* point = nullptr)
    {
        // The query only points at this local hit record, so the point has to be copied out before
        // returning. On a miss *point keeps its old value.
        t_trace_hit hit;
        t_trace_query query;
        query.start = &from;
        query.end = &to;
        query.flags = flags;
        query.hits = &hit;
        const int answer = volume->RayPick(query);
        if (answer && point)
            *point = hit.mesh_hit.point;
        // A hit must name the traced volume; on a miss the object is not examined.
        EXPECT_TRUE(!answer || hit.object == volume);
        return answer;
    }
    void SetPhysicsKind(CVolumeOBB* volume, uint32_t kind)
    {
        uint8_t* record = volume->GetNodeData("CGeometryNode", "physics");
        ASSERT_NE(record, nullptr);
        // Writes just the first byte of the UINT32. On a little-endian machine that is the low
        // byte, so kinds up to 255 work while the other three bytes keep their default of 0.
        record[0] = uint8_t(kind);
    }

    // Declared before m_volumes and therefore destroyed after it, so bodies are never released
    // into a dead context.
    CNotingSimCtx m_context;
    std::vector<std::unique_ptr<CVolumeOBB>> m_volumes;
};

Matrix44 Placed(const Vec3& at, float yaw_degrees = 0.0f)
{
    const float a = yaw_degrees * 3.14159265f / 180.0f;
    Matrix44 m;
    // The identity comes first because it fills the elements not set below; called later, it would
    // wipe the rotation and the translation. At 90 degrees elements 0 and 10 drop to 0 while 2 and
    // 8 become 1 and -1, so x and z trade places.
    m.SetIdentity();
    m.m[0] = std::cos(a), m.m[2] = std::sin(a);
    m.m[8] = -std::sin(a), m.m[10] = std::cos(a);
    m.SetTranslation(at);
    return m;
}

TEST_F(VolumeTest, TracesPassOrStopByTheBlockingBitsAndTheQueryKind)
{
    CVolumeOBB* lof_only = Volume();
    lof_only->SetBlockFlags(CVolume::BLOCK_LINE_OF_FIRE);
    CVolumeOBB* los = Volume();
    los->SetBlockFlags(CVolume::BLOCK_LINE_OF_SIGHT);
    // The segment runs through the middle of both boxes, which reach from -1 to 1, so the flags
    // alone decide each result.
    const Vec3 from(-5.0f, 0.0f, 0.0f), to(5.0f, 0.0f, 0.0f);
    struct t_case {
        CVolumeOBB* volume;
        uint32_t flags;
        int hits;
    } cases[] = {
        {lof_only, CVolumeOBB::kTraceLineOfSight, 0},
        {los, CVolumeOBB::kTraceLineOfSight, 1},
        {lof_only, CVolumeOBB::kTraceLineOfFire, 1},
        {los, CVolumeOBB::kTraceLineOfFire, 0},
        {lof_only, 0, 1},
        {los, 0x800000, 0},
        {los, CVolumeOBB::kTraceLineOfSight | 0x1000000, 0},
    };
    // A sight query stops only at the sight blocker and a fire query only at the fire blocker. A
    // query with no flags still stops at the fire blocker. The last row adds 0x1000000 to the
    // sight query that hit in the second row and expects a miss.
    for (const t_case& c : cases)
        EXPECT_EQ(Trace(c.volume, from, to, c.flags), c.hits) << "flags " << std::hex << c.flags;
}

TEST_F(VolumeTest, AHitIsTheEntryPointInTheWorldAndAStartInsideMayBeIgnored)
{
    CVolumeOBB* volume = Volume(Vec3(1.0f, 2.0f, 3.0f));
    volume->SetLocalTM(Placed(Vec3(10.0f, 0.0f, 0.0f), 90.0f), 1);
    Vec3 point;
    // Turned 90 degrees about y, the box's third (3-wide) axis lies along world x.
    ASSERT_EQ(Trace(volume, Vec3(0.0f, 0.0f, 0.0f), Vec3(20.0f, 0.0f, 0.0f), 0, &point), 1);
    // The centre is at 10 and the half-size along world x is 3, so the ray enters at 10 - 3 = 7.
    EXPECT_NEAR(point.x, 7.0f, 1e-4f);
    EXPECT_NEAR(point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(point.z, 0.0f, 1e-4f);
    // The same ray at height 5 passes over the box, whose half-height is 2.
    EXPECT_EQ(Trace(volume, Vec3(0.0f, 5.0f, 0.0f), Vec3(20.0f, 5.0f, 0.0f), 0), 0);

    const Vec3 inside(10.0f, 0.5f, 0.0f), outside(30.0f, 0.5f, 0.0f);
    ASSERT_EQ(Trace(volume, inside, outside, 0, &point), 1);
    // A start inside the box, here x = 10 between 7 and 13, is reported as the hit point itself.
    EXPECT_NEAR(point.x, inside.x, 1e-4f);
    // With the flag set the trace misses altogether; the exit point at x = 13 is not reported in
    // its place.
    EXPECT_EQ(Trace(volume, inside, outside, CVolumeOBB::kTraceIgnoreStartInside), 0);
}

TEST_F(VolumeTest, ScaleInTheTransformGoesIntoTheBoxAndAZeroAxisIsRefused)
{
    CVolumeOBB* volume = Volume(Vec3(1.0f, 2.0f, 3.0f));
    Matrix44 scaled = Placed(Vec3(4.0f, 0.0f, 0.0f));
    scaled.m[0] = 2.0f;
    volume->SetLocalTM(scaled, 1);
    // The half-size 1 times the scale 2 gives 2, while the other two axes keep their sizes.
    EXPECT_FLOAT_EQ(volume->GetOBB().Extent(0), 2.0f);
    EXPECT_FLOAT_EQ(volume->GetOBB().Extent(1), 2.0f);
    EXPECT_FLOAT_EQ(volume->GetOBB().Extent(2), 3.0f);
    const Vec3 first = volume->GetLocalTM().GetColumn(0);
    // Once the scale is in the box, the transform's axis must have unit length, or the scale would
    // count twice.
    EXPECT_FLOAT_EQ(std::sqrt(Vec3Dot(first, first)), 1.0f);
    Vec3 min, max;
    volume->GetCurrentBox(&min, &max);
    // The box of half-size 2 around x = 4 spans 2 to 6.
    EXPECT_FLOAT_EQ(min.x, 2.0f);
    EXPECT_FLOAT_EQ(max.x, 6.0f);

    TakeLines();
    Matrix44 flat = Placed(Vec3(9.0f, 9.0f, 9.0f));
    // Element 5 is the y axis's own scale; with 0 there the axis has no length and cannot be
    // normalised.
    flat.m[5] = 0.0f;
    volume->SetLocalTM(flat, 1);
    EXPECT_THAT(TakeLines(), HasSubstr("refused"));
    // The refusal is complete: the translation stays at 4 instead of moving to 9, and the box
    // keeps its size.
    EXPECT_FLOAT_EQ(volume->GetLocalTM().GetTranslation().x, 4.0f);
    EXPECT_FLOAT_EQ(volume->GetOBB().Extent(1), 2.0f);
}

TEST_F(VolumeTest, TheBoundsOfATurnedBoxSpanItsCornersAndAreKeptUntilTheBoxChanges)
{
    CVolumeOBB* volume = Volume();
    const float c = std::sqrt(0.5f);
    // Three rows hold the unit axes with the centre in their fourth numbers, and the last row
    // holds the half-sizes. Here the box is turned 45 degrees about y, with c = 0.7071.
    const float turned[16] = {c, 0.0f, -c, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, c, 0.0f, c, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    volume->SetOBB(turned);
    Vec3 min, max;
    EXPECT_EQ(volume->GetLocalBounds(&min, &max), 1);
    const float root2 = std::sqrt(2.0f);
    // Along x the first and third axes each contribute 0.7071 x 1, so the corners reach 1.4142
    // either way.
    EXPECT_NEAR(min.x, -root2, 1e-5f);
    EXPECT_NEAR(max.x, root2, 1e-5f);
    EXPECT_NEAR(min.z, -root2, 1e-5f);
    EXPECT_NEAR(max.z, root2, 1e-5f);
    EXPECT_NEAR(min.y, -1.0f, 1e-6f);
    EXPECT_NEAR(max.y, 1.0f, 1e-6f);
    EXPECT_EQ(volume->GetLocalBounds(&min, &max), 0) << "the kept bounds";
    volume->SetOBBFromAABB(Vec3(0.0f, 0.0f, 0.0f), Vec3(2.0f, 4.0f, 6.0f));
    // An answer of 1 means the bounds were computed afresh and 0 that they were kept; changing the
    // box has to bring back the 1.
    EXPECT_EQ(volume->GetLocalBounds(&min, &max), 1);
    EXPECT_FLOAT_EQ(max.z, 6.0f);
}

TEST_F(VolumeTest, TheRecordReadsSixteenNumbersInBothFormsAndRefusesOtherTokens)
{
    CVolumeOBB* head = Volume();
    // The qualified call bypasses the override and writes only the node's part, which the
    // hand-made records below need in front of the sixteen numbers.
    const std::string node = lmap_test::WriteBytes(
        [head](COStream* out) { return head->CGeometryNode::WriteRecord(out); }, 0);
    // Whole numbers are used on purpose: the reader must take integer tokens where the written
    // form has reals.
    const std::string integers = "{\n7\n" + node + "1 0 0 5\n0 1 0 -6\n0 0 1 7\n2 3 4 0\n}\n";
    for (int binary : {0, 1}) {
        CVolumeOBB* volume = Volume();
        ASSERT_EQ(Read(volume, integers, binary), 1) << binary;
        const float expected[16] = {1, 0, 0, 5, 0, 1, 0, -6, 0, 0, 1, 7, 2, 3, 4, 0};
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(volume->GetOBB().m[i], expected[i]) << i;
        const std::string written = Written(volume);
        EXPECT_THAT(written, HasSubstr("2.000000 3.000000 4.000000 0.000000"));
        CVolumeOBB* again = Volume();
        ASSERT_EQ(Read(again, written, binary), 1);
        // Writing, reading and writing again must give the same text, so nothing is lost or
        // altered on the way.
        EXPECT_EQ(Written(again), written);
    }
    const std::string broken[] = {
        "{\n1\n" + node + "1 0 0 5\n0 1 0 -6\n0 0 1 7\n2 3 4\n}\n",       // fifteen numbers
        "{\n1\n" + node + "1 0 0 5\n0 1 0 -6\n0 0 1 7\n2 3 4 \"x\"\n}\n",  // a string
        "{\n1.5\n" + node + "1 0 0 5\n0 1 0 -6\n0 0 1 7\n2 3 4 0\n}\n",    // a real version
        "{\n1\n" + node + "1 0 0 5\n0 1 0 -6\n0 0 1 7\n2 3 4 0\n",        // no closing brace
    };
    // Each text goes to a new volume and differs from a readable record in the one noted place.
    for (const std::string& text : broken)
        EXPECT_EQ(Read(Volume(), text, 0), 0) << text;
}

TEST_F(VolumeTest, CollisionQueriesTestBoxPrimitivesAgainstTheBoxInNodeSpace)
{
    CVolumeOBB* moved = Volume();
    // This box now covers x from 9 to 11, so a shape starting at 10.9 touches it and one starting
    // at 11.1 does not.
    moved->SetLocalTM(Placed(Vec3(10.0f, 0.0f, 0.0f)), 1);
    CVolumeOBB* turned = Volume();
    turned->SetLocalTM(Placed(Vec3(10.0f, 0.0f, 0.0f), 45.0f), 1);
    auto aabb = [](float min_x, float max_x) {
        BoundingVolume shape;
        shape.kind = BOUNDING_AABB;
        const float values[6] = {min_x, -0.5f, -0.5f, max_x, 0.5f, 0.5f};
        std::copy(values, values + 6, shape.data);
        return shape;
    };
    auto obb = [](float centre_x) {
        BoundingVolume shape;
        shape.kind = BOUNDING_OBB;
        const float values[16] = {1, 0, 0, centre_x, 0, 1, 0, 0, 0, 0, 1, 0, 0.2f, 0.2f, 0.2f, 0};
        std::copy(values, values + 16, shape.data);
        return shape;
    };
    BoundingVolume sphere;
    // The kind is left at its default. A radius of 5 around the volume's centre would enclose the
    // box, so the expected 0 comes from the kind and not from distance.
    sphere.data[0] = 10.0f, sphere.data[3] = 5.0f;
    // At 45 degrees the edge lies at 11.414. A shape of half-size 0.2 centred there overlaps it;
    // moved 0.3 further, it starts at 11.514 and misses by 0.1.
    const float corner = 10.0f + std::sqrt(2.0f);  // the turned box reaches this far along x
    struct t_case {
        CVolumeOBB* volume;
        BoundingVolume shape;
        uint32_t flags;
        int result;
    } cases[] = {
        {moved, aabb(10.9f, 12.0f), 0x1, 1},
        {moved, aabb(11.1f, 12.0f), 0x2, 0},
        {turned, obb(corner), 0x2, 1},
        {turned, obb(corner + 0.3f), 0x1, 0},
        {turned, obb(10.0f), 0x4, 0},  // neither the bounds nor the exact test asked
        {moved, sphere, 0x1, 0},       // a kind the box does not test
    };
    for (const t_case& c : cases) {
        t_collide_query query;
        query.primitive = c.shape;
        query.flags = c.flags;
        // Neither 0 nor 1, so a CollideShape that left the result unset would be caught.
        query.result = 7;
        EXPECT_EQ(c.volume->CollideShape(query), 1);
        EXPECT_EQ(query.result, c.result) << "kind " << c.shape.kind << " flags " << c.flags;
    }
}

TEST_F(VolumeTest, MembersClonesAndCopiesKeepTheBoxAndTheBlockingBits)
{
    CVolumeOBB* volume = Volume(Vec3(1.0f, 2.0f, 3.0f));
    volume->SetName("fence");
    t_value on;
    on.tuple.SetBool(0, 1);
    ASSERT_TRUE(volume->WriteCVar(*CDottedPath("block_LOS"), on.tuple));
    EXPECT_EQ(volume->GetBlockFlags(), uint32_t(CVolume::BLOCK_LINE_OF_SIGHT));
    t_value read;
    // Starts at 1, so the 0 checked below can only come from the value read.
    int32_t lof = 1;
    ASSERT_TRUE(volume->ReadCVar(*CDottedPath("block_LOF"), read.tuple));
    ASSERT_TRUE(read.tuple.GetBool(0, &lof));
    EXPECT_EQ(lof, 0);
    t_value colour;
    ASSERT_TRUE(volume->ReadCVar(*CDottedPath("editor_color"), colour.tuple));
    EXPECT_EQ(Written(volume).find("block"), std::string::npos) << "members are not saved";

    std::unique_ptr<CSceneObject> clone(volume->Clone(m_scene.get()));
    auto* copy = dynamic_cast<CVolumeOBB*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone carries the blocking bits even though the written record does not hold them.
    EXPECT_EQ(copy->GetBlockFlags(), volume->GetBlockFlags());
    EXPECT_EQ(copy->GetOBB().Extent(2), 3.0f);
    EXPECT_EQ(copy->GetHelperType(), CVolumeOBB::kNodeKind);

    CAnimModel* model = NewModel();
    EXPECT_EQ(copy->CopyFrom(model), 0) << "a model is no volume";
    CRenderAtomRequest request;
    // A preset count shows that the volume resets the request to zero atoms instead of leaving it
    // alone.
    request.count = 5;
    EXPECT_EQ(copy->GetRenderAtoms(&request), 1);
    EXPECT_EQ(request.count, 0);
}

TEST_F(VolumeTest, AForcedOrKindFourVolumeGetsAPhysicalBoxThatFollowsItsTransform)
{
    CNotingSimCtx& context = m_context;
    // The scene needs its context before OnLoaded runs, since that is where the body is made.
    m_scene->m_sim_ctx = &context;
    CVolumeOBB* plain = Volume();
    plain->OnLoaded();
    EXPECT_EQ(plain->GetPhysObject(), nullptr) << "neither forced nor kind 4";
    CVolumeOBB* kind2 = Volume();
    SetPhysicsKind(kind2, 2);
    kind2->OnLoaded();
    EXPECT_EQ(kind2->GetPhysObject(), nullptr);

    CVolumeOBB* box = Volume(Vec3(1.0f, 2.0f, 3.0f));
    SetPhysicsKind(box, CVolume::kPhysicsKindBox);
    // Placed before OnLoaded, so the body's starting position of 5 shows that the current
    // transform is handed over at creation.
    box->SetLocalTM(Placed(Vec3(5.0f, 0.0f, 0.0f)), 1);
    box->OnLoaded();
    auto* body = dynamic_cast<CNotingRigid*>(box->GetPhysObject());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(context.made.back(), std::make_pair(0, 1));
    EXPECT_EQ(body->m_owner, box);
    // The whole list is compared, so an extra, missing or reordered call fails the test.
    EXPECT_EQ(body->calls, (std::vector<std::string>{"oriented box", "switches 1 1", "flag 2 0"}));
    EXPECT_FLOAT_EQ(body->box_half.z, 3.0f);
    EXPECT_FLOAT_EQ(body->world.GetTranslation().x, 5.0f);

    CVolumeOBB* forced = Volume();
    // Adds the bit to the existing system flags instead of replacing them.
    forced->SetSysFlags(forced->GetSysFlags() | CVolume::kForcedPhysics);
    forced->OnLoaded();
    body = dynamic_cast<CNotingRigid*>(forced->GetPhysObject());
    ASSERT_NE(body, nullptr);
    Matrix44 scaled = Placed(Vec3(0.0f, 3.0f, 0.0f));
    scaled.m[10] = 4.0f;
    forced->SetLocalTM(scaled, 1);
    // The z scale of 4 goes into the box, turning half-size 1 into 4, and the body is given its
    // shape again along with the new position.
    EXPECT_EQ(body->calls.back(), "box");
    EXPECT_FLOAT_EQ(body->box_half.z, 4.0f);
    EXPECT_FLOAT_EQ(body->world.GetTranslation().y, 3.0f);

    std::unique_ptr<CSceneObject> clone(forced->Clone(m_scene.get()));
    auto* cloned_body = dynamic_cast<CPhysObjBase*>(static_cast<CVolume*>(clone.get())->GetPhysObject());
    ASSERT_NE(cloned_body, nullptr);
    EXPECT_NE(cloned_body, body);
    // The clone has a body of its own that points back to the clone; a copied owner would still
    // name the source volume.
    EXPECT_EQ(cloned_body->m_owner, clone.get());
    // Destroyed before the count is taken, so releasing the clone's body cannot be mistaken for
    // the release tested next.
    clone.reset();

    const int destroyed = context.destroyed;
    // The context erases the body here, so the local body pointer must not be used from this point
    // on.
    EXPECT_EQ(forced->ReleasePhysics(), 1);
    EXPECT_EQ(forced->GetPhysObject(), nullptr);
    EXPECT_EQ(context.destroyed, destroyed + 1);

    // From now on the context returns null for new bodies. Loading has to cope with that, leave
    // the volume without a body and name the volume in the log.
    context.refuse = 1;
    CVolumeOBB* refused = Volume();
    refused->SetName("wall");
    refused->SetSysFlags(refused->GetSysFlags() | CVolume::kForcedPhysics);
    TakeLines();
    refused->OnLoaded();
    EXPECT_EQ(refused->GetPhysObject(), nullptr);
    EXPECT_THAT(TakeLines(), HasSubstr("\"wall\""));
}

}  // namespace
}  // namespace geometry_test
