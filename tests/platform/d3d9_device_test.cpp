// Device creation, clears, pre-transformed drawing, buffers and device loss.
#include "d3d9_fixture.h"

#include <cstring>

namespace {

// Packed as alpha, red, green, blue from the top byte down, all opaque, and compared directly with
// the pixels read back.
constexpr D3DCOLOR kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

TEST_P(D3D9Test, ClearsAndDrawsPreTransformedQuadOnExactPixels)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // Direct3D 9 pixel centres are integers: [16, 48) x [16, 32) covers exactly those pixels.
    DrawQuad(16.0f, 16.0f, 48.0f, 32.0f, kRed);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    // The first and last covered pixels, then one neighbour beyond each of the four sides. The
    // right and bottom edges are exclusive, so 48 and 32 stay blue.
    EXPECT_PIXEL(pixels, 16, 16, kRed);
    EXPECT_PIXEL(pixels, 47, 31, kRed);
    EXPECT_PIXEL(pixels, 15, 16, kBlue);
    EXPECT_PIXEL(pixels, 48, 16, kBlue);
    EXPECT_PIXEL(pixels, 16, 15, kBlue);
    EXPECT_PIXEL(pixels, 16, 32, kBlue);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_P(D3D9Test, ClearIsLimitedToViewportAndRectangles)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
    const D3DVIEWPORT9 viewport = {8, 8, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    // With no rectangle given, a clear fills the viewport, here pixels 8 to 23 both ways, and not
    // the whole target.
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    const D3DRECT rect = {20, 0, 64, 64};  // inside the viewport only from x 20 to 24
    ASSERT_EQ(m_device->Clear(1, &rect, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    // One pixel on either side of each boundary. The last one, at y = 24, is inside the rectangle
    // but below the viewport, so it keeps the first clear's blue.
    EXPECT_PIXEL(pixels, 7, 8, kBlue);
    EXPECT_PIXEL(pixels, 8, 8, kGreen);
    EXPECT_PIXEL(pixels, 19, 23, kGreen);
    EXPECT_PIXEL(pixels, 20, 23, kRed);
    EXPECT_PIXEL(pixels, 23, 8, kRed);
    EXPECT_PIXEL(pixels, 24, 8, kBlue);
    EXPECT_PIXEL(pixels, 20, 24, kBlue);
}

TEST_P(D3D9Test, NoOverwriteLockAfterDiscardKeepsEarlierVertices)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Room for two quads of four vertices, filled by two separate locks.
    ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(t_rhw_vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kRhwFvf,
                                           D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    void* data = nullptr;
    // Discard gives up the old contents, so it may only come first: a second discard would lose
    // the red quad.
    ASSERT_EQ(buffer->Lock(0, 4 * sizeof(t_rhw_vertex), &data, D3DLOCK_DISCARD), D3D_OK);
    Quad(static_cast<t_rhw_vertex*>(data), 0.0f, 0.0f, 32.0f, 64.0f, kRed);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // No-overwrite promises to leave vertices already written alone, so the buffer must keep the
    // same storage. The returned pointer already stands at vertex 4, so the quad is written from
    // its start.
    ASSERT_EQ(buffer->Lock(4 * sizeof(t_rhw_vertex), 4 * sizeof(t_rhw_vertex), &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    Quad(static_cast<t_rhw_vertex*>(data), 32.0f, 0.0f, 64.0f, 64.0f, kGreen);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);

    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->SetFVF(kRhwFvf), D3D_OK);
    ASSERT_EQ(m_device->SetStreamSource(0, buffer, 0, sizeof(t_rhw_vertex)), D3D_OK);
    // Each strip of two triangles uses four vertices. The second draw starts at vertex 4, and both
    // colours appear only if both locks wrote to the same buffer.
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 10, 10, kRed);
    EXPECT_PIXEL(pixels, 50, 10, kGreen);

    // Out-of-range locks are refused.
    EXPECT_EQ(buffer->Lock(7 * sizeof(t_rhw_vertex), 2 * sizeof(t_rhw_vertex), &data, 0), D3DERR_INVALIDCALL);
    // Unbound first, so that the device no longer refers to the buffer when it is released.
    m_device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

TEST_P(D3D9Test, IndexedDrawWith32BitIndices)
{
    t_rhw_vertex vertices[4];
    Quad(vertices, 0.0f, 0.0f, 64.0f, 64.0f, kGreen);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof vertices, 0, kRhwFvf, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib), D3D_OK);
    void* data = nullptr;
    // A size of zero locks the whole buffer.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices, sizeof vertices);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    // The same two triangles that a strip of four vertices gives. The second is listed as 2, 1, 3
    // to keep the winding of the first, since a strip flips every other triangle.
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    m_device->SetFVF(kRhwFvf);
    m_device->SetStreamSource(0, vb, 0, sizeof(t_rhw_vertex));
    m_device->SetIndices(ib);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    const std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_PIXEL(pixels, 0, 0, kGreen);
    EXPECT_PIXEL(pixels, 63, 63, kGreen);
    vb->Release();
    ib->Release();
}

TEST_P(D3D9Test, OcclusionQueryCountsThePixelsOfAQuad)
{
    IDirect3DQuery9* query = nullptr;
    // A null result pointer only asks whether this query type is supported; nothing is created.
    ASSERT_EQ(m_device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3D_OK);
    ASSERT_EQ(m_device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), D3D_OK);
    DrawQuad(4.0f, 4.0f, 14.0f, 24.0f, kRed);  // 10 x 20 pixels
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    DWORD pixels = 0;
    HRESULT hr;
    // S_FALSE means that the result is still pending. The flush flag submits the queued commands,
    // without which the wait might not end. Any error also leaves the loop and is caught by the
    // check below.
    while ((hr = query->GetData(&pixels, sizeof pixels, D3DGETDATA_FLUSH)) == S_FALSE) {
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(pixels, 200u);
    query->Release();
}

TEST_P(D3D9Test, SimulatedLossReportsLostThenNotResetThenResets)
{
    // A default-pool resource, kept alive on purpose to block the first reset.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target),
              D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    m_device->SimulateDeviceLoss();
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The order of these two calls matters: the first after the loss answers lost, the next that a
    // reset is possible. An extra call in between would shift the answers.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A copy, because the width is changed below and Reset may write to the structure, while m_pp
    // must keep the original settings for the last reset.
    D3DPRESENT_PARAMETERS pp = m_pp;
    // As in Direct3D, a reset waits until every default-pool resource is released.
    EXPECT_EQ(m_device->Reset(&pp), D3DERR_INVALIDCALL);
    // The refused reset leaves the device waiting for another one.
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    pp.BackBufferWidth = 32;
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    // Reset sets the viewport to the whole new back buffer, so its width shows that the new size
    // was taken.
    D3DVIEWPORT9 viewport;
    m_device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The fixture's read-back assumes the original size again.
    pp = m_pp;
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
}

TEST_P(D3D9Test, ReferenceCountsFollowDirect3D)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    // A resource holds its device.
    EXPECT_EQ(m_device->AddRef(), 3u);
    // Three was the fixture's reference, the texture's and the one just added; dropping the last
    // leaves two.
    EXPECT_EQ(m_device->Release(), 2u);
    // A level shares its texture's count.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    // One from creation, one from GetSurfaceLevel and one added here. Releasing through the level
    // lowers the same count.
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(level->Release(), 2u);
    EXPECT_EQ(texture->Release(), 1u);

