// The capability record and the questions answered from it: its layout from
// Direct3D's capabilities, forced shader versions, shader tiers, display
// modes and refresh rates, and the shader-profile questions.
#include "render_fixture.h"

#include "render/caps/caps_record.h"
#include "render/caps/device_queries.h"
#include "support/render/recording_rend_device.h"

#include <cstddef>

namespace render_test {
namespace {

// Turns hand-filled D3DCAPS9 structures into t_caps records and checks the fields and the answers
// drawn from them. The plain tests call FillCapsRecord on local structures. The device tests start
// from LayerCaps, change a few members and pass the result through FillCapsFrom into the device's
// own record, so GetCaps and GetShaderTier then answer from the new values. Configuration is
// written before MakeDevice, so the device under test is made with it. The query tests use a
// recording device whose record is swapped with SetCaps, or a scoped list of display modes.
TEST(CapsRecord, FieldsLieInTheRecordsOrder)
{
    // Readers index the record by position.
    EXPECT_EQ(offsetof(t_caps, max_active_lights), 4 * 4u);
    // Expected offsets are a slot index times four bytes, so slot 10 starts at byte 40. A field
    // inserted earlier in the record moves this one and fails here.
    EXPECT_EQ(offsetof(t_caps, fullscreen_gamma), 10 * 4u);
    EXPECT_EQ(offsetof(t_caps, ps_major), 21 * 4u);
    EXPECT_EQ(offsetof(t_caps, texture_ops), 76 * 4u);
    EXPECT_EQ(offsetof(t_caps, src_blend), 114 * 4u);
    EXPECT_EQ(offsetof(t_caps, dxt), 160 * 4u);

    // Starting from zeros means that a field not set below stands for a missing capability.
    D3DCAPS9 d3d = {};
    d3d.DevCaps = D3DDEVCAPS_NPATCHES | D3DDEVCAPS_TEXTUREVIDEOMEMORY;
    // Direct3D numbers texture operations from 1 but their capability bits from 0, hence the minus
    // one: MODULATE2X is operation 5 and sits in bit 4, 0x10.
    d3d.TextureOpCaps = 1u << (D3DTOP_MODULATE2X - 1);
    d3d.ZCmpCaps = D3DPCMPCAPS_LESSEQUAL;
    d3d.SrcBlendCaps = D3DPBLENDCAPS_ZERO;
    d3d.TextureFilterCaps = D3DPTFILTERCAPS_MIPFLINEAR;
    d3d.MaxTextureWidth = 4096;
    d3d.MaxTextureHeight = 2048;
    d3d.PixelShaderVersion = D3DPS_VERSION(2, 0);
    t_caps caps;
    FillCapsRecord(d3d, &caps);
    // This field keeps the masked bit itself, 0x1000000, while texture_vidmem below is reduced to
    // 1. Code that compares npatches with 1 would miss it.
    EXPECT_EQ(caps.npatches, 0x1000000);
    EXPECT_EQ(caps.texture_vidmem, 1);
    // The width was 4096 and the height 2048, so the record has to take the smaller of the two.
    EXPECT_EQ(caps.max_texture_size, 2048);
    EXPECT_EQ(caps.ps_major, 2);
    EXPECT_EQ(caps.fixed_c, 1);
    EXPECT_EQ(std::vector<int32_t>(caps.fixed_d, caps.fixed_d + 8), (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 1, 1}));
    // Walking the whole array also checks the zeros, so a flag landing in a neighbouring slot
    // fails twice.
    for (int i = 0; i < t_caps::TOP_FLAG_COUNT; ++i)
        EXPECT_EQ(caps.texture_ops[i], i == t_caps::TOP_FLAG_MODULATE2X) << i;
    EXPECT_EQ(caps.depth_cmp[t_caps::CMP_FLAG_LESSEQUAL], 1);
    EXPECT_EQ(caps.depth_cmp[t_caps::CMP_FLAG_LESS], 0);
    EXPECT_EQ(caps.src_blend[t_caps::BLEND_FLAG_ZERO], 1);
    EXPECT_EQ(caps.src_blend[t_caps::BLEND_FLAG_ONE], 0);
    // One filter bit was set, yet entries 0, 1 and 10 are 1, so this array does not follow the
    // one-bit, one-entry pattern of those above.
    EXPECT_EQ(std::vector<int32_t>(caps.filters, caps.filters + t_caps::FILTER_FLAG_COUNT),
              (std::vector<int32_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

// Zero lights becomes 4 only when the device lacks hardware transform and lighting; with it, 0
// stays 0. Counts above 512 are cut to 512. The 0xFFFFFFFF case needs an unsigned comparison,
// since read as -1 it would slip under the cap.
TEST(CapsRecord, LightCountsFallBackAndAreCapped)
{
    const struct {
        DWORD lights;
        DWORD dev_caps;
        int32_t expected;
    } cases[] = {{0, 0, 4}, {0, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0}, {8, 0, 8}, {512, 0, 512}, {513, 0, 512},
                 {0xFFFFFFFFu, D3DDEVCAPS_HWTRANSFORMANDLIGHT, 512}};
    for (const auto& c : cases) {
        D3DCAPS9 d3d = {};
        d3d.MaxActiveLights = c.lights;
        d3d.DevCaps = c.dev_caps;
        t_caps caps;
        FillCapsRecord(d3d, &caps);
        EXPECT_EQ(caps.max_active_lights, c.expected) << c.lights;
    }
}

// Adds nothing to the base fixture; it gives these tests a suite of their own for RENDER_BACKENDS
// to instantiate.
class CapsDeviceTest : public RenderDeviceTest {};

// The hardware is given pixel shader 2.0. Forcing 3.0 is ignored silently, 1.4 is applied and
// logged, 2.0 is logged although it changes nothing, and -1 means no forcing.
TEST_P(CapsDeviceTest, ForcedVersionsNeverRaiseTheHardwaresAndAreLogged)
{
    const struct {
        int major, minor;
        int expected_major, expected_minor;
        const char* log;
    } cases[] = {{3, 0, 2, 0, ""}, {1, 4, 1, 4, "Forcing PS version 1.4\n"}, {2, 0, 2, 0, "Forcing PS version 2.0\n"},
                 {-1, -1, 2, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        SetConfig("Render core\\Debug\\force PS ver maj", c.major);
        SetConfig("Render core\\Debug\\force PS ver min", c.minor);
        MakeDevice(kDefaultFlags);
        // Making the device can log the forcing as well, as the last part of this test shows, so
        // those lines are dropped to compare only what FillCapsFrom writes.
        TakeLines();
        D3DCAPS9 d3d = LayerCaps();
        d3d.PixelShaderVersion = D3DPS_VERSION(2, 0);
        ASSERT_EQ(m_device->FillCapsFrom(d3d, m_device->GetCaps()), 1);
        EXPECT_EQ(m_device->GetCaps()->ps_major, c.expected_major);
        EXPECT_EQ(m_device->GetCaps()->ps_minor, c.expected_minor);
        // Forcing the pixel shader version must leave the vertex shader version alone.
        EXPECT_EQ(m_device->GetCaps()->vs_major, 3);
        EXPECT_EQ(TakeLines(), c.log);
    }
    // The pixel shader settings are still -1 from the last case, so only the vertex shader line is
    // expected in the log.
    SetConfig("Render core\\Debug\\force VS ver maj", 1);
    SetConfig("Render core\\Debug\\force VS ver min", 1);
    SetConfig("Render core\\Debug\\Use ref device", 1);
    // The old device is destroyed here and not inside MakeDevice, so that its closing output can
    // be thrown away before the new device logs.
    m_device.reset();
    TakeLines();  // the texture server's report as the last device goes
    MakeDevice(kDefaultFlags);
    EXPECT_EQ(m_device->GetCaps()->vs_major, 1);
    EXPECT_EQ(m_device->GetCaps()->vs_minor, 1);
    EXPECT_EQ(TakeLines(),
              "Render core\\Debug\\Use ref device: no reference device here, the hardware capabilities are used\n"
              "Forcing VS version 1.1\n");
}

// Tier 3 is the fallback, not the best: it results from 3 stages, vertex shader 1.0 or pixel
// shader 1.0, whatever else is good. Above that floor, 2.0 shaders with 8 stages give tier 2, the
// same shaders with 6 stages drop to 1, and 1.1 with 1.3 and 4 stages gives 0.
TEST_P(CapsDeviceTest, ShaderTiersFollowVersionsAndStages)
{
    const struct {
        DWORD vs, ps;
        DWORD stages;
        int tier;
    } cases[] = {
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 8, 2}, {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), 6, 1},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 4), 6, 1}, {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 3), 4, 0},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 3), 3, 3}, {D3DVS_VERSION(1, 0), D3DPS_VERSION(3, 0), 8, 3},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(1, 0), 8, 3},
    };
    for (const auto& c : cases) {
        D3DCAPS9 d3d = LayerCaps();
        d3d.VertexShaderVersion = c.vs;
        d3d.PixelShaderVersion = c.ps;
        d3d.MaxSimultaneousTextures = c.stages;
        ASSERT_EQ(m_device->FillCapsFrom(d3d, m_device->GetCaps()), 1);
        EXPECT_EQ(m_device->GetShaderTier(), c.tier) << std::hex << c.vs << " " << c.ps << std::dec << " " << c.stages;
    }
    // The configured stage limit counts too.
    SetConfig("Render core\\Debug\\max TMUs", 6);
    MakeDevice(kDefaultFlags);
    EXPECT_EQ(m_device->GetMaxTextureStages(), 6);
    EXPECT_EQ(m_device->GetShaderTier(), 1);
}

