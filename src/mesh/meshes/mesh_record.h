// The pieces the "d3dmesh" and "dmesh" records share: a token reader that
// fails once and remembers it, index lists, triangle tags and material
// blocks in both forms (text: INTEGER tokens; binarized: raw little-endian
// blocks), and the shader path rule. Everything read is checked against the
// record's limits before it is kept: at most 255 materials, tags up to
// 65535, indices below the vertex count, material triangle counts adding up
// to the header's. Arrays grow as their data arrives, so a count in a
// header never allocates more than the stream holds.
#pragma once

#include "mesh/meshes/mesh_base.h"

#include <cstdint>
#include <string>
#include <vector>

class CIStream;
class COStream;

constexpr int kMeshRecordMaxMaterials = 255;
constexpr int kMeshRecordMaxVertices = kMesh16BitMaxVertices;

class CMeshRecordReader {
public:
    explicit CMeshRecordReader(CIStream* stream) : m_stream(stream) {}

    // Each reads the next item → true; false at a token of another kind or a value outside the
    // limits (the reader stays failed and reads nothing more).
    bool Open();   // "{"
    bool Close();  // "}"
    bool Int(int32_t* value);
    // An INTEGER in [low, high].
    bool IntIn(int32_t* value, int64_t low, int64_t high);
    // An INTEGER, REAL or REALD.
    bool Number(float* value);
    // A STRING, or also an IDENTIFIER.
    bool Name(std::string* name, bool identifier_too);
    // count 16-bit indices, each below vertex_count, appended.
    bool Indices(int64_t count, int vertex_count, std::vector<uint16_t>* out);
    // count tags (0 .. 65535) appended.
    bool Tags(int64_t count, std::vector<int32_t>* out);
    // A raw block of bytes appended (binarized streams only).
    bool Raw(size_t bytes, std::vector<uint8_t>* out);
    bool Binary() const;
    // Refuses the record from here on → false.
    bool Refuse()
    {
        m_failed = true;
        return false;
    }
    bool Failed() const { return m_failed; }
    CIStream* Stream() const { return m_stream; }

private:
    bool Expect(int kind);
    bool Fail() { return Refuse(); }

    CIStream* m_stream;
    bool m_failed = false;
};

// One material block as read: the shader name and its triangles' indices.
struct t_record_material {
    std::string name;
    int32_t triangle_count = 0;
};

// The material count and blocks; the indices of all blocks in block order. The triangle counts
// must add up to triangle_count → true.
bool ReadMaterialBlocks(CMeshRecordReader& reader, int triangle_count, int vertex_count, bool identifier_names,
                        std::vector<t_record_material>* materials, std::vector<uint16_t>* indices);

// The shader path of a material name read from the stream's file: a name beginning with
// "DATA\MODELS" (any case) unchanged when keep_model_paths is set, else behind the drive and
// folder of the stream's file.
std::string MaterialShaderPath(const char* stream_name, const std::string& name, bool keep_model_paths);

// Materials for the blocks: shaders loaded through the core with the path rule, first indices in
// block order, vertex ranges from the indices; the triangle material of each triangle.
void BuildRecordMaterials(const std::vector<t_record_material>& blocks, const std::vector<uint16_t>& indices,
                          const char* stream_name, bool keep_model_paths, std::vector<CMesh::t_material>* materials,
                          std::vector<int32_t>* triangle_materials);

// The material count and blocks of the mesh, indices from the (locked) index list, in the
// stream's form → 1, or 0 when the stream refuses a token.
int WriteMaterialBlocks(COStream* stream, CMesh* mesh, const uint16_t* indices);
// One tag per triangle (0 without tags) in the stream's form, in the order WriteMaterialBlocks
// writes the triangles (the triangle order when the materials do not cover every triangle once)
// → 1 or 0.
int WriteTriangleTags(COStream* stream, CMesh* mesh);
