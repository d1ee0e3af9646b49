/*
 * Gathers the flagged occluders of a scene into records, puts those into a bounding-box tree and
 * answers view queries from it. Build fills the record array completely before the tree takes the
 * addresses of its elements, and the shared adaptor is how the tree reads a box or stores its node
 * link in a record. A query walks the tree with a collector that turns the records it reaches back
 * into scene objects. The compact mesh is built beside the tree and is the one part that
 * ReadObject and WriteObject handle.
 */
#include "scene/helper/static_occluders.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "game/camera/camera.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/helper/helper_records.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/object/scene_object.h"

#include <cstdio>

namespace {

// Stateless: whatever it is asked comes from the record passed in, so one instance can serve
// several trees.
CSceneStaticOccludersDAABB::t_record_adaptor g_record_adaptor;

CSceneStaticOccludersDAABB::t_occluder* Record(CBaseObject* object)
{
    // The unchecked cast holds because Build inserts nothing but t_occluder records into the tree.
    return static_cast<CSceneStaticOccludersDAABB::t_occluder*>(object);
}

// The scene object of a record, or null when it is gone.
CSceneObject* Resolve(CBaseObject* record)
{
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(Record(record)->object.Get()));
}

// Collects the occluders the visible-set walk reaches, up to the cap; the walk always goes on.
class COccluderCollector : public CDynamicAABBTree::CDAABBVisVisitor {
public:
    explicit COccluderCollector(CSceneStaticOccluders::t_pairs* out) : m_out(out) {}
    // Neither node test turns a subtree away, so what is culled is left to the query itself.
    bool TestNodeFirst(const CDynamicAABBTree::t_vis_node&, int32_t*) override { return true; }
    bool TestNodeOcclusion(const CDynamicAABBTree::t_vis_node&, CSceneSubdivNode*, int32_t, void*) override
    {
        return true;
    }
    bool VisitObject(const CDynamicAABBTree::t_vis_object& visited) override
    {
        CSceneObject* object = Resolve(visited.object);
        if (object && m_out->size() < size_t(CSceneStaticOccludersDAABB::kMaxVisible))
            m_out->emplace_back(object, visited.distance);
        return true;
    }

private:
    CSceneStaticOccluders::t_pairs* m_out;
};

}  // namespace

// ---- the record adaptor ----

void CSceneStaticOccludersDAABB::t_record_adaptor::GetObjectBox(CBaseObject* object, Vec3* min, Vec3* max)
{
    *min = Record(object)->min;
    *max = Record(object)->max;
}

void CSceneStaticOccludersDAABB::t_record_adaptor::SetObjectNode(CBaseObject* object, CSceneSubdivNode* node)
{
    // The link lives in the record and not in the scene object, so this tree does not disturb a
    // node link the object itself may have.
    Record(object)->node = node;
}

void CSceneStaticOccludersDAABB::t_record_adaptor::ClearObjectNode(CBaseObject* object) { Record(object)->node = nullptr; }

CSceneSubdivNode* CSceneStaticOccludersDAABB::t_record_adaptor::GetObjectNode(CBaseObject* object)
{
    return Record(object)->node;
}

const char* CSceneStaticOccludersDAABB::t_record_adaptor::GetObjectName(CBaseObject* object)
{
    CSceneObject* scene_object = Resolve(object);
    return scene_object && scene_object->GetName() ? scene_object->GetName() : "";
}

void CSceneStaticOccludersDAABB::t_record_adaptor::GetObjectDesc(char* out, size_t size, CBaseObject* object)
{
    CSceneObject* scene_object = Resolve(object);
    if (!scene_object) {
        std::snprintf(out, size, "%s", "");
        return;
    }
    std::snprintf(out, size, "%s:%s", scene_object->GetName() ? scene_object->GetName() : "",
                  scene_object->GetRTTI()->GetName());
}

uint64_t CSceneStaticOccludersDAABB::t_record_adaptor::GetObjectKey(CBaseObject* object)
{
    return uint64_t(reinterpret_cast<uintptr_t>(object));
}

// ---- the static occluders ----

CSceneStaticOccludersDAABB* CreateSceneStaticOccludersDAABB(CEngineCore* core)
{
    return new CSceneStaticOccludersDAABB(core);
}

