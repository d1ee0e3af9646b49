// RendererPixelTest and CMeshNode.
#include "rbackend/pixel_fixture.h"

#include "core/server/core_factory.h"
#include "mesh/render_atom.h"
#include "render/render_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rbackend_test {
namespace {

// The unit cube around the origin: 24 corners (four per face) of position and normal, and 36
// indices, 12 triangles clockwise seen from outside.
struct t_cube_geometry {
    // Elements 0 to 2 are the position and 3 to 5 the normal, 24 bytes a corner. MakeUnitCube
    // copies the whole array into a vertex buffer, so this layout has to match
    // t_unit_cube::kFormat.
    float vertices[24][6];
    uint16_t indices[36];
};
t_cube_geometry UnitCubeGeometry()
{
    // Keeping u x v = normal is what gives all six faces the same winding; swapping u and v in one
    // row would turn that face inside out.
    const float faces[6][3][3] = {  // normal, u, v with u x v = normal
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    // The corners run around the face. On the -z face, where u is y and v is x, they go bottom
    // left, top left, top right, bottom right, which is clockwise for a viewer at -z.
    const float corner_signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    t_cube_geometry cube;
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k) {
                // The normal moves the corner out to the face and the signs spread it along u and
                // v. Corner 0 of the +x face is 0.5 * (1, -1, -1) = (0.5, -0.5, -0.5).
                cube.vertices[f * 4 + c][k] = 0.5f * (faces[f][0][k] + corner_signs[c][0] * faces[f][1][k] +
                                                      corner_signs[c][1] * faces[f][2][k]);
                cube.vertices[f * 4 + c][3 + k] = faces[f][0][k];
            }
        // Two triangles sharing the diagonal from corner 0 to corner 2, shifted by four corners
        // per face: the last face gets 20, 21, 22, 20, 22, 23.
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            cube.indices[f * 6 + i] = uint16_t(f * 4 + quad[i]);
    }
    return cube;
}

// The request's one atom of the node: cleared, then the shader, buffers and counts, the identity
// world rows and the next serial → the atom; null (count 0) without room.
CRenderAtom* OneAtom(CRenderAtomRequest* request, CGeometryNode* node, CShader* shader, t_vb_record* vb,
                     t_ib_record* ib, uint32_t format, int triangles, int vertices)
{
    // Zeroed before the check for room, so a request that is turned away doesn't keep the count of
    // an earlier node.
    request->count = 0;
    if (request->capacity < 1)
        return nullptr;
    CRenderAtom& atom = request->out[0];
    // The slot may hold an atom from earlier use; assigning a fresh one returns every field not
    // set below to its default.
    atom = CRenderAtom();
    atom.node = node;
    atom.shader = shader;
    atom.vb = vb;
    atom.ib = ib;
    atom.vertex_format = format;
    atom.prim_count = triangles;
    atom.num_vertices = vertices;
    // The rows are four wide, so the diagonal lies at 0, 5 and 10 and the translation at 3, 7 and
    // 11, which stays at its default here.
    atom.world[0] = atom.world[5] = atom.world[10] = 1.0f;
    // The counter lives in the request and is raised before use, so nodes drawn through the same
    // request get rising serials.
    atom.serial = ++request->serial;
    request->count = 1;
    return &atom;
}

}  // namespace

// The node keeps the device pointer for its destructor, so the device has to outlive the node. The
// vertex and index lists are copied into buffers and not needed afterwards.
CMeshNode::CMeshNode(CScene* scene, CRendDevice* device, CShader* shader, const std::vector<t_vertex>& vertices,
                     const std::vector<uint16_t>& indices)
    : CBoxNode(scene), m_device(device), m_shader(shader), m_vertices(int(vertices.size())),
      m_triangles(int(indices.size() / 3))
{
    // Six floats and a 32-bit colour make 28 bytes. The vertices are copied as one block, so
    // padding would shift every vertex after the first.
    static_assert(sizeof(t_vertex) == 28);
    m_vb = device->CreateVertexBuffer(m_vertices, kFormat, BUFFER_MANAGED);
    m_ib = device->CreateIndexBuffer(int(indices.size()), BUFFER_MANAGED);
    std::memcpy(device->LockVertexBufferAll(m_vb, 0, 0), vertices.data(), vertices.size() * sizeof(t_vertex));
    device->UnlockVertexBuffer(m_vb);
    std::memcpy(device->LockIndexBufferAll(m_ib, 0, 0), indices.data(), indices.size() * sizeof(uint16_t));
    device->UnlockIndexBuffer(m_ib);
}

