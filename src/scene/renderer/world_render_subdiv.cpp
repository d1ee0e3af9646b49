// CWorldRenderSubdivImpl: the entries, the build with its triangle source
// (the element source) and the caster bits, and what the world visible set
// resolves through the entries.
#include "scene/renderer/world_render_subdiv.h"

#include "scene/graph/scene.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/helper/sun_caster_tester.h"
#include "scene/object/geometry_node.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <strings.h>

namespace {

// Builds one draw mesh out of the mesh parts of a scene's world nodes and answers questions about
// its entries afterwards. Build collects the parts as entries, lays their triangles end to end in
// one numbering, marks the sun casters and then builds the draw mesh, with the element source
// feeding the last two steps. Each step needs the one before: the numbering needs the entries, the
// caster bits the numbering, and the triangle keys the caster bits. An entry's geometry comes from
// its light map proxy when that resolves, else from its mesh, and counting, acquiring and
// releasing must make the same choice.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Finds the part of a name among a node's mesh parts.
class CPartFinder : public CGeometryNode::IMeshPartVisitor {
public:
    explicit CPartFinder(const char* name) : m_name(name) {}
    int VisitMeshPart(CMesh* mesh, const Matrix44& placement, const Matrix44& local, const char* part_name) override
    {
        // The comparison ignores case. A match returns 0 to end the walk, other parts return 1 to
        // go on.
        if (strcasecmp(part_name, m_name) != 0)
            return 1;
        m_found = true;
        m_mesh = mesh;
        m_placement = placement;
        m_local = local;
        return 0;
    }
    const char* m_name;
    // Kept apart from m_mesh because a part of the right name may come with a null mesh, which
    // still counts as found.
    bool m_found = false;
    CMesh* m_mesh = nullptr;
    Matrix44 m_placement, m_local;
};

// Collects the parts of a model that can be world entries.
class CEntryCollector : public CGeometryNode::IMeshPartVisitor {
public:
    struct t_part {
        CMesh* mesh;
        Matrix44 placement, local;
        const char* name;
    };
    int VisitMeshPart(CMesh* mesh, const Matrix44& placement, const Matrix44& local, const char* part_name) override
    {
        // The later steps rely on this filter: BuildTriangleMap uses an entry's mesh without a
        // null test. Deformable meshes are left out because the draw mesh is built once from fixed
        // positions.
        if (mesh && mesh->GetNumTriangles() > 0 && !mesh->IsDeformable())
            m_parts.push_back({mesh, placement, local, part_name});
        return 1;
    }
    std::vector<t_part> m_parts;
};

}  // namespace

int FindMeshPart(CGeometryNode* node, const char* part_name, CMesh** mesh, Matrix44* placement, Matrix44* local)
{
    // A null name is searched as an empty one. When nothing matches, the three outputs keep the
    // caller's values.
    CPartFinder finder(part_name ? part_name : "");
    node->VisitMeshParts(&finder);
    if (!finder.m_found)
        return 0;
    *mesh = finder.m_mesh;
    *placement = finder.m_placement;
    *local = finder.m_local;
    return 1;
}

// The triangle source of the draw-mesh build and of the caster bits: every entry's geometry,
// triangle numbers mapped to entries through the triangle map.
class CWorldRenderSubdivImpl::t_element_source : public CMeshDrawSubdivSource {
public:
    explicit t_element_source(CWorldRenderSubdivImpl* owner) : m_owner(owner) {}
    // Gives back geometry still held if the source is destroyed between Begin and End; after an
    // End it finds nothing to do.
    ~t_element_source() override { End(); }
    t_element_source(const t_element_source&) = delete;
    t_element_source& operator=(const t_element_source&) = delete;

