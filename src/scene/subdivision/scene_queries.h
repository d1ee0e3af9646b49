// The records of the scene's spatial queries: the hit record of line traces
// (the core's t_trace_query names it), the collision query, the oriented box
// of region queries and the visitor that region queries call. Filled and read
// by code; nothing here is stored.
#pragma once

#include "core/core_imports.h"
#include "foundation/geometry/bounding_types.h"
#include "mesh/meshes/mesh_base.h"

#include <cstdint>

class CPhysObjBase;
class CSceneObject;

// One hit of a line trace: what the object's line test wrote (the point first), and the object;
// a physics trace also names the body it hit.
struct t_trace_hit {
    CMesh::t_trace_hit mesh_hit;  // its cleared word is set to 0 before each object test
    CSceneObject* object = nullptr;
    CPhysObjBase* phys_object = nullptr;
};

// Gathers the geometry nodes that a primitive touches. A node's CollideShape reads the low flag
// bits as its request (0x1 the node's bounds only, 0x2 the exact test, 0x4 contact collection)
// and answers in result.
struct t_collide_query {
    static constexpr uint32_t kCollectModes = 0x3;    // either bit: collecting, when allow_results is set
    static constexpr uint32_t kCollect = 0x4;         // collect (a temporary array when results is null)
    static constexpr uint32_t kStopAtFirst = 0x1000000;  // with stop set: stop at the first result

    CSceneObject** results = nullptr;  // may be null
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t allow_results = 0;         // non-zero lets the collecting modes write results
    BoundingVolume primitive;          // sphere, axis-aligned box or oriented box
    CSceneObject* ignored = nullptr;   // never collected
    uint32_t flags = 0;
    uint32_t required_flags2 = 0;      // second saved flag word: all of these
    uint32_t excluded_flags2 = 0;      // ... none of these
    uint32_t required_flags = 0;       // saved flag word: all of these
    uint32_t excluded_flags = 0;       // ... none of these
    int32_t stop = 0;                  // non-zero: stop after the first result
    int32_t result = 0;                // set by the last CollideShape: 1 when its shape overlaps
    CMesh::t_prim_query* contacts = nullptr;  // 0x4: where models put the triangles the primitive
                                              // touches (null: contacts are not collected)
};

// The oriented box of region queries: rows of the 3x4 transform with the centre in the fourth
// column, then the three half extents and a spare float.
using t_obb = ObbRecord;

// What region queries call.
class CSubdivObjectVisitor {
public:
    virtual ~CSubdivObjectVisitor() = default;
    // → false to skip the node's box and everything below it.
    virtual bool TestBox(const Vec3& min, const Vec3& max, void* context) = 0;
    // The object with its current box (null boxes from ProcessObjects) → false to stop the query.
    virtual bool VisitObject(CSceneObject* object, void* context, const Vec3* min, const Vec3* max) = 0;
};
