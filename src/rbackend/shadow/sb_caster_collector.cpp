#include "rbackend/shadow/sb_caster_collector.h"

#include "game/camera/camera.h"
#include "rbackend/shadow/sbr_element_cache.h"

#include <algorithm>

void CSBCasterCollector::Prepare(CCamera* camera, const Matrix44& view_proj, int32_t frame, float time,
                                 bool enable_dcull, float dcull_threshold)
{
    m_writer.ResetIds();
    m_request = CRenderAtomRequest();
    m_request.frame = frame;
    m_request.time = time;
    m_request.camera = camera;
    m_request.view_proj = view_proj;
    m_request.serial = 1;
    if (enable_dcull && camera) {
        // The part's radius is measured across the screen, along the camera's right axis.
        Vec3 right, up, forward;
        camera->GetAxes(right, up, forward);
        m_request.flags |= RATOM_DETAIL_CULL;
        m_request.dcull_threshold = dcull_threshold;
        m_request.view_axis[0] = right.x;
        m_request.view_axis[1] = right.y;
        m_request.view_axis[2] = right.z;
    }
    m_last_id = -1.0f;
}

int32_t CSBCasterCollector::Submit(CSceneObject* node, bool static_caster, std::vector<t_sb_element>* elements,
                                   size_t capacity, const std::function<void()>& flush)
{
    m_scratch.resize(size_t(CSBRElementCache::kStoreSize));
    const int32_t written =
        m_generator ? m_generator->Generate(node, m_scratch.data(), int32_t(m_scratch.size()), m_request.frame)
                    : m_writer.WriteNode(node, m_request, m_scratch.data(), int32_t(m_scratch.size()), static_caster);
    int32_t meshes = 0;
    for (int32_t i = 0; i < written; ++i) {
        t_sb_element& element = m_scratch[size_t(i)];
        if (static_caster && !(element.flags & t_sb_element::kAlphaTested))
            continue;
        if (element.GetId() != m_last_id) {
            m_last_id = element.GetId();
            ++meshes;
        }
        if (elements->size() >= capacity)
            flush();
        element.cascade = t_sb_element::kNoCascade;
        element.node = node;
        elements->push_back(element);
    }
    return meshes;
}
