// HLSLRendererLayerTest: the core, the shipped effects and the layer device.
#include "rbackend/renderer_layer_fixture.h"

#include "core/server/core_factory.h"
#include "rbackend/shadow/sb_mgr.h"

namespace rbackend_test {

void HLSLRendererLayerTest::SetUp()
{
    RenderCoreTest::SetUp();
    // The base fixture's core is replaced. It is reset first so that it is gone before the
    // CHLSLCore is constructed; assigning directly would have both alive for a moment.
    m_core.reset();
    m_core = std::make_unique<CHLSLCore>();
    CopyShippedRendererData(m_dir);
    ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
    // The factory calls the virtual method each time a shader is made, so a derived fixture can
    // supply its own class.
    RegisterCoreFactory(m_core.get(), "dx_hlsl_shader", [this] { return MakeEffectShader(); });
    CEngineCore* core = m_core.get();
    RegisterCoreFactory(core, "sb_mgr", [core] { return new CShadowBufferMgrImpl(core); });
    m_device = std::make_unique<CRendererLayerDevice>(m_core.get());
    static_cast<CHLSLCore*>(m_core.get())->m_device = m_device.get();
    EXPECT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
    m_device->m_cache = std::make_unique<CShaderCache>(m_device.get());
    // Log lines of the setup are dropped here, so a test reads only its own.
    TakeLines();
}

void HLSLRendererLayerTest::TearDown()
{
    // The renderer goes before the device it was started on, and the core goes last, in the base.
    m_renderer.reset();
    m_device.reset();
    m_scripts.reset();
    RenderCoreTest::TearDown();
}

void HLSLRendererLayerTest::MakeRenderer(const std::string& variables)
{
    m_renderer.reset();
    fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/hlsl_renderer.script",
                       "variables R {\n" + variables + "}\n");
    m_scripts.reset();
    // The server is made only after the new script is on disk.
    m_scripts = std::make_unique<CCoreScripts>(m_core.get());
    m_renderer = NewRenderer();
}

CDX9_HLSL_Shader* HLSLRendererLayerTest::MakeEffectShader() { return new CDX9_HLSL_Shader; }

std::unique_ptr<CHLSL_Renderer> HLSLRendererLayerTest::NewRenderer()
{
    return std::make_unique<CHLSL_Renderer>(m_core.get());
}

} // namespace rbackend_test
