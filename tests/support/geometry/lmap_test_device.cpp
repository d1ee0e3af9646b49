/*
 * Keeps a surface's content as a string that is saved to and loaded from files, with failures on
 * demand.
 */
#include "support/geometry/lmap_test_device.h"

#include "foundation/os/host_path.h"

#include <fstream>
#include <iterator>

int CFileTextureSurface::SaveDDS(const char* path)
{
    std::ofstream out(HostPath(path), std::ios::binary);
    // All surfaces of one device share this counter, so 2 makes the next two saves fail, whichever
    // surfaces they come from. A failed save of "page" leaves "pa" in the file.
    if (*m_fail_saves > 0) {
        --*m_fail_saves;
        out << m_text.substr(0, m_text.size() / 2);
        return 0;
    }
    out << m_text;
    return out.good() ? 1 : 0;
}

int CFileTextureSurface::Create(int width, int height, int format, uint32_t flags, int levels)
{
    m_width = width;
    m_height = height;
    m_format = format;
    m_flags = flags;
    m_levels = levels;
    return 1;
}

int CFileTextureSurface::Load(const char* path)
{
    std::ifstream in(HostPath(path), std::ios::binary);
    if (!in)
        return 0;
    m_text.assign(std::istreambuf_iterator<char>(in), {});
    return 1;
}

CTextureSurface* CLMapTestDevice::CreateTextureSurface()
{
    auto* surface = new CFileTextureSurface(&m_fail_saves);
    m_surfaces.push_back(surface);
    return surface;
}
