// The device meshes for real, on a headless Direct3D device: the demo's
// generated crate and skinned figure, loaded with the demo's flat-colour
// shaders (read through the core's files, with the generated white texture),
// drawn through the device's buffers and covering the pixels of their
// projected shapes; the figure after a deformation that moves every bone.
#include "mesh/device_mesh_fixture.h"
#include "mesh/hom_fixture.h"
#include "render/texture_fixture.h"

#include "mesh/meshes/d3d_tmesh.h"
#include "mesh/meshes/dmesh.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "render/shader/shader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mesh_test {
namespace {

constexpr uint32_t kClear = 0x000000FFu;  // blue, the back buffer's colour before drawing

// A core whose shader services are those of the render device it is given.
class CDeviceShadersCore : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    uint32_t LoadShader(const char* name) override { return m_device->LoadShader(name); }
    void ReleaseShader(uint32_t handle) override
    {
        if (handle)
            m_device->ReleaseShader(handle);
    }
    uint32_t AddRefShader(uint32_t handle) override { return m_device->AddRefShader(handle); }
    CBaseObject* GetShaderFromHandle(uint32_t handle) override
    {
        return handle ? m_device->GetShaderFromHandle(handle) : nullptr;
    }
    CRendDevice* m_device = nullptr;
};

// Every bone moves by +1.5 on x.
class CShiftedBones : public IMeshBoneSource {
public:
    CShiftedBones() { m_bone.matrix[3] = 15.0f; }
    const t_mesh_bone* GetBone(int) override { return &m_bone; }
    void UpdateBones() override {}
    int GetSkipFlag() override { return 0; }
    float GetFrameTime() override { return 0.0f; }
    t_mesh_bone m_bone;
};

class DeviceMeshOnGL : public render_test::FilesDeviceTest {
protected:
    void SetUp() override
    {
        FilesDeviceTest::SetUp();
        m_core.reset();
        auto core = std::make_unique<CDeviceShadersCore>(m_dir.Path());
        m_shader_core = core.get();
        m_core = std::move(core);
        m_core->SetTexCache("", "TEXCACHE");
        // The demo's flat-colour shaders under the names the generated records give.
        const std::string shaders = CORVANE_SOURCE_DIR "/data/DATA/SHADERS/";
        Write("DATA/MODELS/DEMO/crate.shader", fixture::ReadHostFile(shaders + "color_red.shader"));
        Write("DATA/MODELS/DEMO/figure.shader", fixture::ReadHostFile(shaders + "color_green.shader"));
        Write("DATA/TEXTURES/white.tga",
              fixture::ReadHostFile(std::string(CORVANE_DEMO_GENERATED) + "/DATA/TEXTURES/white.tga"));
        m_gl = MakeDevice();
        m_shader_core->m_device = m_gl;
        TakeLines();
    }
    void TearDown() override
    {
        m_mesh.reset();
        FilesDeviceTest::TearDown();
    }

    // The generated record (after its class name) loaded into the mesh → the mesh, or null.
    template <class TMesh>
    TMesh* Load(const char* file)
    {
        std::unique_ptr<TMesh> mesh = LoadDemoRecord<TMesh>(file, m_core.get());
        if (!mesh)
            return nullptr;
        m_mesh = std::move(mesh);
        return static_cast<TMesh*>(m_mesh.get());
    }

