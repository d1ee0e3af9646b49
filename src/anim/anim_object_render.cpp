// Render atoms of animated objects: the visibility distance, distance LODs,
// detail culling of hierarchy nodes, one atom per visible mesh subset of
// every drawable part, and the atoms of bone-attached objects.
#include "anim/anim_object.h"
#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "mesh/meshes/mesh_device_buffers.h"
#include "mesh/render_atom.h"
#include "render/shader/shader.h"
#include "render/shader/shader_records.h"

#include <cmath>
#include <cstring>

namespace {

// A part with any one of these bits is left out of drawing and of the z-fill list.
constexpr uint32_t kPartHidden = CAnimObject::PART_DISABLED | CAnimObject::PART_NOT_VISITED |
                                 CAnimObject::PART_TRACE_ONLY;

// Reads the variable through its address on each call, so changes take effect at once. A missing
// core or address reads as 0, which leaves culling and LODs switched on.
int CoreVar(CEngineCore* core, int32_t* t_core_var_addrs::*member)
{
    const int32_t* value = core ? core->GetVarAddrs().*member : nullptr;
    return value ? *value : 0;
}

// Writes the next atom of the request → it, or null when the array is full.
CRenderAtom* NextAtom(CRenderAtomRequest* request)
{
    if (request->capacity <= 0 || !request->out)
        return nullptr;
    CRenderAtom* atom = request->out++;
    // Capacity falls by one as count rises by one, so their sum stays what the caller provided
    // through all nested calls.
    --request->capacity;
    ++request->count;
    *atom = CRenderAtom{};
    return atom;
}

void FillAtom(CRenderAtom* atom, CMesh* mesh, CShader* shader, ShaderHandle shader_ref, const Matrix44& world,
              int serial)
{
    atom->mesh = mesh;
    atom->shader = shader;
    atom->shader_ref = shader_ref;
    MeshDeviceBufferRecords(mesh, &atom->vb, &atom->ib);
    atom->vertex_format = mesh->GetFVF();
    std::memcpy(atom->world, world.m, sizeof(atom->world));
    atom->serial = serial;
}

// Computes x, y and w, without dividing by w; z is returned as 0. The constant of the last row,
// m[15], is not used: w_offset takes its place.
Vec3 Project(const Matrix44& m, const Vec3& p, float w_offset, float* w)
{
    *w = m.m[12] * p.x + m.m[13] * p.y + m.m[14] * p.z + w_offset;
    return Vec3(m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                0.0f);
}

} // namespace

// The entry point for a whole request. The count is cleared only here, because CollectAtoms calls
// itself for LODs and attachments and has to keep adding to the same array.
int CAnimObject::GetRenderAtoms(CRenderAtomRequest* request, const Matrix44& matrix)
{
    CV_PERF_MONITOR("CAnimObject_GetRenderAtoms", "Render");
    request->count = 0;
    for (auto& attachment : m_attachments) {
        if (!attachment->object)
            continue;
        // With frozen animations the attached objects keep their current time, but their matrices
        // are still brought up below.
        if (!(request->flags & RATOM_ANIMATIONS_FROZEN))
            attachment->object->SetTime(request->time, nullptr);
        if (attachment->object->m_sequencer)
            attachment->object->m_sequencer->AccessMatrixCache(1);
    }
    return CollectAtoms(request, matrix);
}

// Returns the highest index whose distance has been reached, or -1 for the full model. With
// distances 20 and 50, a view distance of 10 gives -1, 30 gives 0 and 50 gives 1. The entries are
// expected in ascending order of distance.
int CAnimObject::SelectLod(float distance)
{
    const int count = int(m_lods.size());
    if (count == 0)
        return -1;
    // Written as a negation so that NaN as well as a negative distance selects the last LOD.
    if (!(distance >= 0.0f))
        return count - 1;
    for (int n = count - 1; n >= 0; --n)
        if (m_lods[size_t(n)].distance <= distance)
            return n;
    return -1;
}

CAnimObject* CAnimObject::GetLodObject(int index)
{
    return index >= 0 && index < int(m_lods.size()) ? m_lods[size_t(index)].object.get() : nullptr;
}

