// The device's base part on the Direct3D device: Init and what it measured,
// the listeners' order around the core, the gamma ramp and its member, the
// statistics line, the static conversions, and the core's constructor.
#include "render_fixture.h"

#include "foundation/ntuple/ntuple.h"

#include <utility>

namespace render_test {
namespace {

class DeviceBaseTest : public RenderDeviceTest {};

TEST_P(DeviceBaseTest, InitGivesAMeasuredDeviceWithTheLayersCapabilities)
{
    int width = 0, height = 0;
    m_device->GetScreenSize(&width, &height);
    EXPECT_EQ(width, kSize);
    EXPECT_EQ(height, kSize);
    // A reference into the device's own caps, not a copy, so it may be used only while this device
    // lives.
    const t_caps& caps = *m_device->GetCaps();
    EXPECT_EQ(caps.ps_major, 3);
    EXPECT_EQ(caps.vs_major, 3);
    EXPECT_EQ(caps.max_simultaneous_textures, 8);
    EXPECT_EQ(caps.occlusion_query, 1);
    EXPECT_EQ(caps.dxt[0], 1);
    EXPECT_EQ(caps.texture_ops[t_caps::TOP_FLAG_MODULATE2X], 1);
    EXPECT_EQ(m_device->GetMaxTextureStages(), 8);
    EXPECT_EQ(m_device->GetShaderTier(), 2);
    EXPECT_EQ(m_device->GetMaxLights(), caps.max_active_lights);
    EXPECT_EQ(m_device->SupportsHWInstancing(), 1);
    EXPECT_EQ(m_device->SupportsATIInstancing(), 0);
    EXPECT_EQ(m_device->QueryDevice(1, 2), 0);
    EXPECT_EQ(m_device->IsTextureFormatSupported(PIXELFORMAT_DXT5), 1);
    EXPECT_EQ(m_device->IsTextureFormatSupported(PIXELFORMAT_NONE), 0);
    EXPECT_EQ(TakeErrors(), "");
}

// A loss reaches the core first and then the listeners in the order they were added, whatever
// their priority. A restore goes by falling priority, 5, 3, 1, and reaches the core last.
TEST_P(DeviceBaseTest, ListenersHearLossInOrderAndRestoreByPriorityAroundTheCore)
{
    CNamedListener a("A"), b("B"), c("C"), gone("gone");
    m_device->AddDeviceListener(&a, 1);
    // Added between the others with the highest priority, so it would show up in both sequences if
    // removing it failed.
    t_device_listener* removed = m_device->AddDeviceListener(&gone, 9);
    m_device->AddDeviceListener(&b, 5);
    m_device->AddDeviceListener(&c, 3);
    EXPECT_EQ(m_device->RemoveDeviceListener(removed), 1);
    // The entry returned by AddDeviceListener is the key for removal, and a key already used is
    // refused with 0.
    EXPECT_EQ(m_device->RemoveDeviceListener(removed), 0);

    m_device->OnDeviceLost();
    m_device->OnDeviceRestored();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"core 2", "A 2", "B 2", "C 2", "B 3", "C 3", "A 3", "core 3"}));

    // Without the core's flag only the listeners hear it.
    MakeDevice(DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8);
    // MakeDevice has replaced the device, so the listener has to be added again.
    m_device->AddDeviceListener(&a, 0);
    Heard().clear();
    m_device->OnDeviceLost();
    m_device->OnDeviceRestored();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"A 2", "A 3"}));
}

// A listener that, when it hears the code, removes an entry of the list (its own or another's).
class CLeavingListener : public CNamedListener {
public:
    CLeavingListener(const char* name, CRendDevice* device, int code)
        : CNamedListener(name), m_device(device), m_code(code)
    {
    }
    int OnDeviceNotify(int* code) override
    {
        // The call is recorded before anything is removed, so a listener that removes itself still
        // appears in Heard().
        CNamedListener::OnDeviceNotify(code);
        if (*code == m_code && m_leave) {
            // The exchange clears m_leave before the removal starts, so one entry is removed at
            // most once even if the same code is heard again.
            EXPECT_EQ(m_device->RemoveDeviceListener(std::exchange(m_leave, nullptr)), 1);
        }
        return 1;
    }
    CRendDevice* m_device;
    int m_code;
    // The entry to remove. While it is null the listener only records.
    t_device_listener* m_leave = nullptr;
};

