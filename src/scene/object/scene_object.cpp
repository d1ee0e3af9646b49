// CSceneObject: construction and destruction, the base-object and interface
// answers, copying, and the game object's hooks.
#include "scene/object/scene_object.h"

#include "core/entity/entity.h"
#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "core/simulation/sim_object.h"
#include "foundation/kernel/assert.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/values/value_pair.h"
#include "game/base/game_base.h"
#include "scene/graph/scene.h"

CRTTI CSceneObject::ms_rtti("CSceneObject", sizeof(CSceneObject), &CLayerObject::ms_rtti);

namespace {

constexpr const char* kSceneObjectSource = "scene/object/scene_object";

// The size of the scene-object handle table: "Memory\Max scene objects" of the core, else the default.
uint32_t MaxSceneObjects()
{
    const int32_t* value = g_EngineCore ? g_EngineCore->GetVarAddrs().max_scene_objects : nullptr;
    // A missing core, a missing variable and a value of zero or less all lead to the default size.
    return value && *value > 0 ? uint32_t(*value) : CSceneObject::kDefaultMaxObjects;
}

}  // namespace

// The handle is registered with the CBaseObject pointer. Code that resolves a handle must
// therefore cast back through CBaseObject before it goes on to CSceneObject.
CSceneObject::CSceneObject(CScene* scene)
    : CLayerObject(scene), m_ref(g_scene_object_family, MaxSceneObjects(), static_cast<CBaseObject*>(this))
{
    static bool attached = false;
    // The table is static and so shared by all scene objects. The first three rows expose the
    // translation, which sits in the last column of the row-major matrix: row 1, column 3 is m[1 *
    // 4 + 3] = m[7]. The other rows go through Accessor and carry a selector from 0 to 4 where the
    // first three have an offset.
    static CRTTI::t_member_dscr members[] = {
        {"_M[0][3]", 0, CV_MEMBER_OFFSET(m_local.m[3]), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"_M[1][3]", 0, CV_MEMBER_OFFSET(m_local.m[7]), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"_M[2][3]", 0, CV_MEMBER_OFFSET(m_local.m[11]), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"visible", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CSceneObject::Accessor},
        {"class_id", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CSceneObject::Accessor},
        {"script_id", 0, 2, 4, MT_XA, MF_READ | MF_WRITE, &CSceneObject::Accessor},
        {"virtual_class_id", 0, 3, 4, MT_XA, MF_READ | MF_WRITE, &CSceneObject::Accessor},
        {"entity_id", 0, 4, 4, MT_XA, MF_READ | MF_WRITE, &CSceneObject::Accessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])), kSceneObjectSource);
    // The box starts inverted, with its minimum above its maximum, so it encloses nothing until a
    // real one is computed.
    m_world_min = Vec3(1e9f, 1e9f, 1e9f);
    m_world_max = Vec3(-1e9f, -1e9f, -1e9f);
    m_local.SetIdentity();
    m_world.SetIdentity();
    m_inv_world.SetIdentity();
}

// The order matters: observers are told first, while links, game object and entity still exist,
// then the links are cut, and only then are the owned parts freed. The observer registration goes
// last. The object must already be unmapped from the subdivision.
CSceneObject::~CSceneObject()
{
    CV_ASSERT(!(m_rt_flags & SO_MAPPED));
    NotifyDestroyed();  // geometry nodes announce it earlier, in their own destructors
    ClearRefTargets();
    NotifyParentUnlink();
    RemoveAllChildren();
    m_ref_targets.reset();
    m_queued_targets.reset();
    m_link.reset();
    // Only a game object that this object made itself is deleted; one handed in through
    // AttachGameObject carries the flag and belongs to someone else.
    if (m_game_object && !(m_rt_flags & SO_GAME_OBJECT_ATTACHED))
        delete m_game_object->GetObject();
    m_game_object = nullptr;
    m_annotations.reset();
    m_entity.reset();
    if (CScene* scene = GetScene())
        scene->GetObserverMgr().RemoveSubject(this);
}

void CSceneObject::NotifyDestroyed()
{
    if (m_destroy_announced)
        return;
    // The flag is set before the observers run, so a second call from inside a notification
    // returns at once.
    m_destroy_announced = true;
    if (CScene* scene = GetScene()) {
        CSceneObject* self = this;
        // The event's data is the object pointer itself, passed by address and size; the local
        // variable outlives the Notify call.
        CCoreEvent removed(CE_OBJECT_DESTROYED, &self, int(sizeof(self)));
        scene->GetObserverMgr().Notify(this, &removed);
    }
}

CScene* CSceneObject::GetScene() const { return static_cast<CScene*>(GetOwner()); }

CEngineCore* CSceneObject::GetCore() { return GetScene() ? GetScene()->GetCore() : nullptr; }

void ReportRefusedSceneObject(CScene* scene, const char* class_name)
{
    // Without a scene, a temporary base object serves as the reporter, so the error is still
    // issued.
    CBaseObject fallback;
    CBaseObject* out = scene ? static_cast<CBaseObject*>(scene) : &fallback;
    out->Error("Cannot create scene object of class \"%s\": the scene-object handle table refused it",
               class_name ? class_name : "?");
}

