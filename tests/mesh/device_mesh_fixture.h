// Fixture of the device-mesh tests: the mesh tests' core with its table of
// shaders, a recording device whose Direct3D part is a headless layer device
// (the D3DX mesh calls need one; a machine without GL fails these tests),
// and the record helpers: a text d3dmesh record built from parts, loading a
// record from bytes in either form, and saving a mesh into bytes.
#pragma once

#include "mesh_base_fixture.h"

#include "mesh/meshes/d3d_tmesh.h"
#include "mesh/meshes/dmesh.h"
#include "support/render/recording_rend_device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


namespace mesh_test {

// The parts of a d3dmesh record in its text form.
struct t_d3d_record_text {
    int version = 4;
    uint32_t format = 1034;
    int optimized = 0;
    std::vector<std::string> vertices;  // one vertex's tokens each
    struct t_block {
        std::string name;
        std::vector<int> indices;
    };
    std::vector<t_block> materials;
    std::vector<int> tags;  // written when the version has tags
    int triangle_count = kMaterialsTotal;
    static constexpr int kMaterialsTotal = -1000000;  // the header says the materials' total
    // The record, after the class name.
    std::string Text() const;
};

class DeviceMeshTest : public MeshTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The mesh read from the bytes (after the class name) in the form, from a stream of that
    // name; null when Init refused it.
    std::unique_ptr<CD3DTMesh> LoadD3D(const std::string& bytes, bool binarized,
                                       const char* stream_name = "DATA\\MODELS\\TEST\\mesh.mdl",
                                       uint32_t options = 0);
    std::unique_ptr<CDMesh> LoadD(const std::string& bytes, bool binarized,
                                  const char* stream_name = "DATA\\MODELS\\TEST\\figure.mdl");
    // The record the mesh saves (class name included) in the form.
    std::string SaveBytes(CMesh* mesh, bool binarized);
    // A saved record read again by a mesh of the same class (its class name checked).
    template <class TMesh>
    std::unique_ptr<TMesh> Reload(TMesh* mesh, bool binarized)
    {
        return std::unique_ptr<TMesh>(static_cast<TMesh*>(ReloadAs(mesh, binarized, new TMesh(m_shaders->Core()))));
    }
    // Reads the saved record into the empty mesh → it, or null (deleted) when refused.
    CMesh* ReloadAs(CMesh* mesh, bool binarized, CMesh* empty);

    std::unique_ptr<CRecordingRendDevice> m_device;
};

// The mesh's vertex and index buffers as bytes.
std::vector<uint8_t> VertexBytes(CMesh* mesh);
std::vector<uint16_t> IndexList(CMesh* mesh);
// The position of each corner, triangle by triangle.
std::vector<Vec3> CornerPositions(CMesh* mesh);

} // namespace mesh_test
