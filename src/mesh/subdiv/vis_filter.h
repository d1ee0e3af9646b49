// COcclQueryVisFilter: the hardware visibility filter as the mesh library
// sees it. The render back end implements it with device occlusion queries
// whose answers arrive a frame late: a walk asks for the last finished
// answer of a key and queues the query that will answer next. Keys are two
// 32-bit words of stable ids (an index and a tag), never addresses.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>

// The key of one filtered object: its stable id and the tag of its kind.
struct t_vis_key {
    uint32_t id = 0;
    uint32_t tag = 0;
};

class COcclQueryVisFilter : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Tags of the scene subdivision's keys (id: the scene-object handle slot or the tree node id)
    // and of the nodes of a subdivided draw mesh.
    static constexpr uint32_t kTagSceneObject = 2;
    static constexpr uint32_t kTagSceneNode = 4;
    static constexpr uint32_t kTagSceneNodeShaft = 8;
    static constexpr uint32_t kTagSceneObjectShaft = 16;
    static constexpr uint32_t kTagDrawSubdivNode = 0x20;

    // The answer of the last finished query of the key (visible while none has finished).
    virtual int NodeVisibleOpt2(const t_vis_key& key, float time) = 0;
    // Queues a query of the box for the next frame unless one of the key is pending.
    virtual void AddAABBQueryOpt(const Vec3& min, const Vec3& max, const t_vis_key& key, float time) = 0;
    // The same for an oriented box, for a box swept along the unit direction by the length, and
    // for an oriented box swept so.
    virtual void AddOBBQueryOpt(const ObbRecord& box, const t_vis_key& key, float time) = 0;
    virtual void AddAABBQueryExtOpt(const Vec3& min, const Vec3& max, const Vec3& direction, float length,
                                    const t_vis_key& key, float time) = 0;
    virtual void AddOBBQueryExtOpt(const ObbRecord& box, const Vec3& direction, float length, const t_vis_key& key,
                                   float time) = 0;
    // Collects the finished queries: how many answered, how many were issued, how many were occluded.
    virtual void AsyncGetResults(int* gathered, int* issued, int* occluded) = 0;
};