    // Acquires every entry's geometry; 0 (with what was acquired given back) when a provider
    // refuses or the geometry does not hold the entry's triangles.
    int Begin() override
    {
        std::vector<t_entry>& entries = m_owner->m_entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            t_entry& entry = entries[i];
            // Entries already held are skipped, so a repeated Begin acquires nothing twice. There
            // is no count, though: a single End gives everything back.
            if (entry.view_filled)
                continue;
            if (!Acquire(int(i), entry)) {
                m_owner->Error("%s: cannot acquire the geometry of \"%s\"::\"%s\"", kName, entry.model_name.GetTextOrEmpty(),
                               entry.node_name.GetTextOrEmpty());
                // Also releases the entry that just failed, if its geometry was acquired and only
                // the check refused it.
                End();
                return 0;
            }
        }
        return 1;
    }
    void End() override
    {
        for (size_t i = 0; i < m_owner->m_entries.size(); ++i) {
            t_entry& entry = m_owner->m_entries[i];
            if (!entry.view_filled)
                continue;
            // Must resolve as it did in Acquire, since a proxy and a locked mesh are given back by
            // different calls. The entries and their light maps must therefore not change between
            // Begin and End.
            if (ILightMapNodeSet* set = m_owner->ResolveLightMap(int(i)))
                set->ReleaseGeometry(entry.lmap_proxy);
            else if (entry.mesh)
                entry.mesh->Unlock(1);
            entry.view = {};
            entry.view_filled = false;
        }
    }
    int GetTriangleCount() override { return m_owner->m_triangle_count; }
    void GetTriangleIndices(int triangle, int* i0, int* i1, int* i2) override
    {
        int local = 0;
        const t_entry& entry = EntryOf(triangle, &local);
        // The indices count within the entry's own vertices, so the same number from two entries
        // means two different vertices. The view is filled only between Begin and End.
        const uint16_t* indices = entry.view.indices + 3 * size_t(local);
        *i0 = indices[0];
        *i1 = indices[1];
        *i2 = indices[2];
    }
    void GetTrianglePositions(int triangle, Vec3* p0, Vec3* p1, Vec3* p2) override
    {
        int local = 0;
        const t_entry& entry = EntryOf(triangle, &local);
        // EntryOf returns a reference into m_entries, so the distance from the first element is
        // the entry's index.
        const int entry_index = int(&entry - m_owner->m_entries.data());
        const Matrix44 world = m_owner->GetEntryWorldMatrix(entry_index);
        const uint16_t* indices = entry.view.indices + 3 * size_t(local);
        Vec3* out[3] = {p0, p1, p2};
        for (int k = 0; k < 3; ++k) {
            Vec3 p;
            // The position is taken from the first bytes of the vertex. Vertices are raw bytes
            // with a stride set at run time, and memcpy reads them without assuming alignment.
            std::memcpy(&p, static_cast<const uint8_t*>(entry.view.vertices) + size_t(indices[k]) * size_t(entry.view.stride),
                        sizeof(p));
            *out[k] = world.TransformPoint(p);
        }
    }
    int GetTriangleMaterial(int triangle) override { return int(ElementKey(triangle)); }
    void Prepare() override {}

    // The key of a triangle: entry, caster bit, element.
    uint32_t ElementKey(int triangle)
    {
        int local = 0;
        const t_entry& entry = EntryOf(triangle, &local);
        const int entry_index = int(&entry - m_owner->m_entries.data());
        // The entry fills the upper 16 bits; the caster bit and the element share the lower 16.
        // Entry 3 with element 5 and no caster bit gives 0x30005. Casters and non-casters of one
        // element thus get different keys.
        uint32_t key = uint32_t(entry_index) << 16;
        if (m_owner->IsSunCaster(triangle))
            key |= kCasterBit;
        // The mask would silently fold an element that is too large onto another one, which is why
        // Build runs FindUnkeyable before the draw mesh is built.
        return key | (uint32_t(ElementOf(entry_index, local)) & kElementMask);
    }
    // The element of an entry's local triangle.
    int ElementOf(int entry_index, int local)
    {
        if (ILightMapNodeSet* set = m_owner->ResolveLightMap(entry_index))
            return set->GetTriangleElement(m_owner->m_entries[size_t(entry_index)].lmap_proxy, local);
        return MeshTriangleElement(m_owner->m_entries[size_t(entry_index)].mesh, local);
    }
    // The first entry with an element outside the key's 15 bits (the element into *element), or -1.
    int FindUnkeyable(int* element)
    {
        const std::vector<t_tri_map>& map = m_owner->m_tri_map;
        for (size_t r = 0; r < map.size(); ++r) {
            // A range ends where the next begins, and the last one ends at the total count. An
            // entry without triangles gives an empty range and is passed over.
            const int end = r + 1 < map.size() ? map[r + 1].first_triangle : m_owner->m_triangle_count;
            for (int local = 0; local < end - map[r].first_triangle; ++local) {
                *element = ElementOf(map[r].entry, local);
                if (*element < 0 || *element > kMaxElement)
                    return map[r].entry;
            }
        }
        return -1;
    }

