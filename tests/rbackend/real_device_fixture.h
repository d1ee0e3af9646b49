// The fixture of the renderer's tests on the engine's own Direct3D device,
// headless: a core over a temporary folder holding the shipped effect files,
// a kSize x kSize device with depth and stencil that tells the core of loss
// and restore (the core posts them as its events), and the renderer started
// on it. CBlockNode is a scene node of
// one atom: a unit cube scaled and placed by its world rows. A machine
// without GL fails these tests.
#pragma once

#include "rbackend/hlsl_fixture.h"
#include "rbackend/renderer/hlsl_renderer.h"

#include "render/dx8/rend_device_dx8.h"
#include "support/scene/box_node.h"

#include <memory>

namespace rbackend_test {

// A box of one atom, 12 triangles with face normals, drawn with the shader: the unit cube around
// the origin under the world matrix diag(size) + centre.
class CBlockNode : public scene_support::CBoxNode {
public:
    CBlockNode(CScene* scene, CRendDevice* device, CShader* shader, const Vec3& centre = Vec3(0, 0, 0),
               const Vec3& size = Vec3(1, 1, 1));
    ~CBlockNode() override;
    int GetRenderAtoms(CRenderAtomRequest* request) override;

private:
    CRendDevice* m_device;
    CShader* m_shader;
    Vec3 m_centre, m_size;
    t_vb_record* m_vb = nullptr;
    t_ib_record* m_ib = nullptr;
};

// A core that posts the device's loss and reset as the core events, as the engine's core does.
class CDeviceEventsCore : public CHLSLCore {
public:
    int OnDeviceNotify(int* code) override { return CEngineCore::OnDeviceNotify(code); }
};

class RealDeviceRendererTest : public render_test::RenderCoreTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;

    fixture::TempDir m_dir;
    std::unique_ptr<CCoreScripts> m_scripts;
    std::unique_ptr<CRendDeviceDX8> m_device;
    std::unique_ptr<CHLSL_Renderer> m_renderer;
};

} // namespace rbackend_test
