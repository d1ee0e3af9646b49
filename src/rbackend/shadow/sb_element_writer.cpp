/*
 * Turns the render atoms of a model into shadow elements in the caller's array. WriteNode has the
 * model fill the writer's own atom store, WriteAtoms cuts the atoms into instances wherever the
 * serial changes, and WriteInstance writes one instance's plain runs, then its alpha-tested
 * batches. Each step hands on the room that is left, and the counts returned add up to the
 * elements written. The atom store, the run list and the id counter are kept between calls.
 */
#include "rbackend/shadow/sb_element_writer.h"

#include "geometry/model/anim_model.h"
#include "mesh/render_atom.h"
#include "render/shader/shader.h"

#include <algorithm>

namespace {

enum EBatchKind { BATCH_PLAIN, BATCH_ALPHA_TESTED, BATCH_SKIPPED };

// Alpha test is checked first, so an atom with both flags still casts a shadow. An atom without a
// shader counts as plain.
EBatchKind KindOf(const CRenderAtom& atom)
{
    const uint16_t flags = atom.shader ? atom.shader->GetMaterialInfo().flags : 0;
    if (flags & MATERIAL_ALPHATEST)
        return BATCH_ALPHA_TESTED;
    return (flags & MATERIAL_ALPHA_BLEND) ? BATCH_SKIPPED : BATCH_PLAIN;
}

// The element of one atom with the instance's world rows and id.
t_sb_element ElementOf(const CRenderAtom& atom, CSceneObject* node, int32_t id)
{
    t_sb_element element;
    element.vb = atom.vb;
    element.ib = atom.ib;
    element.decl = atom.vertex_format;
    element.start_index = atom.start_index;
    element.prim_count = atom.prim_count;
    element.min_index = atom.min_index;
    // The highest vertex is inclusive: 20 vertices from 100 give 119.
    element.max_index = atom.min_index + atom.num_vertices - 1;
    for (int i = 0; i < 12; ++i)
        element.world[i] = atom.world[i];
    // A float holds whole numbers exactly only up to 16777216, so ids must stay below that to
    // remain distinct.
    element.world[15] = float(id);
    element.node = node;
    return element;
}

// Whether the atom continues the run in the same buffers.
bool Continues(const t_sb_element& run, const CRenderAtom& atom)
{
    // Three indices make a triangle: a run from index 30 with 10 triangles is continued only by an
    // atom starting at 60.
    return run.vb == atom.vb && run.ib == atom.ib && run.start_index + 3 * run.prim_count == atom.start_index;
}

} // namespace

int32_t CSBElementWriter::WriteNode(CSceneObject* node, CRenderAtomRequest& request, t_sb_element* out,
                                    int32_t capacity, bool materials_only)
{
    // A null node also fails the cast and gives 0.
    auto* model = dynamic_cast<CAnimModel*>(node);
    if (!model)
        return 0;
    m_atoms.resize(size_t(kAtomCapacity));
    request.out = m_atoms.data();
    request.capacity = kAtomCapacity;
    request.count = 0;
    request.view_dist = model->m_view_distance;
    model->GetRenderAtoms(&request);
    const int32_t count = request.count;
    // The request belongs to the caller, so it must not keep a pointer into the writer's store.
    request.out = nullptr;
    request.capacity = 0;
    return WriteAtoms(m_atoms.data(), count, node, out, capacity, materials_only);
}

int32_t CSBElementWriter::WriteAtoms(const CRenderAtom* atoms, int32_t count, CSceneObject* node, t_sb_element* out,
                                     int32_t capacity, bool materials_only)
{
    int32_t written = 0;
    // Only neighbours are compared: serials 5, 5, 7, 5 make three instances with three ids.
    for (int32_t first = 0; first < count && written < capacity;) {
        int32_t last = first + 1;
        while (last < count && atoms[last].serial == atoms[first].serial)
            ++last;
        written += WriteInstance(atoms + first, last - first, node, out + written, capacity - written, materials_only);
        first = last;
    }
    return written;
}

int32_t CSBElementWriter::WriteInstance(const CRenderAtom* atoms, int32_t count, CSceneObject* node,
                                        t_sb_element* out, int32_t capacity, bool materials_only)
{
    // The id is used up even if the instance writes nothing, so the ids seen in the output can
    // have gaps.
    const int32_t id = m_next_id++;
    int32_t written = 0;
    if (!materials_only) {
        // Plain batches merged into runs; an instance that needs too many runs gives none.
        m_runs.clear();
        for (int32_t i = 0; i < count; ++i) {
            if (KindOf(atoms[i]) != BATCH_PLAIN)
                continue;
            if (m_runs.empty() || !Continues(m_runs.back(), atoms[i])) {
                // Clearing the list drops the runs already gathered too; the alpha-tested batches
                // below are still written.
                if (int32_t(m_runs.size()) == kMaxRuns) {
                    m_runs.clear();
                    break;
                }
                m_runs.push_back(ElementOf(atoms[i], node, id));
                continue;
            }
            t_sb_element& run = m_runs.back();
            run.prim_count += atoms[i].prim_count;
            // The vertex range has to cover every merged atom: 0 to 9 joined with 5 to 20 becomes
            // 0 to 20.
            run.min_index = std::min(run.min_index, atoms[i].min_index);
            run.max_index = std::max(run.max_index, atoms[i].min_index + atoms[i].num_vertices - 1);
        }
        for (const t_sb_element& run : m_runs) {
            if (written >= capacity)
                return written;
            out[written++] = run;
        }
    }
    for (int32_t i = 0; i < count && written < capacity; ++i) {
        if (KindOf(atoms[i]) != BATCH_ALPHA_TESTED)
            continue;
        t_sb_element& element = out[written++];
        element = ElementOf(atoms[i], node, id);
        // The shader cannot be null here, since KindOf reports alpha-tested only for an atom that
        // has one.
        element.texture = atoms[i].shader->GetMainTexture();
        element.alpha_ref = atoms[i].shader->GetAlphaRef();
        element.flags = t_sb_element::kAlphaTested;
        if (atoms[i].shader->GetMaterialInfo().flags & MATERIAL_TWO_SIDED)
            element.flags |= t_sb_element::kTwoSided;
    }
    return written;
}
