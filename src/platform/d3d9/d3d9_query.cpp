// Queries.
#include "platform/d3d9/d3d9_query.h"

#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl.h"

#include <sched.h>
#include <time.h>

IDirect3DQuery9::IDirect3DQuery9(IDirect3DDevice9* device, D3DQUERYTYPE type) : m_device(device), m_type(type)
{
    m_device->AddRef();
}

IDirect3DQuery9::~IDirect3DQuery9()
{
    if (m_running)
        glEndQuery(GL_SAMPLES_PASSED);
    if (m_gl_query)
        glDeleteQueries(1, &m_gl_query);
    if (m_fence)
        glDeleteSync(m_fence);
    m_device->Release();
}

bool IDirect3DQuery9::Create()
{
    if (m_type == D3DQUERYTYPE_OCCLUSION)
        glGenQueries(1, &m_gl_query);
    return m_type == D3DQUERYTYPE_EVENT || m_gl_query != 0;
}

HRESULT IDirect3DQuery9::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT IDirect3DQuery9::Issue(DWORD flags)
{
    m_pending_polls = 0;
    if (m_type == D3DQUERYTYPE_EVENT) {
        if (!(flags & D3DISSUE_END))
            return D3DERR_INVALIDCALL;
        if (m_fence)
            glDeleteSync(m_fence);
        m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_issued = true;
        return D3D_OK;
    }
    if (flags & D3DISSUE_BEGIN) {
        if (m_running)
            glEndQuery(GL_SAMPLES_PASSED);
        glBeginQuery(GL_SAMPLES_PASSED, m_gl_query);
        m_running = true;
        m_issued = false;
    }
    if (flags & D3DISSUE_END) {
        if (!m_running) {  // an end without a begin counts nothing, as in Direct3D
            glBeginQuery(GL_SAMPLES_PASSED, m_gl_query);
        }
        glEndQuery(GL_SAMPLES_PASSED);
        m_running = false;
        m_issued = true;
    }
    return D3D_OK;
}

HRESULT IDirect3DQuery9::Pending(DWORD flags)
{
    // A caller polling with flush spins on this: give the driver's threads the processor so the
    // result arrives however loaded the machine is. The first polls only yield; later ones sleep a
    // little, so a caller's fixed number of polls spans real time even where yielding returns at
    // once.
    if (flags & D3DGETDATA_FLUSH) {
        if (++m_pending_polls <= kYieldingPolls) {
            sched_yield();
        } else {
            const timespec pause{0, kPollSleepNs};
            nanosleep(&pause, nullptr);
        }
    }
    return S_FALSE;
}

HRESULT IDirect3DQuery9::GetData(void* data, DWORD size, DWORD flags)
{
    // Reading a result never moves the device's loss on (only its own
    // cooperative-level checks and Reset do).
    if (m_device->IsLost())
        return D3DERR_DEVICELOST;
    if (m_running)
        return S_FALSE;  // begun, not yet ended
    if (!m_issued)
        return S_OK;  // never issued: nothing to wait for, no result written
    if (m_type == D3DQUERYTYPE_EVENT) {
        const GLenum status = glClientWaitSync(m_fence, (flags & D3DGETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (status == GL_TIMEOUT_EXPIRED)
            return Pending(flags);
        if (data && size >= sizeof(BOOL))
            *static_cast<BOOL*>(data) = 1;
        return S_OK;
    }
    GLuint available = 0;
    glGetQueryObjectuiv(m_gl_query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
        if (flags & D3DGETDATA_FLUSH)
            glFlush();
        return Pending(flags);
    }
    GLuint samples = 0;
    glGetQueryObjectuiv(m_gl_query, GL_QUERY_RESULT, &samples);
    if (data && size >= sizeof(DWORD))
        *static_cast<DWORD*>(data) = samples;
    return S_OK;
}