// Returns 0 only when the atom array could not take everything. An object that is too far away or
// has no skeleton adds nothing and still returns 1, so callers go on with the next object.
int CAnimObject::CollectAtoms(CRenderAtomRequest* request, const Matrix44& matrix)
{
    // The limit itself is already out of sight: at max_visibility_dist 100, a view distance of 100
    // draws nothing.
    if (!CoreVar(m_core, &t_core_var_addrs::disable_distance_culling) && max_visibility_dist <= request->view_dist)
        return 1;
    if (!m_lods.empty() && !CoreVar(m_core, &t_core_var_addrs::disable_lods)) {
        const int n = SelectLod(request->view_dist);
        if (n >= 0) {
            request->lod_used = n + 1;
            // The request is shared with the objects collected after this one, so the debug shader
            // must be undone once the LOD is done. LODs from index 3 on share system material 3.
            CShader* saved = request->override_shader;
            const ShaderHandle saved_ref = request->override_shader_ref;
            if (CoreVar(m_core, &t_core_var_addrs::show_lods)) {
                if (const CEngineCore::t_system_material* debug = m_core->GetSystemMaterial(n < 3 ? n : 3)) {
                    request->override_shader = debug->shader;
                    request->override_shader_ref = debug->shader_ref;
                }
            }
            const int result = m_lods[size_t(n)].object->CollectAtoms(request, matrix);
            request->override_shader = saved;
            request->override_shader_ref = saved_ref;
            return result;
        }
    }
    if (!m_sequencer || !m_root)
        return 1;
    m_sequencer->AccessMatrixCache(1);
    // The two corners are dropped. The call is made to refresh the frame box before the nodes are
    // walked.
    if (!m_frame_box_valid) {
        Vec3 min, max;
        GetFrameAABB(&min, &max);
    }
    if (!CollectNodeAtoms(m_root.get(), request, matrix) || !CollectAttachmentAtoms(request, matrix))
        return 0;
    m_sequencer->SetDrawn();
    return 1;
}

int CAnimObject::CollectNodeAtoms(t_node* node, CRenderAtomRequest* request, const Matrix44& matrix)
{
    if (t_part* part = node->part) {
        // Culling returns success and skips the children of the node too. A merely hidden part
        // does not: its children are still visited.
        if ((request->flags & RATOM_DETAIL_CULL) && DetailCullNode(request, node, matrix))
            return 1;
        // A part without bone has no pose: it is never drawn.
        if (!(part->m_flags & kPartHidden) && part->bone && part->mesh) {
            // Deform has already put the vertices of a deformable mesh in pose, so it takes the
            // object matrix alone. A rigid mesh needs the matrix of its part as well.
            const Matrix44 world = part->mesh->IsDeformable() ? matrix : matrix.Multiply(PartMatrix(part));
            // One number per drawn part: all atoms of its mesh carry the same serial.
            ++request->serial;
            const int added = (request->flags & RATOM_COLLAPSE_MATERIALS)
                                  ? AddMeshAtom(request, part->mesh, world)
                                  : AddSubsetAtoms(request, part->mesh, world,
                                                   (request->flags & RATOM_SHOW_AI_MATERIALS) ? 1 : 0);
            if (!added)
                return 0;
        }
    }
    for (auto& child : node->children)
        if (!CollectNodeAtoms(child.get(), request, matrix))
            return 0;
    return 1;
}

int CAnimObject::AddSubsetAtoms(CRenderAtomRequest* request, CMesh* mesh, const Matrix44& world, int substitute)
{
    const int count = mesh->GetMaterialCount();
    if (mesh->IsDeformable())
        mesh->Deform(0, request->frame);
    // Refuses the mesh before writing anything if one atom per material cannot fit. Replication
    // may need twice as many, so NextAtom is still checked: 3 materials with room for 4 pass here
    // and fail at the third.
    if (request->capacity < count)
        return 0;
    CShader* override_shader = request->override_shader;
    // A replicating override does not replace the material. Each subset gets its normal atom and a
    // copy with the override shader.
    const bool two_atoms = override_shader && (override_shader->GetFlags() & SURFACE_REPLICATE_GEOMETRY);
    for (int i = 0; i < count; ++i) {
        if ((request->flags & RATOM_PART_FILTER) && i != request->part_filter)
            continue;
        const CMesh::t_material& material = mesh->GetMaterial(i);
        CShader* shader = material.shader;
        ShaderHandle shader_ref = material.shader_handle;
        if (override_shader && !two_atoms) {
            shader = override_shader;
            shader_ref = request->override_shader_ref;
        }
        if (substitute && shader && m_core) {
            // The first flag wins if a shader has both. Shaders with neither keep their own
            // material.
            const int slot = (shader->GetFlags() & SURFACE_DONT_BLOCK_LOF)   ? 0
                             : (shader->GetFlags() & SURFACE_DONT_BLOCK_LOS) ? 1
                                                                              : -1;
            if (const CEngineCore::t_system_material* system = slot >= 0 ? m_core->GetSystemMaterial(slot) : nullptr) {
                shader = system->shader;
                shader_ref = system->shader_ref;
            }
        }
        // Tests the shader left after override and substitution, not necessarily that of the
        // material. A subset without a shader still gets an atom.
        if (shader && (shader->GetFlags() & SURFACE_INVISIBLE))
            continue;
        CRenderAtom* atom = NextAtom(request);
        if (!atom)
            return 0;
        FillAtom(atom, mesh, shader, shader_ref, world, request->serial);
        atom->start_index = material.first_index;
        atom->prim_count = material.triangle_count;
        atom->min_index = material.min_vertex;
        // Both vertex bounds are inclusive: 10 to 25 makes 16 vertices.
        atom->num_vertices = material.max_vertex - material.min_vertex + 1;
        atom->part = uint16_t(i);
        if (two_atoms) {
            CRenderAtom* copy = NextAtom(request);
            if (!copy)
                return 0;
            *copy = *atom;
            copy->shader = override_shader;
            copy->shader_ref = request->override_shader_ref;
        }
    }
    return 1;
}

