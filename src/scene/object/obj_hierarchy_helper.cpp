/*
 * Builds a private bounding-box tree over a chosen set of scene objects and answers shape queries
 * from it. SetObjects is the one place where the set is built: names read by Init reach it through
 * PostSceneLoad, and a filtered scene walk through CollectFromScene. Each entry owns a snapshot of
 * its object's box and the tree node it sits in, which the tree reads and writes through the
 * adaptor. Queries wrap the caller's callback in a walker or visitor that leaves out entries whose
 * object is gone.
 */
#include "scene/object/obj_hierarchy_helper.h"

#include "core/lists/obj_list.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/object/name_list_record.h"

#include <cstring>

namespace {

[[maybe_unused]] const int g_obj_hierarchy_helper_registered = AddSceneLink(RegisterSceneClassFactory<CObjHierarchyHelper>);

using t_entry = CObjHierarchyHelper::t_entry;

t_entry* Entry(CBaseObject* object) { return static_cast<t_entry*>(object); }

// The live object of an entry, or null.
CSceneObject* LiveObject(CBaseObject* object)
{
    return static_cast<CSceneObject*>(static_cast<CBaseObject*>(Entry(object)->ref.Get()));
}

// How the tree reaches the entries: their stored boxes, nodes, names and keys.
class CEntryAdaptor : public CDynamicAABBTree::t_adaptor {
public:
    void GetObjectBox(CBaseObject* object, Vec3* min, Vec3* max) override
    {
        *min = Entry(object)->min;
        *max = Entry(object)->max;
    }
    void SetObjectNode(CBaseObject* object, CSceneSubdivNode* node) override { Entry(object)->node = node; }
    void ClearObjectNode(CBaseObject* object) override { Entry(object)->node = nullptr; }
    CSceneSubdivNode* GetObjectNode(CBaseObject* object) override { return Entry(object)->node; }
    const char* GetObjectName(CBaseObject* object) override { return Entry(object)->name.GetText(); }
    void GetObjectDesc(char* out, size_t size, CBaseObject*) override
    {
        // There is no description to give, so the text is just terminated, provided that the
        // buffer has room for one character.
        if (size)
            out[0] = '\0';
    }
    uint64_t GetObjectKey(CBaseObject* object) override { return Entry(object)->key; }
};

CEntryAdaptor& SharedAdaptor()
{
    // The adaptor has no fields and reads everything from the entry it is handed, so one instance
    // serves the trees of all helpers.
    static CEntryAdaptor adaptor;
    return adaptor;
}

// Reports the live entries of the nodes that pass the primitive (every node without one).
class CPrimitiveWalker : public CDynamicAABBTree::t_walker {
public:
    CPrimitiveWalker(CObjHierarchyHelper::IHitCallback* callback, void* value, const BoundingVolume* primitive)
        : m_callback(callback), m_value(value), m_primitive(primitive)
    {
    }
    bool TestNode(const CSceneSubdivNode* node) override
    {
        return !m_primitive || AABBIntersectsPrimitive(*m_primitive, node->min, node->max);
    }
    bool VisitObject(CBaseObject* object, const Vec3&, const Vec3&) override
    {
        CSceneObject* live = LiveObject(object);
        // A dead entry answers true so that the walk goes on; for a live one the callback's 0
        // becomes false and ends it.
        return !live || m_callback->OnHit(live, m_value);
    }

private:
    CObjHierarchyHelper::IHitCallback* m_callback;
    void* m_value;
    const BoundingVolume* m_primitive;
};

// Reports the live entries whose own stored box lies inside every plane.
class CPlaneVisitor : public CDynamicAABBTree::CDAABBVisVisitor {
public:
    CPlaneVisitor(CObjHierarchyHelper::IHitCallback* callback, void* value, const float (*planes)[4], uint32_t mask)
        : m_callback(callback), m_value(value), m_planes(planes), m_mask(mask)
    {
    }
    // Neither node test rejects anything here; the decision falls in VisitObject, on the entry's
    // own box.
    bool TestNodeFirst(const CDynamicAABBTree::t_vis_node&, int32_t*) override { return true; }
    bool TestNodeOcclusion(const CDynamicAABBTree::t_vis_node&, CSceneSubdivNode*, int32_t, void*) override
    {
        return true;
    }
    bool VisitObject(const CDynamicAABBTree::t_vis_object& object) override
    {
        // The plane test takes the mask by pointer, so each entry starts from a fresh copy and no
        // change made for one entry can reach the next.
        uint32_t mask = m_mask;
        t_entry* entry = Entry(object.object);
        CSceneObject* live = LiveObject(object.object);
        if (!live || !AABBPlanesTest(entry->min, entry->max, m_planes, &mask))
            return true;
        return m_callback->OnHit(live, m_value) != 0;
    }

private:
    CObjHierarchyHelper::IHitCallback* m_callback;
    void* m_value;
    const float (*m_planes)[4];
    uint32_t m_mask;
};

}  // namespace

