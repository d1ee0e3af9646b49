// The subdivided draw mesh on devices: the adaptor's managed index buffer on
// the recording device (and its refusals), the debug views' calls, and, on
// a headless Direct3D device, a built mesh drawing from its adaptor exactly
// the elements the plane walk returns, and its boxes in the line batch.
#include "mesh/hom_device_fixture.h"

#include "mesh/subdiv/subdiv_indices.h"
#include "support/mesh/draw_subdiv_fakes.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace mesh_test {
namespace {

using testing::HasSubstr;
using Impl = CMeshDrawSubdivImpl;

// Builds subdivided draw meshes whose indices live in a render device buffer and compares what
// reaches the device with what the mesh reports about itself. The helper feeds a triangle list
// through a test source into Build and gives back null when the build is refused, so the tests
// assert on the pointer first. Two tests run on a recording device and count its journal entries
// and lines. The last draws through Direct3D and reads pixels back. A device has to be installed
// in the core before a mesh is built, because the adaptor cannot create its buffer without one.
std::unique_ptr<Impl> BuildOnAdaptor(const std::vector<t_test_triangle>& triangles, int min_triangles)
{
    auto mesh = MakeMeshDrawSubdiv();
    CTestTriangleSource source(triangles);
    Impl::t_build_settings settings;
    settings.min_triangles = min_triangles;
    if (!mesh->Build(&source, MakeMeshDrawSubdivAdaptor(), settings))
        return nullptr;
    return mesh;
}

class DrawSubdivDeviceTest : public HOMDeviceTest {
protected:
    // The fixture's m_device takes ownership and the core gets a plain pointer to the same object,
    // so callers must not delete what is returned. Resetting m_device destroys a device installed
    // earlier, so call this before anything creates buffers.
    CRecordingRendDevice* MakePlainRecordingDevice()
    {
        auto* device = new CRecordingRendDevice(m_core.get());
        m_device.reset(device);
        Core()->m_device = device;
        return device;
    }
};

TEST_F(DrawSubdivDeviceTest, TheAdaptorKeepsAManagedBufferAndRefusesWhatItCannotHold)
{
    auto adaptor = MakeMeshDrawSubdivAdaptor();
    EXPECT_EQ(adaptor->CreateFromList({0, 1, 2}), 0) << "no render device";
    EXPECT_THAT(TakeErrors(), HasSubstr("no render device"));
    CRecordingRendDevice* device = MakePlainRecordingDevice();
    // 65535 is the largest index a 16-bit buffer can hold, so this list sits right at the limit
    // and must pass.
    ASSERT_EQ(adaptor->CreateFromList({0, 1, 2, 2, 1, 65535}), 1);
    EXPECT_THAT(device->Lines("CreateIndexBuffer"), testing::ElementsAre("CreateIndexBuffer 6 0x4"));
    std::vector<int32_t> back;
    ASSERT_EQ(adaptor->ReadToList(&back), 1);
    EXPECT_EQ(back, (std::vector<int32_t>{0, 1, 2, 2, 1, 65535}));
    // Six indices at two bytes each make 12 bytes, although ReadToList hands them back widened to
    // 32 bits.
    EXPECT_EQ(adaptor->GetMemorySize(), 12);
    EXPECT_NE(adaptor->GetDeviceBuffer(), nullptr);
    // 70000 does not fit 16 bits. The refusal leaves the adaptor empty instead of keeping the six
    // earlier indices, which is why the later read returns 0 and the size is 0.
    EXPECT_EQ(adaptor->CreateFromList({0, 70000, 1}), 0);
    EXPECT_EQ(adaptor->GetDeviceBuffer(), nullptr) << "the old buffer went first";
    const uint16_t shorts[3] = {0, 1, 2};
    EXPECT_EQ(adaptor->CreateFromShorts(shorts, 3), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("not supported"));
    EXPECT_EQ(adaptor->ReadToList(&back), 0);
    EXPECT_EQ(adaptor->GetMemorySize(), 0);
}

TEST_F(DrawSubdivDeviceTest, TheDebugViewsDrawBoxesLeavesAndTriangles)
{
    CRecordingRendDevice* device = MakePlainRecordingDevice();
    const t_test_grid grid = MakeTestGrid(4, 2, 1.0f, {0, 1});
    auto mesh = BuildOnAdaptor(grid.triangles, 4);
    ASSERT_NE(mesh, nullptr);
    const int nodes = mesh->GetNodeCount(), leaves = mesh->GetLeafCount();
    // At least one inner node must exist, or the check on the inner boxes' colour would pass with
    // zero lines.
    ASSERT_GT(nodes, leaves);
    const auto count = [&](uint32_t colour) {
        return std::count_if(device->m_lines.begin(), device->m_lines.end(),
                             [&](const auto& line) { return line.colour == colour; });
    };
    // With 0 both kinds of node are drawn, leaves and inner nodes in their own colours, 12 box
    // edges each. With 1, below, only the leaves remain.
    mesh->DebugDrawBoxes(device, 0);
    EXPECT_EQ(count(0xFFFF0080), 12 * leaves);
    EXPECT_EQ(count(0xFF00FF00), 12 * (nodes - leaves));
    device->m_lines.clear();
    mesh->DebugDrawBoxes(device, 1);
    EXPECT_EQ(int(device->m_lines.size()), 12 * leaves);

    device->ClearJournal();
    mesh->DebugDrawLeaves(device);
    int elements = 0;
    for (const auto& node : mesh->GetNodes())
        elements += node.element_count;
    // One draw call is expected per element, not per leaf: a leaf with two materials gives two
    // calls but only one change of render state 40.
    EXPECT_EQ(int(device->Lines("DrawIndexedPrimitive").size()), elements);
    EXPECT_EQ(int(device->Lines("SetRenderState 40 ").size()), leaves);

    device->m_lines.clear();
    CTestVertices vertices(grid.positions);
    mesh->DebugDrawTriangles(device, &vertices);
    // The triangle view adds the leaf boxes to the triangle edges: the 4 x 2 grid has 16
    // triangles, so 48 edge lines come on top of 12 per leaf.
    EXPECT_EQ(int(device->m_lines.size()), 12 * leaves + 3 * int(grid.triangles.size()));
}

TEST_F(DrawSubdivDeviceTest, OnGLTheAdaptorBufferDrawsTheVisibleElementsAndTheBoxesReachTheLineBatch)
{
    CRendDeviceDX8* gl = MakeDirect3DDevice();
    IDirect3DDevice9* d3d = gl->GetD3DDevice();
    ASSERT_NE(d3d, nullptr);
    // An 8 x 8 grid over 0..80; the world transform maps it onto the screen (-1..1).
    const t_test_grid grid = MakeTestGrid(8, 8, 10.0f);
    auto mesh = BuildOnAdaptor(grid.triangles, 0);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->GetIndices()->GetDeviceBuffer(), nullptr);
    // A minimum of 0 splits down to single triangles: 8 x 8 quads of two triangles give 128
    // leaves.
    ASSERT_EQ(mesh->GetLeafCount(), 128);

