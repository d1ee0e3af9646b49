// What the base part of the device draws and switches through the rest of
// the interface: the debug shapes (as 3-D lines), the overdraw view on the
// stencil buffer, and pushing and popping render targets.
#include "render/rend_device.h"

#include "platform/d3d9/d3d9.h"
#include "render/device/rend_geometry.h"

namespace {

// The 12 edges of a box from its 8 corners.
void AddBoxEdges(CRendDevice* device, const Vec3 corners[8], uint32_t colour)
{
    for (const auto& edge : kBoxEdges)
        device->AddLine3D(corners[edge[0]], corners[edge[1]], colour);
}

// Each pixel that passes the depth test adds one to its stencil value; hidden ones leave it alone,
// and the saturating increment stops at the top instead of wrapping to 0. Nothing here clears the
// stencil, so counting goes on from the values already in it.
constexpr RSValue kOverdrawStates[8][2] = {
    {RENDERSTATE_STENCILENABLE, 1},
    {RENDERSTATE_STENCILFUNC, CMP_ALWAYS},
    {RENDERSTATE_STENCILREF, 0},
    {RENDERSTATE_STENCILMASK, 0},
    {RENDERSTATE_STENCILWRITEMASK, RSValue(0xFFFFFFFFu)},
    {RENDERSTATE_STENCILZFAIL, STENCILOP_KEEP},
    {RENDERSTATE_STENCILFAIL, STENCILOP_KEEP},
    {RENDERSTATE_STENCILPASS, STENCILOP_INCRSAT},
};

// With these factors the result is src * src + dst * (1 - src). A pure red fill therefore sets red
// to full and leaves green and blue as they were, which lets the three fills add up.
constexpr RSValue kOverdrawShowStates[4][2] = {
    {RENDERSTATE_ZENABLE, 0},
    {RENDERSTATE_ALPHABLENDENABLE, 1},
    {RENDERSTATE_SRCBLEND, BLEND_SRCCOLOR},
    {RENDERSTATE_DESTBLEND, BLEND_INVSRCCOLOR},
};

} // namespace

void CRendDevice::DrawCross(const Vec3& centre, float half_size, uint32_t colour)
{
    const Vec3 axes[3] = {Vec3(half_size, 0, 0), Vec3(0, half_size, 0), Vec3(0, 0, half_size)};
    for (const Vec3& axis : axes)
        AddLine3D(Vec3Sub(centre, axis), Vec3Add(centre, axis), colour);
}

void CRendDevice::DrawBox(const Vec3& minimum, const Vec3& maximum, uint32_t colour)
{
    Vec3 corners[8];
    AxisBoxCorners(minimum, maximum, corners);
    AddBoxEdges(this, corners, colour);
}

void CRendDevice::DrawOrientedBox(const t_oriented_box& box, uint32_t colour)
{
    const float* m = box.frame.m;
    const Vec3 centre(m[3], m[7], m[11]);
    Vec3 axes[3];
    // Axis a is the first three entries of row a, such as m[4], m[5] and m[6] for a = 1; the
    // fourth entry of each row belongs to the centre.
    for (int a = 0; a < 3; ++a)
        axes[a] = Vec3Scale(Vec3(m[4 * a], m[4 * a + 1], m[4 * a + 2]), box.extents[a]);
    Vec3 corners[8];
    FrameBoxCorners(centre, axes, corners);
    AddBoxEdges(this, corners, colour);
}

void CRendDevice::DrawAxes(const Matrix44& matrix, float length)
{
    static constexpr uint32_t kColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const Vec3 origin = matrix.GetTranslation();
    for (int c = 0; c < 3; ++c) {
        Vec3 axis = matrix.GetColumn(c);
        // Normalised first, so a scale in the matrix does not change the drawn length.
        Vec3Normalize(axis);
        AddLine3D(origin, Vec3Add(origin, Vec3Scale(axis, length)), kColours[c]);
    }
}

// ---- the overdraw view ----

int CRendDevice::BeginOverdrawCount()
{
    // EndOverdrawCount makes the same test, which keeps its pops matched to the pushes made here.
    if (GetBufferBits(BUFFER_STENCIL) <= 0)
        return 1;
    for (const auto& state : kOverdrawStates)
        PushRenderState(int(state[0]), state[1]);
    return 1;
}

