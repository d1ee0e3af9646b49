/*
 * Merges the occluder geometry of a scene into one world-space triangle mesh, holds it in a vertex
 * and an index buffer, and draws it or moves it through the scene file. Init walks the geometry
 * nodes with a builder that welds their meshes, then checks the 16-bit limit; ReadObject checks
 * the counts and indices of a stored block. Both end in Fill, which makes the buffers and sets the
 * counts, so Draw and WriteObject see either a complete mesh or an empty one.
 */
#include "scene/helper/static_occluders_mesh.h"

#include "core/lists/obj_list.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/meshes/mesh_device_buffers.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/helper/helper_records.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/vertex_weld_map.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>

// The blocks hold the buffers' bytes as they are: little-endian floats and 16-bit indices.
static_assert(std::endian::native == std::endian::little, "the occluder mesh blocks are little-endian");

CRTTI CSceneStaticOccludersMesh::ms_rtti("CSceneStaticOccludersMesh", sizeof(CSceneStaticOccludersMesh),
                                         &CBaseObject::ms_rtti);
CRTTI CSceneStaticOccludersMeshImpl::ms_rtti("CSceneStaticOccludersMeshImpl", sizeof(CSceneStaticOccludersMeshImpl),
                                             &CSceneStaticOccludersMesh::ms_rtti);

std::vector<CSceneObject*> CollectSceneObjects(CScene* scene)
{
    std::vector<CSceneObject*> objects;
    CObjList* list = scene ? scene->AllocObjList() : nullptr;
    if (!list)
        return objects;
    scene->ListObjects(list);
    for (CBaseObject* object = list->First(); object; object = list->Next()) {
        if (auto* scene_object = dynamic_cast<CSceneObject*>(object))
            objects.push_back(scene_object);
    }
    // The list must go back to the scene it came from. The result does not own the objects, so its
    // pointers last only as long as they do.
    scene->FreeObjList(list);
    return objects;
}

namespace {

// The welded positions of every occluder mesh added and their triangle list.
class CCompactMeshBuilder : public CGeometryNode::IMeshPartVisitor {
public:
    explicit CCompactMeshBuilder(const Matrix44& world) : m_world(world) {}

    // Init calls this before each node's walk while the weld map carries on, so corners of
    // different nodes can share a vertex.
    void SetWorld(const Matrix44& world) { m_world = world; }
    int VisitMeshPart(CMesh* mesh, const Matrix44& placement, const Matrix44& local, const char*) override
    {
        if (mesh && mesh->IsOccluder())
            AddMesh(mesh, m_world.Multiply(placement).Multiply(local));
        return 1;
    }
    // The mesh's own triangles welded, then each corner under the transform welded into the whole.
    void AddMesh(CMesh* mesh, const Matrix44& transform)
    {
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertex_count = 0, index_count = 0, stride = 0;
        uint32_t format = 0;
        if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1))
            return;
        std::vector<Vec3> corners;
        // The position is read from the first 12 bytes of a vertex, so the format must carry the
        // bit and the stride must have room for three floats.
        if ((format & CSceneStaticOccludersMeshImpl::kFormat) && stride >= 12) {
            const auto* bytes = static_cast<const uint8_t*>(vertices);
            for (int i = 0; i + 2 < index_count; i += 3) {
                // One bad index drops its whole triangle: 0, 1, 7 in a mesh of 6 vertices is
                // skipped before vertex 7 could be read past the end.
                if (std::max({indices[i], indices[i + 1], indices[i + 2]}) >= vertex_count)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    Vec3 corner;
                    std::memcpy(&corner, bytes + size_t(indices[i + k]) * size_t(stride), sizeof(corner));
                    corners.push_back(corner);
                }
            }
        }
        // Outside the format test, so each successful Lock is undone. The corners are copies by
        // now, and the welding needs no lock.
        mesh->Unlock(1);
        std::vector<Vec3> positions;
        std::vector<uint32_t> welded;
        WeldTriangleVertices(corners.data(), corners.size(), &positions, &welded);
        // Each local index becomes one index into the whole. Two separate quads of 4 positions
        // each that meet along an edge end up with 12 indices and 6 vertices, not 8, when the
        // edge's transformed corners weld.
        for (uint32_t index : welded)
            m_indices.push_back(m_weld.FindOrAdd(transform.TransformPoint(positions[index])));
    }
    int32_t GetNumTriangles() const { return int32_t(m_indices.size() / 3); }
    int32_t GetNumVertices() const { return int32_t(m_weld.GetPositions().size()); }
    const std::vector<uint32_t>& GetIndices() const { return m_indices; }
    const std::vector<Vec3>& GetPositions() const { return m_weld.GetPositions(); }

private:
    Matrix44 m_world;
    CVertexWeldMap m_weld;
    // 32 bits wide, so the builder can run past the 16-bit limit and Init can report the real
    // counts.
    std::vector<uint32_t> m_indices;
};

}  // namespace

CSceneStaticOccludersMeshImpl::CSceneStaticOccludersMeshImpl(CEngineCore* core) : m_core(core)
{
    if (CRendDevice* device = GetCoreRendDevice(core))
        m_declaration = device->GetVertexDecl(kFormat);
}

CSceneStaticOccludersMeshImpl::~CSceneStaticOccludersMeshImpl() = default;

void CSceneStaticOccludersMeshImpl::Clear()
{
    m_vertices.reset();
    m_indices.reset();
    m_triangle_count = 0;
    m_vertex_count = 0;
}

