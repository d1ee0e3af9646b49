// The context's subdivision: the static grid of the obstacles' shape nodes and the grid of the
// moving bodies' swept boxes. The grids come with the world ray tracing; until then a context has
// none: inserts, updates and removals answer 0, builds answer 1 and make nothing.
#include "quorv/sim/quorv_sim_ctx.h"

int CQuorvSimCtx::AddToSubdiv(CQuorvRBody*, const int32_t*, int, float) { return 0; }

int CQuorvSimCtx::UpdateDynamicSubdiv(CQuorvRBody*, float) { return 0; }

int CQuorvSimCtx::RemoveFromDynamicSubdiv(CQuorvRBody*) { return 0; }

int CQuorvSimCtx::RemoveFromStaticSubdiv(CQuorvRBody*) { return 0; }

int CQuorvSimCtx::BuildStaticSubdiv() { return 1; }

void CQuorvSimCtx::DestroyStaticSubdiv() {}

int CQuorvSimCtx::BuildDynamicSubdiv() { return 1; }

void CQuorvSimCtx::DestroyDynamicSubdiv() {}
