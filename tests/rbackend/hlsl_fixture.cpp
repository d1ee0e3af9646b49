/*
 * Connects effect tests to a real Direct3D 9 device while the recording device keeps the journal
 * of calls and texture loads. SetUp replaces the base class's core, then builds the script host
 * and the device from it, and TearDown releases them in the reverse order. Effect files reach the
 * core through the temporary folder, either copied from the source tree or written by the test,
 * and Load compiles one against the recording device without a script.
 */
#include "rbackend/hlsl_fixture.h"

#include "foundation/io/source_mem.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace rbackend_test {

std::unique_ptr<CSource> CCoreScripts::OpenScriptSource(const char* path)
{
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = m_core->LoadFile(path, &size);
    if (!bytes)
        return nullptr;
    auto source = std::make_unique<CSourceMem>();
    source->SetData(bytes.get(), size_t(size));
    return source;
}

void CopyShippedFile(const fixture::TempDir& dir, const std::string& relative)
{
    // The check does not stop the copy, so a missing file fails the test and also leaves an empty
    // file in the folder.
    std::ifstream in(std::filesystem::path(CORVANE_SOURCE_DIR) / "data" / relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    fixture::WriteFile(dir / relative, std::string(std::istreambuf_iterator<char>(in), {}));
}

void CopyShippedRendererData(const fixture::TempDir& dir)
{
    const std::filesystem::path effects = std::filesystem::path(CORVANE_SOURCE_DIR) / "data/DATA/HLSL10";
    for (const auto& entry : std::filesystem::directory_iterator(effects))
        CopyShippedFile(dir, "DATA/HLSL10/" + entry.path().filename().string());
    CopyShippedFile(dir, "DATA/SCRIPTS/CONFIG/RENDERER/sb_render.script");
    CopyShippedFile(dir, "DATA/SCRIPTS/CONFIG/RENDERER/psys_renderer.script");
    CopyShippedFile(dir, "DATA/SCRIPTS/CONFIG/RENDERER/render_fx.script");
}

CLayerRecordingDevice::CLayerRecordingDevice(CEngineCore* core) : CRecordingRendDevice(core)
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
    EXPECT_EQ(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &pp, &m_d3d_device),
              D3D_OK)
        << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
}

CLayerRecordingDevice::~CLayerRecordingDevice()
{
    // Shutdown runs while the Direct3D device still exists and GetD3DDevice still resolves to this
    // class; in the base destructor neither would hold. The device pointer stays null when
    // CreateDevice failed, hence the test before Release.
    Shutdown();
    if (m_d3d_device)
        m_d3d_device->Release();
    m_d3d->Release();
}

TexHandle CLayerRecordingDevice::LoadTexture(const char* name, uint32_t flags)
{
    m_loads.push_back(std::string(name) + " " + std::to_string(flags));
    return 0;
}

void HLSLShaderTest::SetUp()
{
    RenderCoreTest::SetUp();
    // Destroys the base class's core before the next one is constructed; the assignment alone
    // would have both alive for a moment.
    m_core.reset();
    m_core = std::make_unique<CHLSLCore>();
    // The placeholder makes the effect folder exist before the file systems are mounted.
    fixture::WriteFile(m_dir / "DATA/HLSL10/.keep", "");
    ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
    m_scripts = std::make_unique<CCoreScripts>(m_core.get());
    m_device = std::make_unique<CLayerRecordingDevice>(m_core.get());
    Core()->m_device = m_device.get();
    EXPECT_EQ(m_device->Init(kScreen, kScreen, 0, 0, nullptr, nullptr), 1);
    // Drops the loads and log lines of Init, so a test sees just what it causes itself.
    m_device->m_loads.clear();
    TakeLines();
}

void HLSLShaderTest::TearDown()
{
    // The device and the script host were given a raw pointer to the core, so both go before the
    // base class tears it down.
    m_device.reset();
    m_scripts.reset();
    RenderCoreTest::TearDown();
}

void HLSLShaderTest::WriteData(const std::string& name, const std::string& text)
{
    fixture::WriteFile(m_dir / ("DATA/HLSL10/" + name), text);
}

std::unique_ptr<CDX9_HLSL_Shader> HLSLShaderTest::Load(const std::string& name)
{
    auto shader = std::make_unique<CDX9_HLSL_Shader>();
    shader->SetDevice(m_device.get());
    if (!shader->LoadFXFile(("DATA\\HLSL10\\" + name).c_str()))
        return nullptr;
    return shader;
}

} // namespace rbackend_test
