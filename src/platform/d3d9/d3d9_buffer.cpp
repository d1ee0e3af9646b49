// Buffer storage and the two buffer kinds.
#include "platform/d3d9/d3d9_buffer.h"

#include <algorithm>

#include "foundation/kernel/debug_output.h"
#include "platform/d3d9/d3d9_device.h"
#include "platform/d3d9/d3d9_gl.h"

// Keeps the same bytes in a CPU copy and a GL buffer object, and builds the vertex and index
// buffers on that pair. Create zero-fills both; Lock hands out a pointer into the CPU copy and
// widens a dirty range, which the last matching Unlock uploads. Each buffer class has the device
// forget it and its GL name before the storage deletes that name here.
CD3DBufferStorage::~CD3DBufferStorage()
{
    if (m_gl_buffer)
        glDeleteBuffers(1, &m_gl_buffer);
}

bool CD3DBufferStorage::Create(UINT size, DWORD usage)
{
    if (size == 0)
        return false;
    m_usage = usage;
    m_data.assign(size, 0);
    glGenBuffers(1, &m_gl_buffer);
    // The copy-write target serves index data too, since binding GL_ELEMENT_ARRAY_BUFFER would
    // change the bound vertex array object.
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_gl_buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, size, m_data.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR;
}

HRESULT CD3DBufferStorage::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (offset == 0 && size == 0)
        size = GetSize();
    // Testing the offset first keeps the unsigned subtraction from wrapping: with 100 bytes,
    // offset 40 and size 70 fail because 70 > 60.
    if (offset > GetSize() || size > GetSize() - offset) {
        DebugPrintf("d3d9: buffer lock of %u bytes at %u exceeds its %u bytes\n", size, offset, GetSize());
        return D3DERR_INVALIDCALL;
    }
    if (!(flags & D3DLOCK_READONLY) && size > 0) {
        // Equal ends mean nothing is dirty. Otherwise the range grows to cover both locks, gap
        // included: 0..16 and 64..80 become 0..80.
        if (m_dirty_begin == m_dirty_end) {
            m_dirty_begin = offset;
            m_dirty_end = offset + size;
        } else {
            m_dirty_begin = std::min(m_dirty_begin, offset);
            m_dirty_end = std::max(m_dirty_end, offset + size);
        }
    }
    ++m_lock_count;
    *data = m_data.data() + offset;
    return D3D_OK;
}

HRESULT CD3DBufferStorage::Unlock()
{
    if (m_lock_count == 0)
        return D3DERR_INVALIDCALL;
    // Nested locks share one dirty range, so an inner unlock uploads nothing.
    if (--m_lock_count > 0)
        return D3D_OK;
    if (m_dirty_begin != m_dirty_end) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_gl_buffer);
        glBufferSubData(GL_COPY_WRITE_BUFFER, m_dirty_begin, m_dirty_end - m_dirty_begin,
                        m_data.data() + m_dirty_begin);
    }
    m_dirty_begin = m_dirty_end = 0;
    return D3D_OK;
}

IDirect3DVertexBuffer9::IDirect3DVertexBuffer9(IDirect3DDevice9* device, DWORD fvf, D3DPOOL pool)
    : IDirect3DResource9(device, pool, false), m_fvf(fvf)
{
}

IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9()
{
    Device()->ForgetResource(this);
    // This body runs before m_storage is destroyed, so the name is still valid here; once deleted,
    // GL may give it to a new buffer.
    Device()->ForgetGLBuffer(m_storage.GetGLBuffer());
}

HRESULT IDirect3DVertexBuffer9::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_storage.GetUsage(), GetPool(),
             m_storage.GetSize(), m_fvf};
    return D3D_OK;
}

IDirect3DIndexBuffer9::IDirect3DIndexBuffer9(IDirect3DDevice9* device, D3DFORMAT format, D3DPOOL pool)
    : IDirect3DResource9(device, pool, false), m_format(format)
{
}

IDirect3DIndexBuffer9::~IDirect3DIndexBuffer9()
{
    Device()->ForgetResource(this);
    Device()->ForgetGLBuffer(m_storage.GetGLBuffer());
}

HRESULT IDirect3DIndexBuffer9::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_INDEXBUFFER, m_storage.GetUsage(), GetPool(), m_storage.GetSize()};
    return D3D_OK;
}
