// The fixture of the renderer's pixel tests: the engine's Direct3D device
// (headless, 64 x 64, depth and stencil, telling the core of its loss and
// reset) over a core whose working folder holds the shipped effects, with the
// renderer started on it (post effects off; AdjustShippedData may change the
// data first); CBlockNode, a placed box of one atom; CMeshNode, a visible
// node of one atom of lit, coloured triangles; and the buffers of a unit cube
// for tests that draw on the device themselves. A machine without GL fails
// these tests.
#pragma once

#include "rbackend/hlsl_fixture.h"
#include "rbackend/renderer/hlsl_renderer.h"

#include "render/dx8/rend_device_dx8.h"
#include "render/vertex/fvf_vertex.h"
#include "support/scene/box_node.h"

#include <memory>
#include <vector>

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

// A box of one atom, the unit cube's buffers drawn with the shader under the world matrix
// diag(size) + centre.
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
    t_unit_cube m_cube;
};

// A core that posts the device's loss and reset as the core events, as the engine's core does.
class CDeviceEventsCore : public CHLSLCore {
public:
    int OnDeviceNotify(int* code) override { return CEngineCore::OnDeviceNotify(code); }
};

// One atom of triangles (position, normal, ARGB colour; clockwise seen from the front) with the
// identity world matrix and the given shader.
class CMeshNode : public scene_support::CBoxNode {
public:
    static constexpr uint32_t kFormat = 0x8 | 0x2 | 0x1;  // FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE
    struct t_vertex {
        float position[3];
        float normal[3];
        uint32_t colour;
    };

    CMeshNode(CScene* scene, CRendDevice* device, CShader* shader, const std::vector<t_vertex>& vertices,
              const std::vector<uint16_t>& indices);
    ~CMeshNode() override;
    int GetRenderAtoms(CRenderAtomRequest* request) override;
    // The atom the node wrote in that frame, as models keep theirs (the water's reflection reads
    // them).
    CRenderAtom* GetCachedRenderAtoms(int32_t frame, int32_t* count) override;

    // The material-context word of the atom (the order of atoms equal in every other key).
    ShaderHandle m_material_word = 0;

private:
    CRendDevice* m_device;
    CShader* m_shader;
    CRenderAtom* m_cached_atom = nullptr;
    int32_t m_cached_frame = -1;
    t_vb_record* m_vb = nullptr;
    t_ib_record* m_ib = nullptr;
    int m_vertices = 0;
    int m_triangles = 0;
};

// The unit cube around the origin in one colour.
std::unique_ptr<CMeshNode> MakeCubeNode(CScene* scene, CRendDevice* device, CShader* shader, uint32_t colour);
// The square of side `size` at depth z facing -z (towards a camera looking along +z), centred
// on (x, y), in one colour.
std::unique_ptr<CMeshNode> MakeQuadNode(CScene* scene, CRendDevice* device, CShader* shader, float x, float y, float z,
                                        float size, uint32_t colour);

// The pixel (column, row from the top) of a world point seen through the view-projection (column
// vectors) on a screen of size x size pixels.
void ScreenPixel(const Matrix44& view_proj, const Vec3& p, int size, int* x, int* y);

class RendererPixelTest : public render_test::RenderCoreTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;
    // The renderer SetUp starts.
    virtual std::unique_ptr<CHLSL_Renderer> NewRenderer();
    // Called once the shipped data and the configuration script are in the working folder,
    // before anything reads them.
    virtual void AdjustShippedData() {}
    // Registers further core factories (the render effects, ...) before the renderer starts.
    virtual void RegisterFactories() {}
    // One frame of the view (its camera and time) through the renderer, read back from the
    // kSize x kSize back buffer.
    std::vector<uint32_t> DrawFrame(const CRenderView& view);

    fixture::TempDir m_dir;
    std::unique_ptr<CCoreScripts> m_scripts;
    std::unique_ptr<CRendDeviceDX8> m_device;
    std::unique_ptr<CHLSL_Renderer> m_renderer;
};

}  // namespace rbackend_test