// The loss visits A, which removes itself, then B, which removes C, then D, which waits for the
// restore. That leaves B and D. On the restore D goes first with priority 9 and removes B, so the
// last loss reaches D alone.
TEST_P(DeviceBaseTest, ListenersMayLeaveOrRemoveOthersWhileTheyAreTold)
{
    MakeDevice(DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8);
    // The listeners keep the plain device pointer, so they are made after MakeDevice has put the
    // new device in place.
    CLeavingListener a("A", m_device.get(), DEVICE_NOTIFY_LOST), b("B", m_device.get(), DEVICE_NOTIFY_LOST),
        d("D", m_device.get(), DEVICE_NOTIFY_RESTORED);
    CNamedListener c("C");
    a.m_leave = m_device->AddDeviceListener(&a, 1);
    t_device_listener* b_entry = m_device->AddDeviceListener(&b, 1);
    b.m_leave = m_device->AddDeviceListener(&c, 1);
    m_device->AddDeviceListener(&d, 9);
    d.m_leave = b_entry;
    Heard().clear();
    m_device->OnDeviceLost();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"A 2", "B 2", "D 2"})) << "C was removed before its turn";
    Heard().clear();
    m_device->OnDeviceRestored();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"D 3"})) << "D removed B before its turn";
    EXPECT_EQ(m_device->RemoveDeviceListener(b_entry), 0) << "removed once";
    Heard().clear();
    m_device->OnDeviceLost();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"D 2"}));
}

TEST_P(DeviceBaseTest, GammaRampsFollowTheCurveAndNeedFullScreenGamma)
{
    D3DGAMMARAMP ramp;
    ASSERT_EQ(m_device->SetGamma(1.0f), 1);
    D3D()->GetGammaRamp(0, &ramp);
    // Gamma 1 is the straight line: the 8-bit level i sits in the high byte of the 16-bit entry.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ramp.red[i], i * 256) << i;
    EXPECT_EQ(0, std::memcmp(ramp.red, ramp.green, sizeof ramp.red));
    EXPECT_EQ(0, std::memcmp(ramp.red, ramp.blue, sizeof ramp.red));

    ASSERT_EQ(m_device->SetGamma(2.0f), 1);
    D3D()->GetGammaRamp(0, &ramp);
    // The entries fit 255 * (i / 255)^(1 / gamma), rounded and then multiplied by 256. For gamma
    // 2, i = 1 gives 15.97, so 16, and i = 128 gives 180.67, so 181.
    EXPECT_EQ(ramp.red[1], 16 * 256);
    EXPECT_EQ(ramp.red[128], 181 * 256);
    EXPECT_EQ(ramp.blue[255], 255 * 256);

    // The reflected member sets the ramp and keeps the value.
    CNTuple::t_item* path_items = nullptr;
    // FromPath hands back the path and its items, and DestroyPath below takes both. The value is a
    // shared scratch tuple and is not destroyed here.
    CNTuple* path = CNTuple::FromPath("gamma", &path_items);
    CNTuple& value = CNTuple::GetScratch();
    value.SetFloat(0, 0.5f);
    EXPECT_TRUE(m_device->WriteCVar(*path, value));
    D3D()->GetGammaRamp(0, &ramp);
    // Gamma 0.5 squares the level: 128 * 128 / 255 = 64.25, so 64.
    EXPECT_EQ(ramp.red[128], 64 * 256);
    // Overwrites the 0.5 just written, so that reading 0.5 back proves ReadCVar filled the tuple.
    value.SetFloat(0, 0.0f);
    EXPECT_TRUE(m_device->ReadCVar(*path, value));
    float read = 0.0f;
    EXPECT_TRUE(value.GetFloat(0, &read));
    EXPECT_EQ(read, 0.5f);
    CNTuple::DestroyPath(path, path_items);

    D3DCAPS9 caps = LayerCaps();
    // With the capability bit cleared in the device's caps, SetGamma must refuse and leave the
    // ramp alone. Entry 128 therefore stays at 64 from gamma 0.5, where gamma 1 would have made it
    // 128.
    caps.Caps2 &= ~D3DCAPS2_FULLSCREENGAMMA;
    ASSERT_EQ(m_device->FillCapsFrom(caps, m_device->GetCaps()), 1);
    EXPECT_EQ(m_device->SetGamma(1.0f), 0);
    D3D()->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[128], 64 * 256);
}

RENDER_BACKENDS(DeviceBaseTest);

TEST(RenderStatistics, TheLineShowsItsWordsInTheirPlaces)
{
    t_render_stats stats;
    // Word i holds 100 + i, so a printed number tells which word it came from: "115 G" is word 15,
    // shown between words 2 and 3.
    for (int i = 0; i < STAT_COUNT; ++i)
        stats.words[i] = 100 + i;
    char line[512];
    const int length = FormatStatsLine(stats, line, sizeof line);
    const std::string expected = "101 t, 102 v, 115 G, 103 DP, 104 RS, 105 TX, 106 SB, 107 TM, 108 VS, 109 PS, "
                                 "110 VB, 111 IB, 117 FX, 118 SP, 119 FVF, 120 LC, 121 SSC, L (122\\245), PF 124";
    EXPECT_EQ(std::string(line), expected);
    EXPECT_EQ(length, int(expected.size()));
    char short_line[8];
    // Eight bytes hold seven characters and the terminator. The answer is the length actually
    // written, not the length the full line would need, as snprintf would give.
    EXPECT_EQ(FormatStatsLine(stats, short_line, sizeof short_line), 7);
    EXPECT_EQ(std::string(short_line), "101 t, ");
}

