// COccluderTriSet: the occluder geometry a model's mesh may carry as its
// attachment (CMesh::SetAttachment, owned by the mesh): a triangle set of its
// own (positions, triangles of three vertex indices) and the list of the
// triangles that occlude. Tools read it on the processor (the scene export);
// the occlusion pass draws only COcclusionMeshHW and skips it.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class COccluderTriSet : public CBaseObject {
public:
    // Whether the set holds at least one triangle.
    bool HasTriangles() const { return m_triangles.size() >= 3; }
    // The three corners of every occluder triangle in list order appended to *corners; a triangle
    // number outside the set or a vertex index outside the positions drops that triangle.
    void GetOccluderCorners(std::vector<Vec3>* corners) const;

    std::vector<Vec3> m_vertices;
    std::vector<uint32_t> m_triangles;          // three vertex indices a triangle
    std::vector<int32_t> m_occluder_triangles;  // triangle numbers of the set
};
