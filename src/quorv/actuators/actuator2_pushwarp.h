// CActuator2_PushWarp ("Actuator2_PushWarp", entity definition "actuator_pushwarp"): gives the
// body bound at end 0 one push when activated, at its attach point 0 along the unit vector from
// point 1 to point 0, of strength m_prop_pushwarp_impulse (through PushPhysObject). It has no
// physics of its own and no render atoms; the editor sees an arrow (a capped cylinder from point 1
// towards point 0) that it can pick. Both points move with end 0's body.
#pragma once

#include "quorv/actuators/actuator2.h"

class CActuator2_PushWarp : public CActuator2 {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "Actuator2_PushWarp";
    // Attach points closer than this give no push (their direction is undefined).

    // Binds "actuator_pushwarp"; m_prop_pushwarp_impulse 0.1, reflected (readable, writable).
    explicit CActuator2_PushWarp(CScene* scene);

    const char* GetFactoryName() const override { return kFactoryName; }
    CSceneObject* Clone(CScene* scene, int = 0) override { return CloneKind(this, scene); }
    // The base's copy and the impulse.
    int CopyFrom(CSceneObject* other) override;
    // The block (CActuator2::WriteBlock) without the name line the scene prints.
    int WriteRecord(COStream* stream) override { return WriteBlock(stream, nullptr); }
    // The box of both world attach points widened by 0.2 m_prop_drawsize, relative to the node's
    // world translation → 0.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // Editor picks only: the arrow's cylinder from point 0 to point 1 of radius 0.2 m_prop_drawsize.
    int RayPick(t_trace_query& query) override;

    // The node shown and moved to world attach point 0 (translation only) → 1.
    int Rebuild(int flag) override;
    // The push on end 0's body, when there is one and the points are 0.00001 apart (PushWarpBody) → 1.
    int Activate() override;
    // A first-generation push-warp's ends and impulse (the base members keep their values), then
    // Rebuild(0) → its answer; 0 for another node.
    int InitFromLegacy(CGeometryNode* legacy) override;
    // The arrow in 0xff0000: a cylinder from Q = P0 + 0.2 (P1 - P0) to P1 of radius 0.2
    // m_prop_drawsize and a cone from Q to P0 of size 0.3 m_prop_drawsize.
    void DrawKindDebug(CRendDevice* device) override;
    int GetPointCount() override { return 2; }
    // Identity rotation at world attach point i (0 or 1).
    void GetPointTM(int index, Matrix44* out) override;
    // World attach point i becomes the translation, then Rebuild(0) → its answer; 0 for another index.
    int SetPointTM(int index, const Matrix44& world) override;
    int GetPointEnd(int index) override { return index == 0 || index == 1 ? 0 : -1; }

    float m_prop_pushwarp_impulse = 0.1f;
};
