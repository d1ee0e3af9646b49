// The ASCII scene export's text: blocks written into a memory stream.
#include "editor/export/ase_writer.h"
#include "foundation/io/file_mem.h"
#include "foundation/io/ostream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies by pointer and length, so the stream's bytes need no terminating zero and the result can
// be compared as a whole.
std::string Text(COStreamMem& out)
{
    const uint8_t* data = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&data, &length);
    return std::string(reinterpret_cast<const char*>(data), length);
}

Matrix44 Identity()
{
    Matrix44 m;
    m.SetIdentity();
    return m;
}

// Position and two texture sets (0 and 2) per vertex.
struct t_vertex {
    // Seven packed floats: u0 lies at byte 12, u2 at byte 20, and the stride is 28.
    float x, y, z, u0, v0, u2, v2;
};

} // namespace

TEST(AseWriter, HeaderSceneBlockAndAnEmptyMaterialList)
{
    COStreamMem out;
    out.SetMode(0, nullptr);
    CAseWriter writer(&out);
    writer.WriteHeader();
    writer.WriteMaterialList({});
    EXPECT_EQ(Text(out), "*3DSMAX_ASCIIEXPORT 200\n*COMMENT \"Exported by Nimbrel2 engine\"\n*SCENE\n{\n"
                         "\t*SCENE_FILENAME \"\"\n\t*SCENE_FIRSTFRAME 0\n\t*SCENE_LASTFRAME 100\n"
                         "\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n\t*SCENE_BACKGROUND_STATIC 0 0 0\n"
                         "\t*SCENE_AMBIENT_STATIC 0 0 0\n}\n*MATERIAL_LIST\n{\n\t*MATERIAL_COUNT 0\n}\n");
    // The path is put under a fixed root and upper-cased, its slashes turned into backslashes and
    // the doubled one reduced to a single separator.
    EXPECT_EQ(CAseWriter::BitmapPath("textures//Props/crate.dds"), "M:\\GAMEROOT.FINAL\\TEXTURES\\PROPS\\CRATE.DDS");
}

TEST(AseWriter, AMeshBlockSwapsYAndZAndWritesEveryTextureSet)
{
    // The first vertex has three different coordinates and four different texture values, so a
    // swapped axis or a wrong offset shows in the text.
    const t_vertex vertices[3] = {{1, 2, 3, 0.5f, 0.25f, 0.75f, 1}, {0, 0, 0, 0, 0, 0, 0}, {4, 5, 6, 1, 1, 0, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    t_ase_mesh mesh;
    mesh.vertices = reinterpret_cast<const uint8_t*>(vertices);
    mesh.vertex_count = 3;
    mesh.stride = sizeof(t_vertex);
    mesh.indices16 = indices;
    mesh.index_count = 3;
    // Sets 0 and 2 are given and set 1 is left at its default, to show that a gap in the sets is
    // skipped and does not end the list.
    mesh.uv_offsets[0] = offsetof(t_vertex, u0);
    mesh.uv_offsets[2] = offsetof(t_vertex, u2);

    COStreamMem out;
    out.SetMode(0, nullptr);
    CAseWriter writer(&out);
    // With three identity inputs, only the exporter's own exchange of Y and Z is left in the
    // matrix.
    const Matrix44 m = CAseWriter::ExportMatrix(Identity(), Identity(), Identity());
    // The vertex and face counts are passed apart from the mesh data, which is how they can still
    // be written when the mesh pointer is null.
    writer.WriteMesh(3, 1, &mesh, m);
    const std::string text = Text(out);
    // Vertex (1, 2, 3) comes out as 1, 3, 2.
    EXPECT_NE(text.find("\t\t*MESH_VERTEX\t0\t1.00000\t3.00000\t2.00000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t*MESH_FACE\t0:\tA:\t0\tB:\t1\tC:\t2\tAB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t\t*MESH_TVERT\t0\t0.5000000\t0.2500000\t0\n"), std::string::npos);
    // Set 2 becomes channel 3, its index plus one, while set 0 is written as the mesh's plain
    // MESH_TVERT rows with one tab less.
    EXPECT_NE(text.find("\t*MESH_MAPPINGCHANNEL 3\n\t{\n\t\t*MESH_NUMTVERTEX 3\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t*MESH_TVERT\t0\t0.7500000\t1.0000000\t0\n"), std::string::npos);
    EXPECT_EQ(text.find("MAPPINGCHANNEL 2"), std::string::npos);
    // Searching from one character past the channel 3 entry shows that no further channel follows
    // it.
    EXPECT_EQ(text.find("MAPPINGCHANNEL", text.find("MAPPINGCHANNEL 3") + 1), std::string::npos);

    // A mesh that could not be locked keeps its two counts and closes at once.
    COStreamMem failed;
    failed.SetMode(0, nullptr);
    CAseWriter(&failed).WriteMesh(3, 1, nullptr, m);
    EXPECT_EQ(Text(failed), "*MESH\n{\n\t*TIMEVALUE 0\n\t*MESH_NUMVERTEX 3\n\t*MESH_NUMFACES 1\n}\n");
}

TEST(AseWriter, ANodeTransformIsWrittenByColumnsWithItsParent)
{
    Matrix44 world = Identity();
    // The translation sits in the fourth column, elements 3 and 7, but the export writes columns
    // as rows, so it must come out in TM_ROW3.
    world.m[3] = 10.0f;  // translation x
    world.m[7] = 20.0f;  // translation y
    COStreamMem out;
    out.SetMode(0, nullptr);
    CAseWriter writer(&out);
    writer.BeginObject("crate", "lid", "body", CAseWriter::ExportMatrix(world, Identity(), Identity()));
    writer.EndObject();
    // Object and node names are joined with an underscore, for the parent too. Y and Z trade
    // places in the rows: TM_ROW1 is 0 0 1, and the translation (10, 20, 0) becomes 10 0 20.
    EXPECT_EQ(Text(out), "*GEOMOBJECT\n{\n\t*NODE_NAME \"crate_lid\"\n\t*NODE_PARENT \"crate_body\"\n\t*NODE_TM\n\t{\n"
                         "\t\t*NODE_NAME \"crate_lid\"\n\t\t*INHERIT_POS 0 0 0\n\t\t*INHERIT_ROT 0 0 0\n"
                         "\t\t*INHERIT_SCL 0 0 0\n\t\t*TM_ROW0 1.00000 0.00000 0.00000\n"
                         "\t\t*TM_ROW1 0.00000 0.00000 1.00000\n\t\t*TM_ROW2 0.00000 1.00000 0.00000\n"
                         "\t\t*TM_ROW3 10.00000 0.00000 20.00000\n\t}\n}\n");
}
