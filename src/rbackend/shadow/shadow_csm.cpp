/*
 * Lays out six sun-shadow cascades as square tiles of one depth atlas and brackets the drawing
 * into it. Init derives the tile rectangles from the atlas width and must come first. Begin saves
 * the viewport and targets, switches to the atlas and clears it; SetCascadeViewport then narrows
 * drawing to one tile, and End puts the saved state back. That state lives in single members, so
 * Begin and End pairs cannot be nested on one object.
 */
#include "rbackend/shadow/shadow_csm.h"

#include "foundation/kernel/assert.h"
#include "foundation/ntuple/ntuple.h"
#include "platform/d3d9/d3d9_state.h"
#include "platform/d3d9/d3d9_texture.h"
#include "rbackend/debug/debug_views.h"
#include "rbackend/shadow/smap_super_surface.h"
#include "render/rend_device.h"

CRTTI CShadowCSM2::ms_rtti("CShadowCSM2", sizeof(CShadowCSM2), &CBaseObject::ms_rtti);

namespace {

// Tile column and row of each cascade in the 3 x 2 atlas.
constexpr int kTileColumn[CShadowCSM2::kCascades] = {0, 1, 2, 0, 1, 2};
constexpr int kTileRow[CShadowCSM2::kCascades] = {0, 0, 0, 1, 1, 1};

} // namespace

CShadowCSM2::CShadowCSM2(CEngineCore* core) : m_core(core) { AttachMembers(); }

CShadowCSM2::~CShadowCSM2() = default;

// Every constructor calls this, but the flag and the table are static and shared by all instances.
// The table holds member offsets rather than addresses, so it fits any of them.
void CShadowCSM2::AttachMembers()
{
    static bool attached = false;
#define RW(member) {#member, 0, CV_MEMBER_OFFSET(m_settings.member), 4, MT_F4, MF_READ | MF_WRITE, nullptr}
    static CRTTI::t_member_dscr members[] = {RW(depth_bias), RW(bias_slope), RW(CSM_margin)};
#undef RW
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "kernel/rbackend/shadow_sys/csm2");
}

bool CShadowCSM2::Init(CSMapSuperSurface* atlas)
{
    m_atlas = atlas;
    // Only the width sets the tile size, so the atlas must be at least two tiles high. A width of
    // 3072 gives tiles of 1024, and cascade 4 then starts at (1024, 1024). A null atlas gives
    // empty tiles.
    m_tile = atlas ? atlas->GetWidth() / 3 : 0;
    for (int i = 0; i < kCascades; ++i) {
        t_cascade& cascade = m_cascades[i];
        cascade.tile_w = cascade.tile_h = m_tile;
        cascade.tile_x = kTileColumn[i] * m_tile;
        cascade.tile_y = kTileRow[i] * m_tile;
        cascade.base_radius = kBaseRadius[i];
    }
    // Must follow the loop, since the split distances are sums of the radii just stored.
    Log("CSM: r_base %.3f, max_r %.3f", double(GetSplitDistance(0)), double(GetSplitDistance(kCascades - 1)));
    return true;
}

bool CShadowCSM2::HasHWShadowFormat() { return m_atlas && m_atlas->HasHWDepthFormats(); }

bool CShadowCSM2::HasDFShadowFormat() { return m_atlas && m_atlas->HasDFDepthFormats(); }

IDirect3DTexture9* CShadowCSM2::GetDepthTexture()
{
    CV_ASSERT(m_atlas);
    return m_atlas ? m_atlas->GetDepthTexture() : nullptr;
}

// Each cascade begins where the one before it ends, so radii of 2, 3 and 5 would put split 2 at
// 10. An index past the last cascade gives the full sum and a negative one gives 0.
float CShadowCSM2::GetSplitDistance(int cascade)
{
    float distance = 0.0f;
    for (int i = 0; i <= cascade && i < kCascades; ++i)
        distance += m_cascades[i].base_radius;
    return distance;
}

