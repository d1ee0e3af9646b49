// Model files of animated objects: the generated soldier read from its text,
// converted beside itself and read again from the binary form; refused
// paths; shared rigid and own skinned meshes; older versions, bad tokens,
// dropped parts, navigation tags and the configuration's LODs.
#include "anim_object_fixture.h"

#include "anim/meta_sequencer.h"

#include <gtest/gtest.h>

namespace anim_test {
namespace {

// Three rows of four numbers, each row ending in its translation part, as the model text expects
// for a part's matrix.
const char* kIdentity = "1 0 0 0 0 1 0 0 0 0 1 0";

// Holds plain copies of what must survive the conversion, so parts of two separately loaded
// objects can be compared by value. Pointers would differ, and so the bone is reduced to whether
// there is one.
struct t_part_summary {
    std::string name, mesh;
    uint32_t flags;
    Matrix44 local;
    bool has_bone;
};

std::vector<t_part_summary> Summary(CAnimObject& object)
{
    std::vector<t_part_summary> parts;
    // The mesh is recorded by its part name and not by its resource name, because resource names
    // depend on which file was read.
    for (const auto& part : object.GetParts())
        parts.push_back({part->name.GetText(), part->mesh->GetPartName(), part->m_flags, part->local,
                         part->bone != nullptr});
    return parts;
}

TEST_F(AnimObjectTest, TheSoldierTextIsConvertedBesideItselfAndReloadsEqual)
{
    int converted = 0;
    // Loads the text form directly and asks for the conversion; converted reports that the binary
    // file was written.
    std::unique_ptr<CAnimObject> text(
        CAnimObject::LoadModelFile("DEMO\\soldier.mdl", Core(), 1, &converted, 1));
    ASSERT_TRUE(text) << TakeLines();
    EXPECT_EQ(converted, 1);
    EXPECT_TRUE(Exists("DATA\\MODELS\\DEMO\\soldier.mdl"));  // the source stays
    EXPECT_TRUE(Exists("DATA\\MODELS\\DEMO\\soldier.mdl_bin"));
    // No temporary file may be left beside the finished binary one.
    EXPECT_FALSE(Exists("DATA\\MODELS\\DEMO\\soldier.mdl_bin.tmp"));
    EXPECT_EQ(text->GetFlags() & CAnimObject::FLAG_SKINNED, CAnimObject::FLAG_SKINNED);
    ASSERT_EQ(text->GetParts().size(), 3u);
    EXPECT_TRUE(text->GetParts()[2]->bone);
    // A part with a matrix other than the identity makes the element comparison below meaningful,
    // since identical defaults would match even if the matrix were lost.
    EXPECT_FALSE(text->GetParts()[2]->local_is_identity);

    // CreateFromModelFile now finds the binary form first.
    std::unique_ptr<CAnimObject> binary = Load("DEMO\\soldier.mdl");
    ASSERT_TRUE(binary) << TakeLines();
    EXPECT_EQ(binary->GetFlags(), text->GetFlags());
    const auto expected = Summary(*text), actual = Summary(*binary);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].mesh, expected[i].mesh);
        EXPECT_EQ(actual[i].flags, expected[i].flags);
        EXPECT_TRUE(actual[i].has_bone);
        // Exact equality is intended: the binary form has to carry the same floats that were read
        // from the text.
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(actual[i].local.m[k], expected[i].local.m[k]) << actual[i].name << " element " << k;
    }
}

TEST_F(AnimObjectTest, PathsLeavingTheModelFolderAreRefusedBeforeAnythingOpens)
{
    WriteModel("x.mdl", DemoModelText("crate"));
    for (const char* path : {"..\\x", "\\abs", "DEMO\\..\\..\\x", "../x"}) {
        // Starts at 1, so the 0 expected below shows that a refused call resets the output as
        // well.
        int converted = 1;
        EXPECT_EQ(CAnimObject::LoadModelFile((std::string(path) + ".mdl").c_str(), Core(), 1, &converted, 0), nullptr)
            << path;
        EXPECT_EQ(converted, 0);
        EXPECT_EQ(Load(path), nullptr) << path;
        // TakeLines also empties the record, so each path must produce a refusal message of its
        // own.
        EXPECT_NE(TakeLines().find("refused"), std::string::npos) << path;
    }
    EXPECT_FALSE(Exists("x.mdl_bin"));
}