CMeshNode::~CMeshNode()
{
    // A test must therefore drop its nodes before the fixture's TearDown destroys the device.
    m_device->ReleaseVertexBuffer(m_vb);
    m_device->ReleaseIndexBuffer(m_ib);
}

int CMeshNode::GetRenderAtoms(CRenderAtomRequest* request)
{
    CRenderAtom* atom = OneAtom(request, this, m_shader, m_vb, m_ib, kFormat, m_triangles, m_vertices);
    if (!atom)
        return 0;
    atom->shader_ref = m_material_word;
    // Points into the request's own output array, not at a copy, so it is good only while that
    // array stands. The frame number stored with it limits its use to the same frame.
    m_cached_atom = atom;
    m_cached_frame = request->frame;
    return 1;
}

// Gives the atom back only for the frame in which GetRenderAtoms made it; for another frame, or
// before the first call, it returns null and leaves the count alone.
CRenderAtom* CMeshNode::GetCachedRenderAtoms(int32_t frame, int32_t* count)
{
    if (!m_cached_atom || frame != m_cached_frame)
        return nullptr;
    *count = 1;
    return m_cached_atom;
}

std::unique_ptr<CMeshNode> MakeCubeNode(CScene* scene, CRendDevice* device, CShader* shader, uint32_t colour)
{
    const t_cube_geometry cube = UnitCubeGeometry();
    std::vector<CMeshNode::t_vertex> vertices;
    // Splits the six floats of a corner into position and normal and gives every corner the same
    // colour, which the plain unit cube lacks.
    for (const auto& corner : cube.vertices)
        vertices.push_back({{corner[0], corner[1], corner[2]}, {corner[3], corner[4], corner[5]}, colour});
    return std::make_unique<CMeshNode>(scene, device, shader, vertices,
                                       std::vector<uint16_t>(std::begin(cube.indices), std::end(cube.indices)));
}

std::unique_ptr<CMeshNode> MakeQuadNode(CScene* scene, CRendDevice* device, CShader* shader, float x, float y, float z,
                                        float size, uint32_t colour)
{
    // The given position is the quad's centre, so the corners lie half a size to each side: x = 1
    // with size 2 spans 0 to 2.
    const float h = size * 0.5f;
    const float corners[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};  // clockwise seen from -z
    std::vector<CMeshNode::t_vertex> vertices;
    for (const auto& corner : corners)
        vertices.push_back({{x + corner[0], y + corner[1], z}, {0.0f, 0.0f, -1.0f}, colour});
    return std::make_unique<CMeshNode>(scene, device, shader, vertices, std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
}

// Hands the two buffers to the caller, who must give them back through ReleaseUnitCube with the
// same device.
t_unit_cube MakeUnitCube(CRendDevice* device)
{
    const t_cube_geometry geometry = UnitCubeGeometry();
    t_unit_cube cube;
    cube.vb = device->CreateVertexBuffer(24, t_unit_cube::kFormat, BUFFER_MANAGED);
    cube.ib = device->CreateIndexBuffer(36, BUFFER_MANAGED);
    // Both arrays are copied as they lie in memory: 24 * 24 = 576 bytes of corners and 36 * 2 = 72
    // bytes of indices.
    std::memcpy(device->LockVertexBufferAll(cube.vb, 0, 0), geometry.vertices, sizeof(geometry.vertices));
    device->UnlockVertexBuffer(cube.vb);
    std::memcpy(device->LockIndexBufferAll(cube.ib, 0, 0), geometry.indices, sizeof(geometry.indices));
    device->UnlockIndexBuffer(cube.ib);
    return cube;
}

void ReleaseUnitCube(CRendDevice* device, t_unit_cube& cube)
{
    device->ReleaseVertexBuffer(cube.vb);
    device->ReleaseIndexBuffer(cube.ib);
    // Clears the caller's record, so it doesn't go on naming released buffers.
    cube = t_unit_cube();
}

CBlockNode::CBlockNode(CScene* scene, CRendDevice* device, CShader* shader, const Vec3& centre, const Vec3& size)
    : CBoxNode(scene), m_device(device), m_shader(shader), m_centre(centre), m_size(size), m_cube(MakeUnitCube(device))
{
}

CBlockNode::~CBlockNode() { ReleaseUnitCube(m_device, m_cube); }

int CBlockNode::GetRenderAtoms(CRenderAtomRequest* request)
{
    CRenderAtom* atom = OneAtom(request, this, m_shader, m_cube.vb, m_cube.ib, t_unit_cube::kFormat, 12, 24);
    if (!atom)
        return 0;
    // Scales the unit cube by the size and then moves it to the centre. With size 20 and centre
    // -10, the corners at x = -0.5 and 0.5 land at -20 and 0.
    atom->world[0] = m_size.x;
    atom->world[5] = m_size.y;
    atom->world[10] = m_size.z;
    atom->world[3] = m_centre.x;
    atom->world[7] = m_centre.y;
    atom->world[11] = m_centre.z;
    return 1;
}

void ScreenPixel(const Matrix44& view_proj, const Vec3& p, int size, int* x, int* y)
{
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = view_proj.m[4 * r] * p.x + view_proj.m[4 * r + 1] * p.y + view_proj.m[4 * r + 2] * p.z +
                  view_proj.m[4 * r + 3];
    *x = int((clip[0] / clip[3] * 0.5f + 0.5f) * float(size));
    *y = int((0.5f - clip[1] / clip[3] * 0.5f) * float(size));
}

std::vector<uint32_t> RendererPixelTest::DrawFrame(const CRenderView& view)
{
    m_renderer->BeginFrame(view.camera, m_device.get(), view.time, 0.0f);
    EXPECT_EQ(m_renderer->RenderFrame(view), 1);
    m_renderer->EndFrame(m_device.get());
    int width = 0;
    // Read after EndFrame with no Present in between, so the pixels are those of this frame.
    std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_device->GetD3DDevice(), &width);
    EXPECT_EQ(width, kSize);
    return pixels;
}

