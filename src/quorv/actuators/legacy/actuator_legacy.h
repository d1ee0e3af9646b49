// CActuator ("Actuator"): the first generation of actuators, one scene node that is its own
// actuator mesh and holds one joint of a kind between the bodies at its two ends: 1 rope, 2
// ball-socket, 3 slider (an elevator driven by the script's "ElevatorMove"), 4 hinge, 5 rope-ex
// (a CQuorvRopeEx) and 7 push-warp (no joint: "Activate" pushes the body at end 0). The ends
// follow the second generation's model (a scene object per end with an attach matrix and point
// stored in its frame, world without one). Old scenes hold such nodes; the actuator manager
// replaces kinds 1, 5 and 7 by their second-generation nodes after a load.
//
// Every reflected member has storage of its own (37 of them); SetKind sets the base members and
// the active kind's defaults only.
//
// Lifecycle: made by the factory with kind 0; Init reads the block (SetKind with the kind read
// first); OnLoaded links the ends by name and rebuilds; Rebuild releases what the last build made
// and builds the kind's joint, callback and mesh; the destructor releases everything. Main thread
// only; the after-step callback runs inside the simulation step.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "quorv/actuators/actuator_mesh.h"
#include "quorv/sim/quorv_step_listener.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>

class CActuator;
class CIStream;
class COStream;
class CQuorvJoint;
class CQuorvRopeEx;
class CQuorvSimCtx;

// The legacy actuator's script part ("Activate", "ElevatorMove").
class CActuatorLegacyScript : public CScriptObject {
public:
    explicit CActuatorLegacyScript(CActuator* node);
    CActuator* GetNode() const { return m_node; }
    const char* GetName() const override;

private:
    CActuator* m_node;
};

class CActuator : public CActuatorMesh {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "Actuator";
    enum : int32_t {
        KIND_NONE = 0,
        KIND_ROPE = 1,
        KIND_BALLSOCKET = 2,
        KIND_SLIDER = 3,
        KIND_HINGE = 4,
        KIND_ROPEEX = 5,
        KIND_PUSHWARP = 7,
        KIND_STORED8 = 8,  // read from old blocks; builds nothing, "Activate" answers 1
    };
    // Limit pairs spanning at least this many degrees each way are unlimited.
    static constexpr float kFreeLimit = 999999.0f;

    // Kind 0, no joint, identity attach matrices; "Activate" and "ElevatorMove" exported.
    explicit CActuator(CScene* scene, CRendDevice* device = nullptr);
    // Release(1), the script part, then the mesh.
    ~CActuator() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    // Success without copying anything.
    int CopyFrom(CSceneObject*) override { return 1; }
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    CScriptObject* GetScriptHolder() override { return &m_script; }
    // "{", the kind (SetKind), the version, the scene-object record, keys 0-5 up to "}" (the mesh
    // bounds then the node's position ± 0.5) → 1; 0 at a token of the wrong kind.
    int Init(CIStream* stream) override;
    // "{", kind, version 1, the scene-object record, keys 0-5, "}" (the scene prints the name).
    int WriteRecord(COStream* stream) override;
    // The geometry node's load step; ends with a name take the scene's object of that name
    // (cleared when none); Rebuild → 1.
    int OnLoaded() override;
    void UpdateDerivedParams() override { Rebuild(); }
    // Kind 5: the rope object's ray test within the segment → 1 with hits[0] on the node; else 0.
    int RayPick(t_trace_query& query) override;
    // The rope object for kind 5, else null.
    CBaseObject* GetPhysObject() override;

    // Release(1), the base members and the kind's defaults and entity definition → 1; 0 for a
    // kind outside 1-5 and 7 (the kind is kept, no kind member set). An entity definition that
    // cannot be bound is an Error; the node goes on without it.
    int SetKind(int32_t kind);
    int32_t GetKind() const { return m_kind; }
    // The callback and the joint (or rope object) destroyed through the context; with full also
    // both shader names, both references, both attach matrices (identity) and both names; the
    // mesh always released.
    void Release(int full);
    // Release(0) and hidden, then the kind's joint (kinds 1-4: CQuorvJoint; rope and elevator an
    // after-step callback), rope object (5) and mesh → 1 for kinds 0-5 and 7; 0 for another kind
    // or a rope object that cannot be built.
    int Rebuild();
    // The mesh released and hidden; rope (a shader named): the tube at world point 0; rope-ex: the
    // tube of 10 steps; slider, hinge, push-warp in editor mode: bounds around the handles;
    // otherwise UpdateMesh only → 1, 0 when nothing could be built where it should.
    int RebuildMesh();
    // Rope: bounds, placement at world point 0, the hanging rope; rope-ex: the rings from the
    // segments. Other kinds nothing → 1 (0 when the mesh cannot be written).
    int UpdateMesh();
    // After every sub-step: the rope's UpdateMesh; a running elevator stops (motor 0 with the
    // dampening as force) once attach matrix 0 lies at or beyond a limit along matrix 1's axis.
    void PostStep();
    // Rope, slider, hinge: the bodies woken → 1; rope-ex: woken and the joint at end 1 cut → 1;
    // push-warp: a push on end 0's object (when there is one) → 1; other kinds → 0.
    int Activate();
    // A slider with a joint: motor (1, velocity, force), bodies woken, the elevator running → 1;
    // else 0 and nothing changed.
    int ElevatorMove(float velocity, float force);
    int WakeBodies();

