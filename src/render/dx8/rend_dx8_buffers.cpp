// Vertex and index buffer records of the Direct3D 9 device: creation with
// the usage and pool of the engine's buffer flags, range locks (discard and
// no-overwrite only on dynamic buffers), unlocks and release.
#include "render/dx8/rend_device_dx8.h"

#include "render/dx8/buffer_lock.h"

#include "platform/d3d9/d3d9.h"

#include <cstdint>

namespace {

// The result serves twice: it goes to the device at creation and stays in the record, where
// BufferLockFor later tests its dynamic bit.
DWORD UsageOf(uint32_t flags)
{
    return ((flags & BUFFER_DYNAMIC) ? D3DUSAGE_DYNAMIC : 0) | ((flags & BUFFER_WRITEONLY) ? D3DUSAGE_WRITEONLY : 0);
}

// Vertex and index buffers mark system memory with different flags, so the caller passes the one
// that applies to its kind.
D3DPOOL PoolOf(uint32_t flags, uint32_t system_memory_flag)
{
    // Tested first, so a buffer flagged both managed and system memory ends up managed.
    if (flags & BUFFER_MANAGED)
        return D3DPOOL_MANAGED;
    return (flags & system_memory_flag) ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
}

// count elements of size bytes → the byte size, or 0 when there are none or too many.
UINT BufferBytes(int count, int size)
{
    // The product is formed in 64 bits because an int product could overflow: 70000 elements of
    // 70000 bytes give 4,900,000,000, which exceeds UINT32_MAX and yields 0. Both creators turn
    // that 0 into D3DERR_INVALIDCALL without calling the device.
    const int64_t bytes = int64_t(count) * size;
    return count > 0 && bytes <= int64_t(UINT32_MAX) ? UINT(bytes) : 0;
}

// Locks elements first..last of a vertex or index buffer (BufferLockFor) → the layer's answer.
template <typename B>
HRESULT LockBufferRange(B* buffer, int first, int last, int element_size, DWORD usage, int read_only, int discard,
                        int no_overwrite, void** data)
{
    t_buffer_lock lock;
    if (!buffer || !BufferLockFor(first, last, element_size, usage, read_only, discard, no_overwrite, &lock))
        return D3DERR_INVALIDCALL;
    return buffer->Lock(lock.offset, lock.bytes, data, lock.flags);
}

} // namespace

// Turns an inclusive element range into the byte offset, size and flags of a Direct3D lock. A
// negative first selects the whole buffer and ignores last; false means the range is empty or its
// end does not fit in 32 bits.
bool BufferLockFor(int first, int last, int element_size, DWORD usage, int read_only, int discard, int no_overwrite,
                   t_buffer_lock* lock)
{
    const bool dynamic = usage & D3DUSAGE_DYNAMIC;
    // Direct3D 9 accepts discard and no-overwrite only on buffers created with D3DUSAGE_DYNAMIC,
    // so on others the two requests are dropped and the lock becomes an ordinary one.
    lock->flags = (read_only ? D3DLOCK_READONLY : 0) | (discard && dynamic ? D3DLOCK_DISCARD : 0) |
                  (no_overwrite && dynamic ? D3DLOCK_NOOVERWRITE : 0);
    // Offset 0 with size 0 is Direct3D's way to lock an entire buffer, so these values are already
    // the answer for a negative first.
    lock->offset = lock->bytes = 0;
    if (first < 0)
        return true;
    // last is included, hence the + 1: elements 10 to 19 of 32 bytes give count 10, offset 320 and
    // 320 bytes. Widening last first keeps the sum from overflowing.
    const int64_t count = int64_t(last) - first + 1;
    // Testing the end of the range covers both casts below, since neither the offset nor the size
    // can exceed it.
    if (count <= 0 || (int64_t(first) + count) * element_size > int64_t(UINT32_MAX))
        return false;
    lock->offset = UINT(int64_t(first) * element_size);
    lock->bytes = UINT(count * element_size);
    return true;
}

// ---- vertex buffers ----

