// CQuorvKeyFramer: the history of the physics-core state of a context's bodies, keyed by frame
// number, which the physics step records into on request. Begun here with what the context needs
// of it: it is made with the context and forgets a body that is destroyed; the key records and
// their recording come with the physics port.
#pragma once

#include "foundation/object/base_object.h"

class CQuorvRBody;
class CQuorvSimCtx;

class CQuorvKeyFramer : public CBaseObject {
public:
    // The context must be given (asserted).
    explicit CQuorvKeyFramer(CQuorvSimCtx* ctx);

    // The body keeps no keys any more: its keyFramerLink is -1.
    void ForgetBody(CQuorvRBody* body);

    CQuorvSimCtx* GetCtx() const { return m_ctx; }

private:
    CQuorvSimCtx* m_ctx;
};
