// Material classes, groups, sorting, draw batches and the per-material boxes
// and index order of the mesh base.
#include "mesh/meshes/mesh_base.h"

#include "foundation/kernel/assert.h"
#include "render/shader/shader.h"
#include "render/vertex/fvf_vertex.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

constexpr const char* kMeshMaterialsSource = "kernel/core3d/mesh/mesh_materials";

// The class bits a shader gives its materials: alpha tested (bit 0) and alpha blended (bit 1).
uint8_t ShaderClassBits(const CShader* shader)
{
    return shader ? uint8_t(shader->GetMaterialInfo().flags & (MATERIAL_ALPHATEST | MATERIAL_ALPHA_BLEND)) : 0;
}

} // namespace

// Rebuilds the first index and the count of each group from the shaders' class bits. A material
// with both bits joins two groups: bits 0, 0, 1, 3 give GROUP_PLAIN first 0 count 2, GROUP_CLASS1
// first 2 count 2 and GROUP_CLASS2 first 3 count 1.
int CMesh::ClassifyMaterials()
{
    for (int group = 0; group < GROUP_COUNT; ++group) {
        m_group_first[group] = -1;
        m_group_count[group] = 0;
    }
    auto join = [&](int group, int material) {
        if (m_group_first[group] < 0)
            m_group_first[group] = material;
        ++m_group_count[group];
    };
    for (size_t i = 0; i < m_materials.size(); ++i) {
        t_material& material = m_materials[i];
        // Taken from the shader again on each call, so a changed shader counts from the next
        // classification on. A material without a shader gets 0 and is plain.
        material.class_bits = ShaderClassBits(material.shader);
        if (material.class_bits == 0)
            join(GROUP_PLAIN, int(i));
        if (material.class_bits & 1)
            join(GROUP_CLASS1, int(i));
        if (material.class_bits & 2)
            join(GROUP_CLASS2, int(i));
    }
    return 1;
}

// Orders the materials by class bits, then by first index, and renumbers the triangles' materials
// to match. The index data itself is not moved, so each material keeps its first_index.
int CMesh::SortMaterials()
{
    std::vector<size_t> order(m_materials.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Positions are sorted instead of the materials, because the old places are needed afterwards
    // to renumber the triangles.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const t_material &ma = m_materials[a], &mb = m_materials[b];
        return ma.class_bits < mb.class_bits || (ma.class_bits == mb.class_bits && ma.first_index < mb.first_index);
    });
    std::vector<uint16_t> new_index(m_materials.size());
    std::vector<t_material> sorted;
    sorted.reserve(m_materials.size());
    for (size_t position = 0; position < order.size(); ++position) {
        // This is the inverse of order: with order 2, 0, 1 the new indices become 1, 2, 0, so a
        // triangle of old material 2 now names material 0.
        new_index[order[position]] = uint16_t(position);
        sorted.push_back(std::move(m_materials[order[position]]));
    }
    for (uint16_t& material : m_triangle_materials) {
        // A value that names no material is left as it is, since it has no entry to look up.
        if (material < new_index.size())
            material = new_index[material];
    }
    m_materials = std::move(sorted);
    return 1;
}

// The sort compares class_bits, so they must be fresh before it runs. It then moves the materials,
// which makes the group ranges stale, hence the second classification.
int CMesh::SortClassifiedMaterials()
{
    ClassifyMaterials();
    SortMaterials();
    return ClassifyMaterials();
}

// Walks the group's range and merges neighbours whose indices follow on without a gap, so that
// they can be drawn together. Returns 0 for other groups, leaving out_count untouched, and 0 when
// the array is too small, with out_count telling how many batches were filled.
int CMesh::GetDrawBatches(int group, t_draw_batch* batches, int* out_count, int capacity)
{
    if (group != GROUP_PLAIN && group != GROUP_CLASS1) {
        AssertFailed(kMeshMaterialsSource, __LINE__);
        return 0;
    }
    int count = 0;
    const int first = m_group_first[group];
    // An empty group has first -1. The loop is then skipped and the result is zero batches with
    // success.
    for (int i = first; first >= 0 && i < first + m_group_count[group]; ++i) {
        const t_material& material = m_materials[size_t(i)];
        t_draw_batch* batch = count > 0 ? &batches[count - 1] : nullptr;
        // A batch from index 0 with 10 triangles ends at index 30. A material starting at 30
        // extends it, while one starting at 36 opens a new batch.
        if (batch && material.first_index == batch->first_index + 3 * batch->triangle_count) {
            ++batch->material_count;
            batch->triangle_count += material.triangle_count;
            batch->min_vertex = std::min(batch->min_vertex, material.min_vertex);
            batch->max_vertex = std::max(batch->max_vertex, material.max_vertex);
            continue;
        }
        // Tested only when a new batch is needed, so a full array can still take materials that
        // extend its last batch.
        if (count == capacity) {
            *out_count = count;
            return 0;
        }
        batches[count++] = {i, 1, material.first_index, material.triangle_count, material.min_vertex,
                            material.max_vertex};
    }
    *out_count = count;
    return 1;
}

