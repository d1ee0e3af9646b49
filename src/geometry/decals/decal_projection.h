// The steps of laying a decal onto a node that need nothing of the decal
// storage: the depth-offset counter that lifts consecutive decals to fifteen
// heights above a surface, the gathering of the target's front-facing
// triangles inside the decal's query box (pushed off the surface along their
// vertex normals), and the transform that takes world-space decal vertices
// into the local space of the model part carrying a mesh. CDecalMgr's
// ProjectDecal and AddTrisToNodes (decal_projection.cpp) put them together.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/matrix44.h"
#include "geometry/decals/decal_chunk.h"
#include "geometry/decals/decal_clip.h"
#include "geometry/decals/decal_pending_chunk.h"
#include "mesh/meshes/mesh_base.h"

#include <cstdint>
#include <vector>

class CGeometryNode;
class CSceneObject;

// One triangle the decal may cover: its corners in world space (already pushed off the surface),
// the mesh and the node it belongs to.
struct t_decal_candidate {
    Vec3 positions[3];
    CMesh* mesh = nullptr;
    CGeometryNode* node = nullptr;
};

// The depth offsets of consecutive decals: (c + 1) / 750 with the counter c = (c + 1) mod 15,
// starting from 0, so the first decal lies at 2/750, the fourteenth at 15/750, the fifteenth at
// 1/750.
class CDecalDepthOffsets {
public:
    static constexpr int kSteps = 15;
    static constexpr float kStep = 0.0013333333f;

    // Advances the counter → the next offset.
    float Next();

private:
    int m_counter = 0;
};

// Gathers the target's candidates: the triangles its geometry query finds in the box, in the
// query's order, stable-sorted by node. A triangle is kept when it has a mesh and a geometry node
// and faces against the direction ((p1 - p0) x (p2 - p0) . direction < 0); its corners move along
// their own vertex normals by lift. The query records go to *records (reused storage).
class CDecalCandidates {
public:
    static constexpr int kMaxTriangles = 1024;
    // Collision-query request: collect the touched triangles (with their vertex normals).
    static constexpr uint32_t kQueryContacts = 0x4;

    CDecalCandidates();
    // → 1 with the candidates (possibly none) when the query found triangles or answered 0; 0 when
    // the target is no geometry node or its query answered non-zero without a triangle.
    int Gather(CSceneObject* target, const ObbRecord& box, const Vec3& direction, float lift);
    const std::vector<t_decal_candidate>& Get() const { return m_candidates; }

private:
    std::vector<CMesh::t_prim_triangle> m_records;
    std::vector<t_decal_candidate> m_candidates;
};

// The transform from world space into the local space of the part that carries the mesh: for a
// model node (CAnimModel) with a part using the mesh, the inverse of node world × part matrix
// (the bone matrix, times the part's own matrix unless that is the identity), with the pose
// brought up to date first; the identity for every other node and mesh.
Matrix44 DecalPartTransform(CGeometryNode* node, CMesh* mesh);

// The decal manager's projection work storage, reused by every projection.
struct t_decal_projection_work {
    CDecalDepthOffsets offsets;
    CDecalCandidates candidates;
    CDecalClipper clipper;
    CDecalPendingChunk pending;
    // The texture axes of the current decal: u / (w + 0.00001) and v / (h + 0.00001).
    Vec3 u_scale, v_scale;
    // A flushed chunk's vertices in the part's space with their texture coordinates.
    t_decal_vertex vertices[t_decal_chunk::kVertices];
};
