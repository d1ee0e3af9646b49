// The text of an ASCII scene export (format version 200), line by line, into
// the token output stream it is given (Printf, verbatim text). It knows the
// blocks and their layout only: the scene exporter walks the models and hands
// it names, matrices and mesh data. Positions are written in world space with
// the engine's Y and Z axes exchanged (the axis matrix).
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>
#include <string>
#include <vector>

class COStream;

// One entry of the material list, in list order.
struct t_ase_material {
    std::string name;    // the material object's own name ("" when it has none)
    std::string bitmap;  // the bitmap path as written
};

// The data of one mesh block. Positions are read as three floats at each vertex's start, texture
// sets as two floats at their offset; indices are 16-bit or 32-bit.
struct t_ase_mesh {
    const uint8_t* vertices = nullptr;
    int32_t vertex_count = 0;
    int32_t stride = 0;
    const uint16_t* indices16 = nullptr;  // one of the two
    const uint32_t* indices32 = nullptr;
    int32_t index_count = 0;
    int32_t uv_offsets[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // per texture set, -1 when absent
};

class CAseWriter {
public:
    // Rows (1,0,0,0), (0,0,1,0), (0,1,0,0), (0,0,0,1): exchanges Y and Z.
    static Matrix44 AxisMatrix();
    // M = A * (world * node * part).
    static Matrix44 ExportMatrix(const Matrix44& world, const Matrix44& node, const Matrix44& part);
    // "M:\GameRoot.Final\" and the file name, upper-cased, '/' as '\', runs of one separator collapsed.
    static std::string BitmapPath(const char* file_name);

    explicit CAseWriter(COStream* out) : m_out(out) {}

    // The header and the fixed scene block.
    void WriteHeader();
    void WriteMaterialList(const std::vector<t_ase_material>& materials);
    // "*GEOMOBJECT", "{", the node name ("object_node"), the parent line when there is a parent, and
    // the NODE_TM block of m (its columns). The object is closed with EndObject.
    void BeginObject(const char* object, const char* node, const char* parent, const Matrix44& m);
    void EndObject();
    // The mesh block with the given counts. Without vertex data (a lock that failed) only the counts and
    // "}"; else the vertex list through m, the faces (material id 0) and the texture lists of every set.
    void WriteMesh(int32_t vertex_count, int32_t face_count, const t_ase_mesh* mesh, const Matrix44& m);

private:
    void WriteTextureSet(const t_ase_mesh& mesh, int set, const char* indent);
    uint32_t Index(const t_ase_mesh& mesh, int32_t i) const;

    COStream* m_out;  // not owned
};
