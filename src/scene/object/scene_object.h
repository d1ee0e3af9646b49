// CSceneObject: the base of everything placed in a scene (geometry nodes,
// lights, sounds, trajectories, camera descriptions, navigation nodes and,
// through CHelperObject, every helper). It carries the object's name and
// layer, its local transform with the world transform, its inverse and the
// world box cached behind runtime flags, its link to a parent (optionally to
// a named node of it) and its children, its weak reference targets, an
// optional entity with the game object it makes, optional annotations, its
// data-extension records and three flag words. It reads and writes its object
// record (Init reads versions 1 to 26, WriteRecord writes 26) and the
// prefab-instance record, maps itself into the scene's subdivision, and is the
// scene object the engine core and the game ask for (CSceneObjectIface,
// CGameSceneObjectIface).
//
// Lifecycle: made for its scene (on the scene's default layer, registered in
// g_scene_object_family with "Memory\Max scene objects" entries; a refused
// handle makes NewSceneObject answer null), read with Init or copied with
// CopyFrom, named, stored and mapped (EstablishSceneLinks). OnCreate and
// OnDestroy bracket the game's simulation of it. Before it is deleted it is
// unmapped (deleting a mapped object is a broken expectation); the destructor
// drops its links, targets, entity and owned game object, the scene's
// observer links to it and its handle. Main thread only.
#pragma once

#include "foundation/geometry/bounding_types.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/dde_interface.h"
#include "foundation/object/obj_ref.h"
#include "foundation/object/ref_target_iterator.h"
#include "foundation/strings/shared_str.h"
#include "game/game_imports.h"
#include "scene/graph/layers.h"
#include "scene/object/node_binding.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CCIDValuePair;
class CEntity;
class CEntityDef;
class CGameBase;
class CScene;
class CSceneObject;
class CScriptObject;
class CSimObject;
struct CSceneSubdivNode;

// The saved system flag word (bits the Parts name; every other bit is kept and saved as it is).
enum ESceneObjectFlags : uint32_t {
    SCENE_OBJECT_SELECTED = 0x2,              // selected in the editor; never written
    SCENE_OBJECT_HIDDEN = 0x4,                // never visible; `visible` reads its inverse
    SCENE_OBJECT_DUMMY = 0x40,                // ignored by queries while "Editor\Ignore dummies" is set
    SCENE_OBJECT_STATIC = 0x80,               // a static object: the game never deletes it
    SCENE_OBJECT_DONT_SAVE = 0x200,           // a system object the store never writes
    SCENE_OBJECT_WORLD_NODE = 0x400,          // belongs to the world render subdivision
    SCENE_OBJECT_CAST_PROJECTED_SHADOWS = 0x1000,
    SCENE_OBJECT_STATIC_OCCLUDER = 0x4000,
    SCENE_OBJECT_REFLECTIVE = 0x40000,        // drawn into the water's reflection
    SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT = 0x800000,
    SCENE_OBJECT_LOCK_TRANSFORM = 0x10000000, // the local transform cannot change
    SCENE_OBJECT_TRACK_COLLISIONS = 0x20000000,
};

// The runtime flag word (never saved), every bit with its owner so that no two owners take one.
enum ESceneObjectRtFlags : uint32_t {
    SO_BOUNDS_IN_WORLD = 0x1,        // GetLocalBounds answers world bounds: the world box is copied
    SO_WORLD_BOX_VALID = 0x2,
    SO_DERIVED_VALID = 0x4,          // further cached data, cleared with the transform caches
    SO_WORLD_TM_VALID = 0x8,
    SO_INV_WORLD_TM_VALID = 0x10,
    SO_TM_CHANGED = 0x20,            // set on the object and its subtree whenever a transform is stored
    SO_GAME_OBJECT_ATTACHED = 0x40,  // the game object came with AttachGameObject: not deleted here
    SO_PREFAB_INSTANCE = 0x80,
    SO_PREFAB_MASTER = 0x100,        // the prefab manager's hidden copy; the game clears it on clones
    SO_JUST_LOADED = 0x400,
    SO_VIS_NOT_SEEN = 0x800,         // the visible-set calculation clears it on visible objects
    SO_GAME_RUNTIME = 0x2000,        // the game: made at run time
    SO_NO_SUBDIVISION = 0x8000,      // never mapped (every helper)
    SO_MAPPED = 0x10000,
    SO_AGENT = 0x20000,              // the game object is an agent (set on load)
    SO_GAME_FROZEN = 0x100000,       // the game: frozen
    SO_VIS_SKIP = 0x400000,          // the visible-set calculation skips the object
    SO_HAS_DECALS = 0x800000,        // the decal system: cleared when it drops the node's decals
    SO_VIS_SMALL_CULLED = 0x1000000, // culled by the visible-set calculation for its small size
    SO_SUN_VIS_MARK = 0x2000000,     // the sun visibility cache's mark
    SO_CINEMATICS_PLAYING = 0x8000000, // a cinematics actor controller plays the model's graph
    SO_SENSATION_MARK = 0x10000000,  // the game rules: the object's senses are marked
    SO_IN_OBJECT_STORE = 0x20000000,
    SO_ENTITY_BOUND = 0x40000000,
};
static_assert(uint32_t(SOF_CLONE_CLEARED) == uint32_t(SO_PREFAB_MASTER) && uint32_t(SOF_RUNTIME) == uint32_t(SO_GAME_RUNTIME) &&
                  uint32_t(SOF_FROZEN) == uint32_t(SO_GAME_FROZEN),
              "the game's bits of the runtime word");

