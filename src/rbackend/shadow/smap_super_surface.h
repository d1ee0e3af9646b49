// CSMapSuperSurface: one large depth texture with the surfaces needed to
// render into it; the sun's cascade atlas is one. Optionally it has a colour
// target and is divided into equal cells (CSMapRectAllocator, one page), each
// holding the six faces of a point-light cube side by side (face size = cell
// height). Without a colour target a companion target goes with the depth
// map, always of its full size: the NULL render-target format (an FBO
// without colour, no storage) when the adapter has it, else an R3G3B2 or
// R5G6B5 target.
//
// The depth map is D16 when the adapter makes it, else D24S8, else DF16, else
// DF24; its kind is reported by the names of kDepthKindNames. Init logs
// "CSMapSuperSurface: %d x %d (%s:%s), %d MB (%d c-rects)" (colour format
// name, "NONE" without colour target, and depth kind name).
//
// Life: made and initialised by its owner (the shadow-buffer renderer),
// destroyed by it. It listens to the core's events from construction to
// destruction: device lost releases every texture and surface (depth kind
// back to DEPTH_KIND_NONE, no colour format); device reset makes them again
// with the remembered flags. Cells and nesting stay. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "rbackend/shadow/shadow_depth_caps.h"
#include "rbackend/shadow/smap_rect_allocator.h"

#include <cstdint>

class CCoreEvent;
class CEngineCore;
class CRendDevice;
class IDirect3DSurface9;
class IDirect3DTexture9;

