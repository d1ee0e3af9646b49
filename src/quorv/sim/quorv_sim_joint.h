// CQuorvSimJoint: the plug-in's base of the joints a simulation context makes (CPhysSimJoint): it
// keeps the context that made it. The rope joint and the physics scripts' joints derive from it;
// the context deletes them (DestroyJoint).
#pragma once

#include "physics/iface/phys_ctx.h"

class CQuorvSimCtx;

class CQuorvSimJoint : public CPhysSimJoint {
public:
    explicit CQuorvSimJoint(CQuorvSimCtx* ctx) : m_ctx(ctx) {}
    CQuorvSimCtx* GetCtx() const { return m_ctx; }

protected:
    CQuorvSimCtx* m_ctx;
};
