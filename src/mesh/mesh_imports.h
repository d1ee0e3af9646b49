// What the mesh library needs of later subsystems: small interfaces that
// they fill in at start-up. The vertex helpers, mesh tools, clipper and tile
// pages need none; the meshes themselves add theirs here.
//
//   IMeshBoneSource    the skinned mesh's bones (the animation sequencer)
//   IMeshPartSource    the mesh parts of an animated object (the animated object)
//   COcclQueryVisFilter the hardware visibility filter of the subdivided draw meshes' filtered
//                      walk (the render back end; a walk without one counts every node visible)
//   IMeshLight         what the light-geometry interactions read of a light (the scene's light)
//   IMeshLightNode     what they read of a geometry node (the geometry objects' nodes and
//                      animated models)
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "mesh/subdiv/vis_filter.h"

#include <cstdint>
#include <functional>

class CMesh;

// One bone as the skinned mesh reads it; the sequencer owns it and keeps it at one address.
struct t_mesh_bone {
    float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // 3x4 row-major: rotation rows with translation
    int32_t id = 0;                                             // what a trace reports as the hit's sub-part
};

// The bones of a skinned mesh: the model's animation sequencer.
class IMeshBoneSource {
public:
    virtual ~IMeshBoneSource() = default;
    // The bone of the index, or null when the source has none of that index.
    virtual const t_mesh_bone* GetBone(int index) = 0;
    // Recomputes the bone matrices that are out of date; skinning calls it first.
    virtual void UpdateBones() = 0;
    // Set while the sequencer wants no deformation.
    virtual int GetSkipFlag() = 0;
    // The sequencer's frame time in seconds (reported with a repeated deformation).
    virtual float GetFrameTime() = 0;
};

// The mesh parts of an animated object and of the objects attached to it, for the triangle walk.
class IMeshPartSource {
public:
    using t_visit = std::function<void(CMesh* mesh, const Matrix44& node, const Matrix44& local)>;
    virtual ~IMeshPartSource() = default;
    // Brings the bone matrices of the object's sequencer up to date.
    virtual void MakeBoneMatricesCurrent() = 0;
    // Calls visit for every part that has a mesh, with the part's node and local matrices.
    virtual void VisitParts(const t_visit& visit) = 0;
};

// A light as the spot-light triangle collection and the interactions read it. The object that
// implements it is the one its handle resolves to: while the handle resolves, the interface is alive.
class IMeshLight {
public:
    enum ELightType { LIGHT_OMNI = 0, LIGHT_SPOT = 1, LIGHT_BOX = 2 };

    virtual ~IMeshLight() = default;
    virtual CObjRef GetLightRef() = 0;
    // Changes whenever the light's transform changes.
    virtual uint32_t GetTransformStamp() = 0;
    virtual int GetLightType() = 0;
    // The oriented box around the spot cone: axis rows with the centre, the half extents, 1.
    virtual void GetSpotOBB(ObbRecord* box) = 0;
    // The world area-of-effect box.
    virtual void GetWorldAOEBox(Vec3* min, Vec3* max) = 0;
    virtual Vec3 GetWorldPosition() = 0;
    // Towards the target or along the local z axis; not normalised.
    virtual Vec3 GetDirection() = 0;
    // The full outer cone angle in degrees.
    virtual float GetFallof() = 0;
    virtual float GetRadius() = 0;
    // The six inward planes (a, b, c, d; inside when a x + b y + c z + d >= 0) of the spot frustum.
    virtual void GetSpotFrustumPlanes(float planes[6][4], float z_near, float z_far) = 0;
};

// A geometry node as the interactions read it; the same lifetime rule as IMeshLight.
class IMeshLightNode {
public:
    // One triangle an oriented-box query touched.
    struct t_part_hit {
        int32_t triangle = 0;
        int32_t part = 0;
    };
    static constexpr int kMaxPartHits = 8192;

    virtual ~IMeshLightNode() = default;
    virtual CObjRef GetNodeRef() = 0;
    virtual uint32_t GetTransformStamp() = 0;
    // Whether the node is an animated model (only those have parts to light).
    virtual int IsAnimModel() = 0;
    virtual Matrix44 GetWorldMatrix() = 0;
    // The triangles of the animated object's collision data inside the box (in the object's
    // own space) → their count, at most capacity.
    virtual int CollideOBB(const ObbRecord& box, t_part_hit* hits, int capacity) = 0;
    // The part's mesh with its node and local matrices → 1, or 0 for an unknown part.
    virtual int GetPart(int part, CMesh** mesh, Matrix44* node, Matrix44* local) = 0;
};
