// A rigid body that stands in as another body's composite owner and records the contact events
// the collision cache sends it (code, named object).
#pragma once

#include "quorv/body/quorv_rbody.h"

#include <utility>
#include <vector>

namespace quorv_test {

class EventRecorder : public CQuorvRBody {
public:
    explicit EventRecorder(CQuorvSimCtx* ctx) : CQuorvRBody(ctx, 0) {}
    void OnEvent(const t_phys_event* event) override { events.emplace_back(event->m_code, event->m_data->m_other); }
    std::vector<std::pair<int32_t, CPhysObjBase*>> events;
};

} // namespace quorv_test
