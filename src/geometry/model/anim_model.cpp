// The model node's life: construction and naming, clones, loading models
// through the model cache with the stand-by fallback, and the operations
// game objects reach the model through (parts, bones, times, materials).
#include "geometry/model/anim_model.h"

#include "anim/anim_object.h"
#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/lightmap/lmap_mgr.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "geometry/model/model_anim_container.h"
#include "geometry/model/model_light_node.h"
#include "geometry/model/sub_mat_table.h"
#include "render/shader/shader.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

CRTTI CAnimModel::ms_rtti("CAnimModel", sizeof(CAnimModel), &CGeometryNode::ms_rtti);

namespace {

// The registration runs as a side effect of initialising this constant; nothing reads the value.
[[maybe_unused]] const int g_anim_model_registered = AddSceneLink(RegisterSceneClassFactory<CAnimModel>);

// The next instance name: a per-process counter in the shape the names always had (an address
// would not fit eight digits on this platform, and the names key decals and fragile containers).
std::string NextInstanceName()
{
    static uint32_t counter = 0;
    char name[32];
    // The counter is raised before it is printed, so the first node is CAnimModel_0x00000001 and
    // the seventeenth CAnimModel_0x00000011. It has no lock, which relies on nodes being made on
    // the main thread.
    std::snprintf(name, sizeof(name), "CAnimModel_0x%08X", ++counter);
    return name;
}

} // namespace

CAnimModel::CAnimModel(CScene* scene) : CGeometryNode(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"anim_frame_time", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CAnimModel::Accessor},
        {"disable_physics", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CAnimModel::Accessor},
    };
    // The flag and the table are static, so all models share one attachment. The entries stand in
    // the order of Accessor's selectors, 0 for the time and 1 for the physics switch; a new member
    // needs a branch there and a wider range check.
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "geometry/model/anim_model");
    SetName(NextInstanceName().c_str());
    m_model_name = "";
}

IMeshLightNode* CAnimModel::GetMeshLightNode()
{
    // Made on the first request and then kept, so repeated calls give the same pointer.
    if (!m_light_node)
        m_light_node = std::make_unique<CModelLightNode>(this);
    return m_light_node.get();
}

CAnimModel::~CAnimModel()
{
    NotifyDestroyed();
    NotifyParentUnlink();
    // A child linked to a bone reads the bone through the model's sequencer: the children leave,
    // keeping their world place, before the model goes.
    RemoveAllChildren();
    // These are reset by hand because members are destroyed only after this body ends, when
    // DropModel would already have deleted the animated object.
    m_lmap_node.reset();
    m_sub_mat_table.reset();
    ReleasePhysics();
    DropModel();
}

CModelCacheIface* CAnimModel::Cache()
{
    CEngineCore* core = GetCore();
    return core ? QueryCoreIface<CModelCacheIface>(core->GetModelCache()) : nullptr;
}

void CAnimModel::DropModel()
{
    if (!m_anim_obj)
        return;
    m_anim_container.reset();  // its graphs live in the model's sequencer
    delete m_anim_obj;
    m_anim_obj = nullptr;
    // The release goes by m_cache_name, not m_model_name: after a fallback the model name is still
    // the one asked for, while the cache handed out the substitute. It must therefore come before
    // the name is cleared.
    if (CModelCacheIface* cache = m_from_cache ? Cache() : nullptr)
        cache->Release(m_cache_name.c_str());
    m_from_cache = 0;
    m_cache_name.clear();
    ResetCachedState();
}

void CAnimModel::AdoptModel(CAnimObject* object)
{
    // Dropping first also leaves m_from_cache at 0, so the adopted object is later deleted without
    // a release to the cache. The object passed in must not be the one the node already holds,
    // since that one is deleted here.
    DropModel();
    m_anim_obj = object;
}

