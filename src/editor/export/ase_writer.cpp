/*
 * Formats a scene as ASCII export text and prints it to the stream as it goes, keeping no state
 * but the stream pointer. The blocks come out in call order, so the caller writes the header
 * first, then the material list, then the objects, with WriteMesh placed between BeginObject and
 * EndObject. Nothing here checks that order or the stream pointer.
 */
#include "editor/export/ase_writer.h"

#include "foundation/common/path_text.h"
#include "foundation/io/ostream.h"

#include <cstring>

Matrix44 CAseWriter::AxisMatrix()
{
    // The matrix is symmetric, so it reads the same by rows or by columns. It turns the point (1,
    // 2, 3) into (1, 3, 2).
    Matrix44 a;
    a.m[0] = 1.0f;
    a.m[6] = 1.0f;
    a.m[9] = 1.0f;
    a.m[15] = 1.0f;
    return a;
}

Matrix44 CAseWriter::ExportMatrix(const Matrix44& world, const Matrix44& node, const Matrix44& part)
{
    // The rightmost factor acts first: a vertex goes through part, node and world, and the axis
    // exchange comes last, on the world position.
    return AxisMatrix().Multiply(world.Multiply(node).Multiply(part));
}

std::string CAseWriter::BitmapPath(const char* file_name)
{
    // "tex/wall.tga" becomes "M:\GAMEROOT.FINAL\TEX\WALL.TGA"; a null name gives the folder alone.
    return NormalizePath(std::string("M:\\GameRoot.Final\\") + (file_name ? file_name : ""));
}

void CAseWriter::WriteHeader()
{
    m_out->Printf("*3DSMAX_ASCIIEXPORT 200\n");
    m_out->Printf("*COMMENT \"Exported by Nimbrel2 engine\"\n");
    m_out->Printf("*SCENE\n{\n\t*SCENE_FILENAME \"\"\n\t*SCENE_FIRSTFRAME 0\n\t*SCENE_LASTFRAME 100\n"
                  "\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n\t*SCENE_BACKGROUND_STATIC 0 0 0\n"
                  "\t*SCENE_AMBIENT_STATIC 0 0 0\n}\n");
}

void CAseWriter::WriteMaterialList(const std::vector<t_ase_material>& materials)
{
    m_out->Printf("*MATERIAL_LIST\n{\n\t*MATERIAL_COUNT %d\n", int(materials.size()));
    int number = 0;
    for (const t_ase_material& material : materials) {
        // Materials are numbered from 0 in list order, so the order of the vector decides the ids.
        m_out->Printf("\t*MATERIAL %d\n\t{\n", number++);
        m_out->Printf("\t\t*MATERIAL_NAME \"%s\"\n", material.name.c_str());
        m_out->Printf("\t\t*MATERIAL_CLASS \"Standard\"\n\t\t*MAP_DIFFUSE\n\t\t{\n\t\t\t*MAP_NAME \"Map\"\n"
                      "\t\t\t*MAP_CLASS \"Bitmap\"\n\t\t\t*MAP_SUBNO 1\n\t\t\t*MAP_AMOUNT 1.0000\n");
        m_out->Printf("\t\t\t*BITMAP \"%s\"\n\t\t}\n\t}\n", material.bitmap.c_str());
    }
    m_out->Printf("}\n");
}

void CAseWriter::BeginObject(const char* object, const char* node, const char* parent, const Matrix44& m)
{
    const char* obj = object ? object : "";
    const char* nod = node ? node : "";
    m_out->Printf("*GEOMOBJECT\n{\n\t*NODE_NAME \"%s_%s\"\n", obj, nod);
    // The parent gets the same object prefix as the node names, so the link matches a parent node
    // written for the same object.
    if (parent)
        m_out->Printf("\t*NODE_PARENT \"%s_%s\"\n", obj, parent);
    m_out->Printf("\t*NODE_TM\n\t{\n\t\t*NODE_NAME \"%s_%s\"\n\t\t*INHERIT_POS 0 0 0\n\t\t*INHERIT_ROT 0 0 0\n"
                  "\t\t*INHERIT_SCL 0 0 0\n",
                  obj, nod);
    // Reads m by columns: TM_ROW0 gets m[0], m[4], m[8] and TM_ROW3 gets m[3], m[7], m[11]. The
    // elements m[12] to m[15] are not written.
    for (int row = 0; row < 4; ++row)
        m_out->Printf("\t\t*TM_ROW%d %.5f %.5f %.5f\n", row, double(m.m[row]), double(m.m[4 + row]),
                      double(m.m[8 + row]));
    m_out->Printf("\t}\n");
}