TEST_F(AnimObjectTest, TwoObjectsShareTheirRigidMeshesAndOwnTheirSkinnedCopies)
{
    // Resource names come from the file read: the first load converts, the two after it share.
    Load("DEMO\\soldier");
    std::unique_ptr<CAnimObject> first = Load("DEMO\\soldier"), second = Load("DEMO\\soldier");
    ASSERT_TRUE(first && second) << TakeLines();
    for (size_t i = 0; i < 3; ++i) {
        CMesh* a = first->GetParts()[i]->mesh;
        CMesh* b = second->GetParts()[i]->mesh;
        // Skinned meshes are posed per object, so both the mesh and the name it is registered
        // under must be separate. Rigid ones are never deformed and can be shared.
        if (a->IsDeformable()) {
            EXPECT_NE(a, b);
            EXPECT_STRNE(a->GetName(), b->GetName());
        } else {
            EXPECT_EQ(a, b);
            EXPECT_EQ(a->GetRefCount(), 3);  // the first object's mesh list and both parts
        }
    }
    // Releases the first object's two references, from its mesh list and its part, which takes the
    // count from 3 to 1. The shared mesh stays alive for the second object.
    first.reset();
    EXPECT_EQ(second->GetParts()[1]->mesh->GetRefCount(), 1);  // the second object's part
}

TEST_F(AnimObjectTest, VersionsTokensAndPartsOfHandWrittenModels)
{
    struct t_case {
        const char* what;
        std::string text;
        bool loads;
        size_t parts;
        const char* message;  // expected in the log ("" for none)
    };
    const std::string lid = std::string("\"lid\" \"box\" ") + kIdentity + "\n";
    // From version 4 on a flags number stands between the mesh name and the matrix; the version 3
    // and version 1 cases use the line without it.
    const std::string lid_v4 = std::string("\"lid\" \"box\" 0 ") + kIdentity + "\n";
    // Bad syntax refuses the whole model, while a part that names no mesh costs only that part:
    // its case announces 2 parts and loads with 1. The last case turns the leading 7 of a valid
    // text into 8, so the version alone causes the refusal.
    const t_case cases[] = {
        {"version 3: no flags, no shapes", PropText(3, "box", "1\n" + lid), true, 1, ""},
        {"version 1: ends after the parts", PropText(1, "box", "1\n" + lid), true, 1, ""},
        {"a name where the part count goes", PropText(7, "box", "lid\n"), false, 0, "syntax error on line"},
        {"a singular part matrix", PropText(7, "box", "1\n\"lid\" \"box\" 0 0 0 0 0 0 0 0 0 0 0 0 0\n"), false, 0,
         "syntax error on line"},
        {"a part naming no mesh is dropped", PropText(7, "box", "2\n" + lid_v4 + "\"root\" \"none\" 0 " +
                                                                     kIdentity + "\n"),
         true, 1, "is invalid"},
        {"a part without bone keeps none", PropText(7, "box", "1\n\"arm\" \"box\" 0 " + std::string(kIdentity) + "\n"),
         true, 1, "cannot bound geometry node arm"},
        {"version 8", PropText(7, "box", "1\n" + lid_v4).replace(0, 1, "8"), false, 0, "syntax error on line"},
    };
    int n = 0;
    for (const t_case& c : cases) {
        // Every case gets its own file name. A load looks for the binary form first, so with a
        // reused name a case could read what an earlier one was converted to.
        const std::string path = "DATA\\MODELS\\T\\case" + std::to_string(++n) + ".mdl";
        WriteModel(path, c.text);
        std::unique_ptr<CAnimObject> object = Load(path.c_str());
        // Taken once per case, both to print it with a failure and to keep its lines out of the
        // next case's search.
        const std::string log = TakeLines();
        EXPECT_EQ(object != nullptr, c.loads) << c.what << "\n" << log;
        if (object) {
            EXPECT_EQ(object->GetParts().size(), c.parts) << c.what;
        }
        // An empty message is found at position 0 of any log, so those cases pass this check
        // whatever was recorded.
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
    }
}

