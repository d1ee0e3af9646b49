// The ASCII scene exporter on a scene of small animated models (one-part
// objects around system-memory meshes) in a started core: the text of a
// one-quad model byte for byte, the material list, the flagged and the
// occluder exports, and the parts that write no mesh block.
#include "editor/export/scene_export_ase.h"
#include "lipsync_core_fixture.h"

#include "anim/anim_object.h"
#include "core/refobj/ref_obj_server.h"
#include "core/server/engine_core.h"
#include "foundation/io/file_mem.h"
#include "foundation/io/ostream.h"
#include "geometry/model/anim_model.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "mesh/occlusion/occluder_tri_set.h"
#include "render/shader/shader.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/helper_object.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A system-memory mesh that can refuse its lock or answer as deformable.
class CExportTestMesh : public CMeshSysMem {
public:
    using CMeshSysMem::CMeshSysMem;
    int IsDeformable() override { return m_deformable; }
    int Lock(void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride, uint32_t* format,
             uint32_t flags) override
    {
        return m_refuse_lock ? 0 : CMeshSysMem::Lock(vertices, vertex_count, indices, index_count, stride, format, flags);
    }

    int m_deformable = 0;
    int m_refuse_lock = 0;
};

// A model node whose animated object the test gives it.
class CExportTestModel : public CAnimModel {
public:
    using CAnimModel::CAnimModel;
    using CAnimModel::AdoptModel;
};

// Positions with texture sets 0 and 2.
constexpr uint32_t kQuadFormat = FVF_XYZ | FVF_UV0 | FVF_UV2;

// The count of the text's occurrences of the line.
int CountLines(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        count += at == 0 || text[at - 1] == '\n';
    return count;
}

class SceneExportAseTest : public LipSyncCoreTest {
protected:
    void SetUp() override
    {
        LipSyncCoreTest::SetUp();
        m_scene = std::make_unique<CScene>(Core());
    }
    void TearDown() override
    {
        for (CSceneObject* object : m_added) {
            m_scene->GetObjects()->RemoveObject(object);
            delete object;
        }
        m_scene.reset();
    }
    // A shader of that own name, kept for the test.
    CShader* Shader(const char* name)
    {
        m_shaders.push_back(std::make_unique<CShader>());
        m_shaders.back()->SetName(name);
        return m_shaders.back().get();
    }
    // A mesh of the format with the vertices (floats in the format's layout) and triangles; each
    // material (name, shader) takes the triangles evenly. The animated object made over it owns it.
    CExportTestMesh* Mesh(uint32_t format, const std::vector<float>& floats, const std::vector<uint16_t>& indices,
                          const std::vector<std::pair<const char*, CShader*>>& materials)
    {
        auto* mesh = new CExportTestMesh(&m_meshes);
        const int vertex_count = int(floats.size() * sizeof(float)) / FVFGetVertexSize(format);
        EXPECT_EQ(mesh->Create(vertex_count, int(indices.size() / 3), format), 1);
        void* vertices = nullptr;
        uint16_t* index_data = nullptr;
        int count = 0, index_count = 0, stride = 0;
        uint32_t locked_format = 0;
        EXPECT_EQ(mesh->Lock(&vertices, &count, &index_data, &index_count, &stride, &locked_format, 0), 1);
        if (!floats.empty())
            std::memcpy(vertices, floats.data(), floats.size() * sizeof(float));
        if (!indices.empty())
            std::memcpy(index_data, indices.data(), indices.size() * sizeof(uint16_t));
        mesh->Unlock(0);
        std::vector<CMesh::t_material> records(materials.size());
        for (size_t n = 0; n < materials.size(); ++n) {
            records[n].name = materials[n].first;
            records[n].shader = materials[n].second;
            records[n].triangle_count = int32_t(indices.size() / 3 / materials.size());
        }
        mesh->SetMaterials(records);
        return mesh;
    }
    // One triangle with a vertex at (1, 2, 3), its material of that name.
    CExportTestMesh* Triangle(const char* material, CShader* shader = nullptr)
    {
        return Mesh(FVF_XYZ, {1, 2, 3, 0, 0, 0, 4, 0, 0}, {0, 1, 2}, {{material, shader}});
    }
    // A stored animated model of that name whose one part "Body" has the mesh, at the translation.
    CAnimModel* Model(const char* name, CMesh* mesh, const Vec3& at = Vec3(), uint32_t flags = 0)
    {
        CExportTestModel* model = NewSceneObject<CExportTestModel>(m_scene.get());
        EXPECT_NE(model, nullptr);
        model->SetName(name);
        CAnimObject* object = CAnimObject::CreateFromMeshes(Core(), {mesh}, "Body");
        EXPECT_NE(object, nullptr);
        model->AdoptModel(object);
        Matrix44 local;
        local.SetTranslationMatrix(at);
        model->SetLocalTM(local, 0);
        model->SetSysFlags(model->GetSysFlags() | flags);
        EXPECT_EQ(m_scene->GetObjects()->AddObject(model), 1);
        m_added.push_back(model);
        return model;
    }
    // What the export writes into a text stream, after checking that it answers 1.
    static std::string Exported(int (CSceneExportASE::*operation)(CScene*, COStream*), CScene* scene)
    {
        COStreamMem out;
        out.SetMode(0, nullptr);
        CSceneExportASE exporter;
        EXPECT_EQ((exporter.*operation)(scene, &out), 1);
        const uint8_t* data = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&data, &length);
        return std::string(reinterpret_cast<const char*>(data), length);
    }

    CRefObjServer m_meshes;
    std::unique_ptr<CScene> m_scene;
    std::vector<std::unique_ptr<CShader>> m_shaders;
    std::vector<CSceneObject*> m_added;
};

