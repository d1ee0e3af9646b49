// The Direct3D framework: its growable array, the mode sort and the start
// picks over enumeration records a test builds, antialiasing, the device it
// creates on the layer (headless and on an SDL window) and the back buffer
// following the window; the debug font's texture and measures; the "dx_app"
// component.
#include "render_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "platform/font/glyph_font.h"
#include "render/framework/dx_font.h"
#include "render/framework/dx_framework.h"

#include <gmock/gmock.h>

#include <cstdint>

namespace render_test {
namespace {

// All modes share one format, the one AddCombo uses for its adapter, so a pick is decided by size
// and refresh rate.
D3DDISPLAYMODE Mode(UINT width, UINT height, UINT refresh)
{
    return {width, height, refresh, D3DFMT_X8R8G8B8};
}

// Copies the modes into a standard container, which the gmock element matchers can walk.
std::vector<D3DDISPLAYMODE> Modes(const CDXValues<D3DDISPLAYMODE>& values)
{
    std::vector<D3DDISPLAYMODE> modes;
    for (int i = 0; i < values.GetSize(); ++i)
        modes.push_back(values[i]);
    return modes;
}

// Leaves the format out of the comparison. The casts let a test pass plain ints without comparing
// signed with unsigned.
MATCHER_P3(IsMode, width, height, refresh, "")
{
    return arg.Width == UINT(width) && arg.Height == UINT(height) && arg.RefreshRate == UINT(refresh);
}

TEST(DXArray, ValueArraysGrowAndCompareBytesPointerArraysComparePointers)
{
    // With an element size of 0 there is nothing to copy, so adding fails and the array stays
    // empty.
    CDXArray empty(CDXArray::VALUES, 0);
    const int value = 1;
    EXPECT_EQ(empty.Add(&value), E_FAIL);
    EXPECT_EQ(empty.GetSize(), 0);

    CDXValues<int> values;
    // Sixteen values fill the first block and the seventeenth makes it grow.
    for (int i = 0; i < 17; ++i)
        ASSERT_EQ(values.Add(i * 3), S_OK);
    EXPECT_EQ(values.GetCapacity(), 32) << "16 when empty, then twice the old";
    EXPECT_EQ(values[16], 48);
    // 45 is 15 * 3 and was added; 46 is no multiple of 3.
    EXPECT_TRUE(values.Contains(45));
    EXPECT_FALSE(values.Contains(46));
    // Valid indices run from 0 to 16; one past the end gives null instead of an address in the
    // spare capacity.
    EXPECT_EQ(values.GetPtr(17), nullptr);

    int a = 5, b = 5;
    CDXArray pointers(CDXArray::POINTERS);
    ASSERT_EQ(pointers.Add(&a), S_OK);
    // A pointer array stores the address itself and hands it back, not the address of the slot
    // that holds it.
    EXPECT_EQ(pointers.GetPtr(0), &a);
    EXPECT_TRUE(pointers.Contains(&a));
    EXPECT_FALSE(pointers.Contains(&b)) << "the same value elsewhere is another pointer";
}

TEST(DXArray, StorageThatCannotBeHadAnswersOutOfMemory)
{
    const int value = 1;
    // The first block is for 16 elements. At SIZE_MAX / 16 bytes each the product still fits
    // size_t but cannot be allocated; at SIZE_MAX / 2 it overflows. Both must end in the same
    // error, so the multiplication needs a check of its own.
    for (size_t element_size : {SIZE_MAX / 16, SIZE_MAX / 2, size_t(PTRDIFF_MAX) / 8}) {
        CDXArray huge(CDXArray::VALUES, element_size);
        EXPECT_EQ(huge.Add(&value), E_OUTOFMEMORY) << element_size;
        // A failed growth changes neither size nor capacity, and it must come before the copy,
        // since value is far smaller than the claimed element.
        EXPECT_EQ(huge.GetSize(), 0);
        EXPECT_EQ(huge.GetCapacity(), 0);
    }
}

TEST(DXEnumeration, ModesSortBySizeThenFormatThenRefreshRate)
{
    CDXValues<D3DDISPLAYMODE> modes;
    // 1024 x 768 appears with three refresh rates out of order, so only the last sort key can put
    // them right.
    for (const D3DDISPLAYMODE& mode : {Mode(1024, 768, 85), Mode(800, 600, 60), Mode(1024, 768, 60), Mode(1024, 768, 75)})
        modes.Add(mode);
    SortDisplayModes(modes);
    EXPECT_THAT(Modes(modes), testing::ElementsAre(IsMode(800, 600, 60), IsMode(1024, 768, 60), IsMode(1024, 768, 75),
                                                   IsMode(1024, 768, 85)));
}

// An enumeration of one adapter with a HAL device whose combinations a test chooses, and the desktop
// mode it answers.
class DXSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto* adapter = new t_dx_adapter_info;
        m_adapter = adapter;
        m_device = new t_dx_device_info;
        adapter->devices.Add(m_device);
        m_enumeration.adapters.Add(adapter);
        m_enumeration.uses_depth_buffer = true;
        // Captures the fixture, not the mode, so a test can change m_desktop later and the next
        // pick sees the new value.
        m_enumeration.desktop_mode = [this](UINT, D3DDISPLAYMODE* mode) {
            *mode = m_desktop;
            return D3D_OK;
        };
    }
    // Each list gets a single entry, so the outcome of a pick depends only on the two arguments
    // and on the order in which combinations were added.
    t_dx_device_combo* AddCombo(bool windowed, D3DFORMAT back_buffer)
    {
        auto* combo = new t_dx_device_combo;
        combo->adapter_format = D3DFMT_X8R8G8B8;
        combo->back_buffer_format = back_buffer;
        combo->windowed = windowed;
        combo->depth_formats.Add(D3DFMT_D24S8);
        combo->multisample_types.Add(D3DMULTISAMPLE_NONE);
        combo->multisample_qualities.Add(1);
        combo->vertex_processing.Add(VP_PURE_HARDWARE);
        combo->present_intervals.Add(D3DPRESENT_INTERVAL_IMMEDIATE);
        m_device->combos.Add(combo);
        return combo;
    }