// The order is left, right, top, bottom, as fractions of the atlas: cascade 4 gives 1/3, 2/3, 1/2,
// 1. The index is not checked.
void CShadowCSM2::GetTileRect(int cascade, float rect[4]) const
{
    rect[0] = float(kTileColumn[cascade]) / 3.0f;
    rect[1] = float(kTileColumn[cascade] + 1) / 3.0f;
    rect[2] = float(kTileRow[cascade]) / 2.0f;
    rect[3] = float(kTileRow[cascade] + 1) / 2.0f;
}

bool CShadowCSM2::Begin(CRendDevice* device, bool begin_scene)
{
    // Direct3D 9 takes render states as 32-bit integers, so the float biases are passed as their
    // bit patterns.
    device->PushRenderState(RENDERSTATE_DEPTHBIAS, RSValue(D3DFloatState(m_settings.depth_bias)));
    device->PushRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS, RSValue(D3DFloatState(m_settings.bias_slope)));
    device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 0);
    // Saved before the target changes, because setting a render target in Direct3D 9 resets the
    // viewport to the whole surface.
    device->GetViewport(&m_saved_viewport);
    if (!m_atlas || !m_atlas->PushTarget(device, &m_saved_colour, &m_saved_depth))
        return false;
    t_viewport viewport;
    // Direct3D 9 clears only inside the viewport, so it has to span all 3 x 2 tiles for the single
    // clear below to reach every cascade.
    viewport.width = float(3 * m_tile);
    viewport.height = float(2 * m_tile);
    device->SetViewport(viewport);
    if (begin_scene)
        device->BeginScene();
    device->Clear(CLEAR_DEPTH, 0, 0, 0, 0, 1.0f, 0);
    return true;
}

bool CShadowCSM2::End(CRendDevice* device, bool end_scene)
{
    // The targets go back before the viewport is set, since the switch would otherwise overwrite
    // it.
    const bool popped = m_atlas && m_atlas->PopTarget(device, m_saved_colour, m_saved_depth);
    m_saved_colour = m_saved_depth = nullptr;
    if (end_scene)
        device->EndScene(0);
    t_viewport viewport = m_saved_viewport;
    // Only the saved rectangle is restored; the depth range is always put back to the full 0..1.
    viewport.min_z = 0.0f;
    viewport.max_z = 1.0f;
    device->SetViewport(viewport);
    device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    device->PopRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS);
    device->PopRenderState(RENDERSTATE_DEPTHBIAS);
    return popped;
}

void CShadowCSM2::SetCascadeViewport(CRendDevice* device, int cascade)
{
    t_viewport viewport;
    // Starts from the current viewport so that its depth range survives and only the rectangle
    // changes.
    device->GetViewport(&viewport);
    const t_cascade& tile = m_cascades[cascade];
    viewport.x = float(tile.tile_x);
    viewport.y = float(tile.tile_y);
    viewport.width = float(tile.tile_w);
    viewport.height = float(tile.tile_h);
    device->SetViewport(viewport);
}

void CShadowCSM2::DebugDraw(CRendDevice* device)
{
    // Draws the whole atlas squeezed into 768 x 256, so each cascade shows as 256 x 128.
    DrawTexturedRect(device, GetDepthTexture(), 0.0f, 0.0f, 768.0f, 256.0f, 0.0f, 0.0f, 1.0f, 1.0f);
}

bool CShadowCSM2::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    if (!path.IsString(0, "SaveCSM"))
        return CBaseObject::CVarCall(path, args, result);
    // Without a colour surface there is nothing to save (and the answer is true).
    bool saved = true;
    if (m_atlas && m_atlas->HasColorTarget()) {
        const std::string file = DebugFilePath(m_core, kSaveFile);
        // An empty path counts as a failed save, and SaveToFile is then not called.
        saved = !file.empty() && m_atlas->SaveToFile(file.c_str(), -1, -1, -1, -1);
    }
    // A caller that passes an empty result tuple still gets the save, just not its outcome.
    if (result.GetSize() >= 1)
        result.SetBool(0, saved ? 1 : 0);
    // True says that the call was handled, even when saving failed; the outcome itself is in
    // result.
    return true;
}
