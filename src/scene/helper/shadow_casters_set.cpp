/*
 * Welds the triangles of many caster meshes into one positions-only mesh with 16-bit indices, and
 * draws it whole or by visible elements. Build and ReadObject are the two ways to fill a set: both
 * clear it first, work on local data and take over the draw mesh and counts only at the end, so a
 * failure leaves the set empty. The set keeps two index buffers over the same vertices: its own,
 * which is saved with the positions, and the draw mesh's, which is bound for drawing.
 */
#include "scene/helper/shadow_casters_set.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/meshes/mesh_device_buffers.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "mesh/subdiv/subdiv_indices.h"
#include "mesh/tools/dxmesh_utils.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/rend_device.h"
#include "scene/graph/lexer_guards.h"
#include "scene/helper/helper_records.h"
#include "scene/subdivision/vertex_weld_map.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

// The blocks hold the buffers' bytes as they are: little-endian floats and 16-bit indices.
static_assert(std::endian::native == std::endian::little, "the caster set blocks are little-endian");

namespace {

// The welded triangles as the draw mesh's build reads them; every triangle has material 0.
class CCasterSource : public CMeshDrawSubdivSource {
public:
    // Keeps references, not copies, so both vectors must outlive the source and stay unchanged
    // while the draw mesh is built.
    CCasterSource(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices)
        : m_positions(positions), m_indices(indices)
    {
    }
    int Begin() override { return 1; }
    void End() override {}
    int GetTriangleCount() override { return int(m_indices.size() / 3); }
    void GetTriangleIndices(int triangle, int* i0, int* i1, int* i2) override
    {
        *i0 = m_indices[size_t(3 * triangle)];
        *i1 = m_indices[size_t(3 * triangle + 1)];
        *i2 = m_indices[size_t(3 * triangle + 2)];
    }
    // Looks positions up through the indices without a bounds check. Build guarantees the range,
    // since its indices come from the weld map that also supplied the positions.
    void GetTrianglePositions(int triangle, Vec3* p0, Vec3* p1, Vec3* p2) override
    {
        *p0 = m_positions[m_indices[size_t(3 * triangle)]];
        *p1 = m_positions[m_indices[size_t(3 * triangle + 1)]];
        *p2 = m_positions[m_indices[size_t(3 * triangle + 2)]];
    }
    int GetTriangleMaterial(int) override { return 0; }

private:
    const std::vector<Vec3>& m_positions;
    const std::vector<uint16_t>& m_indices;
};

// Gives the draw mesh's final check the renumbered vertices. It refers to the caller's vector,
// which must outlive it.
class CPositionList : public CMeshDrawSubdivVertices {
public:
    explicit CPositionList(const std::vector<Vec3>& positions) : m_positions(positions) {}
    Vec3 GetPosition(int i) override { return m_positions[size_t(i)]; }

private:
    const std::vector<Vec3>& m_positions;
};

// The leaves in the order the draw mesh lists its triangles (depth first, child 0 first).
class CLeafCollector : public CMeshDrawSubdivVisitor {
public:
    // Answers 1 for inner nodes as well as leaves, so that the walk carries on.
    int VisitNode(int node, int is_leaf, const Vec3&, const Vec3&, uintptr_t) override
    {
        if (is_leaf)
            m_leaves.push_back(node);
        return 1;
    }
    std::vector<int> m_leaves;
};

// The leaf of each triangle in the draw mesh's order.
std::vector<uint32_t> TriangleLeaves(CMeshDrawSubdivImpl& mesh)
{
    CLeafCollector collector;
    mesh.Visit(&collector, 0);
    std::vector<uint32_t> leaves;
    // Repeats the leaf's node number once per triangle: a leaf 5 whose elements hold 2 and 1
    // triangles adds 5, 5, 5. The result runs parallel to the list from GetTriangles, which is why
    // Build compares the sizes.
    for (int leaf : collector.m_leaves) {
        const CMeshDrawSubdivImpl::t_node& node = mesh.GetNodes()[size_t(leaf)];
        for (int i = 0; i < node.element_count; ++i)
            leaves.insert(leaves.end(), size_t(mesh.GetElements()[size_t(node.first_element + i)].triangle_count),
                          uint32_t(leaf));
    }
    return leaves;
}

// Without a Direct3D device the optimiser changes nothing: the faces keep their order and the
// vertices are renumbered by first use, so each leaf still draws one contiguous range.
void ReorderByFirstUse(const std::vector<Vec3>& positions, std::vector<uint16_t>* indices, std::vector<Vec3>* reordered,
                       std::vector<uint32_t>* face_remap, std::vector<uint32_t>* vertex_remap)
{
    // -1 marks a vertex not met yet. Indices 7, 2, 7 become 0, 1, 0 with vertex_remap {7, 2};
    // vertices that no index names are dropped.
    std::vector<int32_t> renumbered(positions.size(), -1);
    reordered->clear();
    vertex_remap->clear();
    for (uint16_t& index : *indices) {
        if (renumbered[index] < 0) {
            // The new number is the list's size before the push, so reordered and vertex_remap
            // grow in step.
            renumbered[index] = int32_t(reordered->size());
            reordered->push_back(positions[index]);
            vertex_remap->push_back(index);
        }
        index = uint16_t(renumbered[index]);
    }
    // The faces have not moved, so each one maps to itself.
    face_remap->resize(indices->size() / 3);
    for (size_t f = 0; f < face_remap->size(); ++f)
        (*face_remap)[f] = uint32_t(f);
}

}  // namespace

