/*
 * Turns the keys of a string track into entity events as the sequence time advances. An update
 * evaluates the tracks and hands the span since the previous update to the key walk; ExecEvent
 * then splits a crossed key's text, finds the entity and invokes the event on it. m_last_time
 * carries the start of the span from one update to the next, a negative value meaning that there
 * is none yet, and the activation and playback handlers put it back to that state.
 */
#include "cinematics/controllers/ctrl_entity_event.h"

#include "cinematics/controllers/animatable_targeted.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/string_keys.h"
#include "cinematics/params/track_record.h"
#include "core/entity/entity.h"
#include "foundation/common/text_helpers.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "script/expr/value_texts.h"

#include <string>
#include <vector>

CRTTI CAnimatableEntityEvent::ms_rtti("CAnimatableEntityEvent", sizeof(CAnimatableEntityEvent),
                                      &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_entity_event_kind = AddControllerKind(CAnimatableEntityEvent::kFactoryName);
[[maybe_unused]] const int g_entity_event_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatableEntityEvent>);

}  // namespace

CAnimatableEntityEvent::CAnimatableEntityEvent(CScene* scene) : CAnimatableBase(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"event", 0, CV_MEMBER_OFFSET(m_event), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/scene/animation/controllers/entity_event");
    SetEntity(kEntityClass);
    InitParams();
}

int CAnimatableEntityEvent::UpdateAtTime(float time)
{
    CAnimatableBase::UpdateAtTime(time);
    // The first update after a reset only sets the start, so its span is empty: with updates at
    // 2.0 and 2.5 the first fires nothing and the second fires the keys from 2.0 up to but not
    // including 2.5.
    if (m_last_time < 0.0f)
        m_last_time = time;
    if (time > m_last_time)
        ForEachCrossedKey(GetParam(0), m_last_time, time, [this](const char* text) { ExecEvent(text); });
    // Assigned on a backward jump too, so keys passed before the jump fire again when time runs
    // over them a second time.
    m_last_time = time;
    return 1;
}

int CAnimatableEntityEvent::ExecEvent(const char* text)
{
    static const char kWhere[] = "CAnimatableEntityEvent::ExecEvent";
    std::vector<std::string> parts;
    if (!SplitToStringList(text, parts, ';') || parts.size() < 2)
        return 0;
    CScene* scene = GetScene();
    CSceneObject* owner = nullptr;
    // Without a proxy object, "scene" is looked up like an ordinary object name.
    if (scene)
        owner = parts[0] == "scene" && scene->GetProxyObject() ? scene->GetProxyObject()
                                                                : scene->FindObject(parts[0].c_str());
    CEntity* entity = owner ? owner->GetEntity() : nullptr;
    if (!entity) {
        Error("%s: invalid target \"%s\"", kWhere, parts[0].c_str());
        return 0;
    }
    CScriptValue values[kMaxEventParams];
    char buffer[kEventTextBuffer];
    int32_t count = 0;
    const char* params = parts.size() > 2 ? parts[2].c_str() : "";
    // A text such as "door;open" has no third part: parsing is skipped, count stays 0 and the
    // event is invoked without parameters.
    if (parts.size() > 2 && !ParseScriptValues(params, values, kMaxEventParams, buffer, sizeof(buffer), &count)) {
        Error("%s: error parsing params \"%s\"", kWhere, params);
        return 0;
    }
    CScriptValue result;
    const int invoked = entity->InvokeEvent(parts[1].c_str(), values, count, &result, 0);
    Log("Invoking event \"%s\"::\"%s\" (%s) : result %d", parts[0].c_str(), parts[1].c_str(), params, invoked);
    return invoked;
}

int CAnimatableEntityEvent::OnActivate()
{
    m_last_time = -1.0f;
    return CAnimatableBase::OnActivate();
}

int CAnimatableEntityEvent::OnDeactivate()
{
    m_last_time = -1.0f;
    return CAnimatableBase::OnDeactivate();
}

int CAnimatableEntityEvent::OnPlay()
{
    m_last_time = -1.0f;
    return CAnimatableBase::OnPlay();
}

int CAnimatableEntityEvent::OnStop()
{
    // The stop is answered here and not passed on to the base.
    m_last_time = -1.0f;
    return 1;
}

int CAnimatableEntityEvent::Init(CIStream* stream) { return InitBraced(stream); }

int CAnimatableEntityEvent::WriteRecord(COStream* stream) { return WriteBraced(stream); }

CSceneObject* CAnimatableEntityEvent::Clone(CScene* scene, int) { return CloneController(this, scene); }
