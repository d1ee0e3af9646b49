// Placing one body of a model by hand (a sentry gun's barrel follows its
// turned bone this way).
#include "quorv/model/quorv_model_interface.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

bool CQuorvModelInterface::SetBodyWorldTM(int body, const Matrix44& world)
{
    CQuorvRBody* record = GetBody(body);
    if (!record)
        return false;
    record->SetWorldTM(world);
    record->ClearMoving();
    if (m_ctx->m_dynamicGrid)
        record->UpdateInGrid(0.0f);
    return true;
}
