// CTrajectory ("trajectory"): an authored 3-D path in a scene, a
// Kochanek-Bartels spline through keys kept in the object's local space.
// Rockets, passive objects, models, the car planner and drag actuators find
// it by name and ask it for positions, derivatives and lengths in world space
// (positions through the world transform, directions through its rotation).
// Keys read from a record get the times -1, 0, 1, ... so that the curve runs
// over [0, count - 3]; removing a key renumbers the times 0, 1, 2, .... Edits
// never rebuild the curve: the caller calls Build when done. Until a Build
// succeeds (and after one that failed: three keys or fewer, or times that do
// not strictly increase) the trajectory is not built: it answers the first
// key's world position (the object's without keys), zero derivatives and
// zero lengths. Object kind 2, never mapped into the subdivision. Main thread
// only.
#pragma once

#include "foundation/tcbspline/tcb_spline.h"
#include "scene/object/scene_object.h"

#include <memory>

class CTrajectory : public CSceneObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "trajectory";
    static constexpr int32_t kRecordVersion = 1;

    // A key as the interface hands it over: the position in world space, the three spline
    // parameters in the spline's order (GetKey and SetKey agree, so that a read-modify-write keeps
    // them), the curve parameter, the user parameter and the flag word (never saved).
    struct t_key_record {
        Vec3 position;
        float tension = 0.0f;
        float continuity = 0.0f;
        float bias = 0.0f;
        float time = 0.0f;
        float user_param = 0.0f;
        int32_t flags = 0;
    };
    // What PointAtParam and PointAtLength give.
    enum EPointMode : int32_t { POINT_POSITION = 0, POINT_DIRECTION = 1 };

    explicit CTrajectory(CScene* scene);
    ~CTrajectory() override;

    // A new trajectory in the scene (null: this one's) with a copy of the spline, the built state
    // and the user value (not the scene-object part), or null.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int GetSceneObjectType() override { return 2; }
    // Never mapped, as a helper: placing it (a scene's load among others) maps nothing and reports
    // nothing → 1.
    int EstablishSceneLinks() override { return 1; }
    // The cubes of half size 0.5 around 1000 samples of the built curve, cached → 1 when computed
    // in this call; 0 for the cached box, or for the cube -0.5..0.5 while not built.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // "{", version (any), the scene-object record, key count, user value, seven numbers per key
    // (x, y, z, tension, bias, continuity, user parameter), "}" → 1 and the curve built ("Invalid
    // trajectory \"%s\"" when it cannot be, still 1); 0 with "CTrajectory::Init: syntax error" at
    // a token of the wrong kind, a negative count or a refused record (the keys read stay).
    int Init(CIStream* stream) override;
    // The record, version 1 → 1, or 0.
    int WriteRecord(COStream* stream) override;

    // ---- the trajectory's own operations ----
    // The other's spline (deep copy), built state and user value; the bounds go.
    virtual void CopyTrajectory(CTrajectory* other);
    // Drops every key and the curve.
    virtual void ReleaseSpline();
    virtual int GetKeyCount();
    // The first key on an empty trajectory first moves the object to the key's position (identity
    // rotation). The world position is stored in local space, at the end (at_end non-zero) or in
    // front; the bounds go.
    virtual void AddKey(const t_key_record& key, int at_end);
    // Removes the key (by node or index) and renumbers the remaining times 0, 1, 2, ... → 1; 0
    // when absent. The bounds go.
    virtual int RemoveKeyNode(const CTCBSpline::t_key* key);
    virtual int RemoveKey(int index);
    // The key with its world position → 1; 0 (out untouched) for an index outside the list.
    virtual int GetKey(int index, t_key_record* out);
    // Overwrites the key, its world position stored in local space → 1, or 0; the bounds go.
    virtual int SetKey(int index, const t_key_record& key);
    // World position (POINT_POSITION) or world direction of dP/du (POINT_DIRECTION) at the curve
    // parameter → 1; any other mode is refused with an Error (0, out untouched).
    virtual int PointAtParam(float t, Vec3* out, int mode);
    // The same at an arc length from the curve's start.
    virtual int PointAtLength(float length, Vec3* out, int mode);
    // World position and the world directions of the first and second derivatives → 1.
    virtual int FrameAtParam(float t, Vec3* position, Vec3* first, Vec3* second);
    virtual int FrameAtLength(float length, Vec3* position, Vec3* first, Vec3* second);
    // Key field setters → 1, 0 for an index outside the list. Position, tension, continuity and bias
    // drop the bounds; the user parameter and the flag word keep them.
    virtual int SetKeyPosition(int index, const Vec3& world_position);
    virtual int SetKeyTension(int index, float value);
    virtual int SetKeyContinuity(int index, float value);
    virtual int SetKeyBias(int index, float value);
    virtual int SetKeyUserParam(int index, float value);
    virtual int SetKeyFlag(int index, int32_t value);
    // Key fields; 0 for an index outside the list.
    virtual float GetKeyTension(int index);
    virtual float GetKeyContinuity(int index);
    virtual float GetKeyBias(int index);
    virtual float GetKeyUserParam(int index);
    // Arc length from the curve's start to the key; 0 while not built.
    virtual float GetLengthAtKey(int index);
    // The key itself (owned by the trajectory, valid until it is removed), or null.
    virtual CTCBSpline::t_key* GetKeyNode(int index);
    // Builds the curve's segments and lengths → 1; 0 with three keys or fewer or times that do not
    // strictly increase (the trajectory is then not built).
    virtual int Build();
    // Total arc length; 0 while not built.
    virtual float GetTotalLength();
    virtual void SetUserValue(int32_t value) { m_user_value = value; }
    virtual int32_t GetUserValue() { return m_user_value; }
    virtual void InvalidateBounds() { m_bounds_valid = false; }

    int IsBuilt() const { return m_built; }

    // The segment's cubic at u: position d + c·u + b·u² + a·u³ and its derivative c + 2b·u + 3a·u².
    static Vec3 EvalPosition(float u, int segment, const CTCBSpline& spline);
    static Vec3 EvalDerivative(float u, int segment, const CTCBSpline& spline);

private:
    // The spline, made empty when released.
    CTCBSpline& Spline();
    Vec3 ToLocal(const Vec3& world_position);
    // The record as the spline keeps it: the position in the trajectory's own space.
    CTCBSpline::t_key ToSplineKey(const t_key_record& key);
    // The local frame at the curve parameter or (by_length) the arc length, while built.
    void LocalFrame(float at, bool by_length, Vec3* position, Vec3* first, Vec3* second);
    // Local frame to world: the position as a point, the derivatives as directions.
    void FrameToWorld(Vec3* position, Vec3* first, Vec3* second);
    // The world point or direction (mode) at the curve parameter or the arc length → 1, or 0.
    int PointAt(float at, bool by_length, Vec3* out, int mode, const char* operation);

    std::unique_ptr<CTCBSpline> m_spline;
    int32_t m_user_value = 0;
    int m_built = 0;
    bool m_bounds_valid = false;
    Vec3 m_bounds_min;
    Vec3 m_bounds_max;
};
