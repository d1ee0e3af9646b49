// CVisGroup and CPhysGroup: the walks over the group helper's members, the
// physics group's saved state, and their factories.
#include "gameobjects/utility/group_objects.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"
#include "scene/object/geometry_node.h"
#include "scene/object/group_obj.h"

// Script calls arrive in small static functions, go on to the group's method and end in a walk
// over the members of the bound group helper. CollectGroupMembers gathers the list afresh for each
// walk, so membership is not cached, and its 0 ends the call before a member is touched.
// CPhysGroup also carries m_frozen from FreezePhysics through WriteObject and ReadObject to
// PostRead, where the freeze is applied to the members again.
CRTTI CPhysGroup::ms_rtti("CPhysGroup", sizeof(CPhysGroup), &CDummyObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_vis_group_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CVisGroup>(game, "game_visgrp"); });
[[maybe_unused]] const int g_phys_group_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CPhysGroup>(game, "game_physgrp"); });

int ShowScriptFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = static_cast<CVisGroup*>(object)->Show(params->values[0].value.i);
    return 1;
}

int EnablePhysicsScriptFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = static_cast<CPhysGroup*>(object)->EnablePhysics(params->values[0].value.i);
    return 1;
}

int FreezePhysicsScriptFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = static_cast<CPhysGroup*>(object)->FreezePhysics(params->values[0].value.i);
    return 1;
}

// The value is written even when the token is no integer, so callers must look at the answer
// before they use it.
bool NextGroupInt(CIStream* stream, int32_t* value)
{
    CToken token = stream->NextToken();
    token.Clear();
    *value = token.value.i;
    return token.kind == TK_INTEGER;
}

}  // namespace

int IsGroupHelper(CBaseObject* scene_object) { return dynamic_cast<CGroupObj*>(scene_object) != nullptr; }

int CollectGroupMembers(CGameObject* group, std::vector<CSceneObject*>* members)
{
    // A group without a scene object gives a null cast here, and the && then skips CollectMembers.
    auto* helper = dynamic_cast<CGroupObj*>(group->GetSceneObj());
    return helper && helper->CollectMembers(members) ? 1 : 0;
}

// ---- visibility group ----

CVisGroup::CVisGroup(CGameBase* game, CSceneObject* scene_object) : CDummyObject(game, scene_object)
{
    RegisterExportFunc("Show", ShowScriptFunc, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
}

int CVisGroup::Show(int flag)
{
    std::vector<CSceneObject*> members;
    if (!CollectGroupMembers(this, &members))
        return 0;
    for (CSceneObject* member : members) {
        // The whole flag word is read and written back with one bit changed, so the member's other
        // flags survive.
        const uint32_t flags = member->GetSysFlags();
        member->SetSysFlags(flag ? flags & ~uint32_t(SCENE_OBJECT_HIDDEN) : flags | SCENE_OBJECT_HIDDEN);
    }
    return 1;
}

// ---- physics group ----

CPhysGroup::CPhysGroup(CGameBase* game, CSceneObject* scene_object) : CDummyObject(game, scene_object)
{
    RegisterExportFunc("EnablePhysics", EnablePhysicsScriptFunc, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("FreezePhysics", FreezePhysicsScriptFunc, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
}

int CPhysGroup::SwitchMembers(int (*ask)(CSceneObject*, int), int flag, const char* verb)
{
    std::vector<CSceneObject*> members;
    if (!CollectGroupMembers(this, &members))
        return 0;
    for (CSceneObject* member : members) {
        // This filter is what makes the static_cast in the callers' lambdas valid; other kinds of
        // member are passed over without a log line.
        if (!dynamic_cast<CGeometryNode*>(member))
            continue;
        // A refusal neither stops the walk nor changes the answer: with three nodes and the second
        // refusing, the third is still asked and the result is 1.
        if (!ask(member, flag))
            Log("Cannot %s physics state of \"%s\"", verb, member->GetName() ? member->GetName() : "");
    }
    return 1;
}

int CPhysGroup::EnablePhysics(int flag)
{
    return SwitchMembers([](CSceneObject* node, int on) { return static_cast<CGeometryNode*>(node)->EnablePhysics(on); },
                         flag, flag ? "enable" : "disable");
}

int CPhysGroup::FreezePhysics(int flag)
{
    const int done = SwitchMembers(
        [](CSceneObject* node, int on) { return static_cast<CGeometryNode*>(node)->FreezePhysics(on); }, flag,
        flag ? "freeze" : "unfreeze");
    // Records the request, not the outcome: it is stored even when a member refused or the walk
    // returned 0.
    m_frozen = flag;
    return done;
}

bool CPhysGroup::WriteObject(COStream* stream, void* context)
{
    return CSimObject::WriteObject(stream, context) && stream->WriteInt(kRecordVersion) && stream->WriteInt(m_frozen);
}

bool CPhysGroup::ReadObject(CIStream* stream, void* context)
{
    int32_t version = 0;
    int32_t frozen = 0;
    // The version is checked before the next token is taken, and frozen stays local until
    // everything was read.
    if (!CSimObject::ReadObject(stream, context) || !NextGroupInt(stream, &version) || version != kRecordVersion ||
        !NextGroupInt(stream, &frozen))
        return false;
    m_frozen = frozen;
    return true;
}

int CPhysGroup::PostRead()
{
    // A saved 0 asks nothing of the members; it does not unfreeze them.
    if (m_frozen)
        FreezePhysics(m_frozen);
    return CSimObject::PostRead();
}
