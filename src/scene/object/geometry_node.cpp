/*
 * Gives geometry nodes their default answers, their stream record and the flag normalisation after
 * loading. Mapping, a subdivision update and loading each go through ForgetFrameLinks before the
 * base class runs, so the old lighting links are gone by then. The physics switches and the script
 * actions reach the physics object through PhysObjOf, which turns a missing object or one of
 * another kind into null. Operations on mesh parts, models and cached atoms answer with an empty
 * result.
 */
#include "scene/object/geometry_node.h"

#include "core/core_imports.h"
#include "core/events/core_event.h"
#include "foundation/geometry/point_sets.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/observer_mgr.h"
#include "physics/iface/phys_obj.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object_entity.h"

#include <strings.h>

CRTTI CGeometryNode::ms_rtti("CGeometryNode", sizeof(CGeometryNode), &CSceneObject::ms_rtti);

namespace {

// The state flags of a physics object that keep its node from being static (it moves or is
// driven).
constexpr int32_t kPhysMovingFlags = 0x1 | 0x4;
// Saved flags that the load-time normalisation reads and writes.
constexpr uint32_t kNotStaticCandidate = 0x20000;
constexpr uint32_t kLightMappedOrPrefab = 0x1000;
// The sun visibility cache's kExcludedFlags (0x2040) holds this bit, so a node carrying it does
// not count as a blocker there.
constexpr uint32_t kLightEnvNonBlocker = 0x2000;

// The node's physics object as the physics interface, or null.
CPhysObjBase* PhysObjOf(CSceneObject* node)
{
    CBaseObject* object = node->GetPhysObject();
    return object && IsKindOfClass(object->GetRTTI(), "CPhysObjBase") ? static_cast<CPhysObjBase*>(object) : nullptr;
}

// The entity of geometry nodes: "StartPhysAction" and "EndPhysAction" (any case) with one string
// parameter go to the node's physics object; every other function is the owner's script's.
class CGeometryNodeEntity : public CSceneObjectEntity {
public:
    using CSceneObjectEntity::CSceneObjectEntity;

    CEntity* Clone(CBaseObject* new_owner) override
    {
        auto* owner = dynamic_cast<CGeometryNode*>(new_owner);
        if (!owner)
            return nullptr;
        auto* clone = new CGeometryNodeEntity(GetDef(), owner);
        clone->CopyFrom(*this);
        return clone;
    }

    int ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count, CScriptValue* result) override
    {
        const bool start = function && strcasecmp(function, "StartPhysAction") == 0;
        if (!start && !(function && strcasecmp(function, "EndPhysAction") == 0))
            return CSceneObjectEntity::ExecScriptFunc(function, params, count, result);
        CPhysObjBase* phys = GetSceneObject() ? PhysObjOf(GetSceneObject()) : nullptr;
        // A physics action that cannot run answers 0 here and is not passed on to the owner's
        // script; result stays unwritten on this path either way.
        if (!phys || count != 1 || !params || params[0].type != SV_STRING)
            return 0;
        return start ? phys->StartAction(params[0].value.s) : phys->StopAction(params[0].value.s);
    }
};

}  // namespace

int CGeometryNode::GetDDEClassNames(const char** names, int* count, int capacity)
{
    return AppendDDEClassName(names, count, capacity, "CGeometryNode") &&
           CSceneObject::GetDDEClassNames(names, count, capacity);
}

CBaseObject* CGeometryNode::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    if (path.GetSize() >= 1 && path.GetString(0, &step) && step && strcasecmp(step, "physics") == 0) {
        if (CBaseObject* phys = GetPhysObject()) {
            *consumed = 1;
            return phys;
        }
    }
    return CSceneObject::GetSubObject(path, consumed);
}

int CGeometryNode::CopyFrom(CSceneObject* other)
{
    if (!other || other->GetSceneObjectType() != 0)
        return 0;
    return CSceneObject::CopyFrom(other);
}

int CGeometryNode::Init(CIStream* stream)
{
    if (!CSceneObject::Init(stream))
        return 0;
    CLexerScope<CIStream> lexer(stream, false);
    // The two tokens are the 1 and the 1000000000.0 that WriteRecord ends with, so both sides have
    // to change together. kind is read after Clear, which must therefore leave it intact.
    CToken first = stream->NextToken();
    first.Clear();
    if (first.kind != TK_INTEGER)
        return 0;
    CToken second = stream->NextToken();
    second.Clear();
    return second.kind == TK_INTEGER || second.kind == TK_REAL || second.kind == TK_REALD ? 1 : 0;
}

int CGeometryNode::WriteRecord(COStream* stream)
{
    if (!CSceneObject::WriteRecord(stream))
        return 0;
    CLexerScope<COStream> lexer(stream, false);
    return stream->WriteInt(1) && stream->WriteFloat(1000000000.0f) ? 1 : 0;
}

