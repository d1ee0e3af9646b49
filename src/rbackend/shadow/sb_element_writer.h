// CSBElementWriter: turns a model's render atoms into shadow render elements
// (t_sb_element). The model picks its level of detail, poses its parts, sways
// with the wind and brings its meshes up to the frame while it gives its
// atoms (CAnimModel::GetRenderAtoms); the writer keeps, per mesh instance (a
// run of atoms with one transform serial), a new sequence id and:
//   - plain batches (neither alpha-tested nor translucent), merged into runs
//     that continue each other in the index buffer, one element per run;
//     none of them when more than kMaxRuns runs would be needed;
//   - alpha-tested batches, one element each (flags 1, or 3 when two-sided),
//     with the shader's main texture and alpha reference;
//   - translucent batches that are not alpha-tested give nothing.
// With materials_only (static sun casters) only the alpha-tested batches are
// written. Writing stops at the capacity; what was written stays. Used by the
// render-element cache and the sun's caster collector. Main thread only.
#pragma once

#include "rbackend/sb_element.h"

#include <cstdint>
#include <vector>

class CSceneObject;
struct CRenderAtom;
struct CRenderAtomRequest;

class CSBElementWriter {
public:
    // Plain runs of one mesh instance above which the instance gives no plain elements.
    static constexpr int32_t kMaxRuns = 1024;
    // Atoms asked of a model at once.
    static constexpr int32_t kAtomCapacity = 1024;

    // The next id is 1.
    void ResetIds() { m_next_id = 1; }
    int32_t GetNextId() const { return m_next_id; }

    // The elements of the node's atoms for the request (its frame, camera, detail culling; the
    // writer points its out, capacity and count at its own atom store) → elements written; 0 for
    // a node that is not a CAnimModel (or derived).
    int32_t WriteNode(CSceneObject* node, CRenderAtomRequest& request, t_sb_element* out, int32_t capacity,
                      bool materials_only = false);
    // The elements of atoms a node gave → elements written.
    int32_t WriteAtoms(const CRenderAtom* atoms, int32_t count, CSceneObject* node, t_sb_element* out,
                       int32_t capacity, bool materials_only = false);

private:
    // One mesh instance: atoms [first, last) sharing a serial.
    int32_t WriteInstance(const CRenderAtom* atoms, int32_t count, CSceneObject* node, t_sb_element* out,
                          int32_t capacity, bool materials_only);

    int32_t m_next_id = 1;
    std::vector<CRenderAtom> m_atoms;
    std::vector<t_sb_element> m_runs;  // the plain runs of one instance
};
