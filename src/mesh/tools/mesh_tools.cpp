// The mesh view and the welds of CMeshTools.
#include "mesh/tools/mesh_tools.h"

#include "mesh/base/fvf_convert.h"
#include "mesh/tools/position_pack.h"
#include "mesh/tools/triangle_adjacency.h"
#include "foundation/util/int_hash.h"

#include <cstring>

namespace {

// What decides a vertex weld: the selected elements of the view's vertices, each compared within
// its tolerance (colours exactly) and hashed by its cell hash (colours by WangHash32).
class CVertexKeys {
public:
    // The selection must already be limited to elements the format has, as WeldAll does by
    // masking; an absent element has no usable offset. If nothing is selected, all vertices hash
    // to 0 and compare equal, so the whole mesh welds to one vertex.
    CVertexKeys(const uint8_t* vertices, int stride, uint32_t selected, const FVFOffsets& offsets,
                const CMeshTools::t_weld_tolerances& tolerances)
        : m_vertices(vertices), m_stride(stride)
    {
        auto add = [&](uint32_t flag, int slot, EKind kind, int count, float tolerance) {
            if (selected & flag)
                m_fields[m_count++] = {offsets.offset[slot], kind, count, tolerance};
        };
        add(FVF_XYZ, FVFOffsets::XYZ, POSITION, 3, tolerances.position);
        add(FVF_NORMAL, FVFOffsets::NORMAL, NORMAL, 3, tolerances.normal);
        add(FVF_DIFFUSE, FVFOffsets::DIFFUSE, COLOUR, 1, 0.0f);
        add(FVF_SPECULAR, FVFOffsets::SPECULAR, COLOUR, 1, 0.0f);
        // Relies on the flags of texture sets 0 to 3 being consecutive bits and their offset slots
        // being consecutive too.
        for (int set = 0; set < 4; ++set)
            add(FVF_UV0 << set, FVFOffsets::UV0 + set, TEXTURE, 2, tolerances.texture);
    }

    // Adds up one cell hash per selected element. Vertices within tolerance can still fall into
    // different cells and then different buckets, in which case Equal is never asked about them.
    uint32_t Hash(const int32_t& vertex) const
    {
        uint32_t hash = 0;
        for (int i = 0; i < m_count; ++i) {
            const t_field& field = m_fields[i];
            // Room for the largest element, three floats. A colour only passes through as four raw
            // bytes and is not used as a float.
            float values[3];
            std::memcpy(values, Element(vertex, field), 4u * uint32_t(field.count));
            switch (field.kind) {
            case POSITION: hash += PositionCellHash(values); break;
            case NORMAL: hash += NormalCellHash(values); break;
            case TEXTURE: hash += TextureCellHash(values); break;
            case COLOUR: {
                uint32_t colour;
                std::memcpy(&colour, values, 4);
                hash += WangHash32(colour);
                break;
            }
            }
        }
        return hash;
    }

    // Every selected element has to match. A NaN component fails the negated <= test, so a vertex
    // with NaN in a selected float element welds with nothing, not even an identical copy.
    bool Equal(const int32_t& a, const int32_t& b) const
    {
        for (int i = 0; i < m_count; ++i) {
            const t_field& field = m_fields[i];
            if (field.kind == COLOUR) {
                if (std::memcmp(Element(a, field), Element(b, field), 4) != 0)
                    return false;
                continue;
            }
            float va[3], vb[3];
            std::memcpy(va, Element(a, field), 4u * uint32_t(field.count));
            std::memcpy(vb, Element(b, field), 4u * uint32_t(field.count));
            for (int c = 0; c < field.count; ++c) {
                if (!(std::fabs(va[c] - vb[c]) <= field.tolerance))
                    return false;
            }
        }
        return true;
    }

private:
    enum EKind { POSITION, NORMAL, COLOUR, TEXTURE };
    struct t_field {
        int offset;
        EKind kind;
        int count;
        float tolerance;
    };

    const uint8_t* Element(int32_t vertex, const t_field& field) const
    {
        return m_vertices + ptrdiff_t(vertex) * m_stride + field.offset;
    }

    const uint8_t* m_vertices;
    int m_stride;
    // Eight is exactly the number of elements the constructor can add: position, normal, two
    // colours and four texture sets. Another element needs a larger array.
    t_field m_fields[8];
    int m_count = 0;
};

using CVertexPack = CArrayPack2<int32_t, CVertexKeys>;

// Counts vertices, not the highest index: 65536 vertices are numbered 0 to 65535, which still fits
// 16 bits.
constexpr int kMax16BitVertices = 65536;

// Appends the welded index of each of count corners.
template <class TIndex>
void AppendWelded(const std::vector<int32_t>& welded, const uint16_t* corners, int count, std::vector<TIndex>* out)
{
    // Adds to what the vector already holds, so callers that want a fresh list clear it first. The
    // cast does not check the range; 16-bit callers must have tested the welded count beforehand.
    for (int i = 0; i < count; ++i)
        out->push_back(TIndex(welded[corners[i]]));
}

} // namespace