void* CSceneObject::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CGameSceneObjectIface>(this, crc, code))
        return iface;
    if (void* iface = AnswerCoreIface<CSceneObjectIface>(this, crc, code))
        return iface;
    // The entity is a separate object held by this one, so its pointer is handed out instead of a
    // cast of this; it is null when there is none.
    if (code == kCoreIfaceCode && crc == kCoreIfaceCrc<CEntity>)
        return m_entity.get();
    return nullptr;
}

const char* CSceneObject::GetSceneObjectName() const { return m_name.GetText(); }

CBaseObject* CSceneObject::GetBoundGameObject() const { return m_game_object ? m_game_object->GetObject() : nullptr; }

CSimObject* CSceneObject::GetSimObject() const
{
    // A game object need not be a CSimObject; the cast then gives null, which callers have to
    // check for.
    return m_game_object ? dynamic_cast<CSimObject*>(m_game_object->GetObject()) : nullptr;
}

int CSceneObject::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CSceneObject");
}

const char* CSceneObject::GetExtraExtName() { return GetVirtualGameClassId(); }

void CSceneObject::SetName(const char* name)
{
    m_name = name && *name ? name : nullptr;
    if (!m_children)
        return;
    // Each child's link keeps its own copy of the parent's name, which has to follow a rename. A
    // null name is stored there as an empty string.
    for (CSceneObject* child : *m_children)
        child->m_link->parent_name = name ? name : "";
}

int CSceneObject::SetPrefabName(const char* name)
{
    m_prefab_name = name && *name ? name : nullptr;
    return 1;
}

CCIDValuePair* CSceneObject::GetAnnotations()
{
    // Created on first request and owned by the object. CopyFrom looks at the member directly, so
    // that copying does not create empty annotations on the source.
    if (!m_annotations)
        m_annotations = std::make_unique<CCIDValuePair>();
    return m_annotations.get();
}

CSceneObject* CSceneObject::Clone(CScene*, int)
{
    // Reaching this is a programming error: a class that is to be cloned has to override the
    // method.
    AssertFailed(kSceneObjectSource, __LINE__);
    return nullptr;
}

int CSceneObject::CopyFrom(CSceneObject* other)
{
    // This must come before the flags are copied below, because DropGameObject reads this object's
    // own SO_GAME_OBJECT_ATTACHED to decide whether to delete.
    if (other->m_game_object)
        DropGameObject();
    // The factory is taken over only between objects of exactly the same class, and an existing
    // one is kept.
    if (!GetFactory() && GetRTTI() == other->GetRTTI())
        SetFactory(other->GetFactory());
    m_name = other->m_name;
    m_prefab_name = other->m_prefab_name;
    m_sys_flags = other->m_sys_flags;
    m_user_flags = other->m_user_flags;
    // Being mapped is a fact about this object's place in the subdivision, so that bit stays its
    // own while the others come from the source. A mapped target stays mapped even if the source
    // is not.
    m_rt_flags = (m_rt_flags & SO_MAPPED) | (other->m_rt_flags & ~uint32_t(SO_MAPPED));
    if (other->m_annotations) {
        m_annotations.reset(other->m_annotations->Clone());
        CV_ASSERT(m_annotations != nullptr);
    }
    m_local = other->m_local;
    if (other->m_game_object) {
        // A copy of an object with a game object gets one of its own, of the same class with the
        // same script; where the game makes none, the copy goes on without (reported).
        m_rt_flags &= ~uint32_t(SO_GAME_OBJECT_ATTACHED);
        const char* factory = other->m_game_object->GetFactoryName();
        m_game_object = MakeGameObject(factory);
        CSimObject* mine = GetSimObject();
        if (mine)
            mine->CopyScriptFrom(other->GetSimObject());
        else
            Error("%s: \"%s\" - cannot create factory object \"%s\"", "CSceneObject::CopyFrom", m_name.GetTextOrEmpty(),
                  factory ? factory : "");
    }
    SetLayer(other->GetLayer());
    other->CDDE_Interface::CopyTo(this);
    if (other->m_entity) {
        // The old entity is destroyed before the clone is made, so two entities never exist for
        // this object at once.
        m_entity.reset();
        m_entity.reset(other->m_entity->Clone(this));
    }
    // The copied flags describe the source's cached boxes and matrices, which were not copied.
    // Clearing them marks this object's caches as out of date.
    m_rt_flags &= ~uint32_t(SO_WORLD_BOX_VALID | SO_DERIVED_VALID | SO_WORLD_TM_VALID | SO_INV_WORLD_TM_VALID |
                            SO_TM_CHANGED);
    return 1;
}

// ---- game objects ----

CGameBase* CSceneObject::CurrentGame()
{
    // Null without a core, without a game, or when the game is not a CGameBase.
    return g_EngineCore ? dynamic_cast<CGameBase*>(g_EngineCore->GetGame()) : nullptr;
}

