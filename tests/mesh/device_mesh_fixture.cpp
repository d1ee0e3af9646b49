/*
 * Builds text mesh records, turns bytes into meshes and back, and copies mesh buffers out for
 * comparison. SetUp gives the shader services a recording device before a test loads anything, and
 * TearDown detaches that device before freeing it. Loading runs a memory source through a CIStream
 * whose lexer must match the form of the bytes. LoadD and LoadD3D expect bytes that start after
 * the class name, while ReloadAs takes the output of SaveBytes, which starts with the name, and
 * reads it off before Init.
 */
#include "device_mesh_fixture.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "hom_device_fixture.h"

#include <cstring>

namespace mesh_test {

std::string t_d3d_record_text::Text() const
{
    int triangles = 0;
    for (const t_block& block : materials)
        triangles += int(block.indices.size() / 3);
    // Any value but the sentinel replaces the sum in the header, so a test can write a count that
    // disagrees with its blocks. With blocks of 6 and 3 indices the header says 3 unless
    // triangle_count is set.
    if (triangle_count != kMaterialsTotal)
        triangles = triangle_count;
    std::string text = "{\n" + std::to_string(version) + " " + std::to_string(format) + " " +
                       std::to_string(vertices.size()) + " " + std::to_string(triangles) +
                       "\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n" + std::to_string(optimized) + "\n";
    for (const std::string& vertex : vertices)
        text += vertex + "\n";
    text += std::to_string(materials.size()) + "\n";
    for (const t_block& block : materials) {
        // The block's own count comes from its indices even when the header count is overridden.
        text += "{ \"" + block.name + "\" " + std::to_string(block.indices.size() / 3);
        for (int index : block.indices)
            text += " " + std::to_string(index);
        text += " }\n";
    }
    // Versions 2, 4 and later carry tags; for 1 and 3 the tags field is ignored.
    if (version == 2 || version >= 4)
        for (int tag : tags)
            text += std::to_string(tag) + " ";
    return text + "\n}\n";
}

void DeviceMeshTest::SetUp()
{
    MeshTest::SetUp();
    // The device is built on the core that MeshTest::SetUp prepares, so the base class has to run
    // first.
    m_device = std::make_unique<CHOMRecordingDevice>(m_shaders->Core());
    ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
    m_shaders->SetRenderDevice(m_device.get());
}

void DeviceMeshTest::TearDown()
{
    // The pointer is withdrawn before the device is destroyed, so nothing reaches a dead device
    // through m_shaders while the base class tears down.
    m_shaders->SetRenderDevice(nullptr);
    m_device.reset();
    MeshTest::TearDown();
}

namespace {

// Reads the record from the bytes into the mesh → the mesh, or null (deleted) when refused.
template <class TMesh>
std::unique_ptr<TMesh> LoadInto(std::unique_ptr<TMesh> mesh, const std::string& bytes, bool binarized,
                                const char* stream_name)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource(stream_name, &source, binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer,
                      binarized);
    if (!mesh->Init(&stream))
        return nullptr;
    return mesh;
}

} // namespace

std::unique_ptr<CDMesh> DeviceMeshTest::LoadD(const std::string& bytes, bool binarized, const char* stream_name)
{
    return LoadInto(std::make_unique<CDMesh>(m_shaders->Core()), bytes, binarized, stream_name);
}

std::unique_ptr<CD3DTMesh> DeviceMeshTest::LoadD3D(const std::string& bytes, bool binarized, const char* stream_name,
                                                   uint32_t options)
{
    auto mesh = std::make_unique<CD3DTMesh>(m_shaders->Core());
    // Options are set before Init so that they are already in place while the record is read.
    mesh->SetOptions(options);
    return LoadInto(std::move(mesh), bytes, binarized, stream_name);
}

std::string DeviceMeshTest::SaveBytes(CMesh* mesh, bool binarized)
{
    COStreamMem out;
    out.SetMode(binarized, &g_TextLexer);
    EXPECT_EQ(mesh->Save(&out), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    // Copies the bytes into the string, because the stream that holds them ends with this
    // function.
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

CMesh* DeviceMeshTest::ReloadAs(CMesh* mesh, bool binarized, CMesh* empty)
{
    // Takes ownership of the empty mesh at once, so a refused record deletes it; on success
    // release() hands it to the caller.
    std::unique_ptr<CMesh> loaded(empty);
    const std::string bytes = SaveBytes(mesh, binarized);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("DATA\\MODELS\\TEST\\saved.mdl", &source,
                      binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binarized);
    CToken name = stream.NextToken();
    // A mesh that is not a CDMesh is expected to have saved itself as "d3dmesh". A wrong name
    // fails the test but reading still goes on to Init.
    EXPECT_TRUE(name.text && std::strcmp(name.text, dynamic_cast<CDMesh*>(mesh) ? "dmesh" : "d3dmesh") == 0);
    name.Clear();
    return loaded->Init(&stream) ? loaded.release() : nullptr;
}

std::vector<uint8_t> VertexBytes(CMesh* mesh)
{
    int stride = 0;
    const auto* data = static_cast<const uint8_t*>(mesh->LockVertices(&stride, 1));
    // The stride is whatever LockVertices reports, so the copy covers whole vertices in the mesh's
    // own layout. The copy is complete before the unlock.
    std::vector<uint8_t> bytes(data, data + size_t(stride) * size_t(mesh->GetNumVertices()));
    mesh->UnlockVertices(0);
    return bytes;
}

std::vector<uint16_t> IndexList(CMesh* mesh)
{
    int size = 0;
    const auto* data = static_cast<const uint16_t*>(mesh->LockIndices(&size, 1));
    // Three 16-bit indices per triangle.
    std::vector<uint16_t> indices(data, data + 3 * size_t(mesh->GetNumTriangles()));
    mesh->UnlockIndices(0);
    return indices;
}

std::vector<Vec3> CornerPositions(CMesh* mesh)
{
    const std::vector<uint8_t> vertices = VertexBytes(mesh);
    std::vector<Vec3> corners;
    for (uint16_t index : IndexList(mesh)) {
        Vec3 p;
        // Relies on the position being the first member of a vertex. Copying with memcpy avoids
        // reading a Vec3 through a byte pointer.
        std::memcpy(&p, vertices.data() + size_t(index) * size_t(mesh->GetVertexSize()), sizeof(p));
        corners.push_back(p);
    }
    return corners;
}

} // namespace mesh_test