t_vb_record* CRendDeviceDX8::CreateVertexBuffer(int count, uint32_t engine_format, uint32_t flags)
{
    // A format whose Direct3D vertex differs in size from the engine's cannot be held.
    const int size = GetBufferVertexSize(engine_format);
    if (!size) {
        Error("CRendDeviceDX8::CreateVertexBuffer(): no vertex buffer holds format 0x%X", engine_format);
        return nullptr;
    }
    const uint32_t fvf = GetD3DVertexFormat(engine_format);
    const UINT bytes = BufferBytes(count, size);
    const DWORD usage = UsageOf(flags);
    const D3DPOOL pool = PoolOf(flags, BUFFER_VB_SYSTEMMEM);
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A missing device and an unusable size take the same failure path as a refused creation:
    // reported, null returned, no record allocated.
    const HRESULT hr = !m_device ? D3DERR_INVALIDCALL
                       : !bytes  ? D3DERR_INVALIDCALL
                                 : m_device->CreateVertexBuffer(bytes, usage, fvf, pool, &buffer);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return nullptr;
    }
    // The caller owns the record and gives it back through ReleaseVertexBuffer, which drops the
    // Direct3D reference and deletes it.
    return new t_vb_record{buffer, count, size, size, fvf, usage, uint32_t(pool)};
}

void CRendDeviceDX8::ReleaseVertexBuffer(t_vb_record* record)
{
    if (!record)
        return;
    if (record->buffer)
        record->buffer->Release();
    delete record;
}

void* CRendDeviceDX8::LockVertexBuffer(t_vb_record* record, int first, int last, int read_only, int discard,
                                       int no_overwrite)
{
    void* data = nullptr;
    const HRESULT hr = record ? LockBufferRange(record->buffer, first, last, record->stride, record->usage, read_only,
                                                discard, no_overwrite, &data)
                              : D3DERR_INVALIDCALL;
    // The comma expression reports the error first and then yields null, so a caller only has to
    // test the pointer.
    return FAILED(hr) ? (ReportD3D(hr), nullptr) : data;
}

void* CRendDeviceDX8::LockVertexBufferAll(t_vb_record* record, int, int read_only)
{
    // The -1 asks BufferLockFor for the whole buffer, whatever the unnamed argument says. Discard
    // and no-overwrite stay off.
    return LockVertexBuffer(record, -1, -1, read_only, 0, 0);
}

int CRendDeviceDX8::UnlockVertexBuffer(t_vb_record* record)
{
    const HRESULT hr = record && record->buffer ? record->buffer->Unlock() : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        Error("%s: D3D_error: %s", "CRendDeviceDX8::UnlockVertexBuffer():", D3DErrorText(hr));
        return 0;
    }
    return 1;
}

// ---- index buffers ----

t_ib_record* CRendDeviceDX8::CreateIndexBuffer(int count, uint32_t flags)
{
    const int is_32bit = (flags & BUFFER_IB_32BIT) ? 1 : 0;
    // An index takes 4 bytes or 2, so 300 indices need 1200 or 600 bytes.
    const UINT bytes = BufferBytes(count, is_32bit ? 4 : 2);
    const DWORD usage = UsageOf(flags);
    IDirect3DIndexBuffer9* buffer = nullptr;
    const HRESULT hr = !m_device ? D3DERR_INVALIDCALL
                       : !bytes  ? D3DERR_INVALIDCALL
                                 : m_device->CreateIndexBuffer(bytes, usage, is_32bit ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                                               PoolOf(flags, BUFFER_IB_SYSTEMMEM), &buffer);
    if (FAILED(hr)) {
        ReportD3D(hr);
        return nullptr;
    }
    return new t_ib_record{buffer, count, is_32bit, usage};
}

int CRendDeviceDX8::ReleaseIndexBuffer(t_ib_record* record)
{
    if (record && record->buffer)
        record->buffer->Release();
    // Deleting null does nothing, so a null record is accepted and the answer is 1 in every case.
    delete record;
    return 1;
}

void* CRendDeviceDX8::LockIndexBuffer(t_ib_record* record, int first, int last, int read_only, int discard,
                                      int no_overwrite)
{
    void* data = nullptr;
    // The element size follows the width chosen at creation: indices 6 to 11 lock 12 bytes at
    // offset 12 when 16-bit, and 24 bytes at offset 24 when 32-bit.
    const HRESULT hr = record ? LockBufferRange(record->buffer, first, last, record->is_32bit ? 4 : 2, record->usage,
                                                read_only, discard, no_overwrite, &data)
                              : D3DERR_INVALIDCALL;
    return FAILED(hr) ? (ReportD3D(hr), nullptr) : data;
}

void* CRendDeviceDX8::LockIndexBufferAll(t_ib_record* record, int, int read_only)
{
    return LockIndexBuffer(record, -1, -1, read_only, 0, 0);
}

int CRendDeviceDX8::UnlockIndexBuffer(t_ib_record* record)
{
    const HRESULT hr = record && record->buffer ? record->buffer->Unlock() : D3DERR_INVALIDCALL;
    return FAILED(hr) ? ReportD3D(hr) : 1;
}
