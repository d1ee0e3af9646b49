// The demo data's textures and font (staged into <build>/demo by the demo
// generator) on a device in a temporary working folder: converted in editor
// mode and read from the cache afterwards, and the default font drawing
// "Hello" beside a rectangle on a headless device and on an SDL window,
// saved as a JPEG screenshot.
#include "render/shader/shader.h"
#include "render/shader/shader_cache.h"
#include "texture_fixture.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace render_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// SetUp fills the folder but makes no device, so a test can choose editor mode before it calls
// MakeDevice.
class DemoDataTest : public FilesDeviceTest {
protected:
    void SetUp() override
    {
        FilesDeviceTest::SetUp();
        CopyDemoData(CORVANE_DEMO_DIR);
    }
    // The engine names of every picture under DATA\TEXTURES.
    std::vector<std::string> DemoTextures()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir / "DATA/TEXTURES")) {
            const std::string ext = entry.path().extension().string();
            // The comparison is case-sensitive: a file ending in ".TGA" would be passed over.
            if (!entry.is_regular_file() || (ext != ".tga" && ext != ".jpg" && ext != ".bmp"))
                continue;
            // The name is built from the path relative to the working folder, then given
            // backslashes: <m_dir>/DATA/TEXTURES/a/b.tga becomes DATA\TEXTURES\a\b.tga.
            std::string name = std::filesystem::relative(entry.path(), m_dir.Path()).string();
            std::replace(name.begin(), name.end(), '/', '\\');
            names.push_back(name);
        }
        return names;
    }
    // Requests every demo picture and loads them in one batch → their handles.
    std::vector<TexHandle> LoadAll()
    {
        // The handles follow the directory walk of this call, whose order the standard library
        // leaves open, so nothing may rely on a handle's position.
        std::vector<TexHandle> handles;
        for (const std::string& name : DemoTextures())
            handles.push_back(Server()->LoadTexture(name.c_str(), 0));
        Server()->LoadDeferred(1);
        return handles;
    }
};

TEST_F(DemoDataTest, TexturesConvertInEditorModeAndLoadFromTheCacheAfterwards)
{
    // Without this floor an empty folder would pass, since the loop over the handles below would
    // check nothing.
    ASSERT_GE(DemoTextures().size(), 8u);
    // The first device exists only to do the conversion, so its handles are dropped. Editor mode
    // is switched off before Restart, so that the second load runs without it.
    m_core->SetEditorMode(1);
    MakeDevice();
    LoadAll();
    EXPECT_EQ(Errors(), "");
    m_core->SetEditorMode(0);
    Restart();
    for (TexHandle handle : LoadAll()) {
        // Zeros make the width check fail if the call answers 1 without filling in a size.
        int width = 0, height = 0, bytes = 0, alpha = 0;
        EXPECT_EQ(m_device->GetTextureInfo(handle, &width, &height, &bytes, &alpha), 1);
        EXPECT_GE(width, 8) << Server()->GetTextureHandleName(handle);
    }
    EXPECT_THAT(TakeLines(), Not(HasSubstr("Unable to load cached bitmap data")));
    EXPECT_EQ(Errors(), "");
    // The default font's picture came from the cache as well.
    ASSERT_NE(Layer()->GetDefaultFont(), nullptr);
    EXPECT_NE(m_device->GetCachedBitmap(Layer()->GetDefaultFont()->texture), nullptr);
    EXPECT_EQ(Layer()->GetDefaultFont()->glyphs.size(), 95u);
}

// Runs the drawing tests once per back-end, with an SDL window only for kSdlOffscreen. The working
// folder is filled first, then the window is made, and the device comes last because it is given
// the window.
class DemoDrawingTest : public DemoDataTest, public testing::WithParamInterface<Backend> {
protected:
    static constexpr int kWidth = 256, kHeight = 192;

    void SetUp() override
    {
        DemoDataTest::SetUp();
        // Stays null for the other back-end, whose device is made without a window.
        CGUIWindow* window = nullptr;
        if (GetParam() == Backend::kSdlOffscreen) {
            // The last argument 0 keeps a driver that the environment has already set.
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            ASSERT_EQ(InitSdlSubsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 1);
            // The static local makes this call run once per process, however many tests use the
            // SDL back-end.
            static const int gl_loaded = SDL_GL_LoadLibrary(nullptr);
            (void)gl_loaded;
            ASSERT_EQ(m_window.Create(nullptr, kWidth, kHeight, 0, nullptr), 1);
            window = &m_window;
        }
        m_core->SetEditorMode(1);
        MakeDevice(nullptr, kWidth, kHeight, window);
    }
    void TearDown() override
    {
        // The device has to go before the window it was made with. Left to the destructors the
        // order would be the reverse, because m_window belongs to this class and m_device to a
        // base, and derived members are destroyed first.
        m_device.reset();
        if (GetParam() == Backend::kSdlOffscreen)
            m_window.Destroy();
        DemoDataTest::TearDown();
    }

