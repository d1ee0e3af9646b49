// The debug view of the AI sectors on the Direct3D device (headless, EGL):
// a square sector seen from above covers its pixels in its colour blended at
// half alpha over the clear colour, and leaves the rest clear.
#include "ai_sector_fixture.h"

#include "render/dx8/rend_device_dx8.h"
#include "render/render_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace navigation_test {
namespace {

class AISectorGLTest : public AISectorTest {
protected:
    static constexpr int kSize = 64;

    // Every channel of the pixel within 3 of the colour's.
    static void ExpectColour(uint32_t pixel, int red, int green, int blue)
    {
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), red, 3) << std::hex << pixel;
        EXPECT_NEAR(int((pixel >> 8) & 0xFF), green, 3) << std::hex << pixel;
        EXPECT_NEAR(int(pixel & 0xFF), blue, 3) << std::hex << pixel;
    }
};

TEST_F(AISectorGLTest, ASquareSeenFromAboveIsItsColourAtHalfAlphaOverTheClearColour)
{
    CFilesCore core;
    std::unique_ptr<CRendDeviceDX8> device(static_cast<CRendDeviceDX8*>(core.CreateRenderDevice()));
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH, nullptr, nullptr), 1) << "no OpenGL 3.3 device";
    AddLoop(MakeGraph("room", CAISectorSubdiv::kSectorGraphType, 0xFF8040), Square(-2, -2, 4));
    Build();
    // Looking down the y axis: x to the right, z up the screen, a quarter of a unit to clip space.
    Matrix44 identity, top_down;
    identity.SetIdentity();
    top_down.m[0] = 0.25f;
    top_down.m[6] = 0.25f;
    top_down.m[11] = 0.5f;
    top_down.m[15] = 1.0f;
    ASSERT_EQ(device->SetTransform(TRANSFORM_WORLD, identity), 1);
    ASSERT_EQ(device->SetTransform(TRANSFORM_VIEW, top_down), 1);
    ASSERT_EQ(device->SetTransform(TRANSFORM_PROJECTION, identity), 1);
    ASSERT_EQ(device->SetRenderState(RENDERSTATE_ZENABLE, 0), 1);
    ASSERT_EQ(device->Clear(CLEAR_COLOR, 0x40, 0x40, 0x40, 255, 1.0f, -1), 1);
    ASSERT_EQ(device->BeginScene(), 1);
    m_subdiv->Draw(device.get());
    ASSERT_EQ(device->EndScene(0), 1);
    int width = 0;
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(device->GetD3DDevice(), &width);
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    // 0xFF8040 at alpha 128/255 over 0x404040.
    auto blend = [](int source) { return int(source * 128.0 / 255.0 + 0x40 * 127.0 / 255.0 + 0.5); };
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{20, 20}, std::pair{44, 40}})
        ExpectColour(pixels[size_t(y * width + x)], blend(0xFF), blend(0x80), blend(0x40));
    // Outside the sector and its box.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{61, 30}})
        ExpectColour(pixels[size_t(y * width + x)], 0x40, 0x40, 0x40);
}

}  // namespace
}  // namespace navigation_test