void CAseWriter::EndObject()
{
    m_out->Printf("}\n");
}

uint32_t CAseWriter::Index(const t_ase_mesh& mesh, int32_t i) const
{
    // The 32-bit indices win when both pointers are set; WriteMesh has checked that at least one
    // is.
    return mesh.indices32 ? mesh.indices32[i] : mesh.indices16[i];
}

void CAseWriter::WriteMesh(int32_t vertex_count, int32_t face_count, const t_ase_mesh* mesh, const Matrix44& m)
{
    // These counts come from the arguments while the lists below follow the counts in "mesh", so
    // the caller must pass values that agree.
    m_out->Printf("*MESH\n{\n\t*TIMEVALUE 0\n\t*MESH_NUMVERTEX %d\n\t*MESH_NUMFACES %d\n", vertex_count, face_count);
    if (!mesh || !mesh->vertices || (!mesh->indices16 && !mesh->indices32)) {
        m_out->Printf("}\n");
        return;
    }
    m_out->Printf("\t*MESH_VERTEX_LIST\n\t{\n");
    for (int32_t i = 0; i < mesh->vertex_count; ++i) {
        float p[3];
        // Copied because a vertex is a run of bytes at a stride, which need not be aligned for
        // floats. Widening to size_t first keeps the offset from overflowing 32 bits on 64-bit
        // builds.
        std::memcpy(p, mesh->vertices + size_t(i) * size_t(mesh->stride), sizeof(p));
        const Vec3 w = m.TransformPoint(Vec3(p[0], p[1], p[2]));
        m_out->Printf("\t\t*MESH_VERTEX\t%d\t%.5f\t%.5f\t%.5f\n", i, double(w.x), double(w.y), double(w.z));
    }
    m_out->Printf("\t}\n\t*MESH_FACE_LIST\n\t{\n");
    // The division drops an incomplete triangle: 8 indices give 2 faces.
    for (int32_t f = 0; f < mesh->index_count / 3; ++f)
        m_out->Printf("\t\t*MESH_FACE\t%d:\tA:\t%u\tB:\t%u\tC:\t%u\tAB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0\n",
                      f, Index(*mesh, f * 3), Index(*mesh, f * 3 + 1), Index(*mesh, f * 3 + 2));
    m_out->Printf("\t}\n");
    // Set 0 goes directly into the mesh block; the further sets are wrapped in mapping channels.
    if (mesh->uv_offsets[0] >= 0)
        WriteTextureSet(*mesh, 0, "\t");
    for (int set = 1; set < 8; ++set) {
        if (mesh->uv_offsets[set] < 0)
            continue;
        // Channels are numbered one above the set: set 1 becomes channel 2.
        m_out->Printf("\t*MESH_MAPPINGCHANNEL %d\n\t{\n", set + 1);
        WriteTextureSet(*mesh, set, "\t\t");
        m_out->Printf("\t}\n");
    }
    m_out->Printf("}\n");
}

// Writes one texture vertex per mesh vertex, in the same order, so the texture faces can reuse the
// geometry indices unchanged. The set's offset must not be negative; WriteMesh checks that before
// calling.
void CAseWriter::WriteTextureSet(const t_ase_mesh& mesh, int set, const char* indent)
{
    m_out->Printf("%s*MESH_NUMTVERTEX %d\n%s*MESH_TVERTLIST\n%s{\n", indent, mesh.vertex_count, indent, indent);
    for (int32_t i = 0; i < mesh.vertex_count; ++i) {
        float uv[2];
        std::memcpy(uv, mesh.vertices + size_t(i) * size_t(mesh.stride) + size_t(mesh.uv_offsets[set]), sizeof(uv));
        m_out->Printf("%s\t*MESH_TVERT\t%d\t%.7f\t%.7f\t0\n", indent, i, double(uv[0]), double(uv[1]));
    }
    const int32_t faces = mesh.index_count / 3;
    m_out->Printf("%s}\n%s*MESH_NUMTVFACES %d\n%s*MESH_TFACELIST\n%s{\n", indent, indent, faces, indent, indent);
    for (int32_t f = 0; f < faces; ++f)
        m_out->Printf("%s\t*MESH_TFACE\t%d\t%u\t%u\t%u\n", indent, f, Index(mesh, f * 3), Index(mesh, f * 3 + 1),
                      Index(mesh, f * 3 + 2));
    m_out->Printf("%s}\n", indent);
}
