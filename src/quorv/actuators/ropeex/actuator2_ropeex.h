// CActuator2_RopeEx ("Actuator2_RopeEx", entity definition "actuator_ropeex"): a rope simulated as
// a chain of capsule bodies between the two ends. It owns one rope object of the scene's
// simulation context (CQuorvRopeEx, physics type 8) and draws it as a tube of its embedded
// actuator mesh, one ring per segment joint, once per frame. A shootable rope is cut loose at
// end 1 by "Activate"; a hit on the rope object cuts it there too. An empty shader name simulates
// the rope without drawing it.
//
// Lifecycle: made by the factory; Rebuild releases what the last build made and builds the rope
// object, the after-step callback and the tube; the destructor releases everything. Main thread
// only.
#pragma once

#include "quorv/actuators/actuator2.h"
#include "quorv/actuators/actuator_mesh.h"

#include <cstdint>

class CQuorvRopeEx;

class CActuator2_RopeEx : public CActuator2 {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "Actuator2_RopeEx";

    // Binds "actuator_ropeex", the members at their defaults (the shader name a private copy), the
    // member table attached once. device null: the core's render device for the tube.
    explicit CActuator2_RopeEx(CScene* scene, CRendDevice* device = nullptr);
    // ReleaseRope, the shader name, then the mesh and the base.
    ~CActuator2_RopeEx() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    // The base's copy and the eight members → 1; 0 for another class.
    int CopyFrom(CSceneObject* other) override;
    // The block (CActuator2::WriteBlock) without the name line the scene prints.
    int WriteRecord(COStream* stream) override { return WriteBlock(stream, nullptr); }
    int GetLocalBounds(Vec3* min, Vec3* max) override { return m_mesh.GetLocalBounds(min, max); }
    int GetRenderAtoms(CRenderAtomRequest* request) override { return m_mesh.GetRenderAtoms(request); }
    // The rope object (null while not built).
    CBaseObject* GetPhysObject() override;
    // The segment against the rope's segments → 1 with hits[0] at the point on the segment (this
    // node); 0 without a hit within the segment or without a rope.
    int RayPick(t_trace_query& query) override;

    // Release, then the rope object between the bodies at the ends, its after-step callback and
    // (with a shader name) the tube and its first drawing → 1; 0 when the rope object, the
    // callback or the tube cannot be made.
    int Rebuild(int flag) override;
    // Shootable and built: the bodies at the ends and the chain woken, the joint at end 1 cut.
    // → 1 either way.
    int Activate() override;
    void OnPostStep(float) override { UpdateMesh(); }
    // A first-generation rope-ex's ends, base members, length, segments, dampening, density,
    // radius and shader (a copy); 10 steps around and shootable; then Rebuild(0) → its answer; 0
    // for another node.
    int InitFromLegacy(CGeometryNode* legacy) override;
    void DrawKindDebug(CRendDevice*) override {}
    int GetPointCount() override { return 2; }
    void GetPointTM(int index, Matrix44* out) override;
    int SetPointTM(int index, const Matrix44& world) override;
    int GetPointEnd(int index) override { return index == 0 || index == 1 ? index : -1; }

    // The rope's bounds as the mesh's, node and mesh at segment 0's position, ring i of the tube
    // at the rope's matrix i (i = 0 .. n); nothing is written when the mesh cannot be locked.
    void UpdateMesh();

    CActuatorMesh& GetMesh() { return m_mesh; }
    CQuorvRopeEx* GetRope() const { return m_rope; }
    t_step_callback* GetPostStepCallback() const { return m_postStep; }

    float m_prop_ropeex_length = 10.0f;
    float m_prop_ropeex_r = 0.5f;
    int32_t m_prop_ropeex_nsegments = 10;
    int32_t m_prop_ropeex_npoints = 5;
    float m_prop_ropeex_dampening = 0.1f;
    float m_prop_ropeex_density = 0.1f;
    char* m_prop_ropeex_shader = nullptr;
    int32_t m_prop_ropeex_shootable = 1;

private:
    // The rope object removed through the context, the callback destroyed, the mesh released.
    void ReleaseRope();

    CActuatorMesh m_mesh;
    CQuorvRopeEx* m_rope = nullptr;
    t_step_callback* m_postStep = nullptr;
};