// A core without a device is accepted: the set can still be built, read and written, as only
// drawing uses the declaration.
CShadowCastersSet::CShadowCastersSet(CEngineCore* core) : m_core(core)
{
    if (CRendDevice* device = GetCoreRendDevice(core))
        m_declaration = device->GetVertexDecl(kFormat);
}

CShadowCastersSet::~CShadowCastersSet() { Clear(); }

// The counts go together with the buffers, because drawing and writing rely on them to describe
// what the buffers hold.
void CShadowCastersSet::Clear()
{
    m_draw_mesh.reset();
    m_indices.reset();
    m_vertices.reset();
    m_vertex_count = 0;
    m_triangle_count = 0;
}

// A position takes 12 bytes and a triangle's three 16-bit indices take 6, so 8 vertices and 12
// triangles add 96 + 72 = 168 bytes to the object's own size.
int CShadowCastersSet::GetMemSize() { return 12 * m_vertex_count + 6 * m_triangle_count + int(sizeof(*this)); }

t_vb_record* CShadowCastersSet::GetVertexBufferHandle() { return m_vertices ? m_vertices->GetRecord() : nullptr; }

// Hands out the draw mesh's indices rather than m_indices, because the element ranges used by
// DrawVisible count in the draw mesh's triangle order.
t_ib_record* CShadowCastersSet::GetIndexBufferHandle()
{
    return m_draw_mesh && m_draw_mesh->GetIndices() ? m_draw_mesh->GetIndices()->GetDeviceBuffer() : nullptr;
}

int CShadowCastersSet::GetNodeCount() { return m_draw_mesh ? m_draw_mesh->GetNodeCount() : 0; }

int CShadowCastersSet::GetLeafCount() { return m_draw_mesh ? m_draw_mesh->GetLeafCount() : 0; }

// Creates and fills both buffers or keeps neither. Callers pass non-empty lists whose indices
// already lie within the positions.
bool CShadowCastersSet::FillBuffers(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices)
{
    m_indices = CreateMeshIndexBuffer(m_core, int(indices.size()), BUFFER_MANAGED);
    m_vertices = CreateMeshVertexBuffer(m_core, int(positions.size()), kFormat, BUFFER_MANAGED);
    void* data = nullptr;
    // Short-circuiting means no lock is tried on a buffer that was not created.
    bool ok = m_indices && m_vertices && m_indices->Lock(&data, 0);
    if (ok) {
        std::memcpy(data, indices.data(), indices.size() * 2);
        ok = m_indices->Unlock() != 0;
    }
    // Skipped once the index buffer has failed; data is reused, as the first lock has ended by
    // now.
    ok = ok && m_vertices->Lock(&data, 0);
    if (ok) {
        std::memcpy(data, positions.data(), positions.size() * 12);
        ok = m_vertices->Unlock() != 0;
    }
    if (!ok) {
        m_indices.reset();
        m_vertices.reset();
    }
    return ok;
}