private:
    int Acquire(int index, t_entry& entry)
    {
        ILightMapNodeSet::t_geometry view;
        int triangles = 0;
        if (ILightMapNodeSet* set = m_owner->ResolveLightMap(index)) {
            if (!set->AcquireGeometry(entry.lmap_proxy, &view))
                return 0;
            triangles = set->GetProxyTriangleCount(entry.lmap_proxy);
            entry.view = view;
            // Set before the geometry is checked, so that End releases it even if GeometryHolds
            // refuses it. On the failed returns above the flag stays false, as there is nothing to
            // give back.
            entry.view_filled = true;
        } else {
            if (!entry.mesh)
                return 0;
            void* vertices = nullptr;
            uint16_t* indices = nullptr;
            // The mesh stays locked until End, because the view keeps the raw vertex and index
            // pointers.
            if (!entry.mesh->Lock(&vertices, &view.vertex_count, &indices, &view.index_count, &view.stride,
                                  &view.format, 1))
                return 0;
            view.vertices = vertices;
            view.indices = indices;
            triangles = entry.mesh->GetNumTriangles();
            entry.view = view;
            entry.view_filled = true;
        }
        return GeometryHolds(view, triangles);
    }
    // The view has the triangles, positions in every vertex and indices inside the vertices.
    static bool GeometryHolds(const ILightMapNodeSet::t_geometry& view, int triangles)
    {
        // Tested before the loop, which reads 3 * triangles indices. The stride must have room for
        // a Vec3, since GetTrianglePositions copies one from the start of each vertex.
        if (!view.vertices || !view.indices || view.stride < int(sizeof(Vec3)) || view.index_count < 3 * triangles)
            return false;
        for (int i = 0; i < 3 * triangles; ++i) {
            // Checked once here, so the triangle getters can follow the indices without tests of
            // their own.
            if (view.indices[i] >= view.vertex_count)
                return false;
        }
        return true;
    }
    const t_entry& EntryOf(int triangle, int* local)
    {
        const std::vector<t_tri_map>& map = m_owner->m_tri_map;
        // Finds the first range that starts after the triangle; the one before it holds the
        // triangle. With starts 0, 100, 100 and 250, triangle 100 lands in the second range
        // starting at 100, because the first is empty. The triangle must be at least 0 and below
        // the triangle count, or the step back could leave the map.
        auto it = std::upper_bound(map.begin(), map.end(), triangle,
                                   [](int t, const t_tri_map& range) { return t < range.first_triangle; });
        const t_tri_map& range = *(it - 1);
        *local = triangle - range.first_triangle;
        return m_owner->m_entries[size_t(range.entry)];
    }

    CWorldRenderSubdivImpl* m_owner;
};

CWorldRenderSubdivImpl::~CWorldRenderSubdivImpl() { Clear(); }

void CWorldRenderSubdivImpl::Clear()
{
    m_draw_mesh.reset();
    m_caster_bits.reset();
    m_caster_triangles = 0;
    m_entries.clear();
    m_tri_map.clear();
    m_triangle_count = 0;
    m_vertex_count = 0;
}

int CWorldRenderSubdivImpl::GetMemSize()
{
    return int(sizeof(*this)) + (m_draw_mesh ? m_draw_mesh->GetMemorySize() : 0);
}

int CWorldRenderSubdivImpl::DebugDraw(CRendDevice* device)
{
    if (m_draw_mesh)
        m_draw_mesh->DebugDrawBoxes(device, 1);
    return 1;
}

int CWorldRenderSubdivImpl::IsSunCaster(int triangle) const
{
    // Without bits, or for a number outside the built range, the answer is 0, which is no caster.
    if (!m_caster_bits || triangle < 0 || triangle >= m_caster_triangles)
        return 0;
    // The highest bit of a word belongs to its first triangle. Triangle 37 is in word 1 at bit 31
    // - 5 = 26. BuildCasterBits writes in the same order.
    return ((*m_caster_bits)[size_t(triangle) / 32] >> (31 - triangle % 32)) & 1u;
}

CGeometryNode* CWorldRenderSubdivImpl::ResolveModel(int entry) const
{
    if (entry < 0 || size_t(entry) >= m_entries.size())
        return nullptr;
    // Null when the reference no longer yields an object or the object is no geometry node; the
    // callers below treat that like an invalid entry.
    return dynamic_cast<CGeometryNode*>(static_cast<CBaseObject*>(m_entries[size_t(entry)].model.Get()));
}

ILightMapNodeSet* CWorldRenderSubdivImpl::ResolveLightMap(int entry) const
{
    CGeometryNode* model = ResolveModel(entry);
    const t_entry* e = model ? &m_entries[size_t(entry)] : nullptr;
    // The flag and the proxy were set in AddModelEntries, but the model's light map may have
    // changed since, so the proxy is validated again on each call.
    if (!e || !(e->flags & ENTRY_LIGHTMAPPED) || e->lmap_proxy < 0)
        return nullptr;
    ILightMapNodeSet* set = model->GetLightMapNode();
    return set && set->IsProxyValid(e->lmap_proxy) ? set : nullptr;
}

