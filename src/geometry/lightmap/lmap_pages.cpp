// The light-map pages: the submap table and making the pages' surfaces.
#include "geometry/lightmap/lmap_mgr.h"

#include "render/rend_device.h"
#include "render/texture/tex_surface.h"

namespace {

// A candidate page format and its name in the log.
struct t_format {
    int32_t code;
    const char* name;
};

// One row of the submap table.
struct t_submap {
    const char* name;
    int32_t size;
    t_format formats[4];  // in order of preference; PIXELFORMAT_NONE slots are skipped
};

constexpr t_submap kSubmaps[CLMapMgr::kSubmapCount] = {
    {"diff",
     1024,
     {{PIXELFORMAT_A8R8G8B8, "PIXELFORMAT_A8R8G8B8"},
      {PIXELFORMAT_X8R8G8B8, "PIXELFORMAT_X8R8G8B8"},
      {PIXELFORMAT_DXT5, "PIXELFORMAT_DXT5"},
      {PIXELFORMAT_DXT3, "PIXELFORMAT_DXT3"}}},
    {"indirect",
     1024,
     {{PIXELFORMAT_A8R8G8B8, "PIXELFORMAT_A8R8G8B8"},
      {PIXELFORMAT_X8R8G8B8, "PIXELFORMAT_X8R8G8B8"},
      {PIXELFORMAT_DXT5, "PIXELFORMAT_DXT5"},
      {PIXELFORMAT_DXT3, "PIXELFORMAT_DXT3"}}},
};

// Surface flags of a page: one mip level, no size limit, the managed pool.
constexpr uint32_t kPageSurfaceFlags = SURFACE_ONE_MIP | SURFACE_NO_SIZE_LIMIT;

// The first candidate of the row the device makes textures of, or null.
const t_format* ChooseFormat(CRendDevice* device, const t_submap& row)
{
    for (const t_format& format : row.formats)
        if (format.code != PIXELFORMAT_NONE && device && device->IsTextureFormatSupported(format.code))
            return &format;
    return nullptr;
}

}  // namespace

int CLMapMgr::GetSubmapSize(int submap) { return kSubmaps[submap].size; }

void CLMapMgr::FreePages() { m_pages.clear(); }

int CLMapMgr::CreatePages(int count, uint32_t mask)
{
    FreePages();
    if (count <= 0)
        return 1;
    for (int page = 0; page < count; ++page)
        m_pages.push_back(std::make_unique<t_page>());
    CRendDevice* device = Device();
    double bytes = 0.0;
    for (int submap = 0; submap < kSubmapCount; ++submap) {
        if (!(mask & (1u << submap)))
            continue;
        const t_submap& row = kSubmaps[submap];
        const t_format* format = ChooseFormat(device, row);
        if (!format) {
            Error("%s: no valid fmt for submap#%d", GetRTTI()->GetName(), submap);
            FreePages();
            return 0;
        }
        Log("Using %s fmt for submap#%d (%s)", format->name, submap, row.name);
        for (auto& page : m_pages) {
            std::unique_ptr<CTextureSurface> surface(device->CreateTextureSurface());
            if (!surface || !surface->Create(row.size, row.size, format->code, kPageSurfaceFlags, 1)) {
                Error("%s: cannot make a %dx%d page of submap#%d", GetRTTI()->GetName(), row.size, row.size, submap);
                continue;
            }
            page->width[submap] = row.size;
            page->height[submap] = row.size;
            bytes += surface->GetMemorySize();
            page->surface[submap] = std::move(surface);
        }
    }
    Log("%.1f MB occupied by lightmaps", bytes / 1048576.0);
    return 1;
}

double CLMapMgr::TextureBytes() const
{
    double bytes = 0.0;
    for (const auto& page : m_pages)
        for (const auto& surface : page->surface)
            if (surface)
                bytes += surface->GetMemorySize();
    return bytes;
}
