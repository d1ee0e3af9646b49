// Clear on the D24S8 device: what a depth clear does to the stencil, and that
// clears ignore the colour and stencil write masks that draws obey. Depth
// and stencil are seen through depth- and stencil-tested draws.
#include "render_fixture.h"

namespace render_test {
namespace {

constexpr uint32_t kRGB = 0x00FFFFFF;
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

class ClearTest : public RenderDeviceTest {
protected:
    // Black, depth 0 and stencil 1 everywhere, through the layer.
    void FillBuffers()
    {
        ASSERT_EQ(D3D()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 0.0f, 1),
                  D3D_OK);
    }

    // A quad over the left half that only the depth test decides (depth 0.5, LESS), and one over
    // the right half that only the stencil test decides (stencil EQUAL 0).
    void DrawProbes()
    {
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_ZENABLE, 1), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_ZFUNC, CMP_LESS), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILENABLE, 0), 1);
        DrawRect(0, 0, kSize / 2, kSize, kGreen);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_ZENABLE, 0), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILENABLE, 1), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILFUNC, CMP_EQUAL), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILREF, 0), 1);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILPASS, STENCILOP_KEEP), 1);
        DrawRect(kSize / 2, 0, kSize, kSize, kBlue);
        ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILENABLE, 0), 1);
    }
    bool DepthCleared() { return (Pixel(8, 8) & kRGB) == (kGreen & kRGB); }
    bool StencilCleared() { return (Pixel(kSize - 8, 8) & kRGB) == (kBlue & kRGB); }
};

TEST_P(ClearTest, TheDeviceMeasuredADepthBufferWithStencil)
{
    EXPECT_EQ(m_device->GetBufferBits(BUFFER_STENCIL), 8);
    EXPECT_EQ(m_device->GetBufferBits(BUFFER_DEPTH), 24);
    EXPECT_EQ(m_device->GetBufferBits(BUFFER_COLOR), 32);
    EXPECT_EQ(m_device->GetColorBufferBytes(), 4);
}

TEST_P(ClearTest, ADepthClearWithAStencilValueClearsTheStencilToo)
{
    const struct {
        uint32_t flags;
        int stencil;
        bool depth, stencil_cleared;
    } cases[] = {
        {CLEAR_DEPTH, 0, true, true},
        {CLEAR_DEPTH, -1, true, false},
        {CLEAR_STENCIL, 0, false, true},
        {CLEAR_COLOR, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " stencil " << c.stencil);
        FillBuffers();
        ASSERT_EQ(m_device->Clear(c.flags, 0, 0, 0, 255, 1.0f, c.stencil), 1);
        DrawProbes();
        EXPECT_EQ(DepthCleared(), c.depth);
        EXPECT_EQ(StencilCleared(), c.stencil_cleared);
    }
}

TEST_P(ClearTest, ClearsIgnoreTheWriteMasksThatDrawsObey)
{
    FillBuffers();
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_COLORWRITEENABLE, 0), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILWRITEMASK, 0), 1);
    ASSERT_EQ(m_device->Clear(CLEAR_COLOR | CLEAR_STENCIL, 255, 0, 0, 255, 1.0f, 0), 1);
    EXPECT_EQ(Pixel(8, 8) & kRGB, kRed & kRGB);

    // Draws obey both masks: no colour is written, and a replacing stencil pass leaves 0.
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_ZENABLE, 0), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILENABLE, 1), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILFUNC, CMP_ALWAYS), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILREF, 1), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILPASS, STENCILOP_REPLACE), 1);
    DrawRect(0, 0, kSize, kSize, kGreen);
    EXPECT_EQ(Pixel(8, 8) & kRGB, kRed & kRGB);

    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_COLORWRITEENABLE, 0xF), 1);
    DrawProbes();
    EXPECT_TRUE(StencilCleared());
    EXPECT_EQ(Pixel(8, 8) & kRGB, kRed & kRGB) << "the depth probe fails: depth stayed 0";
}

RENDER_BACKENDS(ClearTest);

} // namespace
} // namespace render_test
