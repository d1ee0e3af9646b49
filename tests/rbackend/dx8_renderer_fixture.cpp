// DX8RendererTest: the engine's device on the layer with the renderer started.
#include "rbackend/dx8_renderer_fixture.h"

#include "core/server/core_factory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rbackend_test {

t_unit_cube MakeUnitCube(CRendDevice* device)
{
    // The cross product fixes the winding: swapping u and v of a face would turn its triangles
    // round. Vertices are not shared between faces, because each corner needs a different normal
    // on each of its three faces.
    const float faces[6][3][3] = {  // normal, u, v with u x v = normal
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    const float corner_signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    float vertices[24][6];
    uint16_t indices[36];
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) {
                // Face 0 with corner signs (-1, -1) gives 0.5 * ((1, 0, 0) - (0, 1, 0) - (0, 0,
                // 1)) = (0.5, -0.5, -0.5).
                vertices[f * 4 + c][k] = 0.5f * (faces[f][0][k] + corner_signs[c][0] * faces[f][1][k] +
                                                 corner_signs[c][1] * faces[f][2][k]);
                vertices[f * 4 + c][3 + k] = faces[f][0][k];
            }
        // Two triangles share the diagonal from corner 0 to corner 2; face 1 gets the indices 4,
        // 5, 6, 4, 6, 7.
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[f * 6 + i] = uint16_t(f * 4 + quad[i]);
    }
    t_unit_cube cube;
    cube.vb = device->CreateVertexBuffer(24, t_unit_cube::kFormat, BUFFER_MANAGED);
    cube.ib = device->CreateIndexBuffer(36, BUFFER_MANAGED);
    std::memcpy(device->LockVertexBufferAll(cube.vb, 0, 0), vertices, sizeof(vertices));
    device->UnlockVertexBuffer(cube.vb);
    std::memcpy(device->LockIndexBufferAll(cube.ib, 0, 0), indices, sizeof(indices));
    device->UnlockIndexBuffer(cube.ib);
    return cube;
}

void ReleaseUnitCube(CRendDevice* device, t_unit_cube& cube)
{
    device->ReleaseVertexBuffer(cube.vb);
    device->ReleaseIndexBuffer(cube.ib);
    // Clears the caller's handles, so they no longer point at released buffers.
    cube = t_unit_cube();
}

void DX8RendererTest::SetUp()
{
    RenderCoreTest::SetUp();
    // Destroys the base fixture's core before the replacement is constructed, so the two never
    // exist together.
    m_core.reset();
    m_core = std::make_unique<CHLSLCore>();
    CopyShippedRendererData(m_dir);
    fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/hlsl_renderer.script", "variables R {\n}\n");
    ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
    RegisterCoreFactory(m_core.get(), "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; });
    m_device.reset(static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice()));
    ASSERT_NE(m_device, nullptr);
    // The core gets a plain pointer; m_device keeps the ownership.
    static_cast<CHLSLCore*>(m_core.get())->m_device = m_device.get();
    ASSERT_EQ(m_device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr), 1)
        << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
    m_scripts = std::make_unique<CCoreScripts>(m_core.get());
    m_renderer = std::make_unique<CHLSL_Renderer>(m_core.get());
    ASSERT_EQ(m_renderer->Init(m_device.get()), 1);
}

void DX8RendererTest::TearDown()
{
    // The renderer is null when an assertion ended SetUp early, as TearDown still runs then. Done
    // needs the device, so the renderer goes first.
    if (m_renderer)
        m_renderer->Done(m_device.get());
    m_renderer.reset();
    m_device.reset();
    m_scripts.reset();
    RenderCoreTest::TearDown();
}

} // namespace rbackend_test
