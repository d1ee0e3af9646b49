// The fracture node: its pieces, their bounds and their render atoms.
#include "quorv/actuators/fracture/quorv_fracture.h"

#include "foundation/geometry/box_queries.h"
#include "foundation/rtti/factory_object.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/render_atom.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "scene/graph/scene_factory.h"

#include <cstring>
#include <utility>

// Holds a list of separately placed mesh pieces and hands them to the renderer as one atom each.
// Pieces enter through AddPiece, where AddTrianglePiece also ends after filling its buffers. The
// device and shader come from the underlying actuator mesh. Adding or releasing pieces marks the
// cached box dirty, and the next GetLocalBounds on a non-empty node recomputes it.
CRTTI CQuorvFracture::ms_rtti("CQuorvFracture", sizeof(CQuorvFracture), &CGeometryNode::ms_rtti);

namespace {

[[maybe_unused]] const int g_quorv_fracture_registered = AddSceneLink(RegisterSceneClassFactory<CQuorvFracture>);

}  // namespace

CQuorvFracture::CQuorvFracture(CScene* scene, CRendDevice* device) : CActuatorMesh(scene, device)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"piece_count", 0, CV_MEMBER_OFFSET(m_piece_count), 4, MT_I4, MF_READ, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "plugins/core_physics/quorv/quorv_fracture");
}

CQuorvFracture::~CQuorvFracture() { Release(); }

int32_t CQuorvFracture::AddPiece(t_piece piece)
{
    // Moved, since the piece is the sole owner of its buffers and cannot be copied.
    m_pieces.push_back(std::move(piece));
    // A plain integer copy of the vector's size, because the member table reads it at a fixed
    // offset. Any code that changes m_pieces must update it.
    m_piece_count = int32_t(m_pieces.size());
    m_boundsDirty = 1;
    return m_piece_count - 1;
}

int32_t CQuorvFracture::AddTrianglePiece(const CActuatorMesh::t_vertex* vertices, const Matrix44& placement)
{
    CRendDevice* device = Device();
    CVBServer* vertexServer = device ? device->GetVBServer() : nullptr;
    CIBServer* indexServer = device ? device->GetIBServer() : nullptr;
    // Stays local until the final AddPiece, so every early return frees the buffers made so far
    // and leaves the node's list untouched.
    t_piece piece;
    if (vertexServer && indexServer) {
        piece.vertexBuffer.reset(vertexServer->CreateVertexBuffer());
        piece.indexBuffer.reset(indexServer->CreateIndexBuffer());
    }
    void* vertexData = nullptr;
    void* indexData = nullptr;
    // The tests run left to right, so nothing is called on a missing buffer. A missing device or
    // server leaves both pointers null and ends in the same error.
    if (!piece.vertexBuffer || !piece.indexBuffer || !piece.vertexBuffer->Create(3, kVertexFormat, kVertexFlags) ||
        !piece.indexBuffer->Create(3, kIndexFlags) || !piece.vertexBuffer->Lock(&vertexData, 0)) {
        Error("CQuorvFracture::AddTrianglePiece: no buffers for a piece on the render device");
        return -1;
    }
    std::memcpy(vertexData, vertices, 3 * sizeof(t_vertex));
    const int vertexUnlocked = piece.vertexBuffer->Unlock();
    if (!vertexUnlocked || !piece.indexBuffer->Lock(&indexData, 0)) {
        Error("CQuorvFracture::AddTrianglePiece: a piece's buffers could not be written");
        return -1;
    }
    const uint16_t indices[3] = {0, 1, 2};
    std::memcpy(indexData, indices, sizeof(indices));
    if (!piece.indexBuffer->Unlock()) {
        Error("CQuorvFracture::AddTrianglePiece: a piece's buffers could not be written");
        return -1;
    }
    piece.vertexCount = 3;
    piece.indexCount = 3;
    // The box is in the piece's own space, before placement. It starts from a real vertex, so the
    // origin is not drawn in: (1,1,0), (3,1,0) and (1,4,0) give (1,1,0) to (3,4,0).
    piece.boxMin = piece.boxMax = vertices[0].position;
    for (int k = 1; k < 3; ++k) {
        Vec3MinInPlace(piece.boxMin, vertices[k].position);
        Vec3MaxInPlace(piece.boxMax, vertices[k].position);
    }
    // Copies 12 floats, rows 0-2; the destination's size leaves the matrix's last row behind.
    std::memcpy(piece.placement, placement.m, sizeof(piece.placement));
    return AddPiece(std::move(piece));
}

