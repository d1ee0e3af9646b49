// What the mesh library needs of later subsystems: small interfaces that
// they fill in at start-up. The vertex helpers, mesh tools, clipper and tile
// pages need none; the meshes themselves add theirs here.
//
//   IMeshBoneSource    the skinned mesh's bones (the animation sequencer)
//   IMeshPartSource    the mesh parts of an animated object (the animated object)
#pragma once

#include "foundation/math/matrix44.h"

#include <cstdint>
#include <functional>

class CMesh;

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
