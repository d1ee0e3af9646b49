// CQuorvInterface_Scripted: loading the physics script, the step operations, enabling and copying.
#include "quorv/scripted/quorv_scripted_interface.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/ntuple/ntuple.h"
#include "geometry/model/anim_model.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/pscript/quorv_pscript.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Ties a model's physics script to the simulation step. Loading finds the script from the model's
// file name, fills the model interface from it and registers two updaters with the context;
// through them the object is stepped and its bones are written back. Having updaters is also what
// counts as being enabled, so EnablePhysics adds or removes them and CopyFrom passes that state to
// a copy. The context is handed raw updater pointers, so they must be unregistered before they are
// deleted.
CRTTI CQuorvInterface_Scripted::ms_rtti("CQuorvInterface_Scripted", sizeof(CQuorvInterface_Scripted),
                                        &CPhysObjBase::ms_rtti);

int CQuorvScriptedPostStepUpdater::OnStep(float, int phase)
{
    // The mask leaves a nonzero value only when the phase carries the last sub-step bit, which is
    // what PostStep tests.
    m_owner->PostStep(phase & kLastSubStep);
    return 1;
}

// With root R, "D:\DEMO\sign.mdl" loses the drive and the separator, splits into "DEMO\" and
// "sign", and gives "R\DATA\PHYSICS\DEMO\sign.pscript". A name without separators has an empty
// directory part.
std::string ScriptedScriptPath(const char* root, const char* model_file)
{
    const char* name = model_file;
    if (name[0] && name[1] == ':')
        name += 2;  // the drive
    if (name[0] == '\\' || name[0] == '/')
        name += 1;  // the root after it (a host-absolute path's '/' plays the drive)
    const char* slash = nullptr;
    for (const char* c = name; *c; ++c)
        if (*c == '\\' || *c == '/')
            slash = c;
    const std::string directory(name, slash ? size_t(slash + 1 - name) : 0);
    std::string base(slash ? slash + 1 : name);
    // Searched in the base name alone, so a dot in a directory name does not cut the path.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos)
        base.resize(dot);
    // The first call only measures. The second may write size() + 1 bytes because the string's own
    // terminator takes the final zero.
    const int length = snprintf(nullptr, 0, "%s\\%s\\%s%s.pscript", root, "DATA\\PHYSICS", directory.c_str(),
                                base.c_str());
    std::string path(size_t(length), '\0');
    snprintf(path.data(), path.size() + 1, "%s\\%s\\%s%s.pscript", root, "DATA\\PHYSICS", directory.c_str(),
             base.c_str());
    return path;
}

std::string ScriptedModelFile(const char* model_name)
{
    static const char kModelsFolder[] = "DATA\\MODELS\\";
    // The first character is tested before the second is read, so an empty name is not read past
    // its end.
    const bool placed = model_name[0] == '\\' || model_name[0] == '/' || (model_name[0] && model_name[1] == ':') ||
                        strncasecmp(model_name, kModelsFolder, sizeof(kModelsFolder) - 1) == 0;
    return placed ? std::string(model_name) : kModelsFolder + std::string(model_name);
}

CBaseObject* CQuorvInterface_Scripted::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    const char* name = nullptr;
    if (path.GetSize() >= 2 && path.GetString(0, &step) && step && strcasecmp(step, "body") == 0 &&
        path.GetString(1, &name) && name) {
        // An unknown body name falls through to the base class with consumed untouched.
        if (const int body = FindBody(name); body >= 0) {
            *consumed = 2;
            return GetBody(body);
        }
    }
    return CPhysObjBase::GetSubObject(path, consumed);
}

CQuorvInterface_Scripted::CQuorvInterface_Scripted(CQuorvSimCtx* ctx, int32_t create_flags)
    : CPhysObjBase(create_flags), CQuorvModelInterface(ctx)
{
}

CQuorvInterface_Scripted::~CQuorvInterface_Scripted()
{
    // Runs while the updaters and the model interface still exist, so the context is left with no
    // pointer to a deleted updater.
    Reset();
}

