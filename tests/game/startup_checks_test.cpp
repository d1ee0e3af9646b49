// The start-up's checks of the machine: each message and whether the start
// goes on, on a stand-in machine and on the Direct3D layer itself.
#include "game/startup/startup_checks.h"

#include "startup_fixture.h"

#include "foundation/kernel/kernel.h"

namespace startup_test {
namespace {

// Runs the checks against a recording device and a settable machine, and reads their messages from
// the headless message boxes instead of a screen.
class StartupChecksTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The message boxes are shared with other tests, so they are emptied both before and after
        // each test.
        m_boxes.m_shown.clear();
        m_device.SetCaps(CRecordingRendDevice::DefaultCaps());
    }
    void TearDown() override { m_boxes.m_shown.clear(); }

    CHeadlessPlatformServices& m_boxes = GetHeadlessPlatformServices();
    CRecordingRendDevice m_device;
    CTestHardware m_hardware;
};

TEST_F(StartupChecksTest, DirectXNineOfAnyMinorAndLetterPasses)
{
    // The major number alone decides: 9.0 passes with no letter, with a and with c, and 10.1
    // passes too, while 8.1 fails although its minor number is higher than that of 9.0.
    const struct {
        int major, minor;
        char letter;
        int passes;
    } cases[] = {{8, 1, 'a', 0}, {7, 0, ' ', 0}, {9, 0, ' ', 1}, {9, 0, 'a', 1}, {9, 0, 'c', 1}, {10, 1, ' ', 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + c.letter);
        m_boxes.m_shown.clear();
        m_hardware.m_major = c.major;
        m_hardware.m_minor = c.minor;
        m_hardware.m_letter = c.letter;
        EXPECT_EQ(CheckDirectXVersion(m_hardware), c.passes);
        EXPECT_EQ(m_boxes.m_shown, c.passes ? std::vector<std::string>{}
                                            : std::vector<std::string>{"DirectX 9.0c required !"});
    }
}

TEST_F(StartupChecksTest, EachCheckShowsItsMessageAndStopsOrWarns)
{
    const std::string kOcclusion = "Occlusion query extension not supported - please update your GPU drivers";
    const std::string kNullTarget =
        "Your system does not support NVidia \"NULL render target\" feature, please update your GPU drivers";
    // One change to a machine that passes everything, with the result and the messages expected
    // for it, in the order they are shown.
    struct t_case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*setup)(CTestHardware&, t_caps&);
        int passes;
        std::vector<std::string> shown;
    };
    // Missing SSE, unreadable ids and missing occlusion queries stop the start; an unknown vendor
    // and a missing NULL target only warn. The warning does not end the checks, so an unknown
    // vendor without occlusion queries shows both messages and then fails. The NULL target message
    // needs an NVIDIA adapter, shader model 3 and at least one of the two depth formats: with D16
    // alone it appears, with neither it does not.
    const t_case cases[] = {
        {"a shader model 3 NVIDIA adapter", [](CTestHardware&, t_caps&) {}, 1, {}},
        {"no SSE", [](CTestHardware& h, t_caps&) { h.m_cpu_features = 1; }, 0, {"CPU with SSE support required"}},
        {"unreadable ids", [](CTestHardware& h, t_caps&) { h.m_ids_readable = 0; }, 0, {"Cannot detect GPU"}},
        {"another vendor", [](CTestHardware& h, t_caps&) { h.m_vendor_id = 0x8086; }, 1, {"Unsupported GPU"}},
        {"0x12D2 but not device 0x18 or 0x19",
         [](CTestHardware& h, t_caps&) { h.m_vendor_id = 0x12D2, h.m_device_id = 0x20; }, 1, {"Unsupported GPU"}},
        {"0x12D2 device 0x19 is NVIDIA", [](CTestHardware& h, t_caps&) { h.m_vendor_id = 0x12D2, h.m_device_id = 0x19; },
         1, {}},
        {"ATI", [](CTestHardware& h, t_caps&) { h.m_vendor_id = kVendorAti, h.m_null_target = 0; }, 1, {}},
        {"no occlusion queries", [](CTestHardware&, t_caps& c) { c.occlusion_query = 0; }, 0, {kOcclusion}},
        {"another vendor without occlusion queries",
         [](CTestHardware& h, t_caps& c) { h.m_vendor_id = 0x8086, c.occlusion_query = 0; }, 0,
         {"Unsupported GPU", kOcclusion}},
        {"NVIDIA without the NULL target", [](CTestHardware& h, t_caps&) { h.m_null_target = 0; }, 1, {kNullTarget}},
        {"NVIDIA with only D16", [](CTestHardware& h, t_caps&) { h.m_null_target = 0, h.m_d24s8 = 0; }, 1,
         {kNullTarget}},
        {"NVIDIA without depth textures",
         [](CTestHardware& h, t_caps&) { h.m_null_target = 0, h.m_d16 = h.m_d24s8 = 0; }, 1, {}},
        {"NVIDIA below shader model 3", [](CTestHardware& h, t_caps& c) { h.m_null_target = 0, c.ps_major = 2; }, 1,
         {}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.m_shown.clear();
        // Fresh hardware and caps for each case, so that no change carries over into the next.
        CTestHardware hardware;
        t_caps caps = CRecordingRendDevice::DefaultCaps();
        c.setup(hardware, caps);
        m_device.SetCaps(caps);
        EXPECT_EQ(CheckProcessorAndGraphics(&m_device, hardware), c.passes);
        EXPECT_EQ(m_boxes.m_shown, c.shown);
    }
}