RENDER_BACKENDS(CapsDeviceTest);

// GetBestRefreshRate takes the lowest listed rate that is not below the request: 75 gives 85, 70
// gives 70. A size that is not listed gives -1.
TEST(DeviceQueries, RefreshRatesAndModesComeFromTheModeList)
{
    // Kept as a named object so that the list stays in place for the whole test.
    const CScopedDisplayModes modes({{1024, 768, 60, D3DFMT_X8R8G8B8},
                                     {1024, 768, 70, D3DFMT_X8R8G8B8},
                                     {1024, 768, 85, D3DFMT_X8R8G8B8},
                                     {640, 480, 60, D3DFMT_R5G6B5}});
    EXPECT_EQ(GetBestRefreshRate(1024, 768, 75), 85);
    EXPECT_EQ(GetBestRefreshRate(1024, 768, 70), 70);
    EXPECT_EQ(GetBestRefreshRate(800, 600, 60), -1);
    // A rate of 0 matches any listed rate. Otherwise the rate must match exactly, so 75 is refused
    // here although GetBestRefreshRate would round it up, and the format must belong to that same
    // size.
    EXPECT_EQ(IsDisplayModeSupported(1024, 768, 0, PIXELFORMAT_X8R8G8B8), 1);
    EXPECT_EQ(IsDisplayModeSupported(1024, 768, 70, PIXELFORMAT_X8R8G8B8), 1);
    EXPECT_EQ(IsDisplayModeSupported(1024, 768, 75, PIXELFORMAT_X8R8G8B8), 0);
    EXPECT_EQ(IsDisplayModeSupported(1024, 768, 0, PIXELFORMAT_R5G6B5), 0);
    EXPECT_EQ(IsDisplayModeSupported(640, 480, 60, PIXELFORMAT_R5G6B5), 1);
}

