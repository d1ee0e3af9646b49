// CSBCasterCollector: gathers the shadow elements of the sun's dynamic
// casters. Each submitted model gives its meshes at its level of detail with
// its wind sway (the models' render atoms, through a CSBElementWriter); with
// detail culling on, parts whose bounding sphere projects smaller than the
// threshold on the camera's screen are dropped. A static-caster node gives
// only its alpha-tested material batches (its plain geometry is in the static
// set). Elements go into the caller's array; when it is full the collector
// asks the flush callback to draw and empty it and goes on.
//
// Life: owned by CSBRender; Prepare before each sun update. Main thread only.
#pragma once

#include "mesh/render_atom.h"
#include "rbackend/sb_element.h"
#include "rbackend/shadow/sb_element_writer.h"

#include <cstdint>
#include <functional>
#include <vector>

class CCamera;
class CSceneObject;

class CSBCasterCollector {
public:
    // The camera (its view-projection for the detail culling; null: no culling), the frame, its
    // time and the culling settings; element ids start again at 1.
    void Prepare(CCamera* camera, const Matrix44& view_proj, int32_t frame, float time, bool enable_dcull,
                 float dcull_threshold);
    // Appends the node's elements to elements (a CAnimModel or derived; others give none),
    // flushing when the array reaches capacity → meshes submitted (mesh instances written).
    int32_t Submit(CSceneObject* node, bool static_caster, std::vector<t_sb_element>* elements, size_t capacity,
                   const std::function<void()>& flush);

private:
    CSBElementWriter m_writer;
    CRenderAtomRequest m_request;
    std::vector<t_sb_element> m_scratch;
};
