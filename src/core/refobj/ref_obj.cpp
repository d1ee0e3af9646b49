/*
 * Ties the count kept by the subclass to the server's list: the step from 0 to 1 files the object,
 * the step from 1 to 0 takes it out and then runs OnFinalRelease.
 */
#include "core/refobj/ref_obj.h"

#include "core/refobj/ref_obj_server.h"
#include "foundation/kernel/assert.h"

CRTTI CRefObj::ms_rtti("CRefObj", sizeof(CRefObj), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kSource = "kernel/core3d/mesh/ref_obj";

} // namespace

void CRefObj::AddRef()
{
    const int32_t count = GetRefCount() + 1;
    SetRefCount(count);
    if (count == 1 && !RegisterWithServer())
        AssertFailed(kSource, __LINE__);
}

void CRefObj::Release()
{
    if (!m_server)
        return;
    const int32_t count = GetRefCount();
    SetRefCount(count - 1);
    if (count > 1)
        return;
    // The server removes by name, so GetName has to answer as it did when the object was filed.
    if (!m_server->Remove(GetName()))
        AssertFailed(kSource, __LINE__);
    OnFinalRelease();
}

int CRefObj::RegisterWithServer()
{
    if (!m_server) {
        AssertFailed(kSource, __LINE__);
        return 0;
    }
    return m_server->Register(this);
}