void CQuorvFracture::Release()
{
    m_pieces.clear();
    m_piece_count = 0;
    m_boundsDirty = 1;
    CActuatorMesh::Release();
}

int CQuorvFracture::GetLocalBounds(Vec3* min, Vec3* max)
{
    if (m_pieces.empty()) {
        *min = *max = Vec3();
        return 0;
    }
    if (!m_boundsDirty) {
        *min = m_boundsMin;
        *max = m_boundsMax;
        return 0;
    }
    Vec3 lo, hi;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const t_piece& piece = m_pieces[i];
        Matrix44 placement;
        // Restores rows 0-2 of a full matrix; the bottom corner is not stored with the piece and
        // is set by hand.
        std::memcpy(placement.m, piece.placement, sizeof(piece.placement));
        placement.m[15] = 1.0f;
        Vec3 pieceMin, pieceMax;
        TransformAabb(piece.boxMin, piece.boxMax, pieceMin, pieceMax, placement);
        // The first piece seeds the box; growing from zero vectors would always include the
        // origin.
        if (i == 0) {
            lo = pieceMin;
            hi = pieceMax;
        } else {
            Vec3MinInPlace(lo, pieceMin);
            Vec3MaxInPlace(hi, pieceMax);
        }
    }
    // Into the node's frame: the inverse (transpose) of its rotation, without its translation.
    const Matrix44& local = GetLocalTM();
    // Swapping rows and columns inverts a matrix only if it is a pure rotation, so this assumes an
    // unscaled node. For example, element 1 takes the node's element 4.
    Matrix44 unturn;
    unturn.SetIdentity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            unturn.m[4 * r + c] = local.m[4 * c + r];
    }
    // Boxing an already boxed and turned volume can only enlarge it, so the result encloses the
    // pieces but may be looser than a tight fit.
    TransformAabb(lo, hi, m_boundsMin, m_boundsMax, unturn);
    m_boundsDirty = 0;
    *min = m_boundsMin;
    *max = m_boundsMax;
    return 1;
}

int CQuorvFracture::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    // Checked before anything is written, so a request that is too small comes back with a count
    // of 0 rather than part of the pieces.
    if (int32_t(m_pieces.size()) > request->capacity)
        return 0;
    CRendDevice* device = Device();
    const ShaderHandle shader = GetShader();
    for (const t_piece& piece : m_pieces) {
        CRenderAtom& atom = request->out[request->count++];
        // Clears whatever the caller's array held, so fields not set below have their defaults.
        atom = CRenderAtom{};
        atom.node = this;
        atom.shader_ref = shader;
        atom.shader = device && shader ? device->GetShaderObject(shader) : nullptr;
        atom.vb = piece.vertexBuffer ? piece.vertexBuffer->GetRecord() : nullptr;
        atom.ib = piece.indexBuffer ? piece.indexBuffer->GetRecord() : nullptr;
        atom.vertex_format = piece.vertexBuffer ? piece.vertexBuffer->GetFormat() : 0;
        atom.num_vertices = piece.vertexCount;
        // Three indices make one triangle, so a piece from AddTrianglePiece counts 1.
        atom.prim_count = piece.indexCount / 3;
        // Only the low 16 bits survive: 65537 would arrive as 1.
        atom.part = uint16_t(piece.atomValue);
        // The size is taken from the atom, so its matrix must not be larger than the piece's 12
        // floats.
        std::memcpy(atom.world, piece.placement, sizeof(atom.world));
        // Raised before use and kept in the request, so numbering continues from what the request
        // already holds: after 7 the first piece gets 8.
        atom.serial = ++request->serial;
    }
    return 1;
}