int CMeshTools::SetMesh(const void* vertices, int vertex_count, int stride, uint32_t vertex_format,
                        const uint16_t* indices, int triangle_count)
{
    // Dropping the old view first means that a refused call leaves no view at all rather than the
    // previous mesh.
    ClearMesh();
    if (vertex_count < 0 || triangle_count < 0 || stride < FVFGetVertexSize(vertex_format)) {
        Error("CMeshTools::SetMesh: %d vertices of %d bytes (format 0x%X, %d bytes), %d triangles", vertex_count,
              stride, vertex_format, FVFGetVertexSize(vertex_format), triangle_count);
        return 0;
    }
    // The welds use corners directly as subscripts into per-vertex arrays and rely on this test,
    // so the caller must not change the indices while the view is in use.
    for (int corner = 0; corner < 3 * triangle_count; ++corner) {
        if (indices[corner] >= vertex_count) {
            Error("CMeshTools::SetMesh: corner %d names vertex %d of %d", corner, indices[corner], vertex_count);
            return 0;
        }
    }
    m_vertices = static_cast<const uint8_t*>(vertices);
    m_vertex_count = vertex_count;
    m_stride = stride;
    m_format = vertex_format;
    m_indices = indices;
    m_triangle_count = triangle_count;
    FVFGetElementOffsets(vertex_format, &m_offsets);
    return 1;
}

bool CMeshTools::HasMesh() const
{
    // A mesh with zero vertices or zero triangles is accepted by SetMesh but counts as no view
    // here, so the operations that check the view refuse it.
    return m_vertices && m_vertex_count && m_indices && m_triangle_count;
}

// Stride, format and offsets keep their old values, so they mean something only while HasMesh is
// true.
void CMeshTools::ClearMesh()
{
    m_vertices = nullptr;
    m_vertex_count = 0;
    m_indices = nullptr;
    m_triangle_count = 0;
}

bool CMeshTools::CheckView(const char* operation)
{
    if (HasMesh())
        return true;
    Error("CMeshTools::%s: no mesh is set", operation);
    return false;
}

// Ask after CheckView, because the offsets tested here may belong to a mesh that has since been
// cleared. An absent element is recognised by its negative offset.
bool CMeshTools::CheckPositions(const char* operation)
{
    if (m_offsets.offset[FVFOffsets::XYZ] >= 0)
        return true;
    Error("CMeshTools::%s: vertex format 0x%X has no positions", operation, m_format);
    return false;
}

Vec3 CMeshTools::Position(uint32_t vertex) const
{
    Vec3 position;
    std::memcpy(&position, m_vertices + ptrdiff_t(vertex) * m_stride + m_offsets.offset[FVFOffsets::XYZ], 12);
    return position;
}

int CMeshTools::WeldPositions(std::vector<Vec3>* out_positions, std::vector<uint32_t>* out_indices, float tolerance)
{
    if (!CheckView("WeldPositions") || !CheckPositions("WeldPositions"))
        return 0;
    const CPositionKeys keys{tolerance};
    CPositionPack pack(&keys);
    if (!pack.Init(m_vertex_count)) {
        Error("CMeshTools::WeldPositions: no pack for %d vertices", m_vertex_count);
        return 0;
    }
    std::vector<int32_t> welded(static_cast<size_t>(m_vertex_count));
    // Runs over the vertices rather than the corners, so a vertex that no triangle uses still adds
    // its position to the result. The value kept here is the pack's own entry number, not yet the
    // final index.
    for (int v = 0; v < m_vertex_count; ++v)
        welded[size_t(v)] = pack.FindOrAdd(Position(uint32_t(v)));
    // Numbering goes bucket by bucket, so it can only start when the last position is in; GetIndex
    // then turns the stored entry numbers into final indices.
    pack.AssignIndices();
    pack.ToArray(out_positions);
    for (int32_t& index : welded)
        index = pack.GetIndex(index);
    out_indices->clear();
    AppendWelded(welded, m_indices, 3 * m_triangle_count, out_indices);
    return 1;
}

// Shared core of the vertex and index welds. It answers -1 for failure, and callers test for a
// negative count.
int CMeshTools::WeldAll(const char* operation, uint32_t weld_flags, const t_weld_tolerances& tolerances,
                        std::vector<int32_t>* welded_of_vertex, std::vector<int32_t>* first_vertex)
{
    if (!CheckView(operation))
        return -1;
    // Flags for elements the mesh lacks are dropped, so they neither decide a weld nor lead to
    // reads at an absent offset.
    const CVertexKeys keys(m_vertices, m_stride, weld_flags & m_format, m_offsets, tolerances);
    CVertexPack pack(&keys);
    if (!pack.Init(m_vertex_count)) {
        Error("CMeshTools::%s: no pack for %d vertices", operation, m_vertex_count);
        return -1;
    }
    welded_of_vertex->resize(size_t(m_vertex_count));
    // The pack stores vertex numbers and the keys look up their data in the view, so ToArray later
    // yields, for each welded vertex, the number of the vertex that founded it.
    for (int v = 0; v < m_vertex_count; ++v)
        (*welded_of_vertex)[size_t(v)] = pack.FindOrAdd(v);
    const int count = pack.AssignIndices();
    for (int32_t& welded : *welded_of_vertex)
        welded = pack.GetIndex(welded);
    if (first_vertex)
        pack.ToArray(first_vertex);
    return count;
}