    CDXEnumeration m_enumeration;
    // Points into m_enumeration, like m_device below, so that tests can add modes and combinations
    // after SetUp.
    t_dx_adapter_info* m_adapter = nullptr;
    t_dx_device_info* m_device = nullptr;
    D3DDISPLAYMODE m_desktop = Mode(1280, 1024, 75);
};

TEST_F(DXSettingsTest, FullScreenTakesTheDesktopModeElseTheLastModeOfItsWidth)
{
    // No entry equals the desktop's 1280 x 1024 at 75 Hz, so the pick falls back to the width.
    // Three modes are 1280 wide, and the last of them, 1280 x 1024 at 85 Hz, wins.
    for (const D3DDISPLAYMODE& mode : {Mode(1024, 768, 60), Mode(1280, 960, 60), Mode(1280, 1024, 60),
                                       Mode(1280, 1024, 85), Mode(1600, 1200, 60)})
        m_adapter->modes.Add(mode);
    AddCombo(false, D3DFMT_A8R8G8B8);
    // Added second on purpose: the first combination is usable too, but its back buffer format
    // differs from the desktop's.
    t_dx_device_combo* same_format = AddCombo(false, D3DFMT_X8R8G8B8);
    t_dx_settings settings;
    ASSERT_TRUE(PickFullscreenMode(m_enumeration, false, false, &settings));
    EXPECT_FALSE(settings.windowed);
    EXPECT_EQ(settings.fullscreen_half.combo, same_format) << "a back buffer in the desktop format ends the search";
    EXPECT_THAT(settings.fullscreen_half.display_mode, IsMode(1280, 1024, 85));
    EXPECT_EQ(settings.fullscreen_half.depth_format, D3DFMT_D24S8);
    EXPECT_EQ(settings.fullscreen_half.vertex_processing, VP_PURE_HARDWARE);
    // Full screen takes the default interval although the combination lists only the immediate
    // one.
    EXPECT_EQ(settings.fullscreen_half.present_interval, UINT(D3DPRESENT_INTERVAL_DEFAULT));

    // Sorting puts the exact desktop mode between 60 and 85 Hz, so it is no longer the last of its
    // width and can be chosen only by the exact match.
    m_adapter->modes.Add(Mode(1280, 1024, 75));
    SortDisplayModes(m_adapter->modes);
    ASSERT_TRUE(PickFullscreenMode(m_enumeration, false, false, &settings));
    EXPECT_THAT(settings.fullscreen_half.display_mode, IsMode(1280, 1024, 75));

    // Neither the desktop's width: the first mode of the format.
    m_desktop = Mode(1366, 768, 60);
    ASSERT_TRUE(PickFullscreenMode(m_enumeration, false, false, &settings));
    EXPECT_THAT(settings.fullscreen_half.display_mode, IsMode(1024, 768, 60));
    // The last argument demands a reference device, and the enumeration holds only a HAL one.
    EXPECT_FALSE(PickFullscreenMode(m_enumeration, false, true, &settings)) << "no reference device";
}

