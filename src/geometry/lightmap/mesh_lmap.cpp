/*
 * Ties the named parts of a model's animated object to their proxy meshes and answers geometry
 * queries by entry index. Read builds the entries, BindProxies connects them to the chunk manager,
 * and only then can AcquireGeometry succeed. The query methods go through ProxyAt, which turns a
 * bad index into null, so they answer 0, -1 or null for it. Indices stay meaningful only until the
 * entries are cleared or read again.
 */
#include "geometry/lightmap/mesh_lmap.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/kernel/assert.h"
#include "render/rend_device.h"
#include "scene/helper/helper_records.h"
#include "scene/object/geometry_node.h"

#include <cstring>
#include <string>

CRTTI CMeshLMap::ms_rtti("CMeshLMap", sizeof(CMeshLMap), &CBaseObject::ms_rtti);

CMeshLMap::CMeshLMap(CGeometryNode* owner) : m_owner(owner) {}

CMeshLMap::~CMeshLMap()
{
    Clear();
}

void CMeshLMap::Clear()
{
    m_entries.clear();
}

int CMeshLMap::Read(CIStream* stream)
{
    // The old entries go first, so they are lost even when the new record turns out bad.
    Clear();
    int32_t version = 0, count = 0;
    // A version 1 record has no setting, and m_setting then keeps the value it had.
    if (!NextTokenOf(stream, TK_INTEGER, &version) || !NextTokenOf(stream, TK_INTEGER, &count) || count < 0 ||
        (version > 1 && !NextTokenOf(stream, TK_INTEGER, &m_setting)))
        return 0;
    CAnimObject* object = m_owner->GetAnimObject();
    CRendDevice* device = GetCoreRendDevice(m_owner->GetCore());
    for (int32_t i = 0; i < count; ++i) {
        CToken name = stream->NextToken();
        if (name.kind != TK_STRING) {
            name.Clear();
            return 0;
        }
        // The name is copied because the token is cleared before the lookup and the error message
        // use it.
        const std::string part_name = name.text ? name.text : "";
        name.Clear();
        // Without an animated object no part can be found, so such a model reads only a record
        // with a count of 0.
        CAnimObject::t_part* part = object ? object->FindPartByName(part_name.c_str()) : nullptr;
        if (!part) {
            m_owner->Error("Cannot bound subnode \"%s\"", part_name.c_str());
            return 0;
        }
        auto entry = std::make_unique<t_subnode>();
        entry->part = part;
        entry->proxy = std::make_unique<CLMapProxyMesh>(part->mesh, device);
        if (!entry->proxy->Read(stream))
            return 0;
        // The entry joins the list only after its proxy has read, so each listed entry has a part
        // and a fully read proxy. When a later entry fails, the earlier ones stay.
        m_entries.push_back(std::move(entry));
    }
    return 1;
}

int CMeshLMap::Write(COStream* stream)
{
    int ok = stream->WriteInt(kVersion) & stream->WriteInt(int32_t(m_entries.size())) & stream->WriteInt(m_setting);
    for (const auto& entry : m_entries) {
        CV_ASSERT(entry->proxy != nullptr);
        // The part's name is the key by which Read finds the part again.
        ok &= stream->WriteString(entry->part->name.GetText()) & entry->proxy->Write(stream);
    }
    return ok;
}

int CMeshLMap::BindProxies(CLMapProxyMeshMgr* manager)
{
    int ok = 1;
    // Every proxy is tried even after a failure, so each one that cannot bind reports its own
    // error.
    for (const auto& entry : m_entries)
        ok &= entry->proxy->Bind(manager);
    // It is all or nothing: one failed proxy drops the others too. Bind has already cleared their
    // ownership flags, so destroying them frees no chunk ranges. The result is 1 either way;
    // callers see the failure as an empty entry list.
    if (!ok)
        Clear();
    return 1;
}

CLMapProxyMesh* CMeshLMap::FindSubnodeProxy(const char* name)
{
    const int index = FindProxy(name);
    return index >= 0 ? m_entries[size_t(index)]->proxy.get() : nullptr;
}

int CMeshLMap::FindProxy(const char* part_name)
{
    // A null name skips the loop and gives -1. With duplicate part names the first in file order
    // wins.
    for (size_t i = 0; part_name && i < m_entries.size(); ++i) {
        const char* name = m_entries[i]->part->name.GetText();
        if (name && strcmp(name, part_name) == 0)
            return int(i);
    }
    return -1;
}

CLMapProxyMesh* CMeshLMap::ProxyAt(int proxy) const
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number.
    return proxy >= 0 && size_t(proxy) < m_entries.size() ? m_entries[size_t(proxy)]->proxy.get() : nullptr;
}

int CMeshLMap::IsProxyValid(int proxy)
{
    return ProxyAt(proxy) ? 1 : 0;
}

int CMeshLMap::GetProxyTriangleCount(int proxy)
{
    CLMapProxyMesh* mesh = ProxyAt(proxy);
    return mesh ? mesh->GetTriangleCount() : 0;
}

int CMeshLMap::GetProxyVertexCount(int proxy)
{
    CLMapProxyMesh* mesh = ProxyAt(proxy);
    return mesh ? mesh->GetVertexCount() : 0;
}

int CMeshLMap::AcquireGeometry(int proxy, t_geometry* out)
{
    CLMapProxyMesh* mesh = ProxyAt(proxy);
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t format = 0;
    int stride = 0;
    // The final 1 is the read argument Lock insists on. On failure out is left untouched; each
    // success needs its own ReleaseGeometry.
    if (!mesh || !mesh->Lock(&vertices, &format, &stride, &indices, 1))
        return 0;
    // Indices are vertex numbers of the chunk: the view reaches from the chunk's vertex 0 to the
    // proxy's last vertex.
    out->vertices = vertices;
    // First vertex 1000 and count 200 give 1200, so vertex numbers 0 to 1199 can be looked up.
    out->vertex_count = mesh->GetFirstVertex() + mesh->GetVertexCount();
    out->indices = indices;
    out->index_count = mesh->GetIndexCount();
    out->stride = stride;
    out->format = format;
    out->extra = 0;
    return 1;
}

int CMeshLMap::ReleaseGeometry(int proxy)
{
    CLMapProxyMesh* mesh = ProxyAt(proxy);
    return mesh ? mesh->Unlock() : 0;
}

int CMeshLMap::GetTriangleElement(int proxy, int triangle)
{
    CLMapProxyMesh* mesh = ProxyAt(proxy);
    return mesh ? mesh->FindSubset(triangle) : -1;
}

const CMesh::t_material* CMeshLMap::GetElementMaterial(int proxy, int element)
{
    CLMapProxyMesh* mesh = ProxyAt(proxy);
    CMesh* part_mesh = mesh ? mesh->GetMesh() : nullptr;
    // The part mesh may be gone although the proxy remains, so it is tested along with the
    // element.
    if (!part_mesh || element < 0 || size_t(element) >= mesh->GetSubsets().size())
        return nullptr;
    const int material = mesh->GetSubsets()[size_t(element)].material;
    // The material number comes unchecked from the record, so it is held against the mesh's table
    // here.
    return material >= 0 && material < part_mesh->GetMaterialCount() ? &part_mesh->GetMaterial(material) : nullptr;
}

t_vb_record* CMeshLMap::GetVertexBuffer(int proxy)
{
    CLMapProxyMesh* mesh = ProxyAt(proxy);
    return mesh ? mesh->GetVB() : nullptr;
}

void CMeshLMap::GetPageTextures(int, int, IDirect3DBaseTexture9* out[2])
{
    out[0] = nullptr;
    out[1] = nullptr;
}
