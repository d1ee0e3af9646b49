// Fixtures of the occlusion-map tests on devices: a started kernel, a core
// over a temporary working folder holding the demo's system effect
// (DATA\HLSL10\system.shader, its script and effect file), the test effect
// shader as "dx_hlsl_shader" and a script server that reads through the
// core's files. The map runs on a recording device whose Direct3D part is a
// headless layer device (render targets, read-back copies and effects are
// real, every device call is journaled, and depth formats can be refused),
// or on the Direct3D device itself. The clock is virtual while a test runs. A
// machine without GL fails these tests.
#pragma once

#include "render/render_fixture.h"

#include "foundation/fs_fixture.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "script/server/script_server.h"
#include "support/render/recording_rend_device.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mesh_test {

// A core whose render device the test gives it.
class CHOMCore : public render_test::CRenderTestCore {
public:
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CRendDevice* m_device = nullptr;
};

// Scripts opened through the core's layered file system.
class CCoreFilesScriptCore : public IScriptCore {
public:
    explicit CCoreFilesScriptCore(CEngineCore* core) : m_core(core), m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override;
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return m_core; }

private:
    CEngineCore* m_core;
    CScriptServer m_server;
};

// The recording device over a headless Direct3D layer device of its own. Each render-target
// request is noted in m_target_requests ("64x64 color 0 depth 21"); those with a depth format in
// m_refused_depth_formats fail.
class CHOMRecordingDevice : public CRecordingRendDevice {
public:
    explicit CHOMRecordingDevice(CEngineCore* core);
    // Shuts down (the servers and their effects) before the layer device goes.
    ~CHOMRecordingDevice() override;
    IDirect3DDevice9* GetD3DDevice() override { return m_d3d_device; }
    CRenderTargetTexture* CreateRenderTargetTexture(int width, int height, int color_format, int depth,
                                                    int depth_format) override;
    void DestroyRenderTargetTexture(CRenderTargetTexture* target) override;

    std::set<int> m_refused_depth_formats;
    std::vector<std::string> m_target_requests;

private:
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_d3d_device = nullptr;
    std::vector<std::unique_ptr<CRenderTargetTexture>> m_targets;
};

// The working folder with the demo's system effect, the core with the test effect shader and the
// script server; the test makes its device (MakeRecordingDevice or MakeDirect3DDevice) and then
// the map (MakeHOM).
class HOMDeviceTest : public render_test::RenderCoreTest {
protected:
    static constexpr int kScreen = 64;

    void SetUp() override;
    void TearDown() override;
    CHOMRecordingDevice* MakeRecordingDevice();
    CRendDeviceDX8* MakeDirect3DDevice();
    CVisibilityHOM_DX* MakeHOM();
    CHOMCore* Core() { return static_cast<CHOMCore*>(m_core.get()); }

    fixture::TempDir m_dir;
    std::unique_ptr<CCoreFilesScriptCore> m_scripts;
    std::unique_ptr<CRendDevice> m_device;
    std::unique_ptr<CVisibilityHOM_DX> m_hom;
};

} // namespace mesh_test
