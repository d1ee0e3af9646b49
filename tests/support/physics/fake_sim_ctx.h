// A physics simulation context over a list of box bodies, for the tests and benchmarks of the
// subsystems that drive physics through its interfaces. Ray traces hit the nearest body's box
// (or a horizontal ceiling given as a height); a primitive query answers the bodies whose boxes
// overlap the primitive's bounds (every body with answer_every_body), walked with the result
// cursor; the creators return recording objects the context owns.
#pragma once

#include "physics/iface/phys_ctx.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A rigid body: a box in its own frame under a world matrix, the primitives the cursor walks, and
// what the calls on it set.
class CFakeRigid : public CPhysObjRigid {
public:
    uint32_t mask = 0;
    Matrix44 world;
    Vec3 box_min{-5.0f, -5.0f, -5.0f};
    Vec3 box_max{5.0f, 5.0f, 5.0f};
    std::vector<t_cd_primitive> prims;
    int type = PHT_RIGID;       // what GetPhysType answers
    CPhysCDShape* shape = nullptr;
    int enabled = 1;
    float mass = -1.0f;
    int set_tm_calls = 0;
    int fixed = 0;                        // what IsFixed answers
    CSceneObject* made_for = nullptr;     // the scene object a creator of the context was given
    // The shaping, switching and parameter calls in order, as "SetBodyFlag 2 0" (numbers as %g).
    std::vector<std::string> calls;
    Vec3 shape_half;                      // the last oriented box shape's half extents and matrix
    Matrix44 shape_local;

    explicit CFakeRigid(int32_t create_flags = 0);

    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 1; }
    int GetPhysType() override { return type; }
    int SetCDShape(CPhysCDShape* value) override;
    CPhysCDShape* GetCDShape() override { return shape; }
    void GetWorldBounds(Vec3* minimum, Vec3* maximum) override;
    int SetTM(const Matrix44* tm) override;
    void GetTM(Matrix44* out) override { *out = world; }
    void SetMass(float value) override;
    int SetShapeOrientedBox(const Vec3* half, const Matrix44* local) override;
    void SetContactSwitches(int first, int second) override;
    int SetBodyFlag(int kind, int on) override;
    int IsFixed() override { return fixed; }
    void SetDensity(float value) override;
    void SetInertiaScale(float value) override;
    void SetFrictionElasticity(float friction, float elasticity) override;
    void SetVelocityDamping(float linear, float angular) override;
    void SetMaxVelocity(float linear, float angular) override;
    void SetShootEfficiency(float value) override;
    // A body of the same type and creation flags made by the target context (null when it makes
    // none), its owner the given one.
    CPhysObjBase* Clone(CPhysSimCtx* target, CSceneObject* owner) override;
    float GetMass() override { return mass; }
    int EnablePhysics(int on) override;
    // Recorded as "FreezePhysics <freeze>" → 1.
    int FreezePhysics(int freeze) override;
    int IsPhysicsEnabled() override { return enabled; }
    void SetMassProperties(float*, float*) override {}
    void GetMassProperties(float* out_mass, float* inertia) override;
    uint32_t GetCategoryMask() override { return mask; }
    const Matrix44& GetWorldTM() override { return world; }
    void GetLocalAABB(Vec3* minimum, Vec3* maximum) override;
};

// A joint as CreateJoint made it.
class CFakeJoint : public CPhysSimJoint {
public:
    int kind = 0;
    CPhysObjBase* bodies[2] = {};

    int GetJointType() override { return kind; }
    CPhysObjBase* GetBody(int index) override { return index == 0 || index == 1 ? bodies[index] : nullptr; }
};

class FakeSimCtx : public CPhysSimCtx {
public:
    std::vector<CFakeRigid> bodies;
    std::vector<float> ceilings;    // world heights hit by vertical rays
    int answer_every_body = 0;      // the primitive query answers every body, overlapping or not
    int query_fails = 0;            // the primitive query fails
    int creation_fails = 0;         // the creators answer null
    // Counts of calls and what they were given.
    int queries = 0;
    int released = 0;
    int prim_walks = 0;
    int steps = 0;
    float stepped = 0.0f;
    float time = 0.0f;
    float scale = 1.0f;
    t_phys_prim_query last_query;
    // What the creators made, in order (owned here until destroyed).
    std::vector<std::unique_ptr<CFakeRigid>> created;
    std::vector<std::unique_ptr<CFakeJoint>> joints;

    // A body whose box spans minimum..maximum in the world.
    CFakeRigid& AddBox(const Vec3& minimum, const Vec3& maximum);
    // Result indices handed out and not yet released.
    int OpenQueries() const { return static_cast<int>(m_results.size()); }

    int Step(float dt, int* stepped_out) override;
    int StepTo(float t, int* stepped_out) override;
    float GetTime() override { return time; }
    void SetTimeScale(float value) override { scale = value; }
    float GetTimeScale() override { return scale; }
    int Hook28(int, int) override { return 0; }
    CPhysObjBase* CreatePhysObj(int type, int flags) override;
    CPhysSimJoint* CreateJoint(int kind, CPhysObjBase* a, CPhysObjBase* b) override;
    // Bodies of the types PHT_RAGDOLL, PHT_SCRIPTED and PHT_CAR made for the scene object.
    CPhysObjBase* CreateRagdoll(CSceneObject* object) override;
    CPhysObjBase* CreateScriptedModel(CSceneObject* object) override;
    CPhysObjBase* CreateCar(CSceneObject* object) override;
    int DestroyPhysObj(CPhysObjBase* object) override;
    int DestroyJoint(CPhysSimJoint* joint) override;

    int TraceRay(const t_phys_ray_query& query) override;
    int QueryPrimitive(const t_phys_prim_query& query) override;
    void ReleaseQuery(int32_t result) override;
    CPhysObjRigid* FirstQueryResult(int32_t result, t_phys_query_cursor* cursor) override;
    CPhysObjRigid* NextQueryResult(t_phys_query_cursor* cursor) override;
    const t_cd_primitive* FirstResultPrim(t_phys_query_cursor* cursor) override;
    const t_cd_primitive* NextResultPrim(t_phys_query_cursor* cursor) override;

private:
    CFakeRigid* MakeFor(int type, CSceneObject* object);

    std::map<int32_t, std::vector<int32_t>> m_results;  // result index → body indices
    int32_t m_next_result = 7;
};

// Primitive records in a shape's own frame.
t_cd_primitive FakeBox(float hx, float hy, float hz);
t_cd_primitive FakeShape(uint32_t kind, std::vector<float> values);
// A body at the position carrying the one primitive.
CFakeRigid FakeBody(const Vec3& at, const t_cd_primitive& prim);