    CPlatformWindow m_window;
};

// Whether a colour is near white, and near black.
bool Bright(uint32_t argb) { return ((argb >> 16) & 0xFF) > 160 && ((argb >> 8) & 0xFF) > 160 && (argb & 0xFF) > 160; }
// Alpha is ignored, and a colour may be neither bright nor dark: 0x2040C0 has blue 192, which is
// too high for dark, and red 32, which is too low for bright.
bool Dark(uint32_t argb) { return ((argb >> 16) & 0xFF) < 40 && ((argb >> 8) & 0xFF) < 40 && (argb & 0xFF) < 40; }

TEST_P(DemoDrawingTest, TheDefaultFontWritesHelloBesideARectangle)
{
    ASSERT_EQ(MissingDrawOperation(m_device.get()), "") << "the device's draw operations answer success";
    // Virtual units at a quarter scale: the rectangle covers pixels (16, 16) - (80, 48), the text
    // starts at (128, 100) with glyphs 16 pixels high.
    const float glyph_width = 64, glyph_height = 64;
    m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 0, 255, 1.0f, 0);
    m_device->BeginScene();
    m_device->Begin2D();
    // The third and fourth arguments are a width and a height: x runs from 64 / 4 = 16 to (64 +
    // 256) / 4 = 80, y from 16 to (64 + 128) / 4 = 48.
    Layer()->Rect(64, 64, 256, 128, 0xFF2040C0);
    Layer()->Print(0xFFFFFFFF, 512, 400, glyph_width, glyph_height, "Hello");
    m_device->End2D();
    m_device->EndScene(0);
    // The measured width is in virtual units, hence the division by 4. The cast cuts off the
    // fraction, and the extra 1 keeps a partly covered last column inside the text area.
    const int text_right = 128 + int(Layer()->TextWidth(glyph_width, "Hello") / 4) + 1;
    EXPECT_EQ(Errors(), "");

    int width = 0;
    const std::vector<uint32_t> pixels = ReadBackBuffer(m_device->GetD3DDevice(), &width);
    // The lookup below uses kWidth as the row length, so another width would read the wrong
    // pixels.
    ASSERT_EQ(width, kWidth);
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(kWidth) + size_t(x)]; };
    // (48, 32) is the middle of the rectangle, away from its edges. The mask drops alpha.
    EXPECT_EQ(at(48, 32) & 0xFFFFFF, 0x2040C0u);
    int text_pixels = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Pixels fall into three groups: the text area is counted, the rectangle is skipped,
            // and what remains must still be the black of the clear. The two areas cannot overlap,
            // as one ends at x = 80 and the other starts at 128.
            const bool in_rect = x >= 16 && x < 80 && y >= 16 && y < 48;
            const bool in_text = x >= 128 && x < text_right && y >= 100 && y < 116;
            if (in_text) {
                text_pixels += Bright(at(x, y)) ? 1 : 0;
            } else if (!in_rect) {
                // ASSERT rather than EXPECT, so a wrong background reports one pixel and not up to
                // 256 x 192 of them.
                ASSERT_TRUE(Dark(at(x, y))) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(text_pixels, 40) << "the five letters have strokes";

    const std::string shot = m_dir / "shot.jpg";
    ASSERT_EQ(m_device->SaveScreenshot(shot.c_str(), 0, 0), 1);
    const CImage image = ReadImage("shot.jpg");
    ASSERT_EQ(image.GetWidth(), uint32_t(kWidth));
    CImage argb;
    // The conversion gives 32 bits per pixel, which the cast to uint32_t and the indexing by
    // kWidth depend on.
    ASSERT_TRUE(ConvertImage(image, D3DFMT_A8R8G8B8, false, &argb));
    const auto* decoded = reinterpret_cast<const uint32_t*>(argb.Level(0, 0).data.data());
    // Counts the same text area in the decoded picture. The limit is lower than for the back
    // buffer because JPEG is lossy and blurs thin strokes. A picture saved upside down would fail,
    // as its text would lie in rows 76 to 91.
    int bright = 0;
    for (int y = 100; y < 116; ++y)
        for (int x = 128; x < text_right; ++x)
            bright += Bright(decoded[y * kWidth + x]) ? 1 : 0;
    EXPECT_GT(bright, 20);
    EXPECT_TRUE(Dark(decoded[170 * kWidth + 200])) << "below the text";
}

