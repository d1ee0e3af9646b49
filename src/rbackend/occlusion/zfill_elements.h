// The z-fill pass's elements: CZFillElement is one indexed draw of a mesh
// that lays depth before the scene passes (the renderer keeps at most
// kMaxElements a frame), CZFillGatherCtx the context a model's meshes are
// gathered with: it refuses meshes too small on screen and turns each
// accepted mesh's draw batches into elements. CompareNodesByCoverage orders
// the z-fill candidates, largest screen coverage first.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>
#include <vector>

class CGeometryNode;
class CMesh;
class CSceneObject;
struct t_ib_record;
struct t_vb_record;

// One draw of a mesh's batch; the buffers are the mesh's (pointer-wide records, not owned).
struct CZFillElement {
    static constexpr int kMaxElements = 1023;

    t_vb_record* vb = nullptr;
    t_ib_record* ib = nullptr;
    uint32_t vertex_format = 0;
    int32_t start_index = 0;
    int32_t prim_count = 0;
    int32_t min_index = 0;
    int32_t max_index = 0;
    float world[12] = {};        // three rows of four
    int32_t matrix_serial = 0;   // one number per mesh of the frame
    float coverage = 0.0f;       // the coverage product of the node it comes from
};

// The coverage product of a node: (first byte / 255) x (second byte / 255).
float NodeCoverage(const CGeometryNode& node);
// True when a's coverage product is larger than b's (both geometry nodes).
bool CompareNodesByCoverage(const CSceneObject* a, const CSceneObject* b);

class CZFillGatherCtx {
public:
    static constexpr float kMinSize = 0.05f;
    static constexpr int kMaxBatches = 1024;

    // A mesh box; a box whose valid flag is 0 is never too small.
    struct t_box {
        Vec3 min, max;
        int valid = 1;
    };

    // The frame: ViewProj (column vectors, row-major), the camera's up axis in the world, the
    // element list filled (kept, not owned).
    CZFillGatherCtx(const Matrix44& view_proj, const Vec3& camera_dir, std::vector<CZFillElement>* elements);

    // The coverage product of the node the next meshes come from.
    void SetNodeCoverage(float coverage) { m_coverage = coverage; }
    // Whether a mesh with the box under the world matrix is gathered: unless too small.
    bool AcceptNode(const t_box& box, const Matrix44& world) const;
    // The box's centre and the centre moved by half its largest edge along the camera vector,
    // projected to the screen: too small when 4 x their squared distance is below kMinSize²; not
    // too small when either lies behind the camera (w below 0.00005) or the box is not valid.
    bool IsTooSmall(const t_box& box, const Matrix44& world) const;
    // Appends an element per draw batch of the mesh's plain group with the world matrix and a new
    // serial, while the list holds fewer than CZFillElement::kMaxElements; nothing with skip set,
    // without a mesh or when the mesh has nothing to draw.
    void AddMeshElements(CMesh* mesh, const Matrix44& world, int skip);

    int GetMeshSerial() const { return m_mesh_serial; }

private:
    Matrix44 m_view_proj;
    Vec3 m_camera_dir;
    std::vector<CZFillElement>* m_elements;
    float m_coverage = 0.0f;
    int32_t m_mesh_serial = 0;
};
