// CAnimatableBase: its parameter entries, their evaluation and the key
// operations over all of them. The record and the copy are in
// animatable_base_record.cpp.
#include "cinematics/controllers/animatable_base.h"

#include "cinematics/params/anim_param.h"
#include "cinematics/params/anim_param_kinds.h"
#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "core/server/engine_core.h"
#include "foundation/values/value_pair.h"

#include <cstring>
#include <string>

// Turns the properties of an entity definition into key tracks and, at a sequence time, carries
// each track's value to its target through the core. InitParams fills m_params, and a position in
// that vector is the index that the lookup, read and write methods share, so a rebuild makes
// indices and track pointers taken earlier stale. UpdateAtTime moves values from track to target
// and UpdateSelectedKeys from target to keys, both through the one shared scratch n-tuple. The
// operations that merely answer 1 are neutral defaults for derived controllers to override.
CRTTI CAnimatableBase::ms_rtti("CAnimatableBase", sizeof(CAnimatableBase), &CHelperObject::ms_rtti);

CAnimatableBase::t_param_entry::~t_param_entry()
{
    delete param;
    CNTuple::DestroyPath(path, path_items);
}

CAnimatableBase::CAnimatableBase(CScene* scene) : CHelperObject(scene) {}

CAnimatableBase::~CAnimatableBase() = default;

CSceneObject* CAnimatableBase::Clone(CScene*, int) { return nullptr; }

const char* CAnimatableBase::NameForMessages() const { return GetName() ? GetName() : ""; }

CEngineCore* CAnimatableBase::CoreForParams() { return GetCore() ? GetCore() : g_EngineCore; }

int CAnimatableBase::InitParams()
{
    static const char kWhere[] = "CAnimatableBase::InitParams";
    // Emptied before the definition is looked up, so a second call rebuilds instead of appending,
    // and a controller without a definition ends with no tracks. The old tracks go with their
    // keys.
    m_params.clear();
    CEntity* entity = GetEntity();
    CEntityDef* def = entity ? entity->GetDef() : nullptr;
    if (!def)
        return 1;
    std::vector<std::string> ids;
    def->ListPropertyIds(ids);
    for (const std::string& id : ids) {
        CCIDValuePair* decl = def->FindPropertyDecl(id.c_str());
        const char* kind = nullptr;
        const char* widget = nullptr;
        const char* path = nullptr;
        // A property that lacks one of the three values is not a track and is passed over without
        // a message.
        if (!decl || !decl->Get("property_animatable", &kind, nullptr) || !decl->Get("property_ui_widget", &widget, nullptr) ||
            !decl->Get("property_ntuple", &path, nullptr))
            continue;
        EAnimParamRefusal refusal = ANIM_PARAM_MADE;
        CAnimatableParam* param = MakeAnimParam(CoreForParams(), kind, &refusal);
        if (!param) {
            Error(refusal == ANIM_PARAM_NOT_A_TRACK ? "%s: invalid factory object \"%s\" for \"%s\"::\"%s\""
                                                    : "%s: unable to create factory object \"%s\" for \"%s\"::\"%s\"",
                  kWhere, kind ? kind : "", NameForMessages(), id.c_str());
            // One refused property does not cost the others. Indices count the tracks made, not
            // the properties: when the second of three is refused, the third gets index 1.
            continue;
        }
        auto entry = std::make_unique<t_param_entry>();
        entry->param = param;
        param->SetName(id.c_str());
        param->SetPropertyInfo(decl);
        param->SetUIWidget(widget);
        // The entry is kept even when this gives null: the track can still be found and keyed, but
        // ReadParamCVar and WriteParamCVar answer 0 for it.
        entry->path = CNTuple::FromPath(path, &entry->path_items);
        m_params.push_back(std::move(entry));
    }
    return 1;
}

// ---- the controller operations ----

int CAnimatableBase::SetEntityClass(const char*) { return 1; }

int CAnimatableBase::SetSequence(CAnimationSequence* sequence)
{
    // Only the pointer is stored; OnAttach and OnDetach are separate calls for the sequence to
    // make.
    m_sequence = sequence;
    return 1;
}

int CAnimatableBase::NeedsTarget() { return 1; }

int CAnimatableBase::IsTargetCompatible(CSceneObject*) { return 1; }

int CAnimatableBase::SetTarget(CSceneObject*) { return 1; }

CSceneObject* CAnimatableBase::GetTarget() { return nullptr; }

const char* CAnimatableBase::GetTargetName() { return nullptr; }

int CAnimatableBase::GetParamCount() { return int(m_params.size()); }