const CMesh::t_material* CWorldRenderSubdivImpl::GetElementMaterial(int entry, int element) const
{
    if (ILightMapNodeSet* set = ResolveLightMap(entry))
        return set->GetElementMaterial(m_entries[size_t(entry)].lmap_proxy, element);
    // Repeats the range test because a null light map may also mean an invalid entry.
    CMesh* mesh = entry >= 0 && size_t(entry) < m_entries.size() ? m_entries[size_t(entry)].mesh : nullptr;
    if (!mesh || element < 0 || element >= mesh->GetMaterialCount())
        return nullptr;
    return &mesh->GetMaterial(element);
}

Matrix44 CWorldRenderSubdivImpl::GetEntryWorldMatrix(int entry) const
{
    Matrix44 world;
    world.SetIdentity();
    if (CGeometryNode* model = ResolveModel(entry)) {
        const t_entry& e = m_entries[size_t(entry)];
        // The model's world matrix is read at the time of the call, while placement and local are
        // those stored with the entry. The order of the products matters. Without a model the
        // result is the identity.
        world = model->GetWorldTM().Multiply(e.placement).Multiply(e.local);
    }
    return world;
}

int CWorldRenderSubdivImpl::MeshTriangleElement(CMesh* mesh, int triangle)
{
    if (!mesh)
        return 0;
    for (int m = 0; m < mesh->GetMaterialCount(); ++m) {
        const CMesh::t_material& material = mesh->GetMaterial(m);
        // first_index counts indices, three to a triangle: 300 with 50 triangles covers triangles
        // 100 to 149. The first material whose range holds the triangle wins.
        const int first = material.first_index / 3;
        if (triangle >= first && triangle < first + material.triangle_count)
            return m;
    }
    const int element = mesh->GetTriangleMaterial(triangle);
    // A triangle outside all the ranges takes the mesh's own material number; a negative one
    // becomes element 0, so this path gives no negative element.
    return element >= 0 ? element : 0;
}

void CWorldRenderSubdivImpl::ResetCasterBits()
{
    m_caster_triangles = m_triangle_count;
    // The extra word covers the remainder: 70 triangles need 70 / 32 + 1 = 3 words. With 0
    // triangles there is still one word. All bits start as no caster.
    m_caster_bits = std::make_unique<std::vector<uint32_t>>(size_t(m_triangle_count) / 32 + 1, 0u);
}

int CWorldRenderSubdivImpl::AddModelEntries(CGeometryNode* model)
{
    CEntryCollector parts;
    model->VisitMeshParts(&parts);
    ILightMapNodeSet* set = model->GetLightMapNode();
    for (const CEntryCollector::t_part& part : parts.m_parts) {
        t_entry entry;
        entry.model = CObjRef(*model->GetSceneObjectRef());
        entry.mesh = part.mesh;
        entry.placement = part.placement;
        entry.local = part.local;
        entry.model_name = model->GetName();
        entry.node_name = part.name;
        if (set) {
            // Matched by part name. A negative proxy leaves the flag off, and the entry then uses
            // its mesh's own geometry.
            entry.lmap_proxy = set->FindProxy(part.name);
            if (entry.lmap_proxy >= 0)
                entry.flags |= ENTRY_LIGHTMAPPED;
        }
        m_entries.push_back(std::move(entry));
    }
    return 1;
}

void CWorldRenderSubdivImpl::BuildTriangleMap()
{
    m_tri_map.clear();
    m_triangle_count = 0;
    m_vertex_count = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const t_entry& entry = m_entries[i];
        // Each range starts at the sum of the counts before it. Entries of 100, 40 and 60
        // triangles start at 0, 100 and 140, and triangle 120 is then number 20 of the second
        // entry. The starts never decrease as long as counts are not negative, which the binary
        // search in EntryOf needs.
        m_tri_map.push_back({m_triangle_count, int32_t(i)});
        // The count must come from the same geometry that Acquire takes later, as a proxy may have
        // another number of triangles than the mesh.
        if (ILightMapNodeSet* set = ResolveLightMap(int(i))) {
            m_triangle_count += set->GetProxyTriangleCount(entry.lmap_proxy);
            m_vertex_count += set->GetProxyVertexCount(entry.lmap_proxy);
        } else {
            m_triangle_count += entry.mesh->GetNumTriangles();
            m_vertex_count += entry.mesh->GetNumVertices();
        }
    }
}

