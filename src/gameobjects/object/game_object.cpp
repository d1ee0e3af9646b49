// CGameObject: construction and destruction, identity, the game's view of
// the object, its start and end, and the update.
#include "gameobjects/object/game_object.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/random/mt_random.h"
#include "game/base/game_base.h"
#include "gameobjects/object/autoload_res.h"
#include "gameobjects/object/game_object_cmds.h"
#include "gameobjects/object/snd_spatial_handler.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <cstring>
#include <string>
#include <strings.h>

// Carries a game object through its life: construction links it into the program-wide instance
// list, OnCreate caches script handlers and loads resources, updates run the posted events and
// state logic, and OnDestroy and the destructor undo this. Script callbacks are reached in two
// ways, through bound members such as m_on_begin and through handles looked up in OnCreate. Scene
// lookups and names go through m_scene_obj, which may be null.
CRTTI CGameObject::ms_rtti("CGameObject", sizeof(CGameObject), &CSimObject::ms_rtti);

namespace {

// The program-wide list of living game objects (FindByInstanceId).
CGameObject* g_game_object_instances = nullptr;

}  // namespace

CGameObject::CGameObject(CGameBase* game, CSceneObject* scene_object)
    : CSimObject(g_EngineCore, scene_object, game), m_game_base(game), m_scene_obj(scene_object),
      m_snd_handler(CGameObjectSndHandler::Acquire())
{
    m_on_begin.Bind("OnBegin", this);
    m_on_end.Bind("OnEnd", this);
    m_on_begin_contact.Bind("OnBeginContact", this);
    m_on_end_contact.Bind("OnEndContact", this);
    m_on_sobj_begin_contact.Bind("OnSObjBeginContact", this);
    m_on_sobj_end_contact.Bind("OnSObjEndContact", this);
    m_on_event.Bind("OnEvent", this);
    m_eval_phys_impact.Bind("C_EvalPhysImpact", this);
    // Two random words together identify the instance; FindByInstanceId compares both.
    m_instance_id[0] = Random();
    m_instance_id[1] = Random();
    // Links the object in at the head of the list, so the newest is found first.
    m_instance_next = g_game_object_instances;
    if (m_instance_next)
        m_instance_next->m_instance_prev = this;
    g_game_object_instances = this;
    RegisterGameObjectExports();
}

CGameObject::~CGameObject()
{
    // A game object deleted while simulated would leave the game a dangling node.
    if (m_game_base && GetSimNode())
        m_game_base->ForgetObject(this);
    if (m_game_base && m_listening && !m_was_listening)
        m_game_base->RemoveInputListener(this);
    // Owned resources are unloaded and deleted; the others only leave the list.
    std::vector<CAutoLoadRes*> resources;
    // The list is emptied into a local one, so the loop doesn't walk a member that a resource's
    // destructor could change.
    resources.swap(m_autoload_list);
    m_autoload_map.clear();
    for (CAutoLoadRes* resource : resources) {
        // Unload comes while the resource still has its owner. Clearing m_owner then makes the
        // resource's destructor skip this object's list and map, and keeps resources that outlive
        // it from pointing back.
        resource->Unload();
        resource->m_owner = nullptr;
        if (resource->m_owned)
            delete resource;
    }
    DropPostedEvents();
    // Without a predecessor this object is the head, so the head moves on to the next one.
    if (m_instance_prev)
        m_instance_prev->m_instance_next = m_instance_next;
    else
        g_game_object_instances = m_instance_next;
    if (m_instance_next)
        m_instance_next->m_instance_prev = m_instance_prev;
}

// Walks the whole list in the worst case; null when no living object has both words.
CGameObject* CGameObject::FindByInstanceId(uint32_t first, uint32_t second)
{
    for (CGameObject* each = g_game_object_instances; each; each = each->m_instance_next) {
        if (each->m_instance_id[0] == first && each->m_instance_id[1] == second)
            return each;
    }
    return nullptr;
}

// ---- base object ----

void* CGameObject::QueryInterface(uint32_t crc, uint32_t code)
{
    // This class's own two interfaces are offered before the base class is asked.
    if (void* answer = AnswerCoreIface<CGameSimObjectIface>(this, crc, code))
        return answer;
    if (void* answer = AnswerCoreIface<CGameObjectIface>(this, crc, code))
        return answer;
    return CSimObject::QueryInterface(crc, code);
}

CBaseObject* CGameObject::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    if (path.GetSize() <= 0 || !path.GetString(0, &step))
        step = nullptr;
    // consumed tells the caller how many path steps were used up. The answer may be null when
    // there is no scene object.
    if (step && strcasecmp(step, "sobj") == 0) {
        *consumed = 1;
        return m_scene_obj;
    }
    // These names are refused here with nothing consumed, instead of being passed to the base
    // class.
    if (step && (strcasecmp(step, "sfunc") == 0 || strcasecmp(step, "cfunc") == 0)) {
        *consumed = 0;
        return nullptr;
    }
    return CSimObject::GetSubObject(path, consumed);
}