void RendererPixelTest::SetUp()
{
    RenderCoreTest::SetUp();
    // Destroys the base fixture's core before the next one is built; assigning directly would have
    // both alive for a moment.
    m_core.reset();
    m_core = std::make_unique<CDeviceEventsCore>();
    CopyShippedRendererData(m_dir);
    // Written after the shipped files are copied, so this empty variables block replaces a script
    // of that name. All files must be in place before the mount below.
    fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/hlsl_renderer.script", "variables R {\n}\n");
    AdjustShippedData();
    ASSERT_TRUE(m_core->MountFileSystems(m_dir.Root(), {}));
    RegisterCoreFactory(m_core.get(), "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; });
    m_device.reset(static_cast<CRendDeviceDX8*>(m_core->CreateRenderDevice()));
    ASSERT_NE(m_device, nullptr);
    // The core gets a plain pointer; m_device stays the owner.
    static_cast<CHLSLCore*>(m_core.get())->m_device = m_device.get();
    ASSERT_EQ(m_device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8 | DEVICE_INIT_CORE, nullptr,
                             nullptr),
              1)
        << "no OpenGL 3.3 device (Mesa llvmpipe expected)";
    m_scripts = std::make_unique<CCoreScripts>(m_core.get());
    RegisterFactories();
    m_renderer = NewRenderer();
    ASSERT_EQ(m_renderer->Init(m_device.get()), 1);
    // The tests look at the passes before the post effects; those of the post effects turn them on.
    m_renderer->Settings().enable_postfx = 0;
}

// Also runs when SetUp stopped at a failed ASSERT, so the renderer may be null. The order matters:
// Done needs a live device, so the renderer goes first, then the device, and the base TearDown
// comes last.
void RendererPixelTest::TearDown()
{
    if (m_renderer)
        m_renderer->Done(m_device.get());
    m_renderer.reset();
    m_device.reset();
    m_scripts.reset();
    RenderCoreTest::TearDown();
}

std::unique_ptr<CHLSL_Renderer> RendererPixelTest::NewRenderer()
{
    // Only constructs the renderer; SetUp calls Init on it and TearDown calls Done.
    return std::make_unique<CHLSL_Renderer>(m_core.get());
}

}  // namespace rbackend_test
