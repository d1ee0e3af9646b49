// CSoundscape: the scene's sound-obstruction object, the helper named
// "soundscape". Level designers put geometry nodes into the group
// "soundscape_obstructions"; the soundscape keeps their oriented world boxes
// as obstruction volumes in a bounding-volume hierarchy and tells, for the
// straight path of a sound, which volumes it crosses and whether the scene's
// physics world (its simulation context, when the scene has one) blocks it
// first. The AI soundscape asks it through CSoundObstructionIface.
//
// Lifecycle: made by the scene's factory "soundscape" when the scene file holds
// one (built again in OnLoaded), otherwise by the scene after loading (built at
// once). A soundscape is never copied. Main thread only: queries work in
// scratch arrays of the object and are not re-entrant.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "game/game_imports.h"
#include "mesh/bvh/bounding_volume_aabb.h"
#include "scene/object/helper_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSoundscape : public CHelperObject, public CSoundObstructionIface, public IBVSegmentCallback {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kName = "soundscape";
    static constexpr const char* kGroupName = "soundscape_obstructions";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr uint32_t kTraceFlags = 0x10000001;
    static constexpr int32_t kScratch = 64;

    // The path's result kinds.
    enum EState : int32_t {
        STATE_VOLUMES = 0,  // only obstruction volumes lie between
        STATE_BLOCKED = 1,  // the physics world blocks it outside the volumes
        STATE_CLEAR = 2,
    };

    // One obstruction volume (88 bytes): the node's oriented world box, then its world box.
    struct t_obstruction {
        ObbRecord box;
        Vec3 min, max;
    };
    static_assert(sizeof(t_obstruction) == 88, "an obstruction record is 88 bytes");

    explicit CSoundscape(CScene* scene);
    ~CSoundscape() override;

    // Answers CSoundObstructionIface, then as a scene object.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // (Re)builds the volumes from the geometry nodes of the group "soundscape_obstructions" → 1.
    // Without the group: "WARNING: no sound obstructions exists !" (an Error); another object of
    // the name: "invalid sound obstructions group"; both leave no volumes.
    int BuildObstructions();
    // The volumes the segment crosses and the first physics hit along it → 1 with the state
    // (EState), the count of physics hits kept (0 or 1) and the number of crossed volumes.
    int QueryObstruction(const Vec3& from, const Vec3& to, int32_t* state, int32_t* count, int32_t* volumes);
    // QueryObstruction → the state, the hit count into *first and the volume count into *second.
    int32_t TestObstruction(const Vec3& from, const Vec3& to, int32_t* first, int32_t* second) override;

    // "{", the version 1, 0, the scene-object record, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    // Builds the volumes ("error building soundscape" when that fails), then the scene object's step.
    int OnLoaded() override;
    // Never copied: null and 0.
    CSceneObject* Clone(CScene*, int = 0) override { return nullptr; }
    int CopyFrom(CSceneObject*) override { return 0; }

    const std::vector<t_obstruction>& GetObstructions() const { return m_obstructions; }
    const CBoundingVolumeAABB* GetHierarchy() const { return m_hierarchy.get(); }

    // IBVSegmentCallback: the segment against the oriented box of the record of that index.
    bool TestSegment(const Vec3& start, const Vec3& end, uint32_t value) override;
    bool IntersectSegment(const Vec3& start, const Vec3& end, uint32_t value, Vec3* hit) override;

private:
    // Whether the point lies inside the volume (on every box axis within the half extent).
    static bool Contains(const t_obstruction& volume, const Vec3& point);

    std::vector<uint32_t> m_hit_indices;
    std::vector<const t_obstruction*> m_crossed;
    std::vector<Vec3> m_hit_points;
    std::unique_ptr<CBoundingVolumeAABB> m_hierarchy;
    std::vector<t_obstruction> m_obstructions;
};