// Runs in stages: weld the corners, build the draw mesh, reorder for the vertex cache, then fill
// the buffers and give the draw mesh the new indices. No triangles at all is a success that leaves
// an empty set.
int CShadowCastersSet::Build(const std::vector<t_caster>& casters, int min_triangles, float min_size)
{
    Clear();
    size_t index_count = 0;
    // Rounds down to whole triangles, as the welding loop does: a list of 8 indices counts as 6.
    for (const t_caster& caster : casters)
        index_count += caster.triangles.size() / 3 * 3;
    if (index_count == 0)
        return 1;
    // Weld every chosen corner in the world.
    CVertexWeldMap weld;
    std::vector<uint16_t> indices;
    indices.reserve(index_count);
    for (const t_caster& caster : casters) {
        int stride = 0;
        const int vertex_count = caster.mesh ? caster.mesh->GetNumVertices() : 0;
        const bool positions = caster.mesh && (caster.mesh->GetFVF() & kFormat);
        const auto* bytes = positions ? static_cast<const uint8_t*>(caster.mesh->LockVertices(&stride, 1)) : nullptr;
        // A lock that succeeded with a stride too small for three floats must still be released
        // before leaving.
        if (!bytes || stride < 12) {
            if (bytes)
                caster.mesh->UnlockVertices(1);
            Error("%s: a caster mesh has no readable positions", kName);
            return 0;
        }
        for (size_t i = 0; i + 2 < caster.triangles.size(); i += 3) {
            for (size_t k = i; k < i + 3; ++k) {
                // The index refers to the caster's own mesh; the welded number that replaces it
                // refers to the shared list of all casters.
                const uint32_t index = caster.triangles[k];
                Vec3 position;
                if (index < uint32_t(vertex_count))
                    std::memcpy(&position, bytes + size_t(index) * size_t(stride), sizeof(position));
                const uint32_t welded = weld.FindOrAdd(caster.transform.TransformPoint(position));
                // 65535 is the last vertex a 16-bit index can name; 65536 would wrap to 0 in the
                // cast below. The mesh is still locked here, so it is unlocked before the return.
                if (index >= uint32_t(vertex_count) || welded > 0xFFFF) {
                    caster.mesh->UnlockVertices(1);
                    Error(index >= uint32_t(vertex_count) ? "%s: a caster index past its mesh's vertices"
                                                          : "%s: 16bit mesh overflow",
                          kName);
                    return 0;
                }
                indices.push_back(uint16_t(welded));
            }
        }
        caster.mesh->UnlockVertices(1);
    }
    std::vector<Vec3> welded = weld.GetPositions();
    // Faces and vertices in vertex-cache order (unchanged without a Direct3D device).
    DxOptimizeBuffers(welded.data(), kFormat, int(welded.size()), indices.data(), int(indices.size()), 0);

    // The draw mesh over the welded triangles.
    CCasterSource source(welded, indices);
    auto draw_mesh = MakeMeshDrawSubdiv();
    CMeshDrawSubdivImpl::t_build_settings settings;
    settings.min_triangles = min_triangles;
    // One minimum size serves all three axes.
    settings.min_size = Vec3(min_size, min_size, min_size);
    if (!draw_mesh->Build(&source, MakeMeshDrawSubdivAdaptor(), settings)) {
        Error("%s: the draw mesh cannot be built", kName);
        return 0;
    }
    // Triangles in the draw mesh's order, each leaf's run contiguous, vertices following first use.
    std::vector<CMeshDrawSubdivImpl::t_index_triple> ordered;
    draw_mesh->GetTriangles(&ordered);
    const std::vector<uint32_t> leaves = TriangleLeaves(*draw_mesh);
    const size_t triangle_count = indices.size() / 3;
    // The two lists are matched by position, and later steps index by the same triangle numbers,
    // so each needs exactly one entry per triangle.
    if (ordered.size() != triangle_count || leaves.size() != triangle_count) {
        Error("%s: the draw mesh lost triangles", kName);
        return 0;
    }
    std::vector<uint16_t> reordered_indices;
    reordered_indices.reserve(indices.size());
    // Flattens the triples, so triangle f takes places 3f to 3f + 2, the layout the reordering
    // works on.
    for (const auto& triple : ordered)
        for (int32_t index : triple.index)
            reordered_indices.push_back(uint16_t(index));
    std::vector<uint8_t> new_bytes;
    int new_vertex_count = 0;
    std::vector<uint32_t> face_remap, vertex_remap;
    std::vector<Vec3> positions;
    // A copy, because the optimiser works on the indices in place and the fallback needs them as
    // they were.
    std::vector<uint16_t> optimised = reordered_indices;
    // Passing the leaf of each face along lets the reordering respect the leaves, whose triangles
    // must stay one contiguous run.
    if (DxOptimizeBuffersRemap(welded.data(), kFormat, int(welded.size()), &new_bytes, &new_vertex_count,
                               optimised.data(), int(optimised.size()), leaves.data(), 0, &face_remap,
                               &vertex_remap)) {
        positions.resize(size_t(new_vertex_count));
        // Bounded by both sizes, so the copy neither reads past the returned bytes nor writes past
        // the vertices.
        std::memcpy(positions.data(), new_bytes.data(), std::min(new_bytes.size(), positions.size() * 12));
    } else {
        // Starts over from the untouched order, since the failed call may have changed its copy.
        optimised = reordered_indices;
        ReorderByFirstUse(welded, &optimised, &positions, &face_remap, &vertex_remap);
    }
    // Holds for either path: one entry per new vertex and one per triangle, or the loop below
    // would read past the end of face_remap.
    if (vertex_remap.size() != positions.size() || face_remap.size() != triangle_count) {
        Error("%s: the vertex-cache order does not fit the triangles", kName);
        return 0;
    }
    // Each triangle of the draw mesh gets its renumbered indices.
    std::vector<CMeshDrawSubdivImpl::t_triangle_record> records(triangle_count);
    for (size_t face = 0; face < triangle_count; ++face) {
        // face_remap leads from the new place to the old one. If face_remap[0] is 2, the first
        // optimised face supplies record 2, so the draw mesh keeps its own triangle order and
        // takes over only the new vertex numbers.
        const uint32_t old_face = face_remap[face];
        // Checked before use because old_face is the index written to in records.
        if (old_face >= triangle_count) {
            Error("%s: the vertex-cache order does not fit the triangles", kName);
            return 0;
        }
        for (int k = 0; k < 3; ++k)
            records[old_face].index[k] = optimised[3 * face + size_t(k)];
    }
    CPositionList list(positions);
    // The order matters: the check comes last so that it sees the rewritten indices against the
    // final positions. The buffers are already members by then, so a failure in either later step
    // needs the Clear below.
    if (!FillBuffers(positions, optimised) || !draw_mesh->RewriteIndices(records) || !draw_mesh->CheckTriangles(&list)) {
        Error("%s: the buffers cannot be filled", kName);
        Clear();
        return 0;
    }
    // Taken over only after every check has passed, together with the counts that describe it.
    m_draw_mesh = std::move(draw_mesh);
    m_vertex_count = int32_t(positions.size());
    m_triangle_count = int32_t(triangle_count);
    return 1;
}