CAnimatableParam* CAnimatableBase::GetParam(int index)
{
    // The bound comes from the virtual GetParamCount, so an override that keeps this method must
    // not answer more than m_params holds.
    return index >= 0 && index < GetParamCount() ? m_params[size_t(index)]->param : nullptr;
}

int CAnimatableBase::GetParamIndex(CAnimatableParam* param)
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (m_params[i]->param == param)
            return int(i);
    }
    return -1;
}

int CAnimatableBase::FindParam(const char* name)
{
    for (size_t i = 0; i < m_params.size(); ++i) {
        const char* own = m_params[i]->param->GetName();
        // A null name on either side matches nothing.
        if (own && name && std::strcmp(own, name) == 0)
            return int(i);
    }
    return -1;
}

int CAnimatableBase::ReadParamCVar(int index, CNTuple& value)
{
    CEngineCore* core = CoreForParams();
    // The index is tested before the entry is touched, because the later conditions already use
    // it.
    if (index < 0 || index >= GetParamCount() || !m_params[size_t(index)]->path || !core)
        return 0;
    return core->ReadCVarValue(*m_params[size_t(index)]->path, value, GetParamPathStart());
}

int CAnimatableBase::WriteParamCVar(int index, CNTuple& value)
{
    CEngineCore* core = CoreForParams();
    if (index < 0 || index >= GetParamCount() || !m_params[size_t(index)]->path || !core)
        return 0;
    return core->WriteCVarValue(*m_params[size_t(index)]->path, value, GetParamPathStart());
}

const char* CAnimatableBase::GetUIDescription()
{
    CEntity* entity = GetEntity();
    CCIDValuePair* pairs = entity && entity->GetDef() ? entity->GetDef()->GetValuePairs() : nullptr;
    const char* text = nullptr;
    // An empty description is returned as it stands; only a missing or null one falls through to
    // "Unknown".
    if (pairs && pairs->GetString("animation_controller_ui_description", &text) && text)
        return text;
    return "Unknown";
}

int CAnimatableBase::PreUpdate(float) { return 1; }

int CAnimatableBase::UpdateAtTime(float time)
{
    CNTuple& value = CNTuple::GetScratch();
    for (int i = 0; i < GetParamCount(); ++i) {
        // A track that answers 0 leaves its target alone; writing anyway would send on whatever
        // the scratch still holds from the track before.
        if (m_params[size_t(i)]->param->GetValue(time, value))
            WriteParamCVar(i, value);
    }
    return 1;
}

int CAnimatableBase::PostUpdate(float) { return 1; }

int CAnimatableBase::DeselectAllKeys()
{
    for (const auto& entry : m_params)
        entry->param->DeselectAllKeys();
    return 1;
}

int CAnimatableBase::DeleteSelectedKeys()
{
    for (const auto& entry : m_params)
        entry->param->DeleteSelectedKeys();
    return 1;
}

int CAnimatableBase::UpdateSelectedKeys()
{
    static const char kWhere[] = "CAnimatableBase::UpdateSelectedKeys";
    CNTuple& value = CNTuple::GetScratch();
    std::vector<float> times;
    for (int i = 0; i < GetParamCount(); ++i) {
        CAnimatableParam* param = m_params[size_t(i)]->param;
        const char* name = param->GetName() ? param->GetName() : "";
        // The target is read once per track, so its keys at 1.0 and 2.5 would both receive the
        // same current value.
        if (!ReadParamCVar(i, value)) {
            Error("%s: \"%s\": error reading param \"%s\"", kWhere, NameForMessages(), name);
            continue;
        }
        // The vector is reused, so times of the previous track must not reach this one. Gathering
        // the times first also keeps the loop off the track's own key list while SetKeyValue works
        // on it.
        times.clear();
        param->GetKeyTimes(-1e9f, 1e9f, times, 1);
        for (float time : times) {
            if (!param->SetKeyValue(time, value))
                Error("%s: \"%s\": error updating key(\"%s\") value at %.3f", kWhere, NameForMessages(), name,
                      double(time));
        }
    }
    // Failures show only in the messages; the result is 1 even when a track or key was refused.
    return 1;
}

int CAnimatableBase::GetNumSelectedKeys()
{
    int count = 0;
    for (const auto& entry : m_params)
        count += entry->param->GetNumSelectedKeys();
    return count;
}

int CAnimatableBase::OnActivate()
{
    // UpdateAtTime does not test this flag, so an inactive controller still writes its values when
    // it is called.
    m_active = 1;
    return 1;
}

int CAnimatableBase::OnDeactivate()
{
    m_active = 0;
    return 1;
}

int CAnimatableBase::OnPlay() { return 1; }

int CAnimatableBase::OnStop() { return 1; }

int CAnimatableBase::OnAttach() { return 1; }

int CAnimatableBase::OnDetach() { return 1; }