    // One frame: the camera 3 units in front of the point (0, 0.9, 0) looking along +z, the mesh's
    // materials drawn from its buffers pass by pass.
    void DrawFrame(CMesh* mesh, CVertexBuffer* vertices, CIndexBuffer* indices)
    {
        ASSERT_NE(vertices, nullptr);
        ASSERT_NE(indices, nullptr);
        Matrix44 world, view;
        world.SetIdentity();
        view.SetTranslationMatrix(Vec3(0.0f, -9.0f, 30.0f));
        ASSERT_EQ(m_gl->SetTransform(TRANSFORM_WORLD, world), 1);
        ASSERT_EQ(m_gl->SetTransform(TRANSFORM_VIEW, view), 1);
        ASSERT_EQ(m_gl->SetTransform(TRANSFORM_PROJECTION, PerspectiveFov90(5.0f, 1000.0f)), 1);
        ASSERT_EQ(m_gl->SetRenderState(RENDERSTATE_CULLMODE, CULL_NONE), 1);
        ASSERT_EQ(m_gl->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 255, 0, 1.0f, 0), 1);
        ASSERT_EQ(m_gl->BeginScene(), 1);
        for (int m = 0; m < mesh->GetMaterialCount(); ++m) {
            const CMesh::t_material& material = mesh->GetMaterial(m);
            ASSERT_NE(material.shader, nullptr) << material.name.GetTextOrEmpty();
            for (int pass = 0; pass < material.shader->GetPassCount(); ++pass) {
                ASSERT_TRUE(material.shader->BeginPass(pass, m_gl));
                EXPECT_EQ(m_gl->SelectVertexFormat(mesh->GetFVF()), 1);
                EXPECT_EQ(m_gl->SetStreamSource(0, vertices->GetRecord()), 1);
                EXPECT_EQ(m_gl->SetIndices(indices->GetRecord()), 1);
                EXPECT_EQ(m_gl->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, material.min_vertex,
                                                     material.max_vertex - material.min_vertex + 1,
                                                     material.first_index, material.triangle_count),
                          1);
                ASSERT_TRUE(material.shader->EndPass(pass, m_gl));
            }
        }
        ASSERT_EQ(m_gl->EndScene(0), 1);
    }
    // The pixel's colour without alpha.
    uint32_t Colour(int x, int y)
    {
        int width = 0;
        const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_gl->GetD3DDevice(), &width);
        return pixels.empty() ? 0 : pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu;
    }

    CDeviceShadersCore* m_shader_core = nullptr;
    CRendDeviceDX8* m_gl = nullptr;
    std::unique_ptr<CMesh> m_mesh;
};

TEST_F(DeviceMeshOnGL, TheGeneratedCrateDrawsRedOverItsProjectedFaces)
{
    auto* crate = Load<CD3DTMesh>("crate.d3dmesh");
    ASSERT_NE(crate, nullptr) << TakeErrors();
    DrawFrame(crate, crate->GetVertexBuffer(), crate->GetIndexBuffer());
    // The near face (z -5, x -5 .. 5, y 0 .. 10) spans pixels 26 .. 38 across, the box rows
    // 31 .. 43 down (the eye is below its top).
    for (const auto& [x, y] : {std::pair{32, 32}, {27, 35}, {37, 42}})
        EXPECT_EQ(Colour(x, y), 0xFF0000u) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{2, 2}, {20, 32}, {44, 32}, {32, 26}, {32, 50}})
        EXPECT_EQ(Colour(x, y), kClear) << x << ", " << y;
}

TEST_F(DeviceMeshOnGL, TheSkinnedFigureDrawsWhereItsBonesMovedIt)
{
    auto* figure = Load<CDMesh>("figure.dmesh");
    ASSERT_NE(figure, nullptr) << TakeErrors();
    CShiftedBones bones;
    ASSERT_EQ(figure->BindSkeleton(&bones), 1);
    figure->Deform(1, -1);
    DrawFrame(figure, figure->GetVertexBuffer(), figure->GetIndexBuffer());
    // Moved by 15: the chest (x 12 .. 18, y 11 .. 15) around pixel (48, 28), the legs
    // (x 13 .. 17, y 0 .. 8) around (48, 38); nothing is left where the figure stood.
    for (const auto& [x, y] : {std::pair{48, 28}, {48, 38}})
        EXPECT_EQ(Colour(x, y), 0x00FF00u) << x << ", " << y;
    for (const auto& [x, y] : {std::pair{32, 28}, {32, 38}, {8, 32}})
        EXPECT_EQ(Colour(x, y), kClear) << x << ", " << y;
}

} // namespace
} // namespace mesh_test
