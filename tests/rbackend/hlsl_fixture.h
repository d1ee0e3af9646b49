// Fixtures of the effect-shader tests: a core over a temporary working
// folder (the test writes effect files and scripts under DATA\HLSL10), a
// script server reading through the core's files, and a recording device
// whose Direct3D part is a headless layer device, so that effects compile
// and draw for real. Texture loads are recorded by name and flags. A
// machine without GL fails these tests.
#pragma once

#include "render/render_fixture.h"

#include "foundation/fs_fixture.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "script/server/script_server.h"
#include "support/render/recording_rend_device.h"

#include <memory>
#include <string>
#include <vector>

namespace rbackend_test {

// A core whose render device the test gives it.
class CHLSLCore : public render_test::CRenderTestCore {
public:
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRendDevice* m_device = nullptr;
};

// Scripts opened through the core's layered file system.
class CCoreScripts : public IScriptCore {
public:
    explicit CCoreScripts(CEngineCore* core) : m_core(core), m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override;
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return m_core; }

private:
    CEngineCore* m_core;
    CScriptServer m_server;
};

// Copies the shipped file data/<relative> of the source tree to <relative> in the folder.
void CopyShippedFile(const fixture::TempDir& dir, const std::string& relative);
// The shipped effect files (DATA/HLSL10) and the configurations of the shadow-buffer renderer,
// the particle renderer and the render effects.
void CopyShippedRendererData(const fixture::TempDir& dir);

// The recording device over a 64 x 64 headless layer device; LoadTexture records "<name> <flags>"
// and answers no texture.
class CLayerRecordingDevice : public CRecordingRendDevice {
public:
    explicit CLayerRecordingDevice(CEngineCore* core);
    ~CLayerRecordingDevice() override;
    IDirect3DDevice9* GetD3DDevice() override { return m_d3d_device; }
    TexHandle LoadTexture(const char* name, uint32_t flags) override;

    std::vector<std::string> m_loads;

private:
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_d3d_device = nullptr;
};

class HLSLShaderTest : public render_test::RenderCoreTest {
protected:
    static constexpr int kScreen = 64;

    void SetUp() override;
    void TearDown() override;
    // Writes DATA\HLSL10\<name> in the working folder.
    void WriteData(const std::string& name, const std::string& text);
    // A shader (not through a script) that loaded DATA\HLSL10\<name> → it, or null.
    std::unique_ptr<CDX9_HLSL_Shader> Load(const std::string& name);
    CHLSLCore* Core() { return static_cast<CHLSLCore*>(m_core.get()); }

    fixture::TempDir m_dir;
    std::unique_ptr<CCoreScripts> m_scripts;
    std::unique_ptr<CLayerRecordingDevice> m_device;
};

} // namespace rbackend_test