int CMeshTools::WeldVertices(std::vector<uint8_t>* out_vertices, std::vector<uint32_t>* out_indices,
                             uint32_t weld_flags, float position_tolerance, float texture_tolerance,
                             float normal_tolerance)
{
    // The weld flags double as the output format, so both formats have to be convertible. Testing
    // this before the weld leaves the outputs untouched on refusal.
    if ((m_format | weld_flags) & FVF_UNCONVERTIBLE) {
        Error("CMeshTools::WeldVertices: vertex format 0x%X cannot be converted to 0x%X", m_format, weld_flags);
        return 0;
    }
    std::vector<int32_t> welded_of_vertex, first_vertex;
    const int count = WeldAll("WeldVertices", weld_flags, {position_tolerance, texture_tolerance, normal_tolerance},
                              &welded_of_vertex, &first_vertex);
    if (count < 0)
        return 0;
    const size_t size = size_t(FVFGetVertexSize(weld_flags));
    out_vertices->resize(size_t(count) * size);
    // Each output vertex comes whole from the first vertex of its weld; the values of the others
    // are not blended in. Output vertex i matches index i because both follow the pack's
    // numbering.
    for (int i = 0; i < count; ++i)
        ConvertVertex(m_format, m_vertices + ptrdiff_t(first_vertex[size_t(i)]) * m_stride, weld_flags,
                      out_vertices->data() + size_t(i) * size);
    out_indices->clear();
    AppendWelded(welded_of_vertex, m_indices, 3 * m_triangle_count, out_indices);
    return 1;
}

int CMeshTools::WeldIndexMap(const char* operation, uint32_t weld_flags, const t_weld_tolerances& tolerances,
                             bool sixteen_bit, std::vector<int32_t>* welded_of_vertex)
{
    const int count = WeldAll(operation, weld_flags, tolerances, welded_of_vertex, nullptr);
    if (count < 0)
        return 0;
    // Depends on the welded count, not the mesh's own: a view of 70000 vertices passes if it welds
    // down to 65536 or fewer.
    if (sixteen_bit && count > kMax16BitVertices) {
        Error("CMeshTools::%s: %d welded vertices do not fit 16-bit indices", operation, count);
        return 0;
    }
    return 1;
}

int CMeshTools::WeldIndices16(std::vector<uint16_t>* out_indices, uint32_t weld_flags,
                              const t_weld_tolerances& tolerances)
{
    std::vector<int32_t> welded;
    if (!WeldIndexMap("WeldIndices16", weld_flags, tolerances, true, &welded))
        return 0;
    // Reached only after the range test, so a failed call has appended nothing. The vector is not
    // cleared, which lets a caller collect several meshes in one list.
    AppendWelded(welded, m_indices, 3 * m_triangle_count, out_indices);
    return 1;
}

int CMeshTools::WeldIndices32(std::vector<uint32_t>* out_indices, uint32_t weld_flags,
                              const t_weld_tolerances& tolerances)
{
    std::vector<int32_t> welded;
    if (!WeldIndexMap("WeldIndices32", weld_flags, tolerances, false, &welded))
        return 0;
    AppendWelded(welded, m_indices, 3 * m_triangle_count, out_indices);
    return 1;
}

int CMeshTools::WeldTriangleSubset16(const std::vector<int32_t>& triangles, std::vector<uint16_t>* out_indices,
                                     uint32_t weld_flags, const t_weld_tolerances& tolerances)
{
    // The whole list is tested before any work, so a bad number late in it cannot leave half a
    // result behind.
    for (int32_t t : triangles) {
        if (t < 0 || t >= m_triangle_count) {
            Error("CMeshTools::WeldTriangleSubset16: triangle %d of %d", t, m_triangle_count);
            return 0;
        }
    }
    std::vector<int32_t> welded;
    // Welds the whole mesh even for a short list, so the numbers agree with those WeldIndices16
    // gives for the same flags and tolerances.
    if (!WeldIndexMap("WeldTriangleSubset16", weld_flags, tolerances, true, &welded))
        return 0;
    // Triangle t owns corners 3t to 3t + 2, so triangle 5 reads corners 15, 16 and 17. A triangle
    // listed twice is appended twice.
    for (int32_t t : triangles)
        AppendWelded(welded, m_indices + 3 * t, 3, out_indices);
    return 1;
}

int CMeshTools::BuildWeldedAdjacency(std::vector<int32_t>* out_adjacency, uint32_t weld_flags, int* out_open_edges,
                                     float position_tolerance)
{
    std::vector<uint32_t> welded;
    // Triangles can only be matched through equal indices, so vertices duplicated along a seam
    // must first be welded to one number. The braces follow the field order of t_weld_tolerances:
    // position, texture, normal.
    if (!WeldIndices32(&welded, weld_flags, {position_tolerance, 0.0001f, 0.001f}))
        return 0;
    return BuildTriangleAdjacency32(out_adjacency, welded.data(), m_triangle_count, out_open_edges);
}