class CSMapSuperSurface : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Depth kinds, indices of kDepthKindNames.
    enum EDepthKind : int32_t {
        DEPTH_KIND_DF16 = 0,
        DEPTH_KIND_DF24 = 1,
        DEPTH_KIND_D16 = 2,
        DEPTH_KIND_D24S8 = 3,
        DEPTH_KIND_NONE = 4,
    };
    static constexpr const char* kDepthKindNames[5] = {"DEPTH_FMT_ATI_16", "DEPTH_FMT_ATI_24", "DEPTH_FMT_NV_16",
                                                      "DEPTH_FMT_NV_32", "DEPTH_FMT_UNKNOWN"};
    static constexpr const char* kLogName = "CSMapSuperSurface";

    // Probes the device's depth formats and NULL render targets through the probes and listens
    // to the core's events (the device's core; none without one).
    explicit CSMapSuperSurface(CRendDevice* device,
                               const t_shadow_depth_probes& probes = t_shadow_depth_probes::Default());
    ~CSMapSuperSurface() override;
    CSMapSuperSurface(const CSMapSuperSurface&) = delete;
    CSMapSuperSurface& operator=(const CSMapSuperSurface&) = delete;

    // Makes the surfaces and the cells (one page with a colour target, none without) and logs the
    // line above → true; false leaves a super-surface of size 0 with nothing made.
    virtual bool Init(int32_t width, int32_t height, int32_t cell_width, int32_t cell_height, bool want_colour,
                      bool want_depth_texture);
    virtual int32_t GetWidth() { return m_width; }
    virtual int32_t GetHeight() { return m_height; }
    // width x height x (bytes of the colour format, 0 without, + bytes of the depth kind).
    virtual int64_t GetMemorySize();
    // A free cell's handle and position, or -1 when all are taken.
    virtual int32_t AllocCell(int32_t* x, int32_t* y);
    virtual void FreeCell(int32_t handle);
    // The cell's position and size → true; false for a handle naming no cell.
    virtual bool GetCell(int32_t handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
    virtual int32_t GetCellCount() { return m_cells.GetTotalCount(); }
    virtual IDirect3DTexture9* GetDepthTexture() { return m_depth_texture; }
    virtual IDirect3DSurface9* GetDepthSurface() { return m_depth_surface; }
    // Null without colour target.
    virtual IDirect3DTexture9* GetColorTexture() { return m_color_texture; }
    // The colour surface, else the companion (null) surface.
    virtual IDirect3DSurface9* GetColorSurface() { return m_color_surface ? m_color_surface : m_null_surface; }
    virtual IDirect3DSurface9* GetNullSurface() { return m_null_surface; }
    // The depth kind has more than 2 bytes a texel.
    virtual bool HasStencil();
    virtual bool HasColorTarget() { return m_color_texture != nullptr; }
    virtual int32_t GetFreeCellCount() { return m_cells.GetFreeCount(); }
    virtual int32_t GetUsedCellCount() { return m_cells.GetUsedCount(); }
    virtual bool HasHWDepthFormats() { return m_caps.HasHWDepthFormats(); }
    virtual bool HasDFDepthFormats() { return m_caps.HasDFDepthFormats(); }
    virtual bool IsNullRTSupported() { return m_caps.null_rt_ok; }
    // Opens the cell (nesting + 1, current cell); with a clear asked, the cell's viewport and the
    // clear of colour (r, g, b, a: 0-255) and/or depth z → true; false when the cell is unknown
    // or the viewport or the clear fails.
    virtual bool BeginCell(int32_t handle, bool clear_colour, int r, int g, int b, int a, bool clear_depth, float z);
    // Nesting - 1, no current cell → true.
    virtual bool EndCell();
    // The viewport of the cube face (0-5) of the cell, with the clears asked first → true.
    virtual bool SelectCubeFace(int32_t cell, int face, bool clear_colour, int r, int g, int b, int a,
                                bool clear_depth, float z);
    // Makes GetColorSurface target 0 and the depth surface the depth target, saving the previous
    // ones → true; PopTarget gives them back.
    virtual bool PushTarget(CRendDevice* device, IDirect3DSurface9** saved_colour, IDirect3DSurface9** saved_depth);
    virtual bool PopTarget(CRendDevice* device, IDirect3DSurface9* saved_colour, IDirect3DSurface9* saved_depth);
    // Clears every cell of the first page in a random colour (50 + 205 x r per channel), then
    // restores the viewport.
    virtual void DebugDrawCells();
    // Saves the colour surface (the rectangle, or all of it when any of x, y, w, h is negative) as
    // a DDS file at the engine path → true; true with nothing saved without colour target.
    virtual bool SaveToFile(const char* file_name, int32_t x, int32_t y, int32_t w, int32_t h);

    // Device lost: releases; device reset: makes again → 0.
    int OnNotify(CCoreEvent* event) override;

    EDepthKind GetDepthKind() const { return m_depth_kind; }
    const char* GetDepthKindName() const { return kDepthKindNames[m_depth_kind]; }
    // The engine pixel format of the colour target; PIXELFORMAT_NONE without.
    int32_t GetColorFormat() const { return m_color_format; }
    int32_t GetCurrentCell() const { return m_current_cell; }
    int32_t GetNesting() const { return m_nesting; }
    int32_t GetFaceSize() const { return m_cell_height; }
    const t_shadow_depth_caps& GetCaps() const { return m_caps; }

private:
    bool CreateSurfaces();
    bool CreateDepth();
    bool CreateColour();
    bool CreateCompanion();
    void ReleaseSurfaces();
    // The clears of BeginCell and SelectCubeFace on the current viewport → true.
    bool ClearAsked(bool clear_colour, int r, int g, int b, int a, bool clear_depth, float z);
    bool SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);

    CRendDevice* m_device;
    CEngineCore* m_core = nullptr;
    t_shadow_depth_probes m_probes;
    t_shadow_depth_caps m_caps;
    int32_t m_width = 0, m_height = 0;
    int32_t m_cell_width = 0, m_cell_height = 0;
    bool m_want_colour = false;
    bool m_want_depth_texture = false;
    EDepthKind m_depth_kind = DEPTH_KIND_NONE;
    int32_t m_color_format;
    IDirect3DTexture9* m_depth_texture = nullptr;
    IDirect3DSurface9* m_depth_surface = nullptr;
    IDirect3DTexture9* m_color_texture = nullptr;
    IDirect3DSurface9* m_color_surface = nullptr;
    IDirect3DTexture9* m_null_texture = nullptr;
    IDirect3DSurface9* m_null_surface = nullptr;
    CSMapRectAllocator m_cells;
    int32_t m_current_cell = -1;
    int32_t m_nesting = 0;
};