const char* const kHeaderAndSceneBlock =
    "*3DSMAX_ASCIIEXPORT 200\n*COMMENT \"Exported by Nimbrel2 engine\"\n*SCENE\n{\n\t*SCENE_FILENAME \"\"\n"
    "\t*SCENE_FIRSTFRAME 0\n\t*SCENE_LASTFRAME 100\n\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n"
    "\t*SCENE_BACKGROUND_STATIC 0 0 0\n\t*SCENE_AMBIENT_STATIC 0 0 0\n}\n";

} // namespace

TEST_F(SceneExportAseTest, ASceneWithoutModelsWritesTheHeaderAndAnEmptyMaterialList)
{
    CSceneObject* helper = NewSceneObject<CHelperObject>(m_scene.get());
    ASSERT_NE(helper, nullptr);
    helper->SetName("marker");
    ASSERT_EQ(m_scene->GetObjects()->AddObject(helper), 1);
    m_added.push_back(helper);
    // A model without an animated object is skipped as well.
    CExportTestModel* empty = NewSceneObject<CExportTestModel>(m_scene.get());
    ASSERT_NE(empty, nullptr);
    empty->AdoptModel(nullptr);
    ASSERT_EQ(m_scene->GetObjects()->AddObject(empty), 1);
    m_added.push_back(empty);

    const std::string empty_list = "*MATERIAL_LIST\n{\n\t*MATERIAL_COUNT 0\n}\n";
    EXPECT_EQ(Exported(&CSceneExportASE::ExportScene, m_scene.get()), kHeaderAndSceneBlock + empty_list);
    EXPECT_EQ(Exported(&CSceneExportASE::ExportFlagged, m_scene.get()), kHeaderAndSceneBlock + empty_list);
    EXPECT_EQ(Exported(&CSceneExportASE::ExportOccluders, m_scene.get()), kHeaderAndSceneBlock);
    EXPECT_EQ(Exported(&CSceneExportASE::ExportScene, nullptr), kHeaderAndSceneBlock + empty_list);
    CSceneExportASE exporter;
    EXPECT_EQ(exporter.QueryFlags(), 0);
    EXPECT_EQ(exporter.ExportScene(m_scene.get(), nullptr), 0);

    // The core makes it by its factory name.
    std::unique_ptr<CFactoryObject> made(Core()->CreateObject(kSceneExportASE));
    EXPECT_NE(dynamic_cast<CSceneExportASE*>(made.get()), nullptr);
}

TEST_F(SceneExportAseTest, AOneQuadModelMatchesTheExpectedText)
{
    // (x, y, z, u0, v0, u2, v2): a 2 x 2 quad on the ground.
    const std::vector<float> quad = {0, 0, 0, 0, 0, 0.5f, 0,     2, 0, 0, 1, 0, 0.5f, 0.25f,
                                     2, 0, 2, 1, 1, 0.5f, 0.5f,  0, 0, 2, 0, 1, 0.5f, 0.75f};
    Model("floor", Mesh(kQuadFormat, quad, {0, 1, 2, 0, 2, 3}, {{"Shaders\\Floor.shader", Shader("floor_mat")}}),
          Vec3(10, 20, 30));
    std::ifstream in(std::string(CORVANE_TEST_DATA) + "/one_quad.ase", std::ios::binary);
    std::ostringstream expected;
    expected << in.rdbuf();
    ASSERT_FALSE(expected.str().empty());
    EXPECT_EQ(Exported(&CSceneExportASE::ExportScene, m_scene.get()), expected.str());
}