CObjHierarchyHelper::~CObjHierarchyHelper() { Clear(); }

void CObjHierarchyHelper::Clear()
{
    // The tree refers to the entries by raw pointer, so it goes before the vector that owns them.
    m_tree.reset();
    m_entries.clear();
    m_pending.clear();
}

CSceneObject* CObjHierarchyHelper::Clone(CScene* scene, int)
{
    // The copy belongs to the scene it is made for.
    auto* copy = NewSceneObject<CObjHierarchyHelper>(scene ? scene : GetScene());
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int CObjHierarchyHelper::Init(CIStream* stream)
{
    return ReadNameListRecord(
        stream,
        [&] {
            if (!CHelperObject::Init(stream))
                return 0;
            // Clearing happens between the object record and the names. Earlier, a failed object
            // record would cost the old set; later, it would wipe the names just appended to
            // m_pending.
            Clear();
            return 1;
        },
        true, &m_pending);
}

int CObjHierarchyHelper::WriteRecord(COStream* stream)
{
    std::vector<std::string> names;
    for (const auto& entry : m_entries) {
        // Dead members are left out altogether, so the count written is that of the live ones:
        // five entries with two dead give a count of 3.
        if (CSceneObject* live = LiveObject(entry.get()))
            names.emplace_back(live->GetName() ? live->GetName() : "");
    }
    return WriteNameListRecord(stream, kRecordVersion, [&] { return CHelperObject::WriteRecord(stream); }, names);
}

void CObjHierarchyHelper::PostSceneLoad()
{
    std::vector<CSceneObject*> found;
    for (const std::string& name : m_pending) {
        if (CSceneObject* object = GetScene()->FindObject(name.c_str()))
            found.push_back(object);
        else
            Error("%s: undefined object \"%s\"", GetRTTI()->GetName(), name.c_str());
    }
    // All names must be resolved before this call, because SetObjects begins with Clear, which
    // empties m_pending.
    SetObjects(found);
}

int CObjHierarchyHelper::CollectFromScene(CScene* scene, IFilter* filter)
{
    Clear();
    std::vector<CSceneObject*> taken;
    taken.reserve(4096);
    CObjList* list = scene->AllocObjList();
    scene->ListObjects(list);
    for (CBaseObject* object = list->First(); object; object = list->Next()) {
        auto* stored = static_cast<CSceneObject*>(object);
        if (filter->Accept(stored))
            taken.push_back(stored);
    }
    // The pool list can go back already, since the accepted pointers have been copied to the
    // vector.
    scene->FreeObjList(list);
    return SetObjects(taken);
}

int CObjHierarchyHelper::SetObjects(const std::vector<CSceneObject*>& objects)
{
    Clear();
    for (CSceneObject* object : objects) {
        auto entry = std::make_unique<t_entry>();
        entry->ref = CObjRef(*object->GetSceneObjectRef());
        entry->name = object->GetName();
        // The box is taken once, here; the queries work on this copy and do not ask the object
        // again.
        object->GetCurrentBox(&entry->min, &entry->max);
        // The key is the entry's position in the set: 0 for the first object, 2 for the third. It
        // is unique within one tree.
        entry->key = m_entries.size();
        m_entries.push_back(std::move(entry));
    }
    // An empty set has no tree. The queries check for that and return 1 without a hit.
    if (m_entries.empty())
        return 1;
    m_tree = std::make_unique<CDynamicAABBTree>(&SharedAdaptor(), kLeafObjects);
    for (const auto& entry : m_entries) {
        // The volume goes to the tree along with the box: one from (0, 0, 0) to (2, 3, 4) gives 2
        // * 3 * 4 = 24, and a flat box gives 0.
        const float volume =
            (entry->max.x - entry->min.x) * (entry->max.y - entry->min.y) * (entry->max.z - entry->min.z);
        m_tree->Insert(nullptr, entry.get(), {entry->min, entry->max, volume});
    }
    Vec3 min, max;
    m_tree->GetBounds(&min, &max);
    if (!m_tree->Validate(this))
        Error("%s: \"%s\" invalid subdiv", GetRTTI()->GetName(), GetName() ? GetName() : "");
    return 1;
}

int CObjHierarchyHelper::QueryPrimitive(IHitCallback* callback, void* value, const BoundingVolume* primitive)
{
    if (m_tree) {
        CPrimitiveWalker walker(callback, value, primitive);
        m_tree->Traverse(&walker, nullptr);
    }
    return 1;
}

int CObjHierarchyHelper::QueryAll(IHitCallback* callback, void* value)
{
    // A null primitive makes the walker's node test pass everywhere, so the whole set is reported.
    return QueryPrimitive(callback, value, nullptr);
}

int CObjHierarchyHelper::QueryAABB(IHitCallback* callback, void* value, const Vec3& min, const Vec3& max)
{
    BoundingVolume box;
    box.kind = BOUNDING_AABB;
    // The box data is six floats, the whole minimum corner before the maximum one.
    const float corners[6] = {min.x, min.y, min.z, max.x, max.y, max.z};
    std::memcpy(box.data, corners, sizeof(corners));
    return QueryPrimitive(callback, value, &box);
}

int CObjHierarchyHelper::QueryOBB(IHitCallback* callback, void* value, const ObbRecord& box)
{
    BoundingVolume oriented;
    oriented.kind = BOUNDING_OBB;
    std::memcpy(oriented.data, box.m, sizeof(box.m));
    return QueryPrimitive(callback, value, &oriented);
}

int CObjHierarchyHelper::QuerySphere(IHitCallback* callback, void* value, const Vec3& centre, float radius)
{
    BoundingVolume sphere;
    sphere.kind = BOUNDING_SPHERE;
    // The sphere data is the centre followed by the radius, not its square.
    const float data[4] = {centre.x, centre.y, centre.z, radius};
    std::memcpy(sphere.data, data, sizeof(data));
    return QueryPrimitive(callback, value, &sphere);
}

int CObjHierarchyHelper::QueryPlanes(IHitCallback* callback, void* value, const float (*planes)[4], int32_t count)
{
    // Without planes nothing is reported, which differs from QueryAll, where a missing shape means
    // everything.
    if (!m_tree || count <= 0)
        return 1;
    // One bit is set for each plane: 6 planes give (1 << 6) - 1 = 63. A count of 32 needs its own
    // case, because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
    CPlaneVisitor visitor(callback, value, planes, mask);
    CDynamicAABBTree::t_vis_query query;
    // The same planes and mask go to both the query and the visitor, which tests the entry boxes
    // against them.
    query.planes = planes;
    query.plane_count = count;
    query.plane_mask = mask;
    query.visitor = &visitor;
    m_tree->VisibilityQuery(&query, nullptr, 0);
    return 1;
}