bool CSceneStaticOccludersMeshImpl::Fill(const float* positions, int32_t vertex_count, const uint16_t* indices,
                                         int32_t triangle_count)
{
    Clear();
    // Init and ReadObject call this with both counts above zero; an empty mesh has no buffers at
    // all.
    m_indices = CreateMeshIndexBuffer(m_core, 3 * triangle_count, BUFFER_MANAGED);
    m_vertices = CreateMeshVertexBuffer(m_core, vertex_count, kFormat, BUFFER_MANAGED);
    void* data = nullptr;
    bool ok = m_indices && m_vertices && m_indices->Lock(&data, 0);
    if (ok) {
        // Three 16-bit indices make 6 bytes a triangle, as three floats make 12 bytes a vertex
        // below: 100 triangles copy 600 bytes.
        std::memcpy(data, indices, size_t(triangle_count) * 6);
        ok = m_indices->Unlock() != 0;
    }
    ok = ok && m_vertices->Lock(&data, 0);
    if (ok) {
        std::memcpy(data, positions, size_t(vertex_count) * 12);
        ok = m_vertices->Unlock() != 0;
    }
    if (!ok) {
        Clear();
        return false;
    }
    // Set last, so counts above zero mean that both buffers hold their data.
    m_triangle_count = triangle_count;
    m_vertex_count = vertex_count;
    return true;
}

bool CSceneStaticOccludersMeshImpl::Init(CScene* scene)
{
    const auto started = std::chrono::steady_clock::now();
    Clear();
    CCompactMeshBuilder builder{Matrix44()};
    for (CSceneObject* object : CollectSceneObjects(scene)) {
        auto* node = dynamic_cast<CGeometryNode*>(object);
        // Two filters apply: the node must be an occluder model, and VisitMeshPart then takes only
        // those of its meshes that are occluders.
        if (!node || !node->IsOccluderModel())
            continue;
        builder.SetWorld(node->GetWorldTM());
        node->VisitMeshParts(&builder);
    }
    const int32_t triangles = builder.GetNumTriangles(), vertices = builder.GetNumVertices();
    if (triangles == 0 || vertices == 0)
        return true;
    if (vertices > kMaxVertices) {
        Error("%s: 16bit mesh overflow: %d verts, %d tris", kName, vertices, triangles);
        return false;
    }
    // The narrowing loses nothing: the indices are below the vertex count, which has just been
    // held to the 16-bit limit.
    const std::vector<uint16_t> indices(builder.GetIndices().begin(), builder.GetIndices().end());
    if (!Fill(&builder.GetPositions()[0].x, vertices, indices.data(), triangles))
        return false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    Log("%s: built in %.3f second(s), %d tris, %d verts, %d kB", kName, seconds, triangles, vertices,
        GetMemorySize() / 1024);
    return true;
}

bool CSceneStaticOccludersMeshImpl::Draw(CRendDevice* device)
{
    if (!device || !m_vertices || !m_indices)
        return false;
    device->SetVertexDeclaration(m_declaration);
    device->SetStreamSource(0, m_vertices->GetRecord());
    device->SetIndices(m_indices->GetRecord());
    device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, 0, m_vertex_count, 0, m_triangle_count);
    return true;
}

bool CSceneStaticOccludersMeshImpl::ReadObject(CIStream* stream, void*)
{
    Clear();
    CLexerGuard lexer(stream);
    int32_t version = 0, format = 0, vertices = 0, triangles = 0;
    // The default for a wrong token in the head; the checks below put their own text here.
    const char* reason = "syntax error";
    std::vector<uint8_t> positions, indices;
    bool ok = NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, &version) && NextTokenOf(stream, TK_INTEGER, &format) &&
              NextTokenOf(stream, TK_INTEGER, &vertices) && NextTokenOf(stream, TK_INTEGER, &triangles);
    if (ok && format != int32_t(kFormat)) {
        reason = "vertex format is not 8";
        ok = false;
    }
    // At most 65535 vertices for 16-bit indices; triangles whose index bytes fit a 32-bit count.
    if (ok && (vertices < 0 || vertices > kMaxVertices || triangles < 0 || triangles > INT32_MAX / 6)) {
        reason = "counts out of range";
        ok = false;
    }
    // Evaluated after the range check, so the triangle product fits: INT32_MAX / 6 is 357913941,
    // and 6 times that is 2147483646.
    ok = ok && ReadRawBlock(stream, 12 * vertices, &positions, &reason) &&
         ReadRawBlock(stream, 6 * triangles, &indices, &reason);
    if (ok && !NextTokenOf(stream, TK_RBRACE)) {
        reason = "syntax error";
        ok = false;
    }
    // Buffers are made only once the closing brace is read. With either count at 0 the record is
    // accepted as an empty mesh.
    if (ok && triangles > 0 && vertices > 0) {
        std::vector<float> floats(size_t(vertices) * 3);
        std::vector<uint16_t> words(size_t(triangles) * 3);
        std::memcpy(floats.data(), positions.data(), positions.size());
        std::memcpy(words.data(), indices.data(), indices.size());
        // Valid indices run from 0 to vertices - 1: with 4 vertices, a 4 is refused before the
        // device could fetch past the buffer.
        if (*std::max_element(words.begin(), words.end()) >= vertices) {
            reason = "an index past the vertices";
            ok = false;
        } else if (!Fill(floats.data(), vertices, words.data(), triangles)) {
            reason = "buffers cannot be created";
            ok = false;
        }
    }
    if (!ok) {
        Error("%s: %s", kName, reason);
        Clear();
    }
    return ok;
}

bool CSceneStaticOccludersMeshImpl::WriteObject(COStream* stream, void*)
{
    COutLexerGuard lexer(stream);
    // An empty mesh passes null buffers with counts of 0 here.
    return WritePositionMeshHead(stream, kFormat, m_vertex_count, m_triangle_count, m_vertices.get(),
                                 m_indices.get()) &&
           stream->Printf("}\n");
}