TEST_F(AnimObjectTest, ANavigationTagMakesThePartUnvisitedAndItsMeshANavigationMesh)
{
    WriteModel("DATA\\MODELS\\T\\nav.mdl",
               PropText(7, "floor$Navigation_Mesh01", std::string("1\n\"lid\" \"floor$Navigation_Mesh01\" 0 ") +
                                                          kIdentity + "\n"));
    std::unique_ptr<CAnimObject> object = Load("T\\nav");
    ASSERT_TRUE(object) << TakeLines();
    const CAnimObject::t_part& part = *object->GetParts()[0];
    // The flags are compared as a whole, so the tag must set these two and nothing else. The mesh
    // options are masked, as other bits may be set there.
    EXPECT_EQ(part.m_flags, uint32_t(CAnimObject::PART_NOT_VISITED | CAnimObject::PART_NAVIGATION));
    EXPECT_EQ(part.mesh->GetOptions() & CMesh::OPTION_NAVIGATION_MESH, uint32_t(CMesh::OPTION_NAVIGATION_MESH));
    // Read from the text with the load flag, the mesh keeps its buffers; the binary form read
    // without it frees them, and the collision model stays.
    EXPECT_NE(part.mesh->GetDeviceVertexBuffer(), nullptr);
    // Releases the text-loaded object first, so the mesh examined next belongs to the object read
    // from the converted file.
    object.reset();
    object = Load("T\\nav");
    ASSERT_TRUE(object) << TakeLines();
    CMesh* mesh = object->GetParts()[0]->mesh;
    EXPECT_EQ(mesh->GetDeviceVertexBuffer(), nullptr);
    EXPECT_TRUE(mesh->HasCollisionModel());
}

TEST_F(AnimObjectTest, TheConfigurationSetsDistanceLodsAndDropsShapes)
{
    WriteModel("DATA\\MODELS\\T\\far.mdl", DemoModelText("pillar"));
    WriteModel("DATA\\MODELS\\T\\near.cfg",
               "{ max_visibility_dist 50 \"\" lod1 \"far.mdl\" \"\" lod1_dist 30 \"\" lod2 \"missing.mdl\" \"\"\n"
               " lod2_dist 60 \"\" lod3 \"../DEMO/crate.mdl\" \"\" lod3_dist 90 \"\" lod4 \"far.mdl\" \"\"\n"
               " no_cd_shapes 1 \"\" }\n");
    WriteModel("DATA\\MODELS\\T\\near.mdl", DemoModelText("crate"));
    std::unique_ptr<CAnimObject> object = Load("T\\near");
    ASSERT_TRUE(object) << TakeLines();
    EXPECT_FLOAT_EQ(object->GetMaxVisibilityDist(), 50.0f);
    // Only usable LODs enter the list, so its index is not the number in the configuration: lod1
    // with distance 30 ends up at index 0. A LOD that cannot be used does not make the model
    // itself fail.
    ASSERT_EQ(object->GetLods().size(), 1u);  // no LOD 0, LOD 2 missing, LOD 3 leaves the folder, LOD 4 without distance
    EXPECT_FLOAT_EQ(object->GetLods()[0].distance, 30.0f);
    EXPECT_EQ(object->GetFlags() & CAnimObject::FLAG_NO_CD_SHAPES, CAnimObject::FLAG_NO_CD_SHAPES);
    EXPECT_NE(TakeLines().find("Error loading missing.mdl"), std::string::npos);

    // A configuration naming its own model as its LOD nests a few levels, not without end.
    WriteModel("DATA\\MODELS\\T\\self.mdl", DemoModelText("crate"));
    WriteModel("DATA\\MODELS\\T\\self.cfg", "{ lod0 \"self.mdl\" \"\" lod0_dist 5 \"\" }\n");
    std::unique_ptr<CAnimObject> self = Load("T\\self");
    ASSERT_TRUE(self) << TakeLines();
    int depth = 0;
    // Follows LOD 0 from object to object until one has none. Here self.mdl leads to three nested
    // copies of itself, and the third has no LOD because the limit stopped it.
    for (CAnimObject* lod = self.get(); lod->GetLodObject(0); lod = lod->GetLodObject(0))
        ++depth;
    EXPECT_EQ(depth, 3);
    EXPECT_NE(TakeLines().find("nested deeper than 3"), std::string::npos);
}

} // namespace
} // namespace anim_test
