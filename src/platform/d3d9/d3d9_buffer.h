// Vertex and index buffers with Direct3D's lock semantics (offset and size,
// DISCARD, NOOVERWRITE, READONLY) over OpenGL buffer objects.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9_resource.h"

// The storage both buffer kinds share: a GL buffer object and a CPU copy of
// its contents. Locks hand out the CPU copy; the last unlock uploads the
// written range into the one GL buffer, whatever the flags: GL orders the
// write after the draws that read the earlier contents, so NOOVERWRITE keeps
// every other byte and DISCARD needs nothing more (a GL implementation may
// rename the storage of a whole-buffer write itself). New storage, or
// another buffer of a ring, at every DISCARD lock makes llvmpipe allocate
// and set up the stream again at the next draw, which costs it far more
// than the write it would spare.
class CD3DBufferStorage {
public:
    ~CD3DBufferStorage();
    bool Create(UINT size, DWORD usage);
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();

    UINT GetSize() const { return UINT(m_data.size()); }
    DWORD GetUsage() const { return m_usage; }
    unsigned GetGLBuffer() const { return m_gl_buffer; }
    bool IsLocked() const { return m_lock_count > 0; }

private:
    unsigned m_gl_buffer = 0;
    std::vector<uint8_t> m_data;
    DWORD m_usage = 0;
    int m_lock_count = 0;
    UINT m_dirty_begin = 0, m_dirty_end = 0;  // written range of the current locks
};

class IDirect3DVertexBuffer9 final : public IDirect3DResource9 {
public:
    IDirect3DVertexBuffer9(IDirect3DDevice9* device, DWORD fvf, D3DPOOL pool);
    bool Create(UINT length, DWORD usage) { return m_storage.Create(length, usage); }

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) { return m_storage.Lock(offset, size, data, flags); }
    HRESULT Unlock() { return m_storage.Unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);
    D3DRESOURCETYPE GetType() const override { return D3DRTYPE_VERTEXBUFFER; }

    unsigned GetGLBuffer() const { return m_storage.GetGLBuffer(); }

private:
    ~IDirect3DVertexBuffer9() override;

    CD3DBufferStorage m_storage;
    DWORD m_fvf;
};

class IDirect3DIndexBuffer9 final : public IDirect3DResource9 {
public:
    IDirect3DIndexBuffer9(IDirect3DDevice9* device, D3DFORMAT format, D3DPOOL pool);
    bool Create(UINT length, DWORD usage) { return m_storage.Create(length, usage); }

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) { return m_storage.Lock(offset, size, data, flags); }
    HRESULT Unlock() { return m_storage.Unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);
    D3DRESOURCETYPE GetType() const override { return D3DRTYPE_INDEXBUFFER; }

    unsigned GetGLBuffer() const { return m_storage.GetGLBuffer(); }
    D3DFORMAT GetFormat() const { return m_format; }

private:
    ~IDirect3DIndexBuffer9() override;

    CD3DBufferStorage m_storage;
    D3DFORMAT m_format;  // D3DFMT_INDEX16 or D3DFMT_INDEX32
};