// Pixel shader 3.0 counts as both 2a and 2b, while plain 2.0 counts as neither. Hardware
// instancing is expected to agree with the vertex shader 3 answer in every case.
TEST(DeviceQueries, ShaderModelQuestionsReadTheRecord)
{
    CRecordingRendDevice device;
    t_caps caps = CRecordingRendDevice::DefaultCaps();
    const struct {
        int ps_major, ps_minor, vs_major;
        int ps2b, ps2a, vs3;
    } cases[] = {{3, 0, 3, 1, 1, 1}, {1, 4, 2, 0, 0, 0}, {2, 0, 2, 0, 0, 0}};
    for (const auto& c : cases) {
        caps.ps_major = c.ps_major;
        caps.ps_minor = c.ps_minor;
        caps.vs_major = c.vs_major;
        device.SetCaps(caps);
        EXPECT_EQ(SupportsPixelShader2b(&device), c.ps2b) << c.ps_major << "." << c.ps_minor;
        EXPECT_EQ(SupportsPixelShader2a(&device), c.ps2a) << c.ps_major << "." << c.ps_minor;
        EXPECT_EQ(SupportsVertexShader3(&device), c.vs3);
        EXPECT_EQ(device.SupportsHWInstancing(), c.vs3);
    }
    EXPECT_EQ(IsDebugRuntime(), 0);
    EXPECT_EQ(SupportsInstancingFormat(&device), 0);
}

// AlphaToCoverageOn puts a special value on the point-size state and AlphaToCoverageOff takes it
// off again, so calls must come in pairs. The two switch values differ only in the top byte, 0x31
// against 0x30. After two pairs the original point size, the bits of 1.0f, is back.
TEST(DeviceQueries, AlphaToCoverageRidesOnThePointSizeStack)
{
    CRecordingRendDevice device;
    ASSERT_EQ(device.SetRenderState(RENDERSTATE_POINTSIZE, 0x3F800000), 1);
    AlphaToCoverageOn(&device, 1);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_POINTSIZE), 0x314D3241);
    AlphaToCoverageOff(&device);
    AlphaToCoverageOn(&device, 0);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_POINTSIZE), 0x304D3241);
    AlphaToCoverageOff(&device);
    EXPECT_EQ(device.GetRenderState(RENDERSTATE_POINTSIZE), 0x3F800000);
}

} // namespace
} // namespace render_test