// A new object of the class for the scene, or null with an Error on the scene when the
// scene-object handle table refused it (full, or its serials used up).
template <typename TObject>
TObject* NewSceneObject(CScene* scene);

class CSceneObject : public CLayerObject,
                     public CDDE_Interface,
                     public CGameSceneObjectIface,
                     public IRefTargetListProvider {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kRecordVersion = 26;
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultMaxObjects = 50000;  // "Memory\Max scene objects" without a core

    // Content flags of the object record (8 only in the prefab-instance record: the entity data in
    // its extended form).
    enum ERecordContent : int32_t { RECORD_ANNOTATIONS = 1, RECORD_ENTITY = 2, RECORD_SCRIPT = 4, RECORD_EXTENDED = 8 };

    // The link to the parent: the parent (null while only names are known), the binding to a named
    // node of it, and the names as linked or read.
    struct t_link {
        CSceneObject* parent = nullptr;
        std::unique_ptr<INodeBinding> binding;
        std::string parent_name;
        std::string node_name;  // as read from a file; empty for none
        std::list<CSceneObject*>::iterator entry;  // in the parent's children list
    };
    // A reference target: the object's handle and two free texts (equal entries: the same object,
    // both gone counting as the same, and texts equal without regard to case).
    struct t_ref_target {
        CObjRef target;
        std::string first;
        std::string second;
    };
    // A target read by name, bound by ResolveRefTargets.
    struct t_queued_target {
        std::string name;
        std::string first;
        std::string second;
    };

    explicit CSceneObject(CScene* scene);
    ~CSceneObject() override;
    CSceneObject(const CSceneObject&) = delete;
    CSceneObject& operator=(const CSceneObject&) = delete;

    // ---- the base-object operations ----
    // CSceneObjectIface, CGameSceneObjectIface, and the entity for the entity interface.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    CDDE_Interface* GetDDEInterface() override { return this; }
    const char* GetSceneObjectName() const override;
    CBaseObject* GetBoundGameObject() const override;
    const CObjReferenceable* GetSceneObjectRef() const override { return &m_ref; }
    // Path steps: "sfunc", "cfunc", "pfunc" lead to the game object without consuming the step;
    // "entity", "annots" and "gobj" to the entity, the annotations and the game object.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // "global" hands the path to the game object, "entity" the rest of it to the entity; any
    // other path is the object's own members.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    using CDDE_Interface::ReadCVar;
    using CDDE_Interface::WriteCVar;
    // Only an object with an entity routes commands: "entity" to the entity, "sfunc", "cfunc",
    // "pfunc" to the game object; anything else → false.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;

    // ---- the data-extension carrier: "CSceneObject"; extra name the entity's virtual game class ----
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    const char* GetDDEClassName() override { return "CSceneObject"; }
    const char* GetExtraExtName() override;

    // ---- the scene object's own operations ----
    // A copy for the scene; the base asserts and answers null (every concrete class makes its own).
    virtual CSceneObject* Clone(CScene* scene, int flag = 0);
    // Name, flags, placement, prefab name, layer, data extensions, annotations, game object and
    // entity of the other object → 1 (not its id, links or targets). A copy of the same class that
    // no factory made takes the other's factory, so that a scene holding it can be written.
    virtual int CopyFrom(CSceneObject* other);
    // Made empty on first use.
    virtual CCIDValuePair* GetAnnotations();
    // The scene's core, or null.
    virtual CEngineCore* GetCore();
    // The object record → 1; 0 with "syntax error" at the first unexpected token (what was read
    // stays). Bad transforms are repaired or reported, never refused.
    virtual int Init(CIStream* stream);
    // The object record, version 26 → 1; 0 with "IO error" when the stream refuses. (Named apart
    // from the data-extension part's Write, which writes the records block.)
    virtual int WriteRecord(COStream* stream);
    // After a load: SO_AGENT for an agent's game object → 1.
    virtual int OnLoaded();
    // The game object's create hook, then its script's "OnCreate" (unless its own start ran it) → 1.
    virtual int OnCreate();
    // Its script's "OnDestroy" (unless its own start ran it), then its destroy hook → 1.
    virtual int OnDestroy();
    // Sets SO_ENTITY_BOUND → 1.
    virtual int OnEntityBound();
    // -1 plain, 0 geometry node, 1 light, 2 trajectory, 3 sound, 5 navigation node, 6 camera
    // description, 7 helper.
    virtual int GetSceneObjectType() { return -1; }
    // 0x7FFFFFFF for non-helpers; helpers answer their kind (-1 by default).
    virtual int GetHelperType() { return 0x7FFFFFFF; }
    // The local box → 1 when it changed since the last call; the base: the cube -0.5..0.5, 0.
    virtual int GetLocalBounds(Vec3* min, Vec3* max);
    // Maps the object into the scene's subdivision (again when mapped) → 1; an object with
    // SO_NO_SUBDIVISION only reports that mapping is disabled.
    virtual int EstablishSceneLinks();
    // The same into the subdivision's root.
    virtual int LinkToSubdivisionRoot();
    // Tells the subdivision that the world box moved → 1.
    virtual int UpdateSubdivision(const Vec3& old_min, const Vec3& old_max, const Vec3& new_min, const Vec3& new_max);
    // Removes the object from the subdivision when mapped → 1.
    virtual int UnmapFromSubdivision(CSceneObject* object);
    // Takes the name and refreshes the parent name every child keeps.
    void SetName(const char* name) override;
    // Links the child (to the named node of this object when given) keeping its world placement
    // → 1; 0 for the object itself or an ancestor, or when the node cannot be bound (the child is
    // then left unlinked).
    virtual int AddChild(CSceneObject* child, const char* node_name);
    // Unlinks the child keeping its world placement → 1.
    virtual int RemoveChild(CSceneObject* child);
    // The parent name of the link, or null.
    virtual const char* GetParentName();
    // The binding's node name, else the node name read, else null.
    virtual const char* GetParentNodeName();
    // 1 when the object is the parent or an ancestor of this one.
    virtual int IsLinkedUnder(CSceneObject* object);
    // 1 when the object is a child or a further descendant of this one.
    virtual int HasDescendant(CSceneObject* object);
    // Appends every child.
    virtual void CopyChildList(CObjList* list);
    // Appends the target unless an equal entry exists → 1.
    virtual int AddRefTarget(CSceneObject* object, const char* first, const char* second);
    // Removes the first equal entry → 1; 0 without one.
    virtual int RemoveRefTarget(CSceneObject* object, const char* first, const char* second);
    virtual int HasRefTarget(CSceneObject* object, const char* first, const char* second);
    // The base has no game class of its own: 0.
    virtual int SetGameClass(const char*) { return 0; }
    // The entity definition's "gameclassid", "v_gameclassid" and "script"; null without.
    virtual const char* GetGameClassId();
    virtual int SetVirtualGameClass(const char*) { return 0; }
    virtual const char* GetVirtualGameClassId();
    // Forgets the game object → 1.
    virtual int DetachGameObject();
    // Keeps the game object (the game's) and sets SO_GAME_OBJECT_ATTACHED → 1.
    virtual int AttachGameObject(CGameSimObjectIface* game_object);
    // A temporary game object of the class answers whether it fits this object; 0 with "Cannot
    // create instance of game object" when the game makes none.
    virtual int IsGameClassCompatible(const char* class_name);
    virtual int SetScriptName(const char*) { return 0; }
    virtual const char* GetScriptName();
    // Before a new local transform is stored: every child gets OnParentMoved → 0.
    virtual int PreTMChange(const Matrix44& new_local, const Matrix44* old_local);
    // Called with the new local transform just before PreTMChange: the object may change the
    // matrix that is stored (a volume moves the scale into its box), or put its current matrix
    // there to refuse the change; nothing here.
    virtual void AdjustNewLocalTM(Matrix44* /*new_local*/) {}
    // A mapped object maps itself again, then every child gets OnParentMoved → 0.
    virtual int OnParentMoved();
    // The line test of the object against the trace query → nonzero on a hit; the base never hits.
    virtual int RayPick(t_trace_query& query);
    virtual int SetPrefabName(const char* name);
    virtual const char* GetPrefabName() { return m_prefab_name.GetText(); }
    // The prefab-instance record (version 26 written, read as the object record's reader with its
    // own fields) → 1; 0 with "syntax error" / "IO error".
    virtual int InitPrefabInstance(CIStream* stream);
    virtual int WritePrefabInstance(COStream* stream);
    // The mapping check of the scene's consistency check → 0 only for an object that should be
    // mapped and is not (messages on the object's error output).
    virtual int ValidateSubdivMapping(int32_t arg);
    // Binds (a class name), replaces or (null or empty) removes the entity → 1; 0 for an unknown
    // class or one whose "classid" this object does not derive from (nothing changed then).
    virtual int SetEntity(const char* class_name);
    // A new entity of the definition owned by the object, or null.
    virtual CEntity* CreateEntity(CEntityDef* def, CSceneObject* owner);
    // Called at the end of a load for objects flagged SO_JUST_LOADED; nothing here.
    virtual void PostSceneLoad() {}
    // Called after every change of the reference targets; nothing here.
    virtual void OnRefTargetsChanged() {}
    // Refresh of derived parameters; nothing here.
    virtual void UpdateDerivedParams() {}
    // The script object that runs the entity's script without a game object; none here.
    virtual CScriptObject* GetScriptHolder() { return nullptr; }
    // Deletes every target → 1.
    virtual int ClearRefTargets();
    // Queues a target by name (null texts stored empty) → 1.
    virtual int AddRefTargetByName(const char* name, const char* first, const char* second);
    // Binds the queued targets: "ngraph$<graph>$<node>" to navigation nodes (a missing node is
    // dropped), other names to stored objects (a missing one is shown and reported) → 1.
    virtual int ResolveRefTargets();
    // The binding of a child to the named node of this object, or null (no such node, or an
    // object without nodes: the base). Animated models answer with their bone interface.
    virtual std::unique_ptr<INodeBinding> CreateNodeBinding(const char* node_name);
    // A navigation node's graph name (its targets are written "ngraph$<graph>$<node>"); null for
    // every other object.
    virtual const char* GetNavigGraphName() { return nullptr; }
    // The per-object part of the scene's consistency check: the entity's and the game object's
    // validation and ValidateSubdivMapping, all of them → 1 when every one passes.
    virtual int Validate(CBaseObject* log);

    // ---- CSceneObjectIface ----
    const Matrix44& GetWorldMatrix() override { return GetWorldTM(); }
    CAIMaterial* GetAIMaterial() override { return nullptr; }
    int RayTest(const Vec3&, const Vec3&, CAIMaterial**) override { return 0; }
    int GetCurrentWorldBox(Vec3* minimum, Vec3* maximum) override;
    CEntity* GetEntity() override { return m_entity.get(); }
    // A new entity of the definition replaces the object's → that entity (bound), or null.
    CEntity* SetEntity(CEntityDef* def) override;

    // ---- CGameSceneObjectIface ----
    uint32_t GetFlags() override { return m_rt_flags; }
    void SetFlags(uint32_t flags) override { m_rt_flags = flags; }
    int IsStatic() override { return (m_sys_flags & SCENE_OBJECT_STATIC) != 0; }
    // The prefab name (FreezeObjects' second name).
    const char* GetSecondName() override { return GetPrefabName(); }
    void SetPosition(const Vec3& position) override { SetPosition(position, 1); }
    // Maps the newly placed object → EstablishSceneLinks.
    int Init() override { return EstablishSceneLinks(); }
    // Loads the script into the game object or the script holder → 1, 0 when it does not load;
    // without either it is kept for the next game object bound (→ 1).
    int AttachScript(const char* name) override;
    CGameSimObjectIface* GetGameObject() override { return m_game_object; }
    // AttachGameObject (null: DetachGameObject).
    void BindGameObject(CGameSimObjectIface* game_object) override;
    int IsGeometryNode() override { return GetSceneObjectType() == 0; }
    void SwitchOn(int) override {}
    int IsAnimatedModel() override { return GetSceneObjectType() == 0 && GetHelperType() == 1; }
    void SetAnimationTime(float) override {}
    // Parent link, children and reference targets are let go.
    void ReleaseLinks() override;
    int32_t GetObjectType() override { return GetSceneObjectType(); }
    void Relink() override { EstablishSceneLinks(); }

    // ---- the reference-target iterator's lists ----
    CRefTargetList* AcquireRefTargetList() override;
    void ReleaseRefTargetList(CRefTargetList** list) override;

    // ---- placement ----
    // The local transform without a parent, else the linked world transform.
    const Matrix44& GetWorldTM();
    // The affine inverse of GetWorldTM, cached.
    const Matrix44& GetInvWorldTM();
    // The world transform of a linked object along its chain of ancestors (objects bound to a node
    // are recomputed every time).
    const Matrix44& GetLinkedWorldTM();
    const Matrix44& GetLocalTM() const { return m_local; }
    // Stores the local transform unless SCENE_OBJECT_LOCK_TRANSFORM is set (with notify, the
    // children hear PreTMChange first; the game object hears the new and the old matrix); the
    // caches of the subtree go and the transform stamp rises.
    void SetLocalTM(const Matrix44& matrix, int notify);
    // The world transform with the translation replaced, stored with SetLocalTM.
    void SetPosition(const Vec3& position, int notify);
    // SetLocalTM keeping the subdivision current; nothing when rows 0-2 are unchanged bit for bit
    // → UpdateSubdivision's answer (1 when unchanged).
    int SetLocalTransformUpdateLinks(const Matrix44& matrix, int notify);
    // The same storing the matrix without PreTMChange and without telling the game object.
    int SetLocalTransformUpdateLinksDontSyncProxies(const Matrix44& matrix);
    // Points at the cached world box (recomputed when the local bounds changed or the box is
    // invalid), the box stamp into *stamp when asked → 1 when the box was recomputed.
    int GetCurrentBoxPtr(const Vec3** min, const Vec3** max, int32_t* stamp = nullptr);
    void GetCurrentBox(Vec3* min, Vec3* max);
    // The oriented world box: rows 0-2 the object's axes in world space with the world centre,
    // row 3 the half extents and 0 (ObbRecord's layout).
    void GetWorldOBB(ObbRecord* out);

    // ---- links ----
    // The parent's RemoveChild for this object, when there is a parent.
    void NotifyParentUnlink();
    // RemoveChild for a copy of the children list.
    void RemoveAllChildren();
    CSceneObject* GetParent() const { return m_link ? m_link->parent : nullptr; }
    const t_link* GetLink() const { return m_link.get(); }
    int32_t GetChildCount() const { return m_children ? int32_t(m_children->size()) : 0; }
    const std::list<t_ref_target>* GetRefTargets() const { return m_ref_targets.get(); }
    const std::vector<t_queued_target>* GetQueuedTargets() const { return m_queued_targets.get(); }

    // ---- fields ----
    CScene* GetScene() const;
    const char* GetName() const { return m_name.GetText(); }
    uint32_t GetSysFlags() const { return m_sys_flags; }
    void SetSysFlags(uint32_t flags) { m_sys_flags = flags; }
    uint32_t GetUserFlags() const { return m_user_flags; }
    void SetUserFlags(uint32_t flags) { m_user_flags = flags; }
    uint32_t GetRtFlags() const { return m_rt_flags; }
    void SetRtFlags(uint32_t flags) { m_rt_flags = flags; }
    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    int32_t GetBoxStamp() const { return m_box_stamp; }
    // The subdivision's node that holds the object, or null (written by the subdivision only).
    CSceneSubdivNode* GetSubdivNode() const { return m_subdiv_node; }
    void SetSubdivNode(CSceneSubdivNode* node) { m_subdiv_node = node; }
    int32_t GetTransformStamp() const { return m_tm_stamp; }
    // The physics object of the object; none for a plain scene object.
    virtual CBaseObject* GetPhysObject() { return nullptr; }
    // The game object as the simulation object it is, or null.
    CSimObject* GetSimObject() const;
    // 0 when the handle table refused the object (it then has no handle).
    int HasHandle() const { return m_ref.GetSerial() != 0; }

protected:
    // Tells the scene's observers once that the object goes (CE_OBJECT_DESTROYED with its address),
    // before their links to it are removed; the destructor calls it, and classes whose observers
    // need the object whole (geometry nodes) call it first in their own destructors. Nothing
    // without a scene.
    void NotifyDestroyed();

private:
    bool m_destroy_announced = false;
    // Record parts shared by the object and prefab-instance records.
    int ReadLinkPart(CIStream* stream);
    int ReadTransformPart(CIStream* stream);
    int WriteLinkPart(COStream* stream);
    // The live targets; navigation nodes by their "ngraph$" names when asked.
    int WriteTargetsPart(COStream* stream, bool navig_names);
    int WriteTransformPart(COStream* stream);
    // The record reader's checks of a read transform: parity (reported), invalid rotation (reset).
    void CheckReadTransform(int parity);
    // The id: an INTEGER as its 32 bits, a REAL or REALD truncated → 0 for another token.
    int ReadId(CIStream* stream);
    // Binds the entity of a record (class name read) and reads its data → 1; 0 on malformed data.
    int ReadEntityPart(CIStream* stream);
    // The name of a target as records write it.
    static std::string TargetRecordName(CSceneObject* target);
    // The current game, or null.
    static CGameBase* CurrentGame();
    // The new game object of the class for this object through the game's factory map, or null.
    CGameSimObjectIface* MakeGameObject(const char* class_name);
    // Loads the script into the game object, else the script holder → 1; 0 without either or when
    // it does not load.
    int LoadScript(const char* name);
    // The destroy hook, then the owned game object deleted or the attached one forgotten.
    void DropGameObject();
    // Clears 0x4, 0x8, 0x10 (and with the box 0x2, setting SO_TM_CHANGED) on the subtree.
    void InvalidateSubtree(bool transform_stored);
    // Copies the matrix, invalidates the subtree and raises the stamp, unless the transform is locked.
    void StoreLocalTM(const Matrix44& matrix);
    // A changed transform (rows 0-2 compared bit for bit) set through SetLocalTM (sync_proxies) or
    // only stored, bracketed by the world box before and after → UpdateSubdivision's answer; 1 unchanged.
    int MoveInSubdivision(const Matrix44& matrix, int notify, bool sync_proxies);
    // The two accessor directions of the members visible, class_id, script_id, virtual_class_id
    // and entity_id (selectors 0-4).
    static int Accessor(void* object, int32_t selector, CNTuple* value, int direction);

    CObjReferenceable m_ref;
    std::unique_ptr<CCIDValuePair> m_annotations;
    std::unique_ptr<CEntity> m_entity;
    CGameSimObjectIface* m_game_object = nullptr;
    CSharedStr m_name;
    uint32_t m_sys_flags = 0;
    uint32_t m_user_flags = 0;
    uint32_t m_rt_flags = 0;
    Vec3 m_world_min;
    Vec3 m_world_max;
    Matrix44 m_local;
    Matrix44 m_world;
    Matrix44 m_inv_world;
    std::unique_ptr<std::list<t_ref_target>> m_ref_targets;
    std::unique_ptr<std::vector<t_queued_target>> m_queued_targets;
    std::unique_ptr<t_link> m_link;
    std::unique_ptr<std::list<CSceneObject*>> m_children;
    CSharedStr m_prefab_name;
    CSceneSubdivNode* m_subdiv_node = nullptr;
    uint32_t m_id = kNoId;
    int32_t m_box_stamp = 0;
    int32_t m_tm_stamp = 1;
    std::string m_pending_script;  // attached before the object had a game object
};

// The path without its first item (its items stay the caller's).
CNTuple RestOfPath(const CNTuple& path);

// The error output of objects that cannot be made (the scene's Error).
void ReportRefusedSceneObject(CScene* scene, const char* class_name);

template <typename TObject>
TObject* NewSceneObject(CScene* scene)
{
    auto* object = new TObject(scene);
    if (object->HasHandle())
        return object;
    ReportRefusedSceneObject(scene, object->GetRTTI()->GetName());
    delete object;
    return nullptr;
}