TEST_P(DemoDrawingTest, TheDemoShadersLoadThroughTheCacheAndDrawTheirColours)
{
    ASSERT_EQ(MissingDrawOperation(m_device.get()), "") << "the device's draw operations answer success";
    // The table pairs a shader's file name with the colour its square must show. The last entry is
    // expected to draw white, yet it too must load under its own path.
    const struct {
        const char* name;
        uint32_t rgb;
    } shaders[] = {
        {"color_red", 0xFF0000},   {"color_green", 0x00FF00},   {"color_blue", 0x0000FF},
        {"color_cyan", 0x00FFFF},  {"color_magenta", 0xFF00FF}, {"color_yellow", 0xFFFF00},
        {"color_white", 0xFFFFFF}, {"color_black", 0x000000},   {"invalid_shader", 0xFFFFFF},
    };
    std::vector<ShaderHandle> handles;
    for (const auto& shader : shaders) {
        const std::string path = std::string("DATA\\SHADERS\\") + shader.name + ".shader";
        handles.push_back(m_device->LoadShader(path.c_str()));
        ASSERT_NE(m_device->GetShaderObject(handles.back()), nullptr) << path;
        EXPECT_STREQ(m_device->GetShaderCache()->GetEntryPath(handles.back()), path.c_str()) << "not the fallback";
    }
    // This comes before the error check and the drawing, so problems with deferred pictures show
    // up in Errors().
    m_device->LoadDeferredTextures(0);
    EXPECT_EQ(Errors(), "");

    // One 16 x 16 square per shader along the top, on a grey background.
    const uint32_t fvf = CRendDevice::GetD3DVertexFormat(1041);
    m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 128, 128, 128, 255, 1.0f, 0);
    m_device->BeginScene();
    for (size_t i = 0; i < handles.size(); ++i) {
        // Squares start 24 pixels apart, leaving gaps of 8. The ninth, i = 8, spans 200 to 216 and
        // still fits the width of 256.
        const float left = float(8 + 24 * i), top = 8, right = left + 16, bottom = top + 16;
        // The corners run round the edge, as a triangle fan needs. The vertices are white, so a
        // red or black square gets its colour from the shader.
        const CGFX2D::t_text_vertex square[4] = {{left, top, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                                 {right, top, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                                 {right, bottom, 0.5f, 1, 0xFFFFFFFF, 1, 1},
                                                 {left, bottom, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
        CShader* shader = m_device->GetShaderObject(handles[i]);
        ASSERT_TRUE(shader->BeginPass(0, m_device.get())) << shaders[i].name;
        m_device->SetVertexShaderHandle(fvf);
        m_device->DrawPrimitiveUP(PRIMITIVE_TRIANGLEFAN, fvf, square, 4);
        shader->EndPass(0, m_device.get());
    }
    m_device->EndScene(0);
    int width = 0;
    const std::vector<uint32_t> pixels = ReadBackBuffer(m_device->GetD3DDevice(), &width);
    ASSERT_EQ(width, kWidth);
    for (size_t i = 0; i < handles.size(); ++i) {
        // Samples pixel (16 + 24 * i, 16), the middle of square i: for i = 2 that is x = 64 in the
        // square from 56 to 72.
        const uint32_t centre = pixels[size_t(16) * size_t(kWidth) + 16 + 24 * i] & 0xFFFFFF;
        EXPECT_EQ(centre, shaders[i].rgb) << shaders[i].name << ": " << std::hex << centre;
        m_device->ReleaseShader(handles[i]);
    }
    // Row 40 lies under the squares, which end at y = 24, so the clear's grey 128 = 0x80 must
    // remain.
    EXPECT_EQ(pixels[size_t(40) * size_t(kWidth) + 16] & 0xFFFFFF, 0x808080u) << "below the squares";
}

RENDER_BACKENDS(DemoDrawingTest);

} // namespace
} // namespace render_test