// The machine's own answers through the Direct3D layer on Mesa.
TEST_F(StartupChecksTest, TheDirect3DLayerPassesEveryCheckSilently)
{
    CStartupHardware hardware;
    int major = 0, minor = 0;
    char letter = 0;
    hardware.QueryDirectXVersion(&major, &minor, &letter);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + letter, "9.0c");
    uint32_t device_id = 0, vendor_id = 0;
    ASSERT_EQ(hardware.GetGPUIds(&device_id, &vendor_id), 1);
    // The device id comes before the vendor id here and in GetGPUIds. Both have the same type, so
    // swapping them would still compile.
    EXPECT_TRUE(IsNvidiaGPUIds(int32_t(device_id), int32_t(vendor_id)));

    // The kernel must be up before the core and the device are made. The inner block destroys the
    // device, then the core, before the kernel shuts down.
    KernelStartup();
    {
        render_test::CRenderTestCore core;
        CRendDeviceDX8 device(&core);
        ASSERT_EQ(device.Init(64, 64, 0, 0, nullptr, nullptr), 1) << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
        // Starting from 0 means that a probe which writes nothing fails the test; the probe after
        // the shutdown starts from 1 for the opposite reason.
        int d16 = 0, d24s8 = 0;
        hardware.ProbeDepthTextureFormats(&device, &d16, &d24s8);
        EXPECT_EQ(d16, 1);
        EXPECT_EQ(d24s8, 1);
        EXPECT_EQ(hardware.IsNullRenderTargetSupported(&device), 1);
        EXPECT_EQ(CheckDirectXVersion(hardware), 1);
        EXPECT_EQ(CheckProcessorAndGraphics(&device, hardware), 1);
        // Covers both checks above: neither a stop nor a warning may have been shown.
        EXPECT_EQ(m_boxes.m_shown, std::vector<std::string>{});
    }
    KernelShutdown();
    // Without a Direct3D device the probes find nothing.
    int d16 = 1, d24s8 = 1;
    // The recording device is no Direct3D device, so the probe has to write 0 to both results
    // instead of leaving them alone.
    hardware.ProbeDepthTextureFormats(&m_device, &d16, &d24s8);
    EXPECT_EQ(d16 + d24s8, 0);
    EXPECT_EQ(hardware.IsNullRenderTargetSupported(&m_device), 0);
}

}  // namespace
}  // namespace startup_test