TEST_F(SceneExportAseTest, MaterialsAreListedOnceIgnoringCaseAndFlaggedExportsWriteOnlyFlaggedObjects)
{
    Model("rock_a", Triangle("Shaders\\Rock", Shader("rock first")));
    Model("rock_b", Triangle("SHADERS\\ROCK", Shader("rock second")), Vec3(), SCENE_OBJECT_SELECTED);
    Model("glass", Triangle("Shaders\\Alpha", Shader("glass")));
    // Parts without faces add neither a material nor an object.
    Model("nothing", Mesh(FVF_XYZ, {}, {}, {{"Shaders\\Unused", Shader("unused")}}), Vec3(), SCENE_OBJECT_SELECTED);

    const std::string all = Exported(&CSceneExportASE::ExportScene, m_scene.get());
    const std::string list = "*MATERIAL_LIST\n{\n\t*MATERIAL_COUNT 2\n\t*MATERIAL 0\n\t{\n\t\t*MATERIAL_NAME \"glass\"\n";
    EXPECT_NE(all.find(list), std::string::npos) << all;
    EXPECT_NE(all.find("\t*MATERIAL 1\n\t{\n\t\t*MATERIAL_NAME \"rock first\"\n"), std::string::npos);
    EXPECT_EQ(all.find("rock second"), std::string::npos);
    EXPECT_EQ(all.find("unused"), std::string::npos);
    EXPECT_EQ(CountLines(all, "*GEOMOBJECT"), 3);
    // Under identity matrices the vertex (1, 2, 3) is written with y and z exchanged.
    EXPECT_EQ(CountLines(all, "\t\t*MESH_VERTEX\t0\t1.00000\t3.00000\t2.00000"), 3);

    const std::string flagged = Exported(&CSceneExportASE::ExportFlagged, m_scene.get());
    EXPECT_NE(flagged.find(list), std::string::npos);
    EXPECT_EQ(CountLines(flagged, "*GEOMOBJECT"), 1);
    EXPECT_EQ(CountLines(flagged, "\t*NODE_NAME \"rock_b_Body\""), 1);
}

TEST_F(SceneExportAseTest, ADeformableMeshOrARefusedLockWritesNoVertices)
{
    CExportTestMesh* skinned = Triangle("Shaders\\Skin");
    skinned->m_deformable = 1;
    Model("agent", skinned);
    CExportTestMesh* locked = Triangle("Shaders\\Busy");
    locked->m_refuse_lock = 1;
    Model("busy", locked, Vec3(0, 5, 0));

    const std::string text = Exported(&CSceneExportASE::ExportScene, m_scene.get());
    const std::string agent = "*GEOMOBJECT\n{\n\t*NODE_NAME \"agent_Body\"\n\t*NODE_TM\n";
    const size_t at = text.find(agent);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t tm_end = text.find("\t}\n", at) + 3;
    EXPECT_EQ(text.compare(tm_end, 13, "}\n*GEOMOBJECT"), 0) << text.substr(at);
    EXPECT_NE(text.find("\t\t*TM_ROW3 0.00000 0.00000 5.00000\n\t}\n*MESH\n{\n\t*TIMEVALUE 0\n\t*MESH_NUMVERTEX 3\n"
                        "\t*MESH_NUMFACES 1\n}\n}\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("*MESH_VERTEX_LIST"), std::string::npos);
}

TEST_F(SceneExportAseTest, TheOccluderExportWritesTheWeldedOccluderTriangles)
{
    // Two triangles of the set sharing an edge, given with separate corners; a third that is not an
    // occluder and an occluder number outside the set are left out.
    auto* set = new COccluderTriSet;
    set->m_vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1),
                       Vec3(9, 9, 9)};
    set->m_triangles = {0, 1, 2, 3, 4, 5, 6, 6, 6};
    set->m_occluder_triangles = {0, 1, 7};
    CExportTestMesh* wall = Triangle("Shaders\\Wall");
    wall->SetAttachment(set);
    Model("wall", wall);
    auto* hollow = new COccluderTriSet;
    hollow->m_vertices = {Vec3(1, 1, 1)};
    CExportTestMesh* plain = Triangle("Shaders\\Plain");
    plain->SetAttachment(hollow);
    Model("plain", plain);
    Model("bare", Triangle("Shaders\\Bare"));

    const std::string text = Exported(&CSceneExportASE::ExportOccluders, m_scene.get());
    EXPECT_EQ(text.find("*MATERIAL_LIST"), std::string::npos);
    EXPECT_EQ(CountLines(text, "*GEOMOBJECT"), 1) << text;
    EXPECT_NE(text.find("\t*NODE_NAME \"wall_Body\""), std::string::npos);
    EXPECT_NE(text.find("\t*MESH_NUMVERTEX 4\n\t*MESH_NUMFACES 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t*MESH_VERTEX\t3\t0.00000\t1.00000\t0.00000\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t*MESH_FACE\t1:\tA:\t0\tB:\t2\tC:\t3\t"), std::string::npos);
    EXPECT_EQ(text.find("9.00000"), std::string::npos);
    EXPECT_EQ(text.find("MESH_TVERT"), std::string::npos);
}