const char* CGameObject::GetName() const
{
    const char* name = m_scene_obj ? m_scene_obj->GetName() : nullptr;
    return name ? name : "";
}

float CGameObject::GetCurrentTime() const { return m_game_base ? m_game_base->GetTime() : 0.0f; }

int CGameObject::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CGameObject");
}

std::string CGameObject::ConcatCategory(const char* a, const char* b)
{
    return std::string(a ? a : "") + (b ? b : "");
}

// ---- the game and the scene ----

CGameBase* CGameObject::GetGameChecked() const
{
    // The counterpart of GetGameIfFlagged: this one gives the game before the simulation has
    // started, the other once it has. With a game set, exactly one of them is non-null at a given
    // moment.
    return m_game_base && !m_game_base->IsSimulationStarted() ? m_game_base : nullptr;
}

CGameBase* CGameObject::GetGameIfFlagged() const
{
    return m_game_base && m_game_base->IsSimulationStarted() ? m_game_base : nullptr;
}

CSceneObject* CGameObject::FindSceneObject(const char* name)
{
    // An object without a scene object falls back on the scene from GetScene.
    CScene* scene = m_scene_obj ? m_scene_obj->GetScene() : dynamic_cast<CScene*>(GetScene());
    if (!scene || !name)
        return nullptr;
    if (CSceneObject* found = scene->FindObject(name))
        return found;
    // A navigation node under the name a reference target gives it: "ngraph$<graph>$<node>".
    static constexpr char kNodePrefix[] = "ngraph$";
    // sizeof counts the closing zero byte, hence the - 1.
    if (std::strncmp(name, kNodePrefix, sizeof(kNodePrefix) - 1) != 0)
        return nullptr;
    const char* graph = name + sizeof(kNodePrefix) - 1;
    // Splits at the first dollar after the prefix: "ngraph$yard$gate" asks for node "gate" in
    // graph "yard". Without that dollar the result is null.
    const char* dollar = std::strchr(graph, '$');
    return dollar ? scene->NavigNodeForName(std::string(graph, dollar).c_str(), dollar + 1) : nullptr;
}

CGameSimObjectIface* CGameObject::FindGameObjectById(const char* name)
{
    CSceneObject* found = FindSceneObject(name);
    return found ? found->GetGameObject() : nullptr;
}

// ---- start and end ----

int CGameObject::OnCreate(CGameBase*)
{
    m_listening = 0;
    m_was_listening = 0;
    m_started = 1;
    if (!CSimObject::OnCreate())
        return 0;
    // The order must match the EF_ constants, which index m_event_funcs; RunRenderScript, for one,
    // picks its block by EF_RENDER.
    static const char* const kEventFuncs[EF_COUNT] = {"OnBeginContact",     "OnEndContact",     "OnRender",
                                                      "OnSObjBeginContact", "OnSObjEndContact", "OnEvent"};
    for (int i = 0; i < EF_COUNT; ++i)
        m_event_funcs[i] = GetScriptFuncHandle(kEventFuncs[i]);
    ResetVelocityEstimate();
    // A failed Load is ignored, so a missing resource doesn't stop the object from starting.
    for (CAutoLoadRes* resource : m_autoload_list)
        resource->Load();
    return 1;
}

void CGameObject::OnDestroy(CGameBase*)
{
    // Resources go before the base class shuts down. They stay in the list, so a later OnCreate
    // loads them again.
    for (CAutoLoadRes* resource : m_autoload_list)
        resource->Unload();
    CSimObject::OnDestroy();
}

void CGameObject::RunScriptEvent(const char* name)
{
    // These two use the bound members; other names are passed to ExecuteScriptFunc2.
    if (name && strcmp(name, "OnBegin") == 0)
        m_on_begin.pcall(1, {});
    else if (name && strcmp(name, "OnEnd") == 0)
        m_on_end.pcall(1, {});
    else
        ExecuteScriptFunc2(name, this, 1);
}

void CGameObject::RunRenderScript(CGameBase* game)
{
    // Null when the script has no OnRender; the handle was looked up in OnCreate, which saves a
    // search by name for each frame.
    if (CScriptBlock* block = m_event_funcs[EF_RENDER])
        PExecScriptFunc(block, this, {CScriptValue::Handle(this), CScriptValue::Handle(game)});
}

int CGameObject::GetDebugText(std::string* text, uint32_t*)
{
    text->clear();
    return 0;
}

// ---- update ----

int CGameObject::OnUpdate(float time, float step)
{
    // A filter that returns false skips the whole update for this time, velocity sample included.
    if (m_update_filter && !m_update_filter(time))
        return 0;
    // Sampled before the transitions and Update, so the sample shows the object as the previous
    // update left it.
    if (m_velocity_enabled)
        TakeVelocitySample(time);
    EvaluateFSMTransitions();
    return Update(time, step);
}

int CGameObject::PhysicsUpdate(float, float) { return 1; }

void CGameObject::PrepareUpdate()
{
    // Posted events are handled first, so UpdateGameState already sees their effects.
    ProcessPostedEvents();
    UpdateGameState();
}