CSceneStaticOccludersDAABB::CSceneStaticOccludersDAABB(CEngineCore* core) : m_core(core) {}

CSceneStaticOccludersDAABB::~CSceneStaticOccludersDAABB() { Clear(); }

void CSceneStaticOccludersDAABB::Clear()
{
    m_tree.reset();  // before the records it points at
    m_mesh.reset();
    m_records.clear();
}

int CSceneStaticOccludersDAABB::Build(CScene* scene)
{
    Clear();
    // Only a starting size: a 33rd record can move the earlier ones, which is allowed because no
    // tree points at them yet.
    m_records.reserve(32);
    for (CSceneObject* object : CollectSceneObjects(scene)) {
        if (!(object->GetSysFlags() & SCENE_OBJECT_STATIC_OCCLUDER))
            continue;
        t_occluder& record = m_records.emplace_back();
        record.object = CObjRef(*object->GetSceneObjectRef());
        object->GetCurrentBox(&record.min, &record.max);
    }
    if (m_records.empty())
        return 1;
    // The records stay in place from here on: the tree holds their addresses.
    m_tree = std::make_unique<CDynamicAABBTree>(&g_record_adaptor, 1);
    for (t_occluder& record : m_records)
        m_tree->Insert(nullptr, &record, m_tree->ObjectBox(&record));
    Vec3 min, max;
    m_tree->GetBounds(&min, &max);
    m_mesh = std::make_unique<CSceneStaticOccludersMeshImpl>(m_core);
    // A failure here costs only the mesh: the tree and the records stay, Build still returns 1 and
    // GetCompactMesh gives null.
    if (!m_mesh->Init(scene)) {
        Error("Cannot init compact occlusion mesh");
        m_mesh.reset();
    }
    return 1;
}

int CSceneStaticOccludersDAABB::GetVisibleOccluders(CCamera* camera, const float (*planes)[4], int count, t_pairs* out)
{
    out->reserve(out->size() + kMaxVisible);
    if (!m_tree)
        return 1;
    COccluderCollector collector(out);
    CDynamicAABBTree::t_vis_query query;
    query.eye = camera->GetPosition();
    query.planes = planes;
    query.plane_count = count;
    // One bit for each plane to test: 6 planes give (1 << 6) - 1 = 63. From 32 planes on, shifting
    // a 32-bit value by the count would be undefined, so all bits are set directly.
    query.plane_mask = count >= 32 ? ~0u : (1u << count) - 1u;
    query.visitor = &collector;
    query.mode = CDynamicAABBTree::t_vis_query::kNearerFirst;
    m_tree->VisibilityQuery(&query, nullptr, 0);
    return 1;
}

int CSceneStaticOccludersDAABB::DebugDraw(CRendDevice* device)
{
    if (m_tree)
        m_tree->DebugDraw(device, true);
    return 1;
}

bool CSceneStaticOccludersDAABB::ReadObject(CIStream* stream, void*)
{
    Clear();
    CLexerGuard lexer(stream);
    int32_t version = 0, has_mesh = 0;
    if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER, &version) ||
        !NextTokenOf(stream, TK_INTEGER, &has_mesh))
        return false;
    if (has_mesh) {
        m_mesh = std::make_unique<CSceneStaticOccludersMeshImpl>(m_core);
        // A refused mesh block is dropped, so GetCompactMesh answers null instead of handing out
        // an empty mesh.
        if (!m_mesh->ReadObject(stream, nullptr)) {
            m_mesh.reset();
            return false;
        }
    }
    return NextTokenOf(stream, TK_RBRACE);
}

bool CSceneStaticOccludersDAABB::WriteObject(COStream* stream, void*)
{
    COutLexerGuard lexer(stream);
    // The flag tells ReadObject whether a mesh block follows. It depends on the mesh object alone,
    // so a mesh without triangles is still written as a block.
    return stream->Printf("{\n") && stream->WriteInt(1) && stream->WriteInt(m_mesh ? 1 : 0) &&
           (!m_mesh || m_mesh->WriteObject(stream, nullptr)) && stream->Printf("}\n");
}
