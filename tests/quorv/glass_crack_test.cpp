// The glass's crack pattern on its actuator mesh: the first split, the rectangle kept for three
// pieces or fewer, the neighbour table, one C library draw per split, repeatable patterns, a build
// the buffers cannot hold; and the editable mesh's slot reuse.
#include "quorv_glass_fixture.h"

#include "quorv/meshedit/mesh_edit.h"

#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace quorv_test {
namespace {

using GlassKey = std::tuple<float, float, float>;
GlassKey GlassKeyOf(const Vec3& p) { return {p.x, p.y, p.z}; }

class GlassCrackTest : public QuorvGlassTest {
protected:
    // The pane's mesh with the pattern of the pieces over its intact triangles.
    CActuatorMesh& Cracked(float sx, float sy, int32_t pieces)
    {
        CActuatorMesh& mesh = Pane(sx, sy, pieces)->GetMesh();
        EXPECT_EQ(mesh.BuildCrackPattern(mesh.GetUsedVertexCount(), pieces), 1);
        return mesh;
    }
};

TEST_F(GlassCrackTest, FourPiecesHalveTheDiagonalIntoFourTrianglesMeetingAtTheCentre)
{
    CActuatorMesh& mesh = Cracked(10, 10, 4);
    ASSERT_EQ(mesh.GetUsedIndexCount(), 12);
    ASSERT_EQ(mesh.GetUsedVertexCount(), 12);
    ASSERT_EQ(mesh.Lock(), 1);
    for (int t = 0; t < 4; ++t) {
        int atCentre = 0;
        for (int k = 0; k < 3; ++k) {
            const CActuatorMesh::t_vertex& v = mesh.GetLockedVertices()[3 * t + k];
            atCentre += v.position.x == 0.0f && v.position.y == 0.0f;
            EXPECT_EQ(v.normal.z, 1.0f);
            EXPECT_EQ(mesh.GetLockedIndices()[3 * t + k], 3 * t + k);
        }
        EXPECT_EQ(atCentre, 1) << "triangle " << t;
    }
    EXPECT_EQ(mesh.Unlock(), 1);
}

TEST_F(GlassCrackTest, ThreePiecesOrFewerKeepTheRectanglesTwoTriangles)
{
    for (int32_t pieces : {1, 2, 3}) {
        CActuatorMesh& mesh = Cracked(4, 2, pieces);
        EXPECT_EQ(mesh.GetUsedIndexCount(), 6) << pieces;
        // (min, min), (max, min), (min, max) and (max, max), (min, max), (max, min).
        const std::vector<uint16_t> borders = {0xFFFE, 1, 0xFFFE, 0xFFFE, 0, 0xFFFE};
        EXPECT_EQ(mesh.m_neighbours, borders) << pieces;
    }
}

// Border edges lie on the rectangle's sides, inner edges are listed from both sides, every
// freed bit is clear, and the piece count is reached without overshooting by more than one.
TEST_F(GlassCrackTest, BorderEdgesAreMarkedAndInnerEdgesAreMutual)
{
    for (int32_t pieces : {5, 60, 777}) {
        CActuatorMesh& mesh = Cracked(12, 7, pieces);
        const int32_t triangles = mesh.GetUsedIndexCount() / 3;
        EXPECT_GE(triangles, pieces - 1);
        EXPECT_LE(triangles, pieces);
        ASSERT_EQ(mesh.Lock(), 1);
        const CActuatorMesh::t_vertex* v = mesh.GetLockedVertices();
        for (int32_t t = 0; t < triangles; ++t) {
            EXPECT_EQ(mesh.IsTriangleFreed(3 * t), 0);
            for (int k = 0; k < 3; ++k) {
                const Vec3 a = v[3 * t + k].position, b = v[3 * t + (k + 1) % 3].position;
                const bool onSide = (a.x == b.x && std::fabs(a.x) == 12.0f) || (a.y == b.y && std::fabs(a.y) == 7.0f);
                const uint16_t other = mesh.m_neighbours[size_t(3 * t + k)];
                ASSERT_EQ(other == CActuatorMesh::kBorderEdge, onSide) << pieces << " triangle " << t << " edge " << k;
                if (onSide)
                    continue;
                int back = 0;
                for (int j = 0; j < 3; ++j)
                    back += mesh.m_neighbours[size_t(3 * other + j)] == t;
                EXPECT_EQ(back, 1);
            }
        }
        EXPECT_EQ(mesh.Unlock(), 1);
    }
}

// Each split adds one vertex and draws once: as many draws as new positions, and the same pattern
// for the same pane.
TEST_F(GlassCrackTest, ABuildDrawsOncePerSplitAndRepeatsItsPattern)
{
    // (Building the intact pane reseeds the generator with its texture.)
    CActuatorMesh& mesh = Pane(9, 6, 60)->GetMesh();
    std::srand(17);
    ASSERT_EQ(mesh.BuildCrackPattern(mesh.GetUsedVertexCount(), 60), 1);
    const int after = std::rand();
    std::set<GlassKey> positions;
    std::vector<CActuatorMesh::t_vertex> first;
    ASSERT_EQ(mesh.Lock(), 1);
    for (int32_t i = 0; i < mesh.GetUsedVertexCount(); ++i) {
        positions.insert(GlassKeyOf(mesh.GetLockedVertices()[i].position));
        first.push_back(mesh.GetLockedVertices()[i]);
    }
    EXPECT_EQ(mesh.Unlock(), 1);
    const size_t splits = positions.size() - 4;
    std::srand(17);
    for (size_t i = 0; i < splits; ++i)
        std::rand();
    EXPECT_EQ(std::rand(), after) << splits << " splits";

    CActuatorMesh& again = Cracked(9, 6, 60);
    ASSERT_EQ(again.GetUsedVertexCount(), int32_t(first.size()));
    ASSERT_EQ(again.Lock(), 1);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(GlassKeyOf(again.GetLockedVertices()[i].position), GlassKeyOf(first[i].position)) << i;
    EXPECT_EQ(again.Unlock(), 1);
    EXPECT_EQ(again.m_neighbours, mesh.m_neighbours);
}

TEST_F(GlassCrackTest, ABuildTheBuffersCannotHoldLeavesTheMeshAsItWas)
{
    CActuatorMesh& mesh = Pane(5, 5, 10)->GetMesh();
    EXPECT_EQ(mesh.BuildCrackPattern(mesh.GetUsedVertexCount(), 11), 0);
    EXPECT_NE(TakeErrors(), "");
    EXPECT_EQ(mesh.BuildCrackPattern(0, 4), 0);
    TakeErrors();
    EXPECT_EQ(mesh.GetUsedIndexCount(), 6);
    EXPECT_TRUE(mesh.m_neighbours.empty());
}

TEST(MeshEdit, ARemovedFaceLendsItsSlotAndAnEdgeInUseStays)
{
    CMeshEdit mesh;
    for (int i = 0; i < 4; ++i)
        mesh.AddVertex(Vec3(float(i & 1), float(i >> 1), 0));
    const int32_t a[3] = {0, 1, 2}, b[3] = {1, 3, 2}, c[3] = {2, 3, 1};
    ASSERT_EQ(mesh.AddFace(a, 3), 0);
    ASSERT_EQ(mesh.AddFace(b, 3), 1);
    const int32_t shared = mesh.FindEdge(2, 1);
    int32_t faces[2];
    EXPECT_EQ(mesh.EdgeFaces(shared, faces, 2), 2);
    int32_t across[3];
    ASSERT_EQ(mesh.FaceNeighbours(0, across), 3);
    EXPECT_EQ(across[1], 1);
    EXPECT_EQ(mesh.RemoveEdge(shared, 0), 0) << "the edge has faces";
    ASSERT_EQ(mesh.RemoveFace(0, 1), 1);
    EXPECT_EQ(mesh.FindEdge(0, 1), -1) << "an edge left without faces goes with the flag";
    EXPECT_EQ(mesh.AddFace(c, 3), 0) << "the freed slot";
    int32_t v[CMeshEdit::kMaxFaceVertices];
    ASSERT_EQ(mesh.FaceVertices(0, v), 3);
    EXPECT_EQ(std::vector<int32_t>(v, v + 3), std::vector<int32_t>({2, 3, 1}));
    EXPECT_EQ(mesh.GetFaceSlots(), 2);
    const int32_t repeated[3] = {0, 0, 1};
    EXPECT_EQ(mesh.AddFace(repeated, 3), -1);
}

}  // namespace
}  // namespace quorv_test