int CMesh::ComputeMaterialBBoxes()
{
    if (m_materials.empty())
        return 0;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    if (!Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1))
        return 0;
    const int position = FVFGetElementOffset(format, FVF_XYZ);
    for (t_material& material : m_materials) {
        // The box starts inside out so that the first vertex sets both corners. A material with no
        // usable vertex keeps min above max.
        material.box_min = Vec3(1e9f, 1e9f, 1e9f);
        material.box_max = Vec3(-1e9f, -1e9f, -1e9f);
        // The range is cut to the indices that were locked, so a material record reaching past
        // them cannot cause a read outside the list.
        const int end = std::min(index_count, material.first_index + 3 * material.triangle_count);
        for (int i = std::max(0, material.first_index); position >= 0 && i < end; ++i) {
            if (indices[i] >= vertex_count)
                continue;
            Vec3 p;
            // The position is copied out bytewise because the stride and offset do not promise the
            // alignment of a Vec3.
            std::memcpy(&p, static_cast<const uint8_t*>(vertices) + size_t(indices[i]) * size_t(stride) + position,
                        sizeof(p));
            material.box_min = Vec3(std::min(material.box_min.x, p.x), std::min(material.box_min.y, p.y),
                                    std::min(material.box_min.z, p.z));
            material.box_max = Vec3(std::max(material.box_max.x, p.x), std::max(material.box_max.y, p.y),
                                    std::max(material.box_max.z, p.z));
        }
    }
    Unlock(0);
    return 1;
}

// Packs the triangles in material order and moves their tags and material numbers along. If the
// first material has 2 triangles at index 6 and the second has 2 at index 0, triangles 2, 3, 0, 1
// are written and the first indices become 0 and 6. The two lists must not overlap, and the
// destination needs room for all triangles.
int CMesh::ReorderIndicesByMaterial(const uint16_t* source, uint16_t* destination)
{
    const size_t triangles = size_t(GetNumTriangles());
    // The new order is written into copies, because the members are still read at their old
    // positions until the last material is done.
    std::vector<uint16_t> tags = m_triangle_tags, materials = m_triangle_materials;
    size_t written = 0;
    for (t_material& material : m_materials) {
        const int64_t first = material.first_index / 3;
        const int64_t count = material.triangle_count;
        // The second sum guards the destination: materials that share triangles could together
        // write more than the mesh holds. A refused material is skipped and keeps its first_index.
        if (first < 0 || count < 0 || size_t(first + count) > triangles || written + size_t(count) > triangles) {
            Error("CMesh::ReorderIndicesByMaterial: mesh \"%s\": material triangles %lld..%lld of %zu",
                  m_name.GetTextOrEmpty(), (long long)first, (long long)(first + count), triangles);
            continue;
        }
        std::memcpy(destination + 3 * written, source + 3 * first, size_t(count) * 3 * sizeof(uint16_t));
        for (int64_t t = 0; t < count; ++t) {
            if (size_t(first + t) < m_triangle_tags.size() && written + size_t(t) < tags.size())
                tags[written + size_t(t)] = m_triangle_tags[size_t(first + t)];
            if (size_t(first + t) < m_triangle_materials.size() && written + size_t(t) < materials.size())
                materials[written + size_t(t)] = m_triangle_materials[size_t(first + t)];
        }
        material.first_index = int32_t(3 * written);
        written += size_t(count);
    }
    m_triangle_tags = std::move(tags);
    m_triangle_materials = std::move(materials);
    return 1;
}
