// The memory surface's texels.
#include "support/render/memory_surface.h"

int CMemoryTextureSurface::Create(int width, int height, int format, uint32_t, int)
{
    m_width = width;
    m_height = height;
    m_format = format;
    // Also drops the texels of an earlier Create.
    m_texels.assign(size_t(width) * size_t(height), 0);
    return 1;
}

int CMemoryTextureSurface::Lock(int* pitch, uint32_t, void** bits)
{
    // A surface that was released or has a zero side refuses as well; pitch, bits and m_locks then
    // stay untouched.
    if (m_refuse_lock || m_texels.empty())
        return 0;
    ++m_locks;
    *pitch = m_width * 4;
    *bits = m_texels.data();
    return 1;
}

int CMemoryTextureSurface::Unlock(uint32_t, const RECT*)
{
    // Counted without checking for a matching Lock.
    ++m_unlocks;
    return 1;
}

int CMemoryTextureSurface::LockForAccess(int, int* width, int* height)
{
    *width = m_width;
    *height = m_height;
    return m_texels.empty() ? 0 : 1;
}
