// Adapter identification on the Direct3D layer: the DirectX version, the
// vendor rules, the layer's (NVIDIA) identity, the depth, depth-texture and
// null render-target probes, and the four-sample fetch switch.
#include "render_fixture.h"

#include "render/gpuid/device_id.h"
#include "support/render/recording_rend_device.h"

namespace render_test {
namespace {

// Checks adapter identification at three levels: rules that take the ids as arguments, questions
// about the ids this process has read, and probes run against a real device. The read ids are
// process-wide state, so GetGPUIds has to run before IsNvidiaGPU or IsAtiGPU; one test checks the
// exit when it has not, and the probe fixture makes the call in SetUp. CCountingDevice wraps the
// fixture's Direct3D device to show whether a probe touched it at all.
TEST(AdapterIds, TheDirectXVersionIsNineZeroC)
{
    int major = -1, minor = -1;
    char letter = 'x';
    EXPECT_EQ(QueryDirectXVersion(&major, &minor, &letter), 0);
    EXPECT_EQ(major, 9);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(letter, 'c');
}

TEST(AdapterIds, VendorsAreNamedByTheirIds)
{
    // Vendor 0x12D2 counts as NVIDIA for devices 0x18 and 0x19 but not 0x20, and device 0x18 under
    // another vendor does not count, so both ids matter.
    const struct {
        int32_t device, vendor;
        bool nvidia, ati;
    } cases[] = {{0x0001, 0x10DE, true, false}, {0x18, 0x12D2, true, false}, {0x19, 0x12D2, true, false},
                 {0x20, 0x12D2, false, false},  {0x7000, 0x1002, false, true}, {0x18, 0x8086, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsNvidiaGPUIds(c.device, c.vendor), c.nvidia) << std::hex << c.vendor << " " << c.device;
        EXPECT_EQ(IsAtiGPUIds(c.device, c.vendor), c.ati) << std::hex << c.vendor << " " << c.device;
    }
}

TEST(AdapterIds, TheVendorQuestionsNeedTheIdsRead)
{
    // The threadsafe style runs the statement in a newly started process, so ids read by earlier
    // tests in this one cannot satisfy the assertion.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: nothing has read the ids yet.
    EXPECT_EXIT(IsNvidiaGPU(), testing::ExitedWithCode(255), "ASSERTION failed");
}

TEST(AdapterIds, TheLayersAdapterIsNvidia)
{
    int32_t device = 0, vendor = 0;
    // Must come before the two vendor questions below, which end the process when the ids are
    // unread.
    ASSERT_EQ(GetGPUIds(&device, &vendor), 1);
    EXPECT_EQ(vendor, 0x10DE);
    EXPECT_EQ(device, int32_t(kD3D9AdapterDeviceId));
    EXPECT_TRUE(IsNvidiaGPU());
    EXPECT_FALSE(IsAtiGPU());
}

// A device whose Direct3D device is the fixture's, counting who asks for it.
class CCountingDevice : public CRecordingRendDevice {
public:
    explicit CCountingDevice(IDirect3DDevice9* device) : m_d3d(device) {}
    IDirect3DDevice9* GetD3DDevice() override
    {
        ++m_asked;
        return m_d3d;
    }
    IDirect3DDevice9* m_d3d;
    int m_asked = 0;
};

class AdapterProbesTest : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        int32_t device = 0, vendor = 0;
        ASSERT_EQ(GetGPUIds(&device, &vendor), 1);
    }
};

TEST_P(AdapterProbesTest, TheLayerMakesDepthAndNullTargetsButNoVendorDepthTextures)
{
    int d16 = -1, d24s8 = -1;
    EXPECT_EQ(ProbeDepthTextureFormats(m_device.get(), &d16, &d24s8), 1);
    EXPECT_EQ(d16, 1);
    EXPECT_EQ(d24s8, 1);
    EXPECT_EQ(IsNullRenderTargetSupported(m_device.get()), 1);

    // On NVIDIA hardware the vendor formats are not even tried.
    CCountingDevice counting(D3D());
    int df16 = -1, df24 = -1;
    EXPECT_EQ(DetectDepthTextureFormat(&counting, &df16, &df24), 1);
    EXPECT_EQ(df16, 0);
    EXPECT_EQ(df24, 0);
    // Zero requests for the Direct3D device prove the answer came from the vendor alone, without a
    // trial creation.
    EXPECT_EQ(counting.m_asked, 0);
    EXPECT_EQ(SupportsDF24(m_device.get()), 0);

    IDirect3DTexture9* depth = CreateDepthTexture(m_device.get(), 32, 16, 1);
    ASSERT_NE(depth, nullptr);
    D3DSURFACE_DESC desc;
    depth->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    EXPECT_EQ(desc.Width, 32u);
    // The caller owns the returned texture and must release it while the device still exists.
    SafeRelease(depth);
    EXPECT_EQ(CreateFourccDepthTexture(m_device.get(), 32, 16, 0), nullptr);

    // The core's shadow-map questions.
    int32_t smap16 = -1, smap32 = -1;
    EXPECT_EQ(m_device->QueryNVShadowMaps(&smap16, &smap32), 1);
    EXPECT_EQ(smap16, 1);
    EXPECT_EQ(smap32, 1);
    // Both variables still hold 1 from the previous query, so the zeros show that this call writes
    // them. It returns 1 even though neither format is supported.
    EXPECT_EQ(m_device->QueryATIShadowMaps(&smap16, &smap32), 1);
    EXPECT_EQ(smap16, 0);
    EXPECT_EQ(smap32, 0);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_P(AdapterProbesTest, TheFetchSwitchRestoresTheLodBias)
{
    const RSValue bias = 0x3F000000;  // 0.5
    ASSERT_EQ(m_device->SetSamplerState(2, SAMPLER_MIPMAPLODBIAS, bias), 1);
    // The switch travels through the mip LOD bias state as a four-character code, overwriting the
    // real bias. Each push therefore needs a pop on the same sampler.
    ASSERT_EQ(PushFetch4State(m_device.get(), 2, 1), 1);
    EXPECT_EQ(m_device->GetSamplerState(2, SAMPLER_MIPMAPLODBIAS), RSValue(MakeFourCC('G', 'E', 'T', '4')));
    ASSERT_EQ(PopFetch4State(m_device.get(), 2), 1);
    EXPECT_EQ(m_device->GetSamplerState(2, SAMPLER_MIPMAPLODBIAS), bias);
    // Switching off also writes a code, GET1, so this direction needs its pop just as much.
    ASSERT_EQ(PushFetch4State(m_device.get(), 2, 0), 1);
    EXPECT_EQ(m_device->GetSamplerState(2, SAMPLER_MIPMAPLODBIAS), RSValue(MakeFourCC('G', 'E', 'T', '1')));
    ASSERT_EQ(PopFetch4State(m_device.get(), 2), 1);
    EXPECT_EQ(m_device->GetSamplerState(2, SAMPLER_MIPMAPLODBIAS), bias);
}

RENDER_BACKENDS(AdapterProbesTest);

} // namespace
} // namespace render_test