int CWorldRenderSubdivImpl::BuildCasterBits(CScene* scene, t_element_source& source, ISunCasterTest* tester)
{
    const auto started = std::chrono::steady_clock::now();
    // Needs the triangle count, so BuildTriangleMap has to run first.
    ResetCasterBits();
    if (!source.Begin())
        return 0;
    int casters = 0;
    for (int t = 0; t < m_triangle_count; ++t) {
        Vec3 corners[3];
        source.GetTrianglePositions(t, &corners[0], &corners[1], &corners[2]);
        const uint32_t bit = 1u << (31 - t % 32);
        uint32_t& word = (*m_caster_bits)[size_t(t) / 32];
        // Without a tester all triangles are marked as casters.
        if (!tester || tester->IsSunCaster(scene, corners)) {
            word |= bit;
            ++casters;
        } else {
            word &= ~bit;
        }
    }
    source.End();
    // The test avoids a division by 0. With 800 casters among 1000 triangles the log shows 20.0 %.
    const double rejected =
        m_triangle_count > 0 ? 100.0 * double(m_triangle_count - casters) / double(m_triangle_count) : 0.0;
    Log("Sun SSC build took %.3f second(s), %.1f %% tris rejected", SecondsSince(started), rejected);
    return 1;
}

int CWorldRenderSubdivImpl::Build(CScene* scene, int min_triangles, const Vec3& min_size, ISunCasterTest* tester)
{
    const auto started = std::chrono::steady_clock::now();
    Clear();
    std::vector<CGeometryNode*> models;
    for (CSceneObject* object : CollectSceneObjects(scene)) {
        auto* node = dynamic_cast<CGeometryNode*>(object);
        // Takes only geometry nodes flagged as world nodes, the same flag by which the scene
        // renderer excludes nodes from the scene's own subdivision.
        if (!node || !(node->GetSysFlags() & SCENE_OBJECT_WORLD_NODE))
            continue;
        if (node->GetFlags() & SO_PREFAB_INSTANCE) {
            Log("Prefab objects cannot be added to world rendering subdivision \"%s\"", node->GetName());
            continue;
        }
        models.push_back(node);
    }
    m_entries.reserve(256);
    for (CGeometryNode* model : models)
        AddModelEntries(model);
    // A scene without world parts is a success: the subdivision stays empty and m_draw_mesh stays
    // null, which the other methods test for.
    if (m_entries.empty())
        return 1;
    // Entry numbers start at 0, so kMaxEntry + 1 entries still fit into the keys.
    if (m_entries.size() > size_t(kMaxEntry) + 1) {
        Error("%s: %d world nodes, more than the element keys hold (%d)", kName, int(m_entries.size()), kMaxEntry + 1);
        Clear();
        return 0;
    }
    BuildTriangleMap();
    t_element_source source(this);
    // The failed steps from here on clear everything, so that no half-built subdivision is left
    // behind.
    if (!BuildCasterBits(scene, source, tester)) {
        Clear();
        return 0;
    }
    int element = 0;
    // Runs after the caster bits, when the geometry has been given back: the element lookup asks
    // the light map or the mesh directly and needs no acquired view.
    if (const int entry = source.FindUnkeyable(&element); entry >= 0) {
        // The message must come before Clear, which drops the entries holding the names.
        Error("%s: element %d of \"%s\"::\"%s\" is outside the element keys (0-%d)", kName, element,
              m_entries[size_t(entry)].model_name.GetTextOrEmpty(), m_entries[size_t(entry)].node_name.GetTextOrEmpty(),
              kMaxElement);
        Clear();
        return 0;
    }
    m_draw_mesh = MakeMeshDrawSubdiv();
    CMeshDrawSubdivImpl::t_build_settings settings;
    settings.min_triangles = min_triangles;
    settings.min_size = min_size;
    // The source is a local object and is gone after Build returns, so the draw mesh can use it
    // only during this call. The box check counts as part of the build: a failure there discards
    // the result as well.
    if (!m_draw_mesh->Build(&source, std::make_unique<CIndexList16>(), settings) || !m_draw_mesh->CheckBoxes()) {
        Error("%s: the draw mesh cannot be built", kName);
        Clear();
        return 0;
    }
    Log("World subdiv built in %.3f second(s), %d kB", SecondsSince(started), m_draw_mesh->GetMemorySize() / 1024);
    return 1;
}