CSceneObject* CAnimModel::Clone(CScene* scene, int)
{
    auto* copy = NewSceneObject<CAnimModel>(scene);
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int CAnimModel::CopyFrom(CSceneObject* other)
{
    if (auto* source = dynamic_cast<CAnimModel*>(other)) {
        m_model_name = source->m_model_name;
        // This clears m_from_cache too: the clone taken below belongs to this node alone and is
        // never reported to the cache.
        DropModel();
        if (source->m_anim_obj) {
            m_anim_obj = source->m_anim_obj->Clone();
            if (!m_anim_obj)
                return 0;
        }
        CopyPhysicsFrom(source);
        if (source->m_anim_container && m_anim_obj)
            m_anim_container = source->m_anim_container->Clone(this);
        anim_frame_time = source->anim_frame_time;
    }
    // The copy keeps its own instance name.
    const std::string own_name = GetName() ? GetName() : "";
    // While this is set, the records that the base class copies do not rebuild the physics object
    // just cloned above. It has to be cleared again straight after, or later edits of the record
    // would have no effect.
    m_copying = true;
    const int copied = CGeometryNode::CopyFrom(other);
    m_copying = false;
    SetName(own_name.c_str());
    return copied;
}

int CAnimModel::LoadModel(const char* name)
{
    CModelCacheIface* cache = Cache();
    // The new model is fetched before the old one is dropped, so a null, empty or unloadable name
    // leaves the node as it was, and reloading the current name takes the new reference before the
    // old one goes back.
    CAnimObject* loaded = cache && name && *name ? cache->Get(name, GetCore()) : nullptr;
    if (!loaded)
        return 0;
    DropModel();
    m_anim_obj = loaded;
    m_from_cache = 1;
    m_cache_name = name;
    // The comparison ignores case, so a node named "Box.mdl" that loads "box.mdl" keeps its own
    // spelling.
    if (!m_model_name.GetText() || strcasecmp(m_model_name.GetText(), name) != 0)
        m_model_name = name;
    return 1;
}

int CAnimModel::LoadModelWithFallback(const char* name)
{
    if (LoadModel(name))
        return 1;
    // A substitute chosen before is taken as it stands; nothing new is recorded for it. No box is
    // asked: a missing data file must not stop the game, and the editor records its own choices.
    // The node keeps the name it was given, so that it is written back unchanged.
    CScene* scene = GetScene();
    const char* substitute = scene ? scene->FindModelSubstitute(name) : nullptr;
    // A null substitute gives 0 here and leads to the stand-by model, as does a recorded
    // substitute that no longer loads.
    int loaded = substitute && LoadModel(substitute);
    if (!loaded) {
        Error("Cannot load model \"%s\": \"%s\" takes its place", name, kNotLoadedModel);
        loaded = LoadModel(kNotLoadedModel);
        // Recorded only once the stand-by model has really loaded, so a failed stand-by is not
        // entered as a substitute.
        if (loaded && scene)
            scene->RecordModelSubstitute(name, kNotLoadedModel);
    }
    // LoadModel has stored the substitute's name here, and this puts the requested one back.
    // m_cache_name stays the substitute's, which DropModel needs.
    m_model_name = name;
    if (!loaded)
        Error("Cannot load model \"%s\": the node \"%s\" stays without a model", kNotLoadedModel,
              GetName() ? GetName() : "");
    return loaded;
}

int CAnimModel::SetModel(const char* name)
{
    return LoadModelWithFallback(name);
}

int32_t CAnimModel::GetMemSize()
{
    return int32_t(sizeof(*this)) + (m_anim_obj ? m_anim_obj->GetMemSize() : 0);
}

int CAnimModel::GetMeshes(std::vector<CMesh*>* meshes)
{
    // A node without a model counts as success and leaves the list alone. The pointers appended
    // below are borrowed, and a mesh shared by two parts is listed twice.
    if (!m_anim_obj)
        return 1;
    for (const auto& part : m_anim_obj->GetParts()) {
        if (part->mesh)
            meshes->push_back(part->mesh);
    }
    return 1;
}

int CAnimModel::SetPartVisible(const char* part_name, int visible, int mode)
{
    CAnimObject::t_part* part = m_anim_obj && part_name ? m_anim_obj->FindPartByName(part_name) : nullptr;
    if (!part)
        return 0;
    // A part without a node falls back to the single-part switch even when mode is set.
    if (mode && part->node)
        m_anim_obj->SetNodeEnabled(part->node, visible);
    else
        m_anim_obj->SetPartEnabled(part, visible, 0);
    // The kept render atoms were gathered under the old visibility.
    ResetCachedState();
    return 1;
}

int CAnimModel::IsPartVisible(const char* part_name, int* visible)
{
    // On a 0 answer *visible is not written, so the caller must check the result before reading
    // it.
    CAnimObject::t_part* part = m_anim_obj && part_name ? m_anim_obj->FindPartByName(part_name) : nullptr;
    if (!part)
        return 0;
    *visible = (part->m_flags & CAnimObject::PART_DISABLED) ? 0 : 1;
    return 1;
}

CAnimSequencer* CAnimModel::GetSequencer()
{
    return m_anim_obj ? m_anim_obj->GetSequencer() : nullptr;
}

int CAnimModel::GetBoneTM(const char* bone_name, Matrix44* out, int world)
{
    CAnimSequencer* sequencer = GetSequencer();
    t_anim_bone* bone = sequencer && bone_name ? sequencer->FindBone(bone_name) : nullptr;
    if (!bone)
        return 0;
    // This must stay ahead of the read of bone->tm, which is taken from the pose this call
    // readies.
    sequencer->AccessMatrixCache(1);
    *out = world ? GetWorldTM().Multiply(bone->tm) : bone->tm;
    return 1;
}

int CAnimModel::GetRootTM(Matrix44* out)
{
    // Without a model the answer is a plain identity, not the node's world matrix.
    if (!m_anim_obj) {
        out->SetIdentity();
        return 1;
    }
    Matrix44 root;
    m_anim_obj->GetRootMatrix(&root);
    *out = GetWorldTM().Multiply(root);
    return 1;
}

int CAnimModel::GetMaterialNames(std::set<std::string>* names)
{
    std::vector<CMesh*> meshes;
    GetMeshes(&meshes);
    for (CMesh* mesh : meshes) {
        std::vector<std::string> list;
        mesh->GetMaterialNames(&list);
        names->insert(list.begin(), list.end());
    }
    return 1;
}

int CAnimModel::GetTextureNames(std::vector<std::string>* names)
{
    std::vector<CMesh*> meshes;
    GetMeshes(&meshes);
    std::vector<std::string> found;
    for (CMesh* mesh : meshes) {
        for (int n = 0; n < mesh->GetMaterialCount(); ++n) {
            if (const CShader* shader = mesh->GetMaterial(n).shader)
                shader->CollectTextureNames(found);
        }
    }
    for (std::string& name : found) {
        // The search covers names added by this same loop, so repeats within found are dropped as
        // well: a list holding a, with a, b, b found, ends as a, b. The order of first appearance
        // is kept.
        if (std::find(names->begin(), names->end(), name) == names->end())
            names->push_back(std::move(name));
    }
    return 1;
}

int CAnimModel::CountMaterials()
{
    // The set merges names shared between meshes: wood and iron on one mesh and wood on another
    // count as 2.
    std::set<std::string> names;
    GetMaterialNames(&names);
    return int(names.size());
}

int CAnimModel::SetAnimTime(float time)
{
    // The comparison is with the last stored time, not the last one passed, so tiny steps add up.
    // From 1.0, a call with 1.00005 keeps the atoms, and a following 1.0002 stores the time and
    // drops them.
    if (std::fabs(m_anim_time - time) > 0.0001f) {
        m_anim_time = time;
        ResetCachedState();
    }
    return m_anim_obj ? m_anim_obj->SetTime(time, nullptr) : 0;
}

int CAnimModel::SetAnimSpeed(float speed)
{
    if (CAnimSequencer* sequencer = GetSequencer())
        sequencer->SetSpeed(speed);
    return 1;
}

CAIMaterial* CAnimModel::GetAIMaterial()
{
    // The emptiness test must precede front(), which is undefined on an empty list.
    if (!m_anim_obj || m_anim_obj->GetMeshes().empty())
        return nullptr;
    CMesh* mesh = m_anim_obj->GetMeshes().front();
    if (!mesh || mesh->GetMaterialCount() <= 0 || !mesh->GetMaterial(0).shader)
        return nullptr;
    return mesh->GetMaterial(0).shader->GetGameMaterial();
}

int CAnimModel::SetSubMatTable(CSubMatTable* table)
{
    // The node becomes the owner, so the table must come from new and must not be the one already
    // held, which reset would delete. Null just removes the current table.
    m_sub_mat_table.reset(table);
    return 1;
}

void CAnimModel::GetDebugShader(int index, CShader** shader, ShaderHandle* handle)
{
    // A negative index skips the core, and both outputs are still written, as null and 0.
    CEngineCore* core = index >= 0 ? GetCore() : nullptr;
    *shader = core ? dynamic_cast<CShader*>(core->GetDebugShader(index)) : nullptr;
    *handle = core ? core->GetDebugShaderHandle(index) : 0;
}

ILightMapNodeSet* CAnimModel::GetLightMapNode()
{
    return m_lmap_node.get();
}

void CAnimModel::PostSceneLoad()
{
    CScene* scene = GetScene();
    auto* light_maps = m_lmap_node && scene ? dynamic_cast<CLMapMgr*>(scene->GetLightMaps()) : nullptr;
    if (light_maps && light_maps->GetProxyMeshMgr())
        m_lmap_node->BindProxies(light_maps->GetProxyMeshMgr());
    CGeometryNode::PostSceneLoad();
}

int CAnimModel::Accessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    // The pointer must have been turned into void* from a CBaseObject*, because the static cast
    // applies no address adjustment. The dynamic cast then turns away objects of other classes.
    auto* self = dynamic_cast<CAnimModel*>(static_cast<CBaseObject*>(object));
    if (!self || selector < 0 || selector > 1)
        return 0;
    const bool frame_time = selector == 0;
    // Direction 0 reads; any other value writes.
    if (direction == 0)
        return frame_time ? value->SetFloat(0, self->anim_frame_time)
                          : value->SetBool(0, (self->GetRtFlags() & RT_PHYSICS_DISABLED) ? 1 : 0);
    if (frame_time) {
        float number = 0.0f;
        // A value of the wrong kind or a NaN is refused before the member is touched. Negative
        // numbers pass, as the default itself is -1.
        if (!value->GetFloat(0, &number) || std::isnan(number))
            return 0;
        self->anim_frame_time = number;
        return 1;
    }
    int32_t on = 0;
    if (!value->GetBool(0, &on))
        return 0;
    const uint32_t flags = self->GetRtFlags();
    // Only this one bit changes: flags 0x300 switched off become 0x100, so RT_NO_DEFAULT_ANIM
    // survives.
    self->SetRtFlags(on ? flags | RT_PHYSICS_DISABLED : flags & ~uint32_t(RT_PHYSICS_DISABLED));
    return 1;
}

int CAnimModel::OnLoaded()
{
    const int loaded = CGeometryNode::OnLoaded();
    // Does nothing when the record or a copy has already made the physics object. The placing step
    // follows because a node with a parent has its final world matrix only now.
    CreatePhysics();
    PlaceLinkedPhysics();
    // A copied node may already hold a cloned container; it is kept, and the default animation is
    // not started over it.
    if (!m_anim_container) {
        m_anim_container = CModelAnimContainer::Create(this);
        if (m_anim_container && !(GetRtFlags() & RT_NO_DEFAULT_ANIM))
            m_anim_container->PlayDefault();
    }
    GetAnnotations();
    return loaded;
}