TEST(RenderConversions, EngineFormatsBecomeDirect3DCodes)
{
    // The channel order in the names is not a guide: U8V8 becomes V8U8, and A16R16G16B16 becomes
    // A16B16G16R16. Shadow buffers become depth formats, while PIXELFORMAT_NONE and the
    // out-of-range -1 both give D3DFMT_UNKNOWN.
    const struct {
        int engine;
        D3DFORMAT d3d;
    } formats[] = {{PIXELFORMAT_A8R8G8B8, D3DFMT_A8R8G8B8}, {PIXELFORMAT_U8V8, D3DFMT_V8U8},
                   {PIXELFORMAT_DXT3, D3DFMT_DXT3},         {PIXELFORMAT_F16R16G16B16A, D3DFMT_A16B16G16R16F},
                   {PIXELFORMAT_A16R16G16B16, D3DFMT_A16B16G16R16}, {PIXELFORMAT_SHADOWBUFFER24, D3DFMT_D24S8},
                   {PIXELFORMAT_SHADOWBUFFER32, D3DFMT_D32}, {PIXELFORMAT_UNKNOWN, D3DFMT_NULL_RT},
                   {PIXELFORMAT_NONE, D3DFMT_UNKNOWN},       {-1, D3DFMT_UNKNOWN}};
    for (const auto& f : formats)
        EXPECT_EQ(CRendDevice::GetD3DFormat(f.engine), f.d3d) << f.engine;

    // In Direct3D's bits 0x112 is position, normal and one texture coordinate set, and 0x208 is a
    // position with two blend weights and two sets. The mask 0x3FC00 has eight bits set, one per
    // coordinate set, which gives the count 8 in 0x882.
    const struct {
        uint32_t engine;
        uint32_t fvf;
    } vertex_formats[] = {{0x8 | 0x2 | 0x400, 0x112}, {0x8 | 0x20 | 0x40 | 0x400 | 0x800, 0x208},
                          {0x10 | 0x1, D3DFVF_XYZRHW | D3DFVF_DIFFUSE}, {0x8 | 0x4 | 0x3FC00, 0x882}};
    for (const auto& v : vertex_formats)
        EXPECT_EQ(CRendDevice::GetD3DVertexFormat(v.engine), v.fvf) << std::hex << v.engine;

    // Direct3D keeps two bits per coordinate set from bit 16 up. A one-component set has the code
    // 3, so set 1 gives 3 << 18 = 0xC0000. Two components have the code 0.
    EXPECT_EQ(CRendDevice::GetTexCoordSizeBits(1, 1), 0xC0000u);
    EXPECT_EQ(CRendDevice::GetTexCoordSizeBits(0, 2), 0u);
    EXPECT_EQ(CRendDevice::MakeRGB(255, 0, 0), 0x00FF0000u);
    EXPECT_EQ(CRendDevice::MakeRGB(1, 2, 3), 0x00010203u);
}

// The core's constructor makes the device; the core render object keeps the device it is given
// and the core finds it again.
TEST_F(RenderCoreTest, TheCoreMakesTheDeviceAndItsRenderObjectKeepsIt)
{
    std::unique_ptr<CBaseObject> core_render(FindCoreConstructor("core_render")(m_core.get(), nullptr));
    auto* keeper = QueryCoreIface<CCoreRenderIface>(core_render.get());
    ASSERT_NE(keeper, nullptr);
    ASSERT_EQ(keeper->Init(m_core.get()), 1);
    CBaseObject* device = m_core->CreateRenderDevice();
    auto* iface = QueryCoreIface<CRenderDeviceIface>(device);
    ASSERT_NE(iface, nullptr);
    auto* rend_device = dynamic_cast<CRendDevice*>(device);
    ASSERT_NE(rend_device, nullptr);
    EXPECT_STREQ(device->GetRTTI()->GetName(), "CRendDevice");
    EXPECT_EQ(rend_device->GetCoreRender(), m_core->GetCoreRender());
    EXPECT_EQ(iface->GetDisplayDevice(), static_cast<IDisplayDevice*>(rend_device));
    // From here the core render object owns the device, so the raw pointers must not be used to
    // delete it.
    keeper->SetRenderDevice(device);
    EXPECT_EQ(keeper->GetRenderDevice(), device);
    EXPECT_EQ(GetCoreRendDevice(m_core.get()), nullptr) << "not handed over with LogHWCaps yet";
    // The core render object deletes the device, which leaves the core's listeners.
    core_render.reset();
    // The device is gone by now. Its pointer serves only as a key to look for, and 0 means the
    // core no longer lists it.
    EXPECT_EQ(m_core->RemoveEventListener(rend_device), 0);
}

} // namespace
} // namespace render_test
