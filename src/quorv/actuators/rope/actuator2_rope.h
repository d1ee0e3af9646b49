// CActuator2_Rope ("Actuator2_Rope", entity definition "actuator_rope"): a rope between the two
// ends. It ties the rigid bodies found at the ends together with one rope joint of the scene's
// simulation context (at most m_prop_rope_length apart; a missing side is the world) and draws the
// rope as a tube of its embedded actuator mesh that sags between the ends while they are closer
// than the length. A shootable rope is cut for good by "Activate" or a hit: joint and tube go and
// the shot flag keeps it from being built again. A hit on a rope that is not shootable pushes the
// bodies it holds.
//
// The bodies found at the ends are kept as handles: a body removed with its scene object leaves
// its end unbound, and the rope then lets its joint go (it is still drawn from the stored points).
//
// Lifecycle: made by the factory; Rebuild releases what the last build made and builds the joint,
// the after-step callback (which redraws the tube once per frame) and the tube; the destructor
// releases everything. Main thread only.
#pragma once

#include "quorv/actuators/actuator2.h"
#include "quorv/actuators/actuator_mesh.h"

#include <cstdint>

class CQuorvJoint;
class CQuorvRBody;

class CActuator2_Rope : public CActuator2 {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "Actuator2_Rope";

    // Binds "actuator_rope", the members at their defaults (the shader name a private copy), the
    // member table attached once. device null: the core's render device for the tube.
    explicit CActuator2_Rope(CScene* scene, CRendDevice* device = nullptr);
    // ReleaseRope, the shader name, then the mesh and the base.
    ~CActuator2_Rope() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    // The base's copy and the nine members → 1; 0 for another class.
    int CopyFrom(CSceneObject* other) override;
    // The block (CActuator2::WriteBlock) without the name line the scene prints.
    int WriteRecord(COStream* stream) override { return WriteBlock(stream, nullptr); }
    // The mesh's bounds and their changed flag.
    int GetLocalBounds(Vec3* min, Vec3* max) override { return m_mesh.GetLocalBounds(min, max); }
    int GetRenderAtoms(CRenderAtomRequest* request) override { return m_mesh.GetRenderAtoms(request); }
    // The segment against the rope's curve (within m_prop_rope_r) → 1 with hits[0] at the point on
    // the segment (this node); 0 without a hit or while the rope is not drawn.
    int RayPick(t_trace_query& query) override;

    // Release, then (unless shot) the joint between the bodies found at the ends, its callback, the
    // tube and its first drawing → 1; 0 without joint object or when the callback or the tube
    // cannot be made (a rope without bodies at either end is drawn without joint).
    int Rebuild(int flag) override;
    // Shootable: released, the bodies at both attach points woken, marked shot. → 1 either way.
    int Activate() override;
    // A shot or push on the rope. Shootable: Activate. A rope that holds passes the push (the
    // direction and strength as given) to the body found at each end, at its end of the rope, so
    // that what hangs on it swings.
    void ApplyHit(const Vec3& point, const Vec3& direction, float strength) override;
    void OnPostStep(float) override { UpdateMesh(); }
    // A first-generation rope's ends, base members, length, counts, radius, update flag and
    // shader (a copy; null stays null), then Rebuild(0) → its answer; 0 for another node.
    int InitFromLegacy(CGeometryNode* legacy) override;
    void DrawKindDebug(CRendDevice*) override {}
    // The two ends: identity rotation at the world attach point.
    int GetPointCount() override { return 2; }
    void GetPointTM(int index, Matrix44* out) override;
    // The attach point of the end moves there, then Rebuild(0) → its answer; 0 for another index.
    int SetPointTM(int index, const Matrix44& world) override;
    int GetPointEnd(int index) override { return index == 0 || index == 1 ? index : -1; }

    // The tube drawn between the ends as they stand; bounds down to the curve's lowest height,
    // widened by the radius; node and mesh at end 0. An end whose body has gone becomes unbound and
    // the joint is let go.
    void UpdateMesh();
    // The world point of the end: on its found body while it lives, else the attach point.
    Vec3 EndPoint(int end);

    CActuatorMesh& GetMesh() { return m_mesh; }
    CQuorvJoint* GetJoint() const { return m_joint; }
    t_step_callback* GetPostStepCallback() const { return m_postStep; }
    // The body found at the end in the last build, null without one or once it has gone.
    CQuorvRBody* GetEndBody(int end) const;

    float m_prop_rope_length = 10.0f;
    char* m_prop_rope_shader = nullptr;
    int32_t m_prop_rope_nsegments = 10;
    int32_t m_prop_rope_npoints = 5;
    float m_prop_rope_r = 0.5f;
    int32_t m_prop_rope_needupdate = 0;
    int32_t m_prop_rope_shootable = 0;
    int32_t m_prop_rope_autolength = 0;
    int32_t m_prop_rope_shot = 0;

private:
    // Forgets the found bodies, destroys the joint and the callback, releases the mesh.
    void ReleaseRope();
    // The joint destroyed through the context.
    void ReleaseJoint();

    CActuatorMesh m_mesh;
    CQuorvJoint* m_joint = nullptr;
    t_step_callback* m_postStep = nullptr;
    // Per end: the handle of the body found at the build, whether one was found, and the attach
    // point in that body's frame.
    CObjRef m_endBody[2];
    int32_t m_endBound[2] = {0, 0};
    Vec3 m_endLocal[2];
};