    // A texture released while bound is unbound everywhere.
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(m_device->SetTexture(3, texture), D3D_OK);
    // Binding adds nothing to the visible count: with the level released only the creation
    // reference is left, so the next release returns 0 although the texture is still bound in two
    // places.
    level->Release();
    EXPECT_EQ(texture->Release(), 0u);
    // Starts as the old pointer, so a null afterwards proves that GetTexture wrote it. It is only
    // compared, never followed.
    IDirect3DBaseTexture9* bound = texture;
    ASSERT_EQ(m_device->GetTexture(3, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetRenderTarget(0, &target), D3D_OK);
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // With its texture gone, target 0 falls back to the back buffer. Both getters add a reference,
    // hence the two releases.
    EXPECT_EQ(target, back);
    target->Release();
    back->Release();
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
}

TEST_P(D3D9Test, CursorAndGammaRampAreKept)
{
    IDirect3DSurface9* image = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &image), D3D_OK);
    EXPECT_EQ(m_device->SetCursorProperties(16, 0, image), D3DERR_INVALIDCALL);  // hot spot outside the image
    ASSERT_EQ(m_device->SetCursorProperties(1, 1, image), D3D_OK);
    m_device->SetCursorPosition(10, 12, 0);
    // ShowCursor returns the previous state, so the first call gives 0 and the second 1.
    EXPECT_EQ(m_device->ShowCursor(1), 0);
    EXPECT_EQ(m_device->ShowCursor(1), 1);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // draws the cursor in a window
    image->Release();

    D3DGAMMARAMP ramp;
    // A falling ramp, so it cannot be mistaken for the usual rising one. The largest entry, 255 *
    // 256 = 65280, still fits in a WORD.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD((255 - i) * 256);
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    // Zeroed first, so the large value expected in red[0] can only come from the device.
    D3DGAMMARAMP read = {};
    m_device->GetGammaRamp(0, &read);
    EXPECT_EQ(read.red[0], 255 * 256);
    EXPECT_EQ(read.blue[255], 0);
}

// Runs every test above once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, D3D9Test, testing::Values(D3D9Backend::kHeadless, D3D9Backend::kSdlOffscreen),
                         D3D9BackendName);

}  // namespace
