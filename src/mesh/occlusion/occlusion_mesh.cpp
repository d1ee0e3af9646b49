/*
 * Draws one occluder from its device buffers and defines the runtime type records of both occluder
 * classes. Render compares its bindings with the caller's cache and sets those that differ, so a
 * caller that changes them elsewhere must update the cache too.
 */
#include "mesh/occlusion/occlusion_mesh.h"

#include "render/rend_device.h"
#include "render/shader/shader.h"

CRTTI COcclusionMesh::ms_rtti("COcclusionMesh", sizeof(COcclusionMesh), &CBaseObject::ms_rtti);
CRTTI COcclusionMeshHW::ms_rtti("COcclusionMeshHW", sizeof(COcclusionMeshHW), &COcclusionMesh::ms_rtti);

int COcclusionMeshHW::Render(CRendDevice* device, t_occluder_state_cache* cache, const Matrix44& world,
                             CShader* effect, int* triangles, int* vertices)
{
    *triangles = *vertices = 0;
    if (!m_vertex_buffer || !m_index_buffer)
        return 1;
    if (cache->declaration != m_declaration) {
        device->SetVertexDeclaration(m_declaration);
        cache->declaration = m_declaration;
    }
    if (cache->stream != m_vertex_buffer) {
        device->SetStreamSource(0, m_vertex_buffer);
        cache->stream = m_vertex_buffer;
    }
    if (cache->indices != m_index_buffer) {
        device->SetIndices(m_index_buffer);
        cache->indices = m_index_buffer;
    }
    // The matrix differs per occluder and is not cached; it has to be set and committed before the
    // draw, or the mesh would appear at an earlier placement.
    effect->SetMatrix(effect->GetParamHandle("World", nullptr), world);
    effect->CommitChanges();
    device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, m_first_vertex, m_vertex_count, m_start_index,
                                 m_index_count / 3);
    *triangles = m_index_count / 3;
    *vertices = m_vertex_count;
    return 1;
}