TEST_F(DXSettingsTest, StartSettingsAreWindowedWheneverAWindowedCombinationExists)
{
    m_adapter->modes.Add(Mode(1280, 1024, 75));
    AddCombo(false, D3DFMT_X8R8G8B8);
    t_dx_settings settings;
    ASSERT_EQ(PickStartSettings(m_enumeration, &settings), S_OK);
    EXPECT_FALSE(settings.windowed) << "only a full-screen choice";

    // Added after the full-screen combination, yet it wins, so the order of the combinations does
    // not decide between the two kinds.
    t_dx_device_combo* windowed = AddCombo(true, D3DFMT_X8R8G8B8);
    ASSERT_EQ(PickStartSettings(m_enumeration, &settings), S_OK);
    EXPECT_TRUE(settings.windowed);
    EXPECT_EQ(settings.windowed_half.combo, windowed);
    EXPECT_THAT(settings.windowed_half.display_mode, IsMode(1280, 1024, 75));
    // The windowed half takes the interval from the combination, unlike the full-screen half.
    EXPECT_EQ(settings.windowed_half.present_interval, UINT(D3DPRESENT_INTERVAL_IMMEDIATE));

    // The adapter and its device remain; without any combination the pick reports that no device
    // fits.
    m_device->combos.DeleteAll();
    EXPECT_EQ(PickStartSettings(m_enumeration, &settings), kDXAppErrorNoCompatibleDevices);
}

TEST(DXAntialiasing, TheQualityIsLimitedByTheLevelsAndNoneLeavesTheValues)
{
    // The highest quality is one less than the levels: a request of 5 with 4 levels gives 3, and 1
    // stays 1. A negative request means none. S_FALSE is refused although it is a success code, so
    // the check must compare with D3D_OK and not just test for success.
    const struct {
        int requested;
        HRESULT check;
        DWORD levels;
        D3DMULTISAMPLE_TYPE type;
        DWORD quality;
    } cases[] = {{5, D3D_OK, 4, D3DMULTISAMPLE_NONMASKABLE, 3},
                 {1, D3D_OK, 4, D3DMULTISAMPLE_NONMASKABLE, 1},
                 {-1, D3D_OK, 4, D3DMULTISAMPLE_NONE, 0},
                 {2, D3DERR_NOTAVAILABLE, 4, D3DMULTISAMPLE_NONE, 0},
                 {2, S_FALSE, 4, D3DMULTISAMPLE_NONE, 0}};
    for (const auto& c : cases) {
        // Without antialiasing the function writes nothing, so callers have to set both values to
        // none beforehand, as here.
        D3DMULTISAMPLE_TYPE type = D3DMULTISAMPLE_NONE;
        DWORD quality = 0;
        PickAntialiasing(c.requested, c.check, c.levels, &type, &quality);
        EXPECT_EQ(type, c.type) << c.requested;
        EXPECT_EQ(quality, c.quality) << c.requested;
    }
}

class DXFrameworkTest : public RenderCoreTest {};

