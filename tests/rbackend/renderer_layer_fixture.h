// The fixture of the renderer's tests on the headless layer device: a core
// over a temporary working folder holding the shipped effect files, the
// effect-shader (MakeEffectShader) and shadow-buffer-manager factories, and a 64 x 64 layer
// recording device with a shader cache, real (counted) render targets and a
// back buffer of the test's size. MakeRenderer writes the configuration
// script and makes the renderer; Init starts it on the device. A machine
// without GL fails these tests.
#pragma once

#include "rbackend/hlsl_fixture.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/shader/shader_cache.h"
#include "render/targets/render_target_texture.h"

#include <memory>
#include <string>

namespace rbackend_test {

// The layer device with a shader cache, real render targets (counted) and a back buffer of the
// test's size.
class CRendererLayerDevice : public CLayerRecordingDevice {
public:
    explicit CRendererLayerDevice(CEngineCore* core) : CLayerRecordingDevice(core) {}
    ~CRendererLayerDevice() override { m_cache.reset(); }
    CShaderCache* GetShaderCache() override { return m_cache.get(); }
    CRenderTargetTexture* CreateRenderTargetTexture(int width, int height, int colour, int depth,
                                                    int depth_format) override
    {
        auto target = std::make_unique<CRenderTargetTexture>(this);
        if (!target->Create(width, height, colour, depth, depth_format, 0))
            return nullptr;
        ++m_live_targets;
        return target.release();
    }
    void DestroyRenderTargetTexture(CRenderTargetTexture* target) override
    {
        --m_live_targets;
        delete target;
    }
    void GetScreenSize(int* width, int* height) override
    {
        *width = m_back_width;
        *height = m_back_height;
    }

    std::unique_ptr<CShaderCache> m_cache;
    int m_live_targets = 0;
    int m_back_width = 640, m_back_height = 480;
};

class HLSLRendererLayerTest : public render_test::RenderCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the configuration script with the variable lines and makes the renderer over a fresh
    // script server.
    void MakeRenderer(const std::string& variables = "");
    int Init() { return m_renderer->Init(m_device.get()); }
    // What the core's "dx_hlsl_shader" factory makes (the effect shaders of the renderer).
    virtual CDX9_HLSL_Shader* MakeEffectShader();
    // The renderer MakeRenderer makes.
    virtual std::unique_ptr<CHLSL_Renderer> NewRenderer();

    fixture::TempDir m_dir;
    std::unique_ptr<CCoreScripts> m_scripts;
    std::unique_ptr<CRendererLayerDevice> m_device;
    std::unique_ptr<CHLSL_Renderer> m_renderer;
};

} // namespace rbackend_test