    // ---- ends (0 or 1), as the second generation's ----
    CSceneObject* GetBody(int end);
    void SetBody(int end, CSceneObject* object);
    int SetAttachTM(int end, const Matrix44& world);
    int GetAttachTM(int end, Matrix44* out);
    int SetAttachPoint(int end, const Vec3& world);
    int GetAttachPointWorld(int end, Vec3* out);
    const char* GetBodyName(int end) const { return m_body_name[end].GetTextOrEmpty(); }
    const Vec3& GetStoredAttachPoint(int end) const { return m_attach_point[end]; }
    const Matrix44& GetStoredAttachTM(int end) const { return m_attach_tm[end]; }
    CObjRef GetBodyRef(int end) const { return m_body_ref[end]; }

    // ---- the editor handles ----
    // 2 (rope, rope-ex, push-warp), 4 (ball-socket), 6 (slider), 3 (hinge), else 0.
    int GetHandleCount() const;
    void GetPointTM(int index, Matrix44* out);

    CQuorvSimCtx* GetSimCtx();
    CQuorvJoint* GetJoint() const { return m_joint; }
    CQuorvRopeEx* GetRope() const { return m_rope; }
    int IsElevatorRunning() const { return m_elevator_running; }
    IQuorvStepListener* GetPostStepRecord() const { return m_postStep.get(); }

    // The five base members.
    float m_prop_correction = 0.1f;
    float m_prop_softmix = 0.0f;
    float m_prop_corrvel = 1.0f;
    float m_prop_corrforce = 1.0f;
    float m_prop_drawsize = 2.0f;
    // Rope.
    float m_prop_rope_length = 0.0f;
    char* m_prop_rope_shader = nullptr;
    int32_t m_prop_rope_nsegments = 0;
    int32_t m_prop_rope_npoints = 0;
    float m_prop_rope_r = 0.0f;
    int32_t m_prop_rope_needupdate = 0;
    // Rope-ex.
    float m_prop_ropeex_length = 0.0f;
    float m_prop_ropeex_r = 0.0f;
    int32_t m_prop_ropeex_nsegments = 0;
    float m_prop_ropeex_dampening = 0.0f;
    float m_prop_ropeex_density = 0.0f;
    char* m_prop_ropeex_shader = nullptr;
    // Hinge (degrees).
    float m_prop_hinge_limitlo = 0.0f;
    float m_prop_hinge_limithi = 0.0f;
    float m_prop_hinge_limitcf = 0.0f;
    float m_prop_hinge_limitcv = 0.0f;
    // Ball-socket (degrees).
    float m_prop_bs_limitxlo = 0.0f;
    float m_prop_bs_limitxhi = 0.0f;
    float m_prop_bs_limitylo = 0.0f;
    float m_prop_bs_limityhi = 0.0f;
    float m_prop_bs_limitzlo = 0.0f;
    float m_prop_bs_limitzhi = 0.0f;
    float m_prop_bs_limitcf = 0.0f;
    float m_prop_bs_limitcv = 0.0f;
    float m_prop_bs_damping = 0.0f;
    // Slider.
    float m_prop_slider_limitlo = 0.0f;
    float m_prop_slider_limithi = 0.0f;
    float m_prop_slider_limitcf = 0.0f;
    float m_prop_slider_limitcv = 0.0f;
    float m_prop_slider_dampening = 0.0f;
    int32_t m_prop_slider_elevator = 0;
    // Push-warp.
    float m_prop_pushwarp_impulse = 0.0f;

private:
    // The joint of kinds 1-4 through the context; null when it cannot be built.
    CQuorvJoint* BuildJoint();
    int BuildRopeEx();
    // The tube's rings from the rope object's segments.
    int WriteRopeExRings();
    // The bounds around every handle, the node at their centre, shown.
    void ShowHandles();
    // Sets the node's hidden flag.
    void Hide();
    // The node at the point with new (world) bounds, moved in the subdivision.
    void PlaceAt(const Vec3& point, const Vec3& low, const Vec3& high);
    void StepPost(float, int) { PostStep(); }
    static void NotifyRopeMoved(void* node) { static_cast<CActuator*>(node)->UpdateMesh(); }
    static int ScriptActivate(CScriptObject* object, t_script_params* params, CScriptValue* result);
    static int ScriptElevatorMove(CScriptObject* object, t_script_params* params, CScriptValue* result);

    CActuatorLegacyScript m_script;
    int32_t m_kind = KIND_NONE;
    CQuorvJoint* m_joint = nullptr;
    CQuorvRopeEx* m_rope = nullptr;
    CObjRef m_body_ref[2];
    Matrix44 m_attach_tm[2];
    Vec3 m_attach_point[2];
    CSharedStr m_body_name[2];
    std::unique_ptr<IQuorvStepListener> m_postStep;
    int32_t m_elevator_running = 0;
    float m_elevator_velocity = 0.0f;  // the velocity the lift was last sent off with
};
