// The fixture of the renderer's pixel tests: the engine's own Direct3D
// device (CRendDeviceDX8) on the headless layer, 64 x 64 with depth and
// stencil, a core over a temporary working folder holding the shipped
// effect files and an empty renderer configuration, and the renderer
// started on the device. MakeUnitCube gives the vertex and index buffers of
// a unit cube around the origin. A machine without GL fails these tests.
#pragma once

#include "rbackend/hlsl_fixture.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/dx8/rend_device_dx8.h"
#include "render/vertex/fvf_vertex.h"

#include <memory>

namespace rbackend_test {

// 24 vertices of position and normal (four per face) and 36 16-bit indices, 12 triangles
// clockwise seen from outside.
struct t_unit_cube {
    static constexpr uint32_t kFormat = FVF_XYZ | FVF_NORMAL;
    t_vb_record* vb = nullptr;
    t_ib_record* ib = nullptr;
};
t_unit_cube MakeUnitCube(CRendDevice* device);
void ReleaseUnitCube(CRendDevice* device, t_unit_cube& cube);

class DX8RendererTest : public render_test::RenderCoreTest {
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