// Wipes what was learned about the node at its old place, such as the mark the sun visibility
// cache puts on a static object found in shadow. A handle of 0 reads as not registered yet, just
// like the initial -1.
void CGeometryNode::ForgetFrameLinks()
{
    SetRtFlags(GetRtFlags() & ~uint32_t(SO_SUN_VIS_MARK));
    m_light_cache_id = 0;
}

int CGeometryNode::EstablishSceneLinks()
{
    ForgetFrameLinks();
    return CSceneObject::EstablishSceneLinks();
}

int CGeometryNode::UpdateSubdivision(const Vec3& old_min, const Vec3& old_max, const Vec3& new_min, const Vec3& new_max)
{
    ForgetFrameLinks();
    return CSceneObject::UpdateSubdivision(old_min, old_max, new_min, new_max);
}

int CGeometryNode::OnLoaded()
{
    ForgetFrameLinks();
    const int loaded = CSceneObject::OnLoaded();
    // Read after the base class so that its flag changes are kept. The normalisation goes on even
    // when the base answered 0, and that answer is returned unchanged.
    uint32_t flags = GetSysFlags();
    if (!(flags & kNotStaticCandidate) && !GetEntity()) {
        CPhysObjBase* phys = PhysObjOf(this);
        // The mask is 0x5: create flags of 0x2 leave the node static, 0x4 or 0x6 do not. The
        // static flag is only added here, never taken away.
        if (!phys || !(phys->GetCreateFlags() & kPhysMovingFlags))
            flags |= SCENE_OBJECT_STATIC;
    }
    // This has to come before the world-node test further down: a prefab tagged as world node
    // loses that flag here and so gains 0x2000 there.
    if (GetRtFlags() & SO_PREFAB_INSTANCE) {
        flags |= kLightMappedOrPrefab;
        if (flags & SCENE_OBJECT_WORLD_NODE) {
            Error("Prefab \"%s\" tagged as world node: world-node flag cleared", GetName() ? GetName() : "");
            flags &= ~uint32_t(SCENE_OBJECT_WORLD_NODE);
        }
    }
    if (GetLightMapNode())
        flags |= kLightMappedOrPrefab;
    if (flags & SCENE_OBJECT_WORLD_NODE)
        flags &= ~kLightEnvNonBlocker;
    else
        flags |= kLightEnvNonBlocker;
    SetSysFlags(flags);
    return loaded;
}

CEntity* CGeometryNode::CreateEntity(CEntityDef* def, CSceneObject* owner) { return new CGeometryNodeEntity(def, owner); }

CRenderAtom* CGeometryNode::GetCachedRenderAtoms(int32_t, int32_t* count)
{
    if (count)
        *count = 0;
    return nullptr;
}

int CGeometryNode::GetAnimState(int32_t* value)
{
    if (value)
        *value = 1;
    return -1;
}

int CGeometryNode::GetBoundingSphere(float sphere[4])
{
    Vec3 min, max;
    GetLocalBounds(&min, &max);
    BoundingSphereOfBox(min, max, sphere);
    return 1;
}

// Without a physics object the answer is 1, so a 1 does not prove that a body was switched;
// SetPhysSwitch2 and FreezePhysics work the same way.
int CGeometryNode::EnablePhysics(int on)
{
    CPhysObjBase* phys = PhysObjOf(this);
    return phys ? phys->SetBodyFlag(PHB_SWITCH_1, on) : 1;
}

int CGeometryNode::SetPhysSwitch2(int on)
{
    CPhysObjBase* phys = PhysObjOf(this);
    return phys ? phys->SetBodyFlag(PHB_SWITCH_2, on) : 1;
}

int CGeometryNode::FreezePhysics(int freeze)
{
    CPhysObjBase* phys = PhysObjOf(this);
    return phys ? phys->FreezePhysics(freeze) : 1;
}

int CGeometryNode::VisitMeshParts(IMeshPartVisitor*) { return 1; }

int CGeometryNode::CollideParts(const ObbRecord&, std::vector<t_part_triangle>*) { return 0; }

// Clears *bone first, so a miss also leaves null there; bone itself must not be null. RayPick is
// pure virtual, so the derived node's own test runs.
int CGeometryNode::TracePartBone(t_trace_query& query, const char** bone)
{
    *bone = nullptr;
    return RayPick(query);
}

int CGeometryNode::WriteModelRef(COStream*, int) { return 0; }

int CGeometryNode::WriteModelData(COStream*) { return 0; }

int CGeometryNode::DrawDebugShapes(CRendDevice*, uint32_t) { return 0; }

CEntity* ResolveEventTarget(CSceneObject* owner, const char* target)
{
    if (!owner || !target || !*target)
        return nullptr;
    CScene* scene = owner->GetScene();
    if (!scene)
        return nullptr;
    // "scene" is matched with case, unlike "physics" and the action names. A missing object needs
    // no test of its own, since dynamic_cast of null gives null.
    CBaseObject* object = strcmp(target, "scene") == 0 ? scene->GetSceneObject() : scene->FindObject(target);
    auto* scene_object = dynamic_cast<CSceneObject*>(object);
    return scene_object ? scene_object->GetEntity() : nullptr;
}
