// The model node's collision requests (bounds, exact test, contacts), its
// sequencer's pose state, its occluder meshes, its debug drawing and its
// bone-linked children, on the generated demo models.
#include "model_scene_fixture.h"

#include "anim/anim_object.h"
#include "mesh/meshes/mesh_base.h"
#include "scene/object/helper_object.h"
#include "scene/subdivision/scene_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

// Adds what these tests share to the model scene: a demo model placed along x, and a count of
// debug lines by colour, which lets a test tell one drawing call from another by giving each its
// own colour.
class AnimModelQueriesTest : public ModelSceneTest {
protected:
    // A model node of the demo model placed at x.
    CAnimModel* Placed(const char* model, float x)
    {
        // The fixture keeps the node in m_nodes; callers get a plain pointer and must not delete
        // it.
        CAnimModel* node = NewModel();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(node->LoadModel(model), 1) << TakeLines();
        Matrix44 place;
        place.SetIdentity();
        // Element 3 is the x of the translation.
        place.m[3] = x;
        node->SetLocalTM(place, 0);
        return node;
    }
    // The lines the device holds in the colour.
    size_t LinesIn(uint32_t colour) const
    {
        return size_t(std::count_if(m_device->m_lines.begin(), m_device->m_lines.end(),
                                    [colour](const auto& line) { return line.colour == colour; }));
    }
};

// An axis-aligned box primitive around the point with the half size.
BoundingVolume BoxAround(const Vec3& at, float half)
{
    BoundingVolume box;
    box.kind = BOUNDING_AABB;
    // The data holds the minimum corner and then the maximum: a half size of 0.1 around the origin
    // gives -0.1 three times, then 0.1 three times.
    const float values[6] = {at.x - half, at.y - half, at.z - half, at.x + half, at.y + half, at.z + half};
    std::copy(values, values + 6, box.data);
    return box;
}

