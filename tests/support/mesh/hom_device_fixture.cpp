/*
 * Gives occlusion map tests a core over a temporary folder and a choice of two devices: a
 * recording one backed by a real Direct3D 9 layer device, or the core's own. SetUp prepares the
 * files, the core and the effect shader; a test then makes a device and after it the occlusion
 * map. TearDown releases them in the opposite order, because the recording device checks on its
 * way out that nothing still holds its layer device.
 */
#include "mesh/hom_device_fixture.h"

#include "foundation/io/source_mem.h"
#include "foundation/os/timer.h"
#include "render/targets/render_target_texture.h"
#include "support/render/effect_test_shader.h"

#include <algorithm>
#include <string>

namespace mesh_test {

std::unique_ptr<CSource> CCoreFilesScriptCore::OpenScriptSource(const char* path)
{
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = m_core->LoadFile(path, &size);
    if (!bytes)
        return nullptr;
    auto source = std::make_unique<CSourceMem>();
    source->SetData(bytes.get(), size_t(size));
    return source;
}

CHOMRecordingDevice::CHOMRecordingDevice(CEngineCore* core) : CRecordingRendDevice(core)
{
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // A constructor cannot use the fatal ASSERT macros, so a failed creation is only reported here
    // and construction carries on.
    EXPECT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &pp, &m_d3d_device),
              D3D_OK)
        << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
}

CHOMRecordingDevice::~CHOMRecordingDevice()
{
    // The render targets must go before the layer device is released, or their references would
    // keep the count checked below above zero.
    m_targets.clear();
    Shutdown();
    if (m_d3d_device) {
        EXPECT_EQ(m_d3d_device->Release(), 0u) << "resources left on the layer device";
    }
    m_d3d->Release();
}

CRenderTargetTexture* CHOMRecordingDevice::CreateRenderTargetTexture(int width, int height, int color_format,
                                                                     int depth, int depth_format)
{
    // Logged before the refusal test, so refused and failed requests show up too; a 64 x 32
    // request with formats 1 and 2 and depth 1 reads "64x32 color 1 depth 1 2".
    m_target_requests.push_back(std::to_string(width) + "x" + std::to_string(height) + " color " +
                                std::to_string(color_format) + " depth " + std::to_string(depth) + " " +
                                std::to_string(depth_format));
    if (m_refused_depth_formats.count(depth_format))
        return nullptr;
    auto target = std::make_unique<CRenderTargetTexture>(this);
    if (!target->Create(width, height, color_format, depth, depth_format, 0))
        return nullptr;
    m_targets.push_back(std::move(target));
    // The device keeps ownership. The pointer survives growth of the vector, which moves only the
    // unique_ptr, and ends with DestroyRenderTargetTexture or the device.
    return m_targets.back().get();
}

void CHOMRecordingDevice::DestroyRenderTargetTexture(CRenderTargetTexture* target)
{
    // A pointer that is not in the list removes nothing.
    std::erase_if(m_targets, [target](const auto& held) { return held.get() == target; });
}

void HOMDeviceTest::SetUp()
{
    RenderCoreTest::SetUp();
    // The read-back measurement of Init then makes one read and waits for nothing.
    SetVirtualClock(1);
    // A core of the fixture's own kind, with the working folder and the demo's system effect.
    m_core.reset();
    m_core = std::make_unique<CHOMCore>();
    for (const char* name : {"system.shader", "system.script", "system.fx"})
        fixture::WriteFile(m_dir / (std::string("DATA/HLSL10/") + name),
                           fixture::ReadHostFile(std::string(CORVANE_SOURCE_DIR "/data/DATA/HLSL10/") + name));
    // The effect files are already in the folder by now, and the shader is registered only once
    // the mount has succeeded.
    ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
    ASSERT_EQ(RegisterTestEffectShader(m_core.get()), 1);
    m_scripts = std::make_unique<CCoreFilesScriptCore>(m_core.get());
    TakeLines();
}

void HOMDeviceTest::TearDown()
{
    m_hom.reset();
    m_device.reset();
    m_scripts.reset();
    RenderCoreTest::TearDown();
    SetVirtualClock(0);
}

CHOMRecordingDevice* HOMDeviceTest::MakeRecordingDevice()
{
    auto* device = new CHOMRecordingDevice(m_core.get());
    m_device.reset(device);
    // The core gets its device pointer before Init runs, while m_device holds the ownership.
    Core()->m_device = device;
    EXPECT_EQ(device->Init(kScreen, kScreen, 0, 0, nullptr, nullptr), 1);
    return device;
}

CRendDeviceDX8* HOMDeviceTest::MakeDirect3DDevice()
{
    // The unchecked cast relies on CHOMCore creating a CRendDeviceDX8.
    auto* device = static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice());
    m_device.reset(device);
    Core()->m_device = device;
    EXPECT_EQ(device->Init(kScreen, kScreen, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr), 1)
        << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
    return device;
}

CVisibilityHOM_DX* HOMDeviceTest::MakeHOM()
{
    m_hom = std::make_unique<CVisibilityHOM_DX>(m_core.get());
    return m_hom.get();
}

} // namespace mesh_test