// Draws the whole mesh as one atom with its first material, for requests that collapse materials.
// A mesh without materials gets a null shader and handle 0.
int CAnimObject::AddMeshAtom(CRenderAtomRequest* request, CMesh* mesh, const Matrix44& world)
{
    if (mesh->IsDeformable())
        mesh->Deform(0, request->frame);
    CRenderAtom* atom = NextAtom(request);
    if (!atom)
        return 0;
    const bool has_material = mesh->GetMaterialCount() > 0;
    FillAtom(atom, mesh, has_material ? mesh->GetMaterial(0).shader : nullptr,
             has_material ? mesh->GetMaterial(0).shader_handle : 0, world, request->serial);
    atom->start_index = 0;
    atom->prim_count = mesh->GetNumTriangles();
    atom->min_index = 0;
    atom->num_vertices = mesh->GetNumVertices();
    return 1;
}

int CAnimObject::CollectAttachmentAtoms(CRenderAtomRequest* request, const Matrix44& matrix)
{
    for (auto& attachment : m_attachments) {
        if (!attachment->object)
            continue;
        // The offset is relative to the bone and the bone to this object, hence the order of the
        // products.
        const Matrix44 child = matrix.Multiply(attachment->bone->tm).Multiply(attachment->offset);
        if (!attachment->object->CollectAtoms(request, child))
            return 0;
    }
    return 1;
}

// Returns 1 when the node looks too small on screen. It projects the centre of the node's box and
// a point half the largest extent away along the view axis, then compares their distance with the
// threshold.
int CAnimObject::DetailCullNode(CRenderAtomRequest* request, t_node* node, const Matrix44& matrix)
{
    CV_PERF_MONITOR("CAnimObject_DetailCullNode", "Render");
    if (!(node->m_flags & 1u))
        return 0;
    const Vec3 extent = Vec3Sub(node->box_max, node->box_min);
    const float size = std::fmax(extent.x, std::fmax(extent.y, extent.z));
    const Vec3 centre = matrix.TransformPoint(Vec3Scale(Vec3Add(node->box_max, node->box_min), 0.5f));
    const Vec3 axis(request->view_axis[0], request->view_axis[1], request->view_axis[2]);
    const Vec3 edge = Vec3Add(centre, Vec3Scale(axis, size / 2));
    float w1 = 0.0f, w2 = 0.0f;
    const Vec3 a = Project(request->view_proj, centre, request->view_w, &w1);
    const Vec3 b = Project(request->view_proj, edge, request->view_w, &w2);
    // A point at or behind the eye has no usable projection, so the node is kept.
    if (w1 < 0.00005f || w2 < 0.00005f)
        return 0;
    const float dx = (0.5f + a.x / (2 * w1)) - (0.5f + b.x / (2 * w2));
    const float dy = (0.5f - a.y / (2 * w1)) - (0.5f - b.y / (2 * w2));
    // The distance covers half the size, so its square is multiplied by 4. A centre at x 0.50 and
    // an edge at 0.51 give a size of 0.02, which a threshold of 0.03 culls.
    return 4 * (dx * dx + dy * dy) < request->dcull_threshold * request->dcull_threshold ? 1 : 0;
}

// Appends to the list without clearing it. It walks the flat part list, so LODs, detail culling
// and attachments play no role here. Deformable meshes are left out, since an entry pairs a mesh
// with one rigid matrix.
void CAnimObject::ListMeshesForZFill(const Matrix44& matrix, std::vector<std::pair<CMesh*, Matrix44>>* out)
{
    if (!m_sequencer)
        return;
    m_sequencer->AccessMatrixCache(1);
    for (auto& part : m_parts)
        if (part->mesh && part->bone && !(part->m_flags & kPartHidden) && !part->mesh->IsDeformable())
            out->emplace_back(part->mesh, matrix.Multiply(PartMatrix(part.get())));
}

// Passes each mesh attachment to the sink with the world matrix of its part. Hidden flags are not
// consulted, so parts that are not drawn are reported too. The result is 1 on every path.
int CAnimObject::ReportPartMeshObjects(IAnimPartObjectSink* sink, const Matrix44& matrix)
{
    if (!(m_flags & FLAG_OCCLUSION_MESH) || !m_sequencer)
        return 1;
    m_sequencer->AccessMatrixCache(1);
    for (auto& part : m_parts)
        if (CBaseObject* object = part->mesh ? part->mesh->GetAttachment() : nullptr)
            sink->ReportPartObject(object, matrix.Multiply(PartMatrix(part.get())));
    return 1;
}
