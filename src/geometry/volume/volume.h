// Volumes: invisible geometry nodes that only take part in traces and
// collision queries. Level designers place them to block the AI's line of
// sight or line of fire, and a volume can become a physical box.
//
// CVolume is the base: the blocking bits, the editor colour, the physics box
// and the node's part of the scene's queries minus the shape. CVolumeOBB
// ("volume_obb", the only kind levels place) is an oriented box in the node's
// space; scale in its transform goes into the box size, so that its matrix
// stays a rotation and a translation.
//
// Lifecycle: made by the factory or by Clone, read (Init) or copied
// (CopyFrom); OnLoaded makes the physics box when the node is forced physical
// (persistent flag 0x20000000) or its physics record says kind 4 and the scene
// has a simulation context; the destructor tells the scene's observers, then
// gives the physics box back. Volumes never produce render atoms. Main thread
// only.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "scene/object/geometry_node.h"

#include <cstdint>

class CNTuple;
class CPhysObjBase;

class CVolume : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    // m_block_flags.
    enum EBlockFlags : uint32_t {
        BLOCK_LINE_OF_FIRE = 0x1,
        BLOCK_LINE_OF_SIGHT = 0x2,
    };
    // The persistent flag that makes a volume physical whatever its record says.
    static constexpr uint32_t kForcedPhysics = 0x20000000;
    // The physics record's kind of a physical box.
    static constexpr uint32_t kPhysicsKindBox = 4;

    // Skipped by the visible-set calculation; the reflected members "editor_color", "block_LOS" and
    // "block_LOF".
    explicit CVolume(CScene* scene);
    // Gives the physics box back to the simulation context.
    ~CVolume() override;

    // 0 and nothing copied unless the other object is a volume of the same kind; else a clone of its
    // physics box in this scene (owned by this volume), the colour, the blocking bits and the
    // geometry node's copy.
    int CopyFrom(CSceneObject* other) override;
    // The scene object's step; a forced-physical volume with a box then moves it to the new world
    // box (its extents, then its matrix) → SetTM's answer; else 0.
    int PreTMChange(const Matrix44& new_local, const Matrix44* old_local) override;
    // The geometry node's steps, then CreatePhysics.
    int OnLoaded() override;
    // No atoms: count 0 → 1.
    int GetRenderAtoms(CRenderAtomRequest* request) override;
    CBaseObject* GetPhysObject() override;

    // Makes the physics box (see the top of this file) → 1, also when none is made; a context that
    // makes no body gives an Error naming the node and leaves it without one.
    int CreatePhysics();
    // Destroys the physics box through the simulation context → 1.
    int ReleasePhysics();

    uint32_t GetBlockFlags() const { return m_block_flags; }
    void SetBlockFlags(uint32_t flags) { m_block_flags = flags; }

    uint32_t editor_color = 0xFF008000;

protected:
    // The node's world box under the world matrix: unit axes in rows 0-2 with the centre, the half
    // extents scaled by the axes' lengths (ObbRecord's layout).
    void WorldBoxUnder(const Matrix44& world, ObbRecord* out);

    uint32_t m_block_flags = 0;

private:
    // "block_LOS" (selector 0) and "block_LOF" (1): bools on the blocking bits; direction 0 reads
    // into the value → 1; 0 for another selector or a value that is no bool.
    static int Accessor(void* object, int32_t selector, CNTuple* value, int direction);

    CPhysObjBase* m_phys_obj = nullptr;
};

class CVolumeOBB : public CVolume {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "volume_obb";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr int kNodeKind = 8;
    // Trace-query flags the box reads.
    static constexpr uint32_t kTraceLineOfSight = 0x20000;
    static constexpr uint32_t kTraceLineOfFire = 0x40000;
    static constexpr uint32_t kTraceIgnoreStartInside = 0x100000;
    static constexpr uint32_t kTraceNeverVolumes = 0x800000 | 0x1000000;  // kinds that pass every volume

    explicit CVolumeOBB(CScene* scene);
    // Tells the scene's observers that the volume goes.
    ~CVolumeOBB() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    int GetHelperType() override { return kNodeKind; }
    // A new volume of the scene copied from this one, or null (the new one destroyed) when the copy
    // fails.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // The volume's copy, then the box (bounds to be computed again) → 1; 0 for another kind.
    int CopyFrom(CSceneObject* other) override;
    // "{", the version (any INTEGER), the geometry-node record, sixteen numbers (INTEGER or REAL:
    // the box row by row), "}" → 1; 0 at any other token (what was read stays).
    int Init(CIStream* stream) override;
    // "{", 1, the geometry-node record, the box's four rows as "%.6f" numbers, "}" → 1; 0 when the
    // stream refuses.
    int WriteRecord(COStream* stream) override;
    // The box's node-space bounds → 1 when computed now, 0 when the kept ones were answered.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // Each axis column's length goes into the box's half extent of that index and the column
    // becomes unit length; a zero-length (or not finite) column refuses the change with an Error:
    // the current matrix is put back and the box stays.
    void AdjustNewLocalTM(Matrix44* new_local) override;
    // The query's segment against the box, filtered by the blocking bits (see the flags above) → 1
    // with the entry point, normal (0, 1, 0) and the volume in the first hit record; 0 on a miss or
    // when the segment starts inside and the query ignores such starts.
    int RayPick(t_trace_query& query) override;
    // With request bit 0x1 or 0x2 an axis-aligned or oriented box primitive is tested against the
    // box in node space; result 1 on overlap, 0 otherwise (every other kind and request) → 1.
    int CollideShape(t_collide_query& query) override;

    int32_t GetSizeOf() const { return int32_t(sizeof(CVolumeOBB)); }
    // Takes the sixteen floats as the box (ObbRecord's layout); the bounds are computed again.
    void SetOBB(const float values[16]);
    const ObbRecord& GetOBB() const { return m_obb; }
    // The box of the node-space bounds: identity axes, the middle, half the size, 0.
    void SetOBBFromAABB(const Vec3& min, const Vec3& max);

private:
    ObbRecord m_obb;
    Vec3 m_local_min, m_local_max;
    int32_t m_bounds_dirty = 1;
};