int CRendDevice::EndOverdrawCount(int show)
{
    if (GetBufferBits(BUFFER_STENCIL) <= 0)
        return 1;
    if (show) {
        SetTexture(0, nullptr);
        // Clears the colour alone: the counts in the stencil are still to be read, and pixels that
        // no fill reaches keep this backdrop.
        Clear(CLEAR_COLOR, 0, 0, 0, 0, 1.0f, -1);
        for (const auto& state : kOverdrawShowStates)
            PushRenderState(int(state[0]), state[1]);
        // Set, not pushed: these overwrite the values pushed by BeginOverdrawCount, and the pops
        // at the end bring back what was there before it. Keeping the stencil on every outcome
        // stops the fills from changing the counts they test.
        SetRenderState(RENDERSTATE_STENCILZFAIL, STENCILOP_KEEP);
        SetRenderState(RENDERSTATE_STENCILFAIL, STENCILOP_KEEP);
        SetRenderState(RENDERSTATE_STENCILPASS, STENCILOP_KEEP);
        // Against reference 0 the test passes where the count has the masked bit set. A count of 5
        // has bits 0 and 2, so it takes the red and the blue fill and shows magenta; a count of 8
        // has none of the three and shows like 0.
        SetRenderState(RENDERSTATE_STENCILFUNC, CMP_NOTEQUAL);
        SetRenderState(RENDERSTATE_STENCILREF, 0);
        // Bits 0, 1 and 2 of each pixel's count show as red, green and blue. The screen is filled
        // with one pre-transformed quad per bit until the 2-D layer does it.
        static constexpr uint32_t kFills[3][2] = {{1, 0xFFFF0000u}, {2, 0xFF00FF00u}, {4, 0xFF0000FFu}};
        int width = 0, height = 0;
        GetScreenSize(&width, &height);
        SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        for (const auto& fill : kFills) {
            SetRenderState(RENDERSTATE_STENCILMASK, RSValue(fill[0]));
            struct {
                float x, y, z, rhw;
                // The members must keep the order and size that the vertex format names: four
                // floats of position, then the packed colour.
                uint32_t colour;
            } quad[4] = {{0, 0, 0, 1, fill[1]},
                         {float(width), 0, 0, 1, fill[1]},
                         {0, float(height), 0, 1, fill[1]},
                         {float(width), float(height), 0, 1, fill[1]}};
            DrawPrimitiveUP(PRIMITIVE_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, quad, 4);
        }
        for (int i = 3; i >= 0; --i)
            PopRenderState(int(kOverdrawShowStates[i][0]));
    }
    // Runs with or without the display, in the reverse of the push order. The 7 and the 3 above
    // are the last indices of their tables and must follow their sizes.
    for (int i = 7; i >= 0; --i)
        PopRenderState(int(kOverdrawStates[i][0]));
    return 1;
}

// ---- render targets ----

int CRendDevice::PushRenderTarget(int index, IDirect3DSurface9* color, IDirect3DSurface9* depth,
                                  IDirect3DSurface9** saved_color, IDirect3DSurface9** saved_depth)
{
    IDirect3DDevice9* d3d = GetD3DDevice();
    *saved_color = *saved_depth = nullptr;
    // GetRenderTarget and GetDepthStencilSurface each add a reference to the surface they return.
    // The caller holds these until it hands the surfaces to PopRenderTarget, which releases them.
    if (!d3d || FAILED(d3d->GetRenderTarget(DWORD(index), saved_color)))
        return 0;
    // A device without a depth buffer saves none.
    const HRESULT hr = d3d->GetDepthStencilSurface(saved_depth);
    if (FAILED(hr) && hr != D3DERR_NOTFOUND)
        return 0;
    return SUCCEEDED(d3d->SetRenderTarget(DWORD(index), color)) && SUCCEEDED(d3d->SetDepthStencilSurface(depth)) ? 1
                                                                                                                 : 0;
}

int CRendDevice::PopRenderTarget(int index, IDirect3DSurface9* saved_color, IDirect3DSurface9* saved_depth)
{
    IDirect3DDevice9* d3d = GetD3DDevice();
    if (!d3d || FAILED(d3d->SetRenderTarget(DWORD(index), saved_color)))
        return 0;
    // The device holds its own reference once the surface is set, so the one taken by
    // PushRenderTarget can go. The pointers came by value: the caller's copies must not be used
    // again.
    if (saved_color)
        saved_color->Release();
    if (FAILED(d3d->SetDepthStencilSurface(saved_depth)))
        return 0;
    if (saved_depth)
        saved_depth->Release();
    return 1;
}
