// What the mesh library needs of later subsystems: small interfaces that
// they fill in at start-up. The vertex helpers, mesh tools, clipper and tile
// pages need none; the meshes themselves add theirs here.
//
//   IMeshBoneSource    the skinned mesh's bones (the animation sequencer)
//   IMeshPartSource    the mesh parts of an animated object (the animated object)
//   COcclQueryVisFilter the hardware visibility filter of the subdivided draw meshes' filtered
//                      walk (the render back end; a walk without one counts every node visible)
#pragma once

#include "foundation/math/matrix44.h"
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