    // The planes keep the leaves left of x = 39: the triangles of the left half.
    Impl::t_vis_request request;
    SetOpenPlanes(request);
    // The plane keeps points with -x + 39 >= 0. Leaf boxes are grown by 0.5, so the quads starting
    // at x = 40 have boxes from 39.5 and fall outside, while those starting at 30 stay. Four
    // columns of 8 quads with two triangles each give the 64 elements. A plane at 40 would also
    // let the fifth column in.
    request.planes[0][0] = -1.0f;
    request.planes[0][3] = 39.0f;
    std::vector<Impl::t_visible_element> visible;
    mesh->GetVisibleElements(request, &visible);
    ASSERT_EQ(visible.size(), 64u);

    // The member order and size must match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats, then the
    // packed colour. The same size is the stream stride.
    struct t_vertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    IDirect3DVertexBuffer9* vb = nullptr;
    const UINT size = UINT(grid.positions.size() * sizeof(t_vertex));
    ASSERT_EQ(d3d->CreateVertexBuffer(size, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* locked = nullptr;
    ASSERT_EQ(vb->Lock(0, size, &locked, 0), D3D_OK);
    for (size_t i = 0; i < grid.positions.size(); ++i)
        static_cast<t_vertex*>(locked)[i] = {grid.positions[i].x, grid.positions[i].y, 0.25f, 0xFFFFFFFFu};
    vb->Unlock();

    D3DMATRIX world = {}, identity = {};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = identity.m[i][i] = 1.0f;
    // Scaling by 1/40 and moving by -1 takes x = 0 to -1, 40 to 0 and 80 to 1, so the edge of the
    // kept half falls on the middle of the screen. Direct3D multiplies row vectors, hence the
    // translation in row 3.
    world.m[0][0] = world.m[1][1] = 1.0f / 40.0f;
    world.m[3][0] = world.m[3][1] = -1.0f;
    d3d->SetTransform(D3DTS_WORLD, &world);
    d3d->SetTransform(D3DTS_VIEW, &identity);
    d3d->SetTransform(D3DTS_PROJECTION, &identity);
    // With lighting off the white vertex colours reach the screen unchanged, and with culling off
    // the winding of the grid does not matter.
    d3d->SetRenderState(D3DRS_LIGHTING, 0);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_ZENABLE, 0);
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d3d->SetStreamSource(0, vb, 0, sizeof(t_vertex));
    d3d->SetIndices(mesh->GetIndices()->GetDeviceBuffer()->buffer);
    for (const auto& e : visible)
        ASSERT_EQ(d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, e.min_vertex, e.max_vertex - e.min_vertex + 1,
                                            UINT(e.first_index), UINT(e.triangle_count)),
                  D3D_OK);
    d3d->EndScene();
    int width = 0;
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(d3d, &width);
    ASSERT_EQ(width, kScreen);
    // Columns 28 and 36 lie close to the middle on either side, so an element too many or too few
    // near the plane shows up. The three rows cover top, middle and bottom.
    for (int y : {4, 32, 60}) {
        const size_t row = size_t(y) * size_t(kScreen);
        EXPECT_EQ(pixels[row + 4] & 0xFFFFFFu, 0xFFFFFFu) << "left half drawn, row " << y;
        EXPECT_EQ(pixels[row + 28] & 0xFFFFFFu, 0xFFFFFFu) << "left half drawn, row " << y;
        EXPECT_EQ(pixels[row + 36] & 0xFFFFFFu, 0u) << "right half left out, row " << y;
        EXPECT_EQ(pixels[row + 60] & 0xFFFFFFu, 0u) << "right half left out, row " << y;
    }

    // The leaf boxes go through the device's line batch and reach the screen on its flush.
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    mesh->DebugDrawBoxes(gl, 1);
    // The boxes are only queued by the call before. The flush issues the drawing, so it has to
    // come before EndScene.
    EXPECT_EQ(gl->FlushLines3D(), 1);
    d3d->EndScene();
    pixels = render_test::ReadBackBuffer(d3d, &width);
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFFu) == 0xFF0080u; }),
              0);
    // The device holds references to the bound buffers. Unbinding them first lets Release and the
    // mesh's reset drop the last users.
    d3d->SetIndices(nullptr);
    d3d->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    mesh.reset();
}

} // namespace
} // namespace mesh_test