// Needs a device, vertices and the draw mesh's index buffer, and sets no state unless all three
// are there. An empty set therefore makes both draw methods answer 0.
bool CShadowCastersSet::Bind(CRendDevice* device)
{
    t_ib_record* indices = GetIndexBufferHandle();
    if (!device || !m_vertices || !indices)
        return false;
    device->SetVertexDeclaration(m_declaration);
    device->SetStreamSource(0, m_vertices->GetRecord());
    device->SetIndices(indices);
    return true;
}

int CShadowCastersSet::DrawAll(CRendDevice* device)
{
    if (!Bind(device))
        return 0;
    // Names the full vertex range and starts at index 0, so one call covers every leaf.
    device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, 0, m_vertex_count, 0, m_triangle_count);
    return 1;
}

int CShadowCastersSet::DrawVisible(CRendDevice* device, const std::vector<t_visible_element>& visible)
{
    if (!Bind(device))
        return 0;
    const int index_count = m_draw_mesh->GetIndexCount();
    for (const t_visible_element& e : visible) {
        // An element is drawn only if its run fits the index buffer: first index 30 with 10
        // triangles needs at least 60 indices. Others are skipped without failing the call. The
        // vertex range goes to the device as a first vertex and a count, so 4 to 9 becomes 4 and
        // 6.
        if (e.triangle_count > 0 && e.first_index >= 0 && e.first_index + 3 * e.triangle_count <= index_count &&
            e.min_vertex <= e.max_vertex && e.max_vertex < m_vertex_count)
            device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, e.min_vertex, e.max_vertex - e.min_vertex + 1,
                                         e.first_index, e.triangle_count);
    }
    return 1;
}

