#include "quorv/keyframer/quorv_key_framer.h"

#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"

CQuorvKeyFramer::CQuorvKeyFramer(CQuorvSimCtx* ctx) : m_ctx(ctx) { CV_ASSERT(ctx); }

void CQuorvKeyFramer::ForgetBody(CQuorvRBody* body) { body->keyFramerLink = -1; }
