// CQuorvInterface_Scripted: the physics object (type 7) of an animated model whose bodies, joints,
// actuators and timed actions all come from the model's physics script. It loads the script into
// its model-interface part, plays and stops named actions, advances them before every sub-step and
// writes the bodies back into the bones after the last sub-step of a frame. The car derives from it.
//
// Lifecycle: made empty by its context (CreatePhysObj type 7) → LoadPScript or LoadFromStream (a
// loaded object is enabled: both updaters registered) → stepped by the context; EnablePhysics takes
// the updaters out of the step and puts them back → Reset (also at destruction and at the start of
// every load) → destroyed by the context. The bound model outlives the object. Main thread only.
#pragma once

#include "physics/iface/phys_obj.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/scripted/quorv_scripted_updaters.h"

#include <memory>
#include <string>

class CAnimModel;
class CIStream;
class CQuorvSimCtx;

// The script of a model file: root\DATA\PHYSICS\<directory without drive>\<base name>.pscript. A
// leading separator after the drive (or a host-absolute name's leading '/') is dropped too.
std::string ScriptedScriptPath(const char* root, const char* model_file);
// The file a model's name stands for: a level names its models from the models' folder, as the
// model cache finds them ("DEMO\sign" is DATA\MODELS\DEMO\sign), so such a name gets that folder
// in front; a name that starts there already (any letter case), or with a drive or a separator,
// is a file name as it stands.
std::string ScriptedModelFile(const char* model_name);

class CQuorvInterface_Scripted : public CPhysObjBase, public CQuorvModelInterface, public IQuorvStepOwner {
    CV_DECLARE_RTTI()

public:
    CQuorvInterface_Scripted(CQuorvSimCtx* ctx, int32_t create_flags);
    ~CQuorvInterface_Scripted() override;
    CQuorvInterface_Scripted(const CQuorvInterface_Scripted&) = delete;
    CQuorvInterface_Scripted& operator=(const CQuorvInterface_Scripted&) = delete;

    // ---- physics-object slots ----
    int32_t GetStateSize() override { return CQuorvModelInterface::GetStateSize(); }
    void SaveState(void* buffer) override { CQuorvModelInterface::SaveState(buffer); }
    int LoadState(const void* buffer) override
    {
        return CQuorvModelInterface::LoadState(buffer, CQuorvModelInterface::GetStateSize());
    }
    int GetPhysType() override { return PHT_SCRIPTED; }
    void OnEvent(const t_phys_event*) override {}
    // Every action stopped, then the first of exactly that name started → 1 when it exists.
    int StartAction(const char* name) override { return CQuorvModelInterface::StartAction(name); }
    int StopAction(const char* name) override { return CQuorvModelInterface::StopAction(name); }
    int32_t GetCreateFlags() override { return 0; }
    // A copy bound to the owner (an animated model) in the target context; null when the context
    // is not a quorv one, the owner no model, or the copy fails (the half-made copy destroyed).
    CPhysObjBase* Clone(CPhysSimCtx* target, CSceneObject* owner) override;
    // A model of several bodies has no single shape.
    int SetCDShape(CPhysCDShape*) override { return 0; }
    // The console's path step "body", name: the model's body of that name (any letter case), its
    // two words consumed; any other step is the physics object's.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    CPhysCDShape* GetCDShape() override { return nullptr; }
    int SetShapeOrientedBox(const Vec3*, const Matrix44*) override { return -1; }
    int SetShapeBox(const Vec3*) override { return -1; }
    int SetShapeSphereAt(float, const Matrix44*) override { return -1; }
    int SetShapeSphere(float) override { return -1; }
    int SetShapeCylinder(float, float, float) override { return -1; }
    int SetShapeConvexCylinder(float, float) override { return -1; }
    int SetShapeCone4(float, float, float, float) override { return -1; }
    int SetShapeCone(float, float, float) override { return -1; }
    // The outputs keep what the caller put there: the model frame is the model interface's m_tm.
    void GetWorldBounds(Vec3*, Vec3*) override {}
    int SetTM(const Matrix44* tm) override { return SetTransform(*tm); }
    void GetTM(Matrix44*) override {}
    int SetBodyFlag(int, int) override { return 1; }
    int IsAsleep() override { return AreAllBodiesInactive(); }
    void Wake() override { WakeAll(); }
    float GetMass() override { return GetTotalMass(); }
    // The bodies and joints enabled or disabled, the updaters put in or taken out → 1.
    int EnablePhysics(int on) override;
    int IsPhysicsEnabled() override { return m_post_updater ? 1 : 0; }
    void ApplyImpulse(const Vec3* point, const Vec3* direction, float magnitude, float limit, int efficiency) override
    {
        ApplyRayImpulse(*point, *direction, magnitude, limit, efficiency);
    }

    // ---- the scripted model's own operations ----
    // The actions advanced by dt, then the actuators started once after a load.
    void Step(float dt) override;
    // On the last sub-step only: the bodies written into the bones (nothing while none moves) and
    // the model frame reported through ChangeTM.
    virtual void PostStep(int last);
    // A scripted model's script uses only the reader's own blocks.
    int ParseModelKeyword(const char*, CIStream*) override { return 0; }

    // Reads the model's script (ScriptedScriptPath of the core's root and the model's file) →
    // LoadFromStream's answer;
    // 0 without a word when the script cannot be opened.
    int LoadPScript(CAnimModel* model);
    // Reset, the script read from the stream bound to the model, the updaters registered and the
    // bodies reporting to this object → 1; 0 with no updaters when the reader refuses the script.
    int LoadFromStream(CAnimModel* model, CIStream* stream);
    // The updaters unregistered and deleted, the model interface cleared.
    void Reset();
    // The target (an empty object of this class in ctx) made a copy of this one bound to model,
    // with updaters when this object has them → 1; 0 when the model interface does not copy.
    int CopyFrom(CQuorvInterface_Scripted* target, CQuorvSimCtx* ctx, CAnimModel* model);

    int HasUpdaters() const { return m_post_updater && m_pre_updater ? 1 : 0; }

protected:
    // Clone's work for an object of the creation type (this class or a derived one).
    CQuorvInterface_Scripted* CloneAs(int type, CPhysSimCtx* target, CSceneObject* owner);
    // Each missing updater made and registered: the post-step one, then the pre-step one.
    void AddUpdaters();
    void RemoveUpdaters();

    std::unique_ptr<CQuorvScriptedPostStepUpdater> m_post_updater;
    std::unique_ptr<CQuorvScriptedPreStepUpdater> m_pre_updater;
};