CGameSimObjectIface* CSceneObject::MakeGameObject(const char* class_name)
{
    CGameBase* game = CurrentGame();
    return game && class_name ? game->CreateObjectByClass(class_name, this) : nullptr;
}

int CSceneObject::LoadScript(const char* name)
{
    // A simulated game object takes precedence over the script holder; with neither of them the
    // result is 0.
    if (CSimObject* sim = GetSimObject())
        return sim->SetScriptFile(name);
    if (CScriptObject* holder = GetScriptHolder())
        return holder->SetScript(name);
    return 0;
}

int CSceneObject::AttachScript(const char* name)
{
    if (m_game_object || GetScriptHolder())
        return LoadScript(name);
    // With nothing to run the script yet, its name waits here until AttachGameObject loads it. An
    // empty name counts as no script there.
    m_pending_script = name ? name : "";
    return 1;
}

void CSceneObject::DropGameObject()
{
    if (!m_game_object)
        return;
    m_game_object->OnSObjDestroyed();
    if (!(m_rt_flags & SO_GAME_OBJECT_ATTACHED))
        delete m_game_object->GetObject();
    m_game_object = nullptr;
    m_rt_flags &= ~uint32_t(SO_GAME_OBJECT_ATTACHED);
}

int CSceneObject::DetachGameObject()
{
    // Only the pointer is forgotten; the game object is not deleted or notified, unlike in
    // DropGameObject.
    m_game_object = nullptr;
    return 1;
}

int CSceneObject::AttachGameObject(CGameSimObjectIface* game_object)
{
    m_game_object = game_object;
    m_rt_flags |= SO_GAME_OBJECT_ATTACHED;
    if (game_object && !m_pending_script.empty()) {
        // The name is moved out and the member cleared before loading, so a nested attach during
        // the load does not find it again.
        const std::string script = std::move(m_pending_script);
        m_pending_script.clear();
        LoadScript(script.c_str());
    }
    return 1;
}

void CSceneObject::BindGameObject(CGameSimObjectIface* game_object)
{
    if (game_object)
        AttachGameObject(game_object);
    else
        DetachGameObject();
}

int CSceneObject::IsGameClassCompatible(const char* class_name)
{
    // The probe exists only to be asked: it is made for this object, questioned and deleted before
    // returning.
    CGameSimObjectIface* probe = MakeGameObject(class_name);
    if (!probe) {
        Error("Cannot create instance of game object \"%s\"", class_name ? class_name : "");
        return 0;
    }
    const int compatible = probe->IsCompatible(this);
    delete probe->GetObject();
    return compatible;
}

int CSceneObject::OnLoaded()
{
    CBaseObject* game_object = GetBoundGameObject();
    // The SO_AGENT test keeps the class lookup and the remapping from being repeated once the
    // object is known to be an agent.
    if (game_object && !(m_rt_flags & SO_AGENT) && IsKindOfClass(game_object->GetRTTI(), "CAgent")) {
        m_rt_flags |= SO_AGENT;
        // An agent's box carries margins: mapped during the load (whose subdivision takes no moves
        // yet), it is mapped again with the larger box.
        if (m_rt_flags & SO_MAPPED) {
            UnmapFromSubdivision(this);
            EstablishSceneLinks();
        }
    }
    return 1;
}

int CSceneObject::OnCreate()
{
    if (!m_game_object)
        return 1;
    m_game_object->OnSObjCreated();
    // The object's own create event is skipped when the game object reports that its script events
    // already ran in this start, so they do not run twice.
    if (!m_game_object->ScriptEventsRanThisStart()) {
        if (CSimObject* sim = GetSimObject())
            sim->OnCreate();
    }
    return 1;
}

int CSceneObject::OnDestroy()
{
    if (!m_game_object)
        return 1;
    if (!m_game_object->ScriptEventsRanThisStart()) {
        if (CSimObject* sim = GetSimObject())
            sim->OnDestroy();
    }
    // The pointer is tested again because the event above may have detached the game object.
    if (m_game_object)
        m_game_object->OnSObjDestroyed();
    return 1;
}

int CSceneObject::OnEntityBound()
{
    m_rt_flags |= SO_ENTITY_BOUND;
    return 1;
}

int CSceneObject::Validate(CBaseObject* log)
{
    int ok = 1;
    if (m_entity && !m_entity->Validate(log))
        ok = 0;
    if (m_game_object && !m_game_object->Validate(log))
        ok = 0;
    // The mapping check stands on the left of the && so that it runs even after an earlier
    // failure; one pass thus carries out all the checks.
    return ValidateSubdivMapping(0) && ok;
}

void CSceneObject::ReleaseLinks()
{
    // Cuts the object's ties to its parent, children and reference targets while it stays alive.
    // The destructor makes the same calls, so they can run twice on one object.
    NotifyParentUnlink();
    RemoveAllChildren();
    ClearRefTargets();
}