TEST_F(AnimModelQueriesTest, CollisionRequestsAnswerInTheResultAndContactsCollectTriangles)
{
    CAnimModel* crate = Placed("DEMO\\crate", 10.0f);
    Vec3 min, max;
    ASSERT_EQ(crate->GetLocalBounds(&min, &max), 1);
    // The node is moved along x without turning, so adding 10 to the local x is the whole way to
    // world space.
    const Vec3 corner(10.0f + max.x, max.y, max.z);  // a corner of the crate in the world
    const Vec3 centre(10.0f + (min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);

    std::vector<CMesh::t_prim_triangle> triangles(256);
    CMesh::t_prim_query contacts;
    // The query points into the vector and does not own it, so the vector must outlive the query
    // and keep its size.
    contacts.triangles = triangles.data();
    contacts.capacity = int32_t(triangles.size());
    // The flags pick the tests: 0x1 the bounds, 0x2 the exact test, 0x4 the contacts, and 0x3 the
    // first two together. Without a list the contact request answers 0 even where the shapes
    // touch. The row that finds contacts stays last, because the checks after the loop read what
    // it left in the shared list.
    struct t_case {
        const char* name;
        BoundingVolume shape;
        uint32_t flags;
        CMesh::t_prim_query* contacts;
        int result;
    } cases[] = {
        {"bounds, touching", BoxAround(corner, 0.1f), 0x1, nullptr, 1},
        {"bounds, apart", BoxAround(Vec3(0.0f, 0.0f, 0.0f), 0.1f), 0x1, nullptr, 0},
        {"exact, inside", BoxAround(centre, 0.1f), 0x2, nullptr, 1},
        {"exact after bounds, apart", BoxAround(Vec3(0.0f, 0.0f, 0.0f), 0.1f), 0x3, nullptr, 0},
        {"contacts without a list", BoxAround(corner, 0.1f), 0x4, nullptr, 0},
        {"contacts, apart", BoxAround(Vec3(0.0f, 50.0f, 0.0f), 0.1f), 0x4, &contacts, 0},
        {"contacts at a corner", BoxAround(corner, 0.1f), 0x4, &contacts, 1},
    };
    for (const t_case& c : cases) {
        t_collide_query query;
        query.primitive = c.shape;
        query.flags = c.flags;
        query.contacts = c.contacts;
        // Neither 0 nor 1, so a result that was not written shows up. The return value says that
        // the request was handled, and the overlap is told by the result alone.
        query.result = 7;
        EXPECT_EQ(crate->CollideShape(query), 1) << c.name;
        EXPECT_EQ(query.result, c.result) << c.name;
    }
    ASSERT_GT(contacts.count, 0);
    // The tolerance is twice the crate's width. Positions left in the model's space would be about
    // 10 units off along x and fail for a crate less than 5 wide.
    EXPECT_NEAR(triangles[0].positions[0].x, corner.x, 2.0f * (max.x - min.x)) << "positions in the world";

    t_collide_query query;
    query.primitive = BoxAround(centre, 0.1f);
    query.flags = 0x3;
    query.result = 7;
    CAnimModel* empty = NewModel();
    EXPECT_EQ(empty->CollideShape(query), 1);
    EXPECT_EQ(query.result, 0) << "a node without a model overlaps nothing";
}

// GetAnimState returns -1 without a model, 1 when the pose is current and 0 when it is out of
// date, and hands out the evaluation stamp through its argument. Asking does not evaluate the
// pose; fetching a bone does.
TEST_F(AnimModelQueriesTest, TheAnimStateCountsPoseEvaluationsAndSaysWhetherThePoseIsCurrent)
{
    CAnimModel* empty = NewModel();
    int32_t value = 0;
    EXPECT_EQ(empty->GetAnimState(&value), -1);
    EXPECT_EQ(value, 1);

    CAnimModel* soldier = Placed("DEMO\\soldier", 0.0f);
    Matrix44 bone;
    const std::string root = soldier->GetAnimObject()->GetRootBoneName();
    // Must come before the first reading of the state, which expects a current pose and a stamp of
    // at least 1.
    ASSERT_EQ(soldier->GetBoneTM(root.c_str(), &bone, 0), 1);  // poses the skeleton
    int32_t first = -1;
    EXPECT_EQ(soldier->GetAnimState(&first), 1);
    EXPECT_GE(first, 1);
    soldier->GetSequencer()->InvalidateCaches();  // as a new time of a playing animation does
    int32_t moved = -1;
    EXPECT_EQ(soldier->GetAnimState(&moved), 0) << "the pose is to be evaluated again";
    // Fetching the bone again evaluates the invalidated pose, which makes the state current and
    // moves the stamp on.
    ASSERT_EQ(soldier->GetBoneTM(root.c_str(), &bone, 0), 1);
    int32_t second = -1;
    EXPECT_EQ(soldier->GetAnimState(&second), 1);
    EXPECT_GT(second, first) << "the stamp moves with every evaluation";
}

TEST_F(AnimModelQueriesTest, AChildOnABoneFollowsItAndKeepsItsPlaceWhenTheModelGoes)
{
    CAnimModel* soldier = Placed("DEMO\\soldier", 5.0f);
    // Owned by the test and not by the fixture, so it is still there to be checked after the model
    // has gone.
    std::unique_ptr<CHelperObject> helmet(NewSceneObject<CHelperObject>(m_scene.get()));
    ASSERT_NE(helmet, nullptr);
    ASSERT_EQ(soldier->AddChild(helmet.get(), "Bip01 Head"), 1);
    Matrix44 moved;
    moved.SetIdentity();
    moved.m[3] = 20.0f;
    soldier->SetLocalTM(moved, 0);
    const Vec3 placed = helmet->GetWorldTM().GetTranslation();
    // The soldier moved from 5 to 20, and the helmet went the same 15 units from its own x of 0.
    // Linking it therefore kept its place in the world instead of pulling it onto the bone.
    EXPECT_FLOAT_EQ(placed.x, 15.0f) << "it rides the head";
    // The model goes first (a scene frees its objects in any order): the helmet stays where it was.
    m_nodes.pop_back();
    // The dying model has to clear the link, or the helmet would work out its world matrix through
    // a freed parent.
    EXPECT_EQ(helmet->GetParent(), nullptr);
    const Vec3 kept = helmet->GetWorldTM().GetTranslation();
    EXPECT_FLOAT_EQ(kept.x, placed.x);
    EXPECT_FLOAT_EQ(kept.y, placed.y);
    EXPECT_FLOAT_EQ(kept.z, placed.z);
}

TEST_F(AnimModelQueriesTest, OnlyAModelWithAnOcclusionMeshGathersOccluders)
{
    std::vector<CGeometryNode::t_occluder> occluders;
    // The call succeeds with nothing to add. The same list goes through both calls, so the check
    // at the end covers the empty node too.
    EXPECT_EQ(NewModel()->GatherOccluders(&occluders), 1);
    CAnimModel* crate = Placed("DEMO\\crate", 3.0f);
    // A precondition of the test: with an occlusion mesh in the demo crate, an empty list would no
    // longer be the right answer.
    ASSERT_EQ(crate->GetAnimObject()->HasOcclusionMesh(), 0);
    EXPECT_EQ(crate->GatherOccluders(&occluders), 1);
    EXPECT_TRUE(occluders.empty());
}

TEST_F(AnimModelQueriesTest, DebugDrawingRunsUnderTheNodesMatrixAndPopsIt)
{
    CAnimModel* empty = NewModel();
    EXPECT_EQ(empty->DrawDebug(m_device.get()), 0);
    EXPECT_EQ(empty->DrawDebugEx(m_device.get(), 0xFF00FF00u), 0);
    EXPECT_EQ(empty->DrawDebugAttachments(m_device.get(), 0xFF00FF00u), 0);

    CAnimModel* soldier = Placed("DEMO\\soldier", 4.0f);
    EXPECT_EQ(soldier->DrawDebug(nullptr), 0);
    ASSERT_EQ(soldier->DrawDebug(m_device.get()), 1);
    // Counted before the next drawing call, as the number of box lines that the coloured drawing
    // has to exceed.
    const size_t boxes = LinesIn(0xFFFFFFFFu);
    EXPECT_GT(boxes, 0u);
    // A box has 12 edges and each is one line, so a remainder would mean a box drawn in part.
    EXPECT_EQ(boxes % 12, 0u) << "whole boxes";
    ASSERT_EQ(soldier->DrawDebugEx(m_device.get(), 0xFF00FF00u), 1);
    EXPECT_GT(LinesIn(0xFF00FF00u), boxes) << "the skeleton's bone links come with the boxes";

    CAnimModel* crate = Placed("DEMO\\crate", 0.0f);
    // Having no attachments is not a failure: the call returns 1 and draws no line in this colour.
    ASSERT_EQ(soldier->DrawDebugAttachments(m_device.get(), 0xFF0000FFu), 1);
    EXPECT_EQ(LinesIn(0xFF0000FFu), 0u) << "nothing on the bones yet";
    Matrix44 offset;
    offset.SetIdentity();
    const std::string root = soldier->GetAnimObject()->GetRootBoneName();
    ASSERT_NE(soldier->GetAnimObject()->AddBoneAttachment(crate->GetAnimObject(), offset, root.c_str()), nullptr);
    ASSERT_EQ(soldier->DrawDebugAttachments(m_device.get(), 0xFF0000FFu), 1);
    // One attached model gives at least the 12 edges of one box.
    EXPECT_GE(LinesIn(0xFF0000FFu), 12u);
    Matrix44 after;
    // The soldier stands at x = 4, so a matrix left on the device would show 4 here instead of 0.
    ASSERT_EQ(m_device->GetTransform(TRANSFORM_WORLD, &after), 1);
    EXPECT_EQ(after.m[3], 0.0f) << "the node's placement is popped after drawing";
    // The attachment was made from the model of another node, so it is taken off before the
    // fixture frees the two nodes.
    soldier->GetAnimObject()->RemoveBoneAttachment(soldier->GetAnimObject()->GetBoneAttachments().front().get());
}

}  // namespace
}  // namespace geometry_test
