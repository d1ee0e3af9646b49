// RealDeviceRendererTest and CBlockNode.
#include "rbackend/real_device_fixture.h"

#include "core/server/core_factory.h"
#include "mesh/render_atom.h"
#include "render/vertex/fvf_vertex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rbackend_test {

namespace {

// Builds a box that the renderer can draw, and starts a real device and renderer around each test.
// The box fills its buffers once, in its constructor, then answers atom requests from them and
// leaves size and place to the world matrix. SetUp goes from core and files to device, scripts and
// renderer, and TearDown ends the renderer while its device still exists. The format here stands
// for the six floats of a vertex, position then normal.
constexpr uint32_t kBlockFormat = FVF_XYZ | FVF_NORMAL;

} // namespace

CBlockNode::CBlockNode(CScene* scene, CRendDevice* device, CShader* shader, const Vec3& centre, const Vec3& size)
    : CBoxNode(scene), m_device(device), m_shader(shader), m_centre(centre), m_size(size)
{
    const float faces[6][3][3] = {  // normal, u, v with u x v = normal
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    const float corner_signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Each face has four vertices of its own because a shared corner could carry only one normal,
    // hence 24 and not 8.
    float vertices[24][6];
    uint16_t indices[36];
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) {
                // Half of normal ± u ± v puts each coordinate at 0.5 or -0.5: face 0, corner 0
                // gives (0.5, -0.5, -0.5).
                vertices[f * 4 + c][k] = 0.5f * (faces[f][0][k] + corner_signs[c][0] * faces[f][1][k] +
                                                 corner_signs[c][1] * faces[f][2][k]);
                vertices[f * 4 + c][3 + k] = faces[f][0][k];
            }
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[f * 6 + i] = uint16_t(f * 4 + quad[i]);
    }
    m_vb = device->CreateVertexBuffer(24, kBlockFormat, BUFFER_MANAGED);
    m_ib = device->CreateIndexBuffer(36, BUFFER_MANAGED);
    std::memcpy(device->LockVertexBufferAll(m_vb, 0, 0), vertices, sizeof(vertices));
    device->UnlockVertexBuffer(m_vb);
    std::memcpy(device->LockIndexBufferAll(m_ib, 0, 0), indices, sizeof(indices));
    device->UnlockIndexBuffer(m_ib);
}

// The device is held by a raw pointer, so the node has to go before the device does.
CBlockNode::~CBlockNode()
{
    m_device->ReleaseVertexBuffer(m_vb);
    m_device->ReleaseIndexBuffer(m_ib);
}

int CBlockNode::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    if (request->capacity < 1)
        return 0;
    CRenderAtom& atom = request->out[0];
    // Six world entries are set below; the others keep the values of a fresh atom, whatever the
    // slot held before.
    atom = CRenderAtom();
    atom.node = this;
    atom.shader = m_shader;
    atom.vb = m_vb;
    atom.ib = m_ib;
    atom.vertex_format = kBlockFormat;
    atom.prim_count = 12;
    atom.num_vertices = 24;
    // Scale and move share a row, x' = world[0] * x + world[3]: size 2 and centre 3 take 0.5 to 4.
    atom.world[0] = m_size.x;
    atom.world[5] = m_size.y;
    atom.world[10] = m_size.z;
    atom.world[3] = m_centre.x;
    atom.world[7] = m_centre.y;
    atom.world[11] = m_centre.z;
    atom.serial = ++request->serial;
    request->count = 1;
    return 1;
}

void RealDeviceRendererTest::SetUp()
{
    RenderCoreTest::SetUp();
    // Freed first, since the assignment alone would build the new core while the old one still
    // lives.
    m_core.reset();
    m_core = std::make_unique<CDeviceEventsCore>();
    const std::filesystem::path effects = std::filesystem::path(CORVANE_SOURCE_DIR) / "data/DATA/HLSL10";
    for (const auto& entry : std::filesystem::directory_iterator(effects)) {
        std::ifstream in(entry.path(), std::ios::binary);
        fixture::WriteFile(m_dir / ("DATA/HLSL10/" + entry.path().filename().string()),
                           std::string(std::istreambuf_iterator<char>(in), {}));
    }
    fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/hlsl_renderer.script", "variables R {\n}\n");
    ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
    RegisterCoreFactory(m_core.get(), "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; });
    m_device.reset(static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice()));
    ASSERT_NE(m_device, nullptr);
    static_cast<CHLSLCore*>(m_core.get())->m_device = m_device.get();
    ASSERT_EQ(m_device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8 | DEVICE_INIT_CORE, nullptr,
                             nullptr),
              1)
        << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
    m_scripts = std::make_unique<CCoreScripts>(m_core.get());
    m_renderer = std::make_unique<CHLSL_Renderer>(m_core.get());
    ASSERT_EQ(m_renderer->Init(m_device.get()), 1);
}

void RealDeviceRendererTest::TearDown()
{
    // Null when an assertion ended SetUp early, as TearDown runs even then.
    if (m_renderer)
        m_renderer->Done(m_device.get());
    m_renderer.reset();
    m_device.reset();
    m_scripts.reset();
    RenderCoreTest::TearDown();
}

} // namespace rbackend_test