TEST_F(DXFrameworkTest, TheLayerOffersOneHardwareAdapterAndTheDeviceTakesTheRequestedQuality)
{
    // The count is shared by all frameworks, so the test compares with its value at the start and
    // not with 0.
    const int pauses = CDXFramework::GetPauseCount();
    CDXFramework framework(m_core.get());
    // A framework pauses itself when constructed, and a successful Create takes that pause back.
    EXPECT_EQ(CDXFramework::GetPauseCount(), pauses + 1);
    framework.SetWindow(nullptr, 48, 32);
    framework.SetUsesDepthBuffer(true);
    // Narrows the depth formats during the enumeration, so it has to be set before Create.
    framework.SetMinStencilBits(8);
    framework.SetAntialiasingQuality(5);
    ASSERT_EQ(framework.Create(), S_OK);
    EXPECT_EQ(CDXFramework::GetPauseCount(), pauses);

    const CDXEnumeration& enumeration = framework.GetEnumeration();
    ASSERT_EQ(enumeration.adapters.GetSize(), 1);
    const t_dx_adapter_info& adapter = *enumeration.adapters[0];
    ASSERT_EQ(adapter.devices.GetSize(), 1) << "software and reference devices read no caps";
    EXPECT_EQ(adapter.devices[0]->device_type, D3DDEVTYPE_HAL);
    for (int i = 0; i < adapter.devices[0]->combos.GetSize(); ++i) {
        const t_dx_device_combo& combo = *adapter.devices[0]->combos[i];
        ASSERT_EQ(combo.depth_formats.GetSize(), 1);
        EXPECT_EQ(combo.depth_formats[0], D3DFMT_D24S8) << "the only format with 8 stencil bits";
    }

    DWORD levels = 0;
    // Asks the layer for its own limit, so the expected quality does not depend on the machine:
    // with 4 levels, for example, min(5, 3) is 3.
    ASSERT_EQ(framework.GetD3D()->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1,
                                                              D3DMULTISAMPLE_NONMASKABLE, &levels),
              D3D_OK);
    const D3DPRESENT_PARAMETERS& pp = *framework.GetPresentParameters();
    EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONMASKABLE);
    EXPECT_EQ(pp.MultiSampleQuality, std::min<DWORD>(5, levels - 1));
    EXPECT_EQ(pp.BackBufferWidth, 48u) << "a headless client area is the size given";
    EXPECT_EQ(pp.BackBufferHeight, 32u);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(pp.PresentationInterval, UINT(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(framework.GetBackBufferDesc().Width, 48u);

    // Leaves depth and quality unset, to show that both are off unless asked for.
    CDXFramework plain(m_core.get());
    plain.SetWindow(nullptr, 16, 16);
    ASSERT_EQ(plain.Create(), S_OK);
    EXPECT_EQ(plain.GetPresentParameters()->MultiSampleType, D3DMULTISAMPLE_NONE) << "no quality asked: none";
    EXPECT_EQ(plain.GetPresentParameters()->EnableAutoDepthStencil, 0);
}

TEST_F(DXFrameworkTest, AWindowedBackBufferTakesTheClientSizeAndFollowsIt)
{
    StartSdlVideo();
    CPlatformWindow window;
    ASSERT_EQ(window.Create(nullptr, 80, 60, 0, nullptr), 1);
    {
        // The inner scope destroys the framework before the window it was given.
        CDXFramework framework(m_core.get());
        // With a window the size comes from its client area, so the zeros here are not used.
        framework.SetWindow(&window, 0, 0);
        framework.SetUsesDepthBuffer(true);
        ASSERT_EQ(framework.Create(), S_OK);
        EXPECT_TRUE(framework.IsWindowed());
        EXPECT_EQ(framework.GetPresentParameters()->BackBufferWidth, 80u);
        EXPECT_EQ(framework.GetPresentParameters()->BackBufferHeight, 60u);

        window.Resize(100, 70);
        // Again the zeros do not matter: the call reads the window, now 100 x 70, and resets the
        // device because the size has changed.
        ASSERT_EQ(framework.ResizeBackBuffer(0, 0), S_OK);
        EXPECT_EQ(framework.GetPresentParameters()->BackBufferWidth, 100u);
        EXPECT_EQ(framework.GetBackBufferDesc().Height, 70u);

        // The client area kept its size: nothing is reset, whatever size is asked for.
        ASSERT_EQ(framework.ResizeBackBuffer(50, 40), S_OK);
        EXPECT_EQ(framework.GetBackBufferDesc().Width, 100u);
    }
    window.Destroy();
}

class DXFontTest : public RenderDeviceTest {};

TEST_P(DXFontTest, GlyphsAreWhiteWithTheirCoverageInFourAlphaBits)
{
    CDXFont font("Arial", 10, DXFONT_BOLD);
    ASSERT_EQ(font.Build(D3D()), S_OK);
    // The font is named Arial, but its glyphs are Open Sans. The test opens the same face at the
    // same size to get reference measures: 10 points at 96 dpi are 13.33, which MulDiv rounds to
    // 13 pixels.
    std::unique_ptr<CGlyphFont> glyphs = CGlyphFont::OpenSans(EFontWeight::BOLD, MulDiv(10, 96, 72));
    ASSERT_NE(glyphs, nullptr);
    // Adding 9 before the division rounds up in whole numbers: a cell height of 18 gives 63 / 10 =
    // 6, the ceiling of 5.4, with no floating-point error.
    EXPECT_EQ(font.GetSpacing(), (glyphs->GetCellHeight() * 3 + 9) / 10) << "ceil(0.3 x the cell height)";
    EXPECT_EQ(font.GetTextureWidth(), font.GetTextureHeight());
    EXPECT_EQ(font.GetTextureWidth() % 128, 0) << "128 doubled until the alphabet fits";

    D3DSURFACE_DESC desc;
    font.GetTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(font.GetTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int covered = 0, stray = 0;
    for (UINT y = 0; y < desc.Height; ++y) {
        // The pitch counts bytes and may be larger than the visible row, so the step is taken on a
        // byte pointer before the cast to 16-bit texels.
        const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) {
            covered += row[x] != 0;
            // Alpha is the top four bits. A texel such as 0x8FFF is white at about half coverage;
            // any covered texel whose low twelve bits are not all set is stray.
            stray += row[x] != 0 && (row[x] & 0x0FFF) != 0x0FFF;
        }
    }
    font.GetTexture()->UnlockRect(0);
    // Without this floor an empty texture would pass, since it has no stray texels either.
    EXPECT_GT(covered, 500);
    EXPECT_EQ(stray, 0);

    // A character's cell is its advance plus the spacing on both sides, the cell height high.
    const float* tex = font.GetTexCoords('W');
    EXPECT_FLOAT_EQ((tex[2] - tex[0]) * float(font.GetTextureWidth()),
                    float(glyphs->GetAdvance('W') + 2 * font.GetSpacing()));
    EXPECT_FLOAT_EQ((tex[3] - tex[1]) * float(font.GetTextureHeight()), float(glyphs->GetCellHeight()));
}

TEST_P(DXFontTest, MeasuresGiveTheWidestLineAndOneRowPerLine)
{
    CDXFont font("Arial", 10, 0);
    ASSERT_EQ(font.Build(D3D()), S_OK);
    int width = 0, height = 0, two_width = 0, two_height = 0;
    ASSERT_EQ(font.MeasureText("Wide line", &width, &height), S_OK);
    ASSERT_EQ(font.MeasureText("Wide line\nline", &two_width, &two_height), S_OK);
    // The second line is the shorter one, so the width stays that of the first; adding up the
    // lines would give more.
    EXPECT_EQ(two_width, width);
    EXPECT_EQ(two_height, 2 * height);
    EXPECT_EQ(font.MeasureText(nullptr, &width, &height), E_FAIL);
    // Build is enough for measuring, but printing needs a further restore step, and without it the
    // call fails instead of drawing.
    EXPECT_EQ(font.Print(0, 0, 0xFFFFFFFFu, "x", 0), E_FAIL) << "not restored yet";
}

RENDER_BACKENDS(DXFontTest);

TEST_F(RenderCoreTest, TheDXAppComponentIsAPlainBaseObject)
{
    // Each node's callback must run on this core before an object is created by name, because the
    // creation below relies on what the callbacks set up.
    for (const CCoreLinkList::t_node* node = GetCoreLinkList().GetFirst(); node; node = node->next)
        ASSERT_EQ(node->callback(m_core.get()), 1);
    std::unique_ptr<CFactoryObject> app(m_core->CreateObject("dx_app"));
    ASSERT_NE(app, nullptr);
    // The name "dx_app" has no class of its own behind it: the object reports the base class.
    EXPECT_STREQ(app->GetRTTI()->GetName(), "CBaseObject");
}

} // namespace
} // namespace render_test