// Reads the head, the two raw blocks, the draw mesh's flag and the mesh itself, then checks that
// the parts fit each other before any buffer is made.
bool CShadowCastersSet::ReadObject(CIStream* stream, void*)
{
    Clear();
    CLexerGuard lexer(stream);
    int32_t version = 0, format = 0, vertices = 0, triangles = 0, has_mesh = 0;
    // Preset for the head's tokens; each later step that fails replaces it, and the single error
    // exit reports whatever it holds.
    const char* reason = "syntax error";
    std::vector<uint8_t> position_bytes, index_bytes;
    bool ok = NextTokenOf(stream, TK_LBRACE) && NextTokenOf(stream, TK_INTEGER, &version) &&
              NextTokenOf(stream, TK_INTEGER, &format) && NextTokenOf(stream, TK_INTEGER, &vertices) &&
              NextTokenOf(stream, TK_INTEGER, &triangles);
    // 16-bit indices reach 65536 vertices; triangles whose index bytes fit a 32-bit count; both or
    // neither (a set without triangles has no positions).
    if (ok && (vertices < 0 || vertices > kMaxVertices || triangles < 0 || triangles > INT32_MAX / 6 ||
               (vertices == 0) != (triangles == 0))) {
        reason = "counts out of range";
        ok = false;
    }
    // The counts have been checked, so the products cannot overflow: the most triangles allowed,
    // 357913941, make 2147483646 bytes.
    ok = ok && ReadRawBlock(stream, 12 * vertices, &position_bytes, &reason) &&
         ReadRawBlock(stream, 6 * triangles, &index_bytes, &reason);
    if (ok && !NextTokenOf(stream, TK_INTEGER, &has_mesh)) {
        reason = "syntax error";
        ok = false;
    }
    std::unique_ptr<CMeshDrawSubdivImpl> draw_mesh;
    // With flag 0 the set loads without a draw mesh. It can be written again, but Bind refuses it
    // for want of indices to draw with.
    if (ok && has_mesh) {
        draw_mesh = MakeMeshDrawSubdiv();
        if (!draw_mesh->Load(stream, 0, MakeMeshDrawSubdivAdaptor())) {
            reason = "the draw mesh is refused";
            ok = false;
        }
    }
    if (ok && !NextTokenOf(stream, TK_RBRACE)) {
        reason = "syntax error";
        ok = false;
    }
    // After a failure the counts may be out of range, even negative, so both vectors are then
    // sized 0.
    std::vector<Vec3> positions(size_t(ok ? vertices : 0));
    std::vector<uint16_t> indices(size_t(ok ? triangles : 0) * 3);
    if (ok) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!position_bytes.empty())
            std::memcpy(positions.data(), position_bytes.data(), position_bytes.size());
        if (!index_bytes.empty())
            std::memcpy(indices.data(), index_bytes.data(), index_bytes.size());
        // Testing the largest index covers them all; with 8 vertices it may be at most 7.
        if (!indices.empty() && *std::max_element(indices.begin(), indices.end()) >= vertices) {
            reason = "an index past the vertices";
            ok = false;
        }
    }
    // The draw mesh draws the set's triangles from the set's vertices.
    if (ok && draw_mesh) {
        std::vector<int32_t> mesh_indices;
        // Without an index buffer the list stays empty, which passes the size test below only for
        // a set of no triangles.
        if (draw_mesh->GetIndices())
            draw_mesh->GetIndices()->ReadToList(&mesh_indices);
        const bool inside =
            std::all_of(mesh_indices.begin(), mesh_indices.end(),
                        [&](int32_t index) { return index >= 0 && index < vertices; }) &&
            std::all_of(draw_mesh->GetElements().begin(), draw_mesh->GetElements().end(),
                        [&](const CMeshDrawSubdivImpl::t_element& e) {
                            // An element without triangles is never drawn, so its vertex range
                            // does not matter.
                            return e.triangle_count <= 0 ||
                                   (e.min_vertex >= 0 && e.min_vertex <= e.max_vertex && e.max_vertex < vertices);
                        });
        // The draw mesh must hold three indices per triangle of the set, both by its own count and
        // in the list just read, or DrawAll would run past its buffer.
        if (draw_mesh->GetIndexCount() != 3 * triangles || int(mesh_indices.size()) != 3 * triangles || !inside) {
            reason = "the draw mesh does not fit the triangles";
            ok = false;
        }
    }
    // A set without triangles gets no buffers, which WriteObject later turns back into two absent
    // blocks.
    if (ok && triangles > 0 && !FillBuffers(positions, indices)) {
        reason = "buffers cannot be created";
        ok = false;
    }
    // Every refusal ends here. Clear also covers members that were set before the failure.
    if (!ok) {
        Error("%s: %s", kName, reason);
        Clear();
        return false;
    }
    // The mesh may be null here, when the flag said that none follows.
    m_draw_mesh = std::move(draw_mesh);
    m_vertex_count = vertices;
    m_triangle_count = triangles;
    return true;
}

// Mirrors ReadObject field by field, so a change to one needs the same change in the other. The
// set's own index buffer is saved here, and the draw mesh writes its own data.
bool CShadowCastersSet::WriteObject(COStream* stream, void*)
{
    COutLexerGuard lexer(stream);
    bool ok =
        WritePositionMeshHead(stream, kFormat, m_vertex_count, m_triangle_count, m_vertices.get(), m_indices.get());
    // The flag goes first because the reader decides by it whether to load a mesh or expect the
    // closing brace.
    ok = ok && stream->WriteInt(m_draw_mesh ? 1 : 0) && (!m_draw_mesh || m_draw_mesh->WriteObject(stream, nullptr));
    return ok && stream->Printf("}\n");
}
