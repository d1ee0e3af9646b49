/*
 * Makes the shadow buffer manager available to an engine core by registering a factory for it
 * under "sb_mgr".
 */
#include "rbackend/shadow/sb_mgr.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"

#include <new>

CRTTI CShadowBufferMgr::ms_rtti("CShadowBufferMgr", sizeof(CShadowBufferMgr), &CBaseObject::ms_rtti);
CRTTI CShadowBufferMgrImpl::ms_rtti("CShadowBufferMgrImpl", sizeof(CShadowBufferMgrImpl), &CShadowBufferMgr::ms_rtti);

CShadowBufferMgrImpl::CShadowBufferMgrImpl(CEngineCore* core) : m_core(core)
{
    // Paired with the removal in the destructor, so the core must outlive this object.
    m_core->AddEventListener(this);
}

CShadowBufferMgrImpl::~CShadowBufferMgrImpl()
{
    m_core->RemoveEventListener(this);
}

namespace {

int RegisterShadowBufferMgr(CEngineCore* core)
{
    if (!core)
        AssertFailed("sb_mgr_impl", __LINE__);
    // When memory runs out the factory returns null instead of throwing.
    return RegisterCoreFactory(core, "sb_mgr", [core] { return new (std::nothrow) CShadowBufferMgrImpl(core); });
}

// The variable exists for its initialiser, which adds the registration function during static
// initialisation.
[[maybe_unused]] const int g_sb_mgr_registered = AddCoreLink(RegisterShadowBufferMgr);

} // namespace
