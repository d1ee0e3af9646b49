// The fracture node: empty as the factory makes it, then two added pieces: one atom each with its
// buffers, counts and placement, and the union of their placed boxes turned into the node's frame.
#include "quorv_glass_fixture.h"

#include "mesh/render_atom.h"
#include "quorv/actuators/fracture/quorv_fracture.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"

#include <cstring>

namespace quorv_test {
namespace {

class QuorvFractureTest : public QuorvGlassTest {
protected:
    // A piece of the box with buffers of the counts, placed at the translation.
    CQuorvFracture::t_piece Piece(const Vec3& lo, const Vec3& hi, const Vec3& at, int32_t value)
    {
        CQuorvFracture::t_piece piece;
        piece.vertexBuffer.reset(m_device->GetVBServer()->CreateVertexBuffer());
        piece.indexBuffer.reset(m_device->GetIBServer()->CreateIndexBuffer());
        EXPECT_EQ(piece.vertexBuffer->Create(8, CActuatorMesh::kVertexFormat, CActuatorMesh::kVertexFlags), 1);
        EXPECT_EQ(piece.indexBuffer->Create(36, CActuatorMesh::kIndexFlags), 1);
        piece.vertexCount = 8;
        piece.indexCount = 36;
        piece.boxMin = lo;
        piece.boxMax = hi;
        piece.atomValue = value;
        piece.placement[3] = at.x;
        piece.placement[7] = at.y;
        piece.placement[11] = at.z;
        return piece;
    }
};

TEST_F(QuorvFractureTest, ANewNodeHasNoBoundsAndNoAtoms)
{
    CQuorvFracture node(m_scene.get(), m_device.get());
    Vec3 lo(1, 1, 1), hi(1, 1, 1);
    EXPECT_EQ(node.GetLocalBounds(&lo, &hi), 0);
    EXPECT_EQ(Vec3LengthSq(lo) + Vec3LengthSq(hi), 0.0f);
    CRenderAtom atoms[2];
    CRenderAtomRequest request;
    request.out = atoms;
    request.capacity = 2;
    EXPECT_EQ(node.GetRenderAtoms(&request), 1);
    EXPECT_EQ(request.count, 0);
    EXPECT_STREQ(node.GetRTTI()->GetName(), "CQuorvFracture");
    EXPECT_STREQ(node.GetFactoryName(), "QuorvFracure");
}

TEST_F(QuorvFractureTest, TwoPiecesGiveAnAtomEachAndTheirBoxTurnedIntoTheNodesFrame)
{
    CQuorvFracture node(m_scene.get(), m_device.get());
    node.SetLocalTM(Placement(1, 1, Vec3(100, 0, 0)), 0);
    node.AddPiece(Piece(Vec3(-1, -1, -1), Vec3(1, 1, 1), Vec3(5, 0, 0), 7));
    node.AddPiece(Piece(Vec3(0, 0, 0), Vec3(1, 2, 3), Vec3(0, -4, 0), 9));

    CRenderAtom atoms[2];
    CRenderAtomRequest request;
    request.out = atoms;
    request.capacity = 1;
    EXPECT_EQ(node.GetRenderAtoms(&request), 0) << "no room for both";
    request.capacity = 2;
    ASSERT_EQ(node.GetRenderAtoms(&request), 1);
    ASSERT_EQ(request.count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(atoms[i].node, &node);
        EXPECT_EQ(atoms[i].vb, node.GetPiece(i).vertexBuffer->GetRecord());
        EXPECT_EQ(atoms[i].ib, node.GetPiece(i).indexBuffer->GetRecord());
        EXPECT_EQ(atoms[i].num_vertices, 8);
        EXPECT_EQ(atoms[i].prim_count, 12);
        EXPECT_EQ(std::memcmp(atoms[i].world, node.GetPiece(i).placement, sizeof(atoms[i].world)), 0);
        EXPECT_EQ(atoms[i].serial, i + 1);
    }
    EXPECT_EQ(atoms[0].part, 7);
    EXPECT_EQ(atoms[1].part, 9);

    // The placed boxes (4, -1, -1)-(6, 1, 1) and (0, -4, 0)-(1, -2, 3) turned back by the node's
    // quarter turn about y; its translation is left out.
    Vec3 lo, hi;
    EXPECT_EQ(node.GetLocalBounds(&lo, &hi), 1);
    EXPECT_NEAR(lo.x, -3, 1e-5f);
    EXPECT_NEAR(lo.y, -4, 1e-5f);
    EXPECT_NEAR(lo.z, 0, 1e-5f);
    EXPECT_NEAR(hi.x, 1, 1e-5f);
    EXPECT_NEAR(hi.y, 1, 1e-5f);
    EXPECT_NEAR(hi.z, 6, 1e-5f);
    Vec3 again_lo, again_hi;
    EXPECT_EQ(node.GetLocalBounds(&again_lo, &again_hi), 0) << "clean bounds";
    EXPECT_EQ(again_hi.z, hi.z);
    node.Release();
    EXPECT_EQ(node.GetPieceCount(), 0);
    EXPECT_EQ(node.GetLocalBounds(&lo, &hi), 0);
}

}  // namespace
}  // namespace quorv_test