void CQuorvInterface_Scripted::AddUpdaters()
{
    // The null tests make repeated calls harmless: enabling an enabled object does not register it
    // twice.
    if (!m_post_updater) {
        m_post_updater = std::make_unique<CQuorvScriptedPostStepUpdater>(this);
        m_ctx->AddPostStepUpdater(m_post_updater.get());
    }
    if (!m_pre_updater) {
        m_pre_updater = std::make_unique<CQuorvScriptedPreStepUpdater>(this);
        m_ctx->AddPreStepUpdater(m_pre_updater.get());
    }
}

void CQuorvInterface_Scripted::RemoveUpdaters()
{
    if (m_post_updater) {
        m_ctx->RemovePostStepUpdater(m_post_updater.get());
        m_post_updater.reset();
    }
    if (m_pre_updater) {
        m_ctx->RemovePreStepUpdater(m_pre_updater.get());
        m_pre_updater.reset();
    }
}

void CQuorvInterface_Scripted::Reset()
{
    RemoveUpdaters();
    Clear();
}

int CQuorvInterface_Scripted::LoadPScript(CAnimModel* model)
{
    const char* file = model ? model->GetModelName() : nullptr;
    if (!file || !*file) {
        CPhysObjBase::Error("CQuorvInterface_Scripted: no model file to find a physics script for");
        return 0;
    }
    CEngineCore* core = m_ctx->GetCore();
    if (!core)
        return 0;
    const std::string path = ScriptedScriptPath(core->GetRootDir(), ScriptedModelFile(file).c_str());
    // The old contents are still in place at this point. A script that cannot be opened leaves
    // them alone, because Reset runs only in LoadFromStream.
    std::unique_ptr<CIStream> stream = core->CreateIStream(path.c_str(), 0, 0);
    if (!stream)
        return 0;
    return LoadFromStream(model, stream.get());
}

int CQuorvInterface_Scripted::LoadFromStream(CAnimModel* model, CIStream* stream)
{
    // Drops the previous model state and updaters before reading, so a refused script leaves the
    // object out of the step.
    Reset();
    if (!ReadPhysicsScript(this, model, stream))
        return 0;
    AddUpdaters();
    SetBodiesOwner(this);
    return 1;
}

void CQuorvInterface_Scripted::Step(float dt)
{
    if (GetActionCount() > 0)
        AdvanceActions(dt);
    // Tested after the actions advance, so a flag they raise is cleared in the same step.
    if (HasActuatorFlag())
        ClearActuatorFlag();
}

void CQuorvInterface_Scripted::PostStep(int last)
{
    if (!last)
        return;
    // The bones are updated before the model frame is reported, so whoever receives ChangeTM comes
    // after the sync.
    SyncBonesFromBodies(1);
    ChangeTM(&m_tm);
}

int CQuorvInterface_Scripted::EnablePhysics(int on)
{
    SetEnabled(on);
    if (on)
        AddUpdaters();
    else
        RemoveUpdaters();
    return 1;
}

CPhysObjBase* CQuorvInterface_Scripted::Clone(CPhysSimCtx* target, CSceneObject* owner)
{
    return CloneAs(PHT_SCRIPTED, target, owner);
}

CQuorvInterface_Scripted* CQuorvInterface_Scripted::CloneAs(int type, CPhysSimCtx* target, CSceneObject* owner)
{
    // These class checks are what make the two static_casts below valid. The type must likewise
    // create this class or one derived from it.
    if (!target || !IsKindOfClass(target->GetRTTI(), "CQuorvSimCtx") || !owner ||
        !IsKindOfClass(owner->GetRTTI(), "CAnimModel"))
        return nullptr;
    auto* ctx = static_cast<CQuorvSimCtx*>(target);
    auto* copy = static_cast<CQuorvInterface_Scripted*>(ctx->CreatePhysObj(type, 0));
    if (!copy)
        return nullptr;
    if (CopyFrom(copy, ctx, static_cast<CAnimModel*>(owner)))
        return copy;
    ctx->DestroyPhysObj(copy);
    return nullptr;
}

int CQuorvInterface_Scripted::CopyFrom(CQuorvInterface_Scripted* target, CQuorvSimCtx* ctx, CAnimModel* model)
{
    if (!target->CQuorvModelInterface::Clone(ctx, this, model))
        return 0;
    // A disabled source has no updaters, so its copy starts outside the step as well.
    if (m_post_updater)
        target->AddUpdaters();
    // Makes the copied bodies report to the copy and not to the source object.
    target->SetBodiesOwner(target);
    return 1;
}
