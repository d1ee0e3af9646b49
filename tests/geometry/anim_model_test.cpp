// The model node over the model cache and the generated demo models: its
// record in every version and both forms, the variant and stand-by models,
// the light-map node, render atoms (visibility distance, levels of detail,
// sway), traces, clones, animation times, the soldier's skinning and the
// consistency checks.
#include "model_scene_fixture.h"

#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "core/events/core_event.h"
#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/observer_mgr.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/util/noise.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "mesh/meshes/dmesh.h"
#include "mesh/render_atom.h"
#include "scene/subdivision/scene_queries.h"
#include "support/anim/fake_shape_service.h"
#include "support/core/dotted_path.h"
#include "support/geometry/lmap_streams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Tests build record text with Record, read it into fresh nodes and compare what those nodes write
// back. The node behind Head and the m_atoms buffer are shared by the helpers, so an atom result
// has to be checked before the next call to Atoms overwrites it.
class AnimModelTest : public ModelRecordsTest {
protected:
    // The model node record of the version around the geometry-node record of a fresh node (its
    // name and placement), the path and the items the version has (the light-map node's flag and
    // record given as text).
    std::string Record(int version, const std::string& path, const std::string& lmap_node = "")
    {
        // The qualified call bypasses CAnimModel's own WriteRecord, so just the geometry-node part
        // lands in the text and the model part can be composed by hand for any version.
        const std::string head = lmap_test::WriteBytes(
            [this](COStream* out) { return Head()->CGeometryNode::WriteRecord(out); }, 0);
        // The version number is not checked here: 2 gives the layout of version 3 and 6 that of
        // version 5, so such a record differs from a good one in its number alone.
        std::string text = "{\n" + std::to_string(version) + "\n" + head + "\"" + path + "\"\n";
        if (version >= 4)
            text += "0\n";
        // The closing brace follows directly, so lmap_node must end with its own newline. For
        // version 5 without a light-map node the lines after the path are 0, 0 and the brace.
        if (version >= 5)
            text += lmap_node.empty() ? "0\n" : "1\n" + lmap_node;
        return text + "}\n";
    }
    CAnimModel* Head()
    {
        // Created on first use and then reused, so that all records of one test carry the same
        // node name and can be compared as text.
        if (!m_head)
            m_head = NewModel();
        return m_head;
    }
    // The atoms of the node for a view distance (and time) into m_atoms → GetRenderAtoms' answer.
    int Atoms(CAnimModel* node, float view_dist, CRenderAtomRequest* request, float time = 0.0f)
    {
        // Sets just the buffer, distance and time. Flags and a preset lod_used stay as the caller
        // left them. The capacity counts atoms, not bytes.
        request->out = m_atoms;
        request->capacity = int32_t(sizeof(m_atoms) / sizeof(m_atoms[0]));
        request->view_dist = view_dist;
        request->time = time;
        return node->GetRenderAtoms(request);
    }
    // Puts a demo model under a path of the test's own, so that a .cfg written beside it does not
    // touch the DEMO models.
    void WriteDemoModel(const std::string& engine_path, const char* demo_name)
    {
        WriteModel(engine_path, DemoModelText(demo_name));
    }

    // Not owned here: m_nodes holds the node, so this must be reset whenever that list is cleared.
    CAnimModel* m_head = nullptr;
    CRenderAtom m_atoms[64];
};

TEST_F(AnimModelTest, VersionsThreeToFiveReadAlikeInBothFormsAndWriteVersionFive)
{
    // The expected output for all six passes: an older record gains the items it lacks when it is
    // written again as version 5.
    const std::string written = Record(5, "DEMO\\crate");
    for (int version : {3, 4, 5}) {
        for (int binary : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " binary " << binary);
            CAnimModel* node = NewModel();
            ASSERT_EQ(Read(node, Record(version, "DEMO\\crate"), binary), 1) << TakeLines();
            EXPECT_EQ(node->HasModel(), 1);
            EXPECT_STREQ(node->GetModelName(), "DEMO\\crate");
            EXPECT_STREQ(node->GetName(), Head()->GetName());
            EXPECT_EQ(Written(node), written);
        }
    }
    ASSERT_NE(m_cache->FindEntry("DEMO\\crate"), nullptr) << "every node took the model from the cache";
    // Three versions times two forms make six users of one entry. The node behind Head loads no
    // model and so does not count.
    EXPECT_EQ(m_cache->FindEntry("DEMO\\crate")->ref_count, 6);
    // Clearing the list destroys the nodes, the one behind Head included, which is why m_head is
    // reset next. The last release must also remove the cache entry.
    m_nodes.clear();
    m_head = nullptr;
    EXPECT_EQ(m_cache->GetEntryCount(), 0) << "each node gave its model back";
}

TEST_F(AnimModelTest, BrokenRecordsFailWithTheSyntaxError)
{
    const std::string good = Record(5, "DEMO\\crate");
    // The first two cases sit just outside the accepted range of 3 to 5. Cutting two characters
    // drops the brace and its newline. The offset found in the version 5 text also fits the
    // version 3 text, because both start with a one-digit version and the same head.
    const std::string cases[] = {
        Record(2, "DEMO\\crate"),
        Record(6, "DEMO\\crate"),
        good.substr(0, good.size() - 2),                          // no closing brace
        Record(3, "DEMO\\crate").substr(0, good.find("\"DEMO")),  // no path
        Record(5, "DEMO\\crate", "2\n1\n"),                       // a light-map node whose part is missing
    };
    for (const std::string& text : cases) {
        // A fresh node per case keeps a failed read from affecting the next one.
        CAnimModel* node = NewModel();
        EXPECT_EQ(Read(node, text, 0), 0) << text;
        EXPECT_THAT(TakeLines(), HasSubstr("CAnimModel::Init: syntax error"));
    }
}

TEST_F(AnimModelTest, AVariantWithoutItsOwnFileLoadsItsBaseModelBinarizedFirst)
{
    // The first load writes crate.mdl_bin beside the text; without the text only that one is left.
    ASSERT_TRUE(Load("DEMO\\crate"));
    // With the text gone, a successful read can be explained only by the binarized file.
    std::filesystem::remove(m_dir / "DATA/MODELS/DEMO/crate.mdl");
    CAnimModel* node = NewModel();
    ASSERT_EQ(Read(node, Record(5, "DEMO\\crate$rusty"), 0), 1) << TakeLines();
    EXPECT_EQ(node->HasModel(), 1);
    // Entries are found by file name with its extension, so this one shows which file the
    // variant's base model came from.
    EXPECT_NE(m_cache->FindEntry("DEMO\\crate.mdl_bin"), nullptr);
    EXPECT_STREQ(node->GetModelName(), "DEMO\\crate$rusty") << "the record keeps the variant's name";
    // The streamed TakeLines above runs only if its assertion fails, so the lines of the read are
    // still waiting here.
    EXPECT_THAT(TakeLines(), Not(HasSubstr("Cannot load model")));
}

TEST_F(AnimModelTest, AMissingModelTakesTheStandByModelWithoutAsking)
{
    // Without the stand-by model the node stays empty and answers harmlessly.
    CAnimModel* empty = NewModel();
    // The read succeeds although neither the model nor its stand-by exists: a missing model is
    // reported as a message, not as a broken record.
    ASSERT_EQ(Read(empty, Record(5, "DEMO\\missing"), 0), 1);
    EXPECT_THAT(TakeLines(), HasSubstr("Cannot load model \"SYSTEM\\mdl_not_loaded.mdl_bin\""));
    EXPECT_EQ(empty->HasModel(), 0);
    CRenderAtomRequest request;
    // Success with a count of zero: having nothing to draw is not an error.
    EXPECT_EQ(Atoms(empty, 1.0f, &request), 1);
    EXPECT_EQ(request.count, 0);
    Matrix44 matrix;
    // A bone lookup fails without a model, while the root matrix still succeeds and gives
    // identity, so the two answers have to be handled differently.
    EXPECT_EQ(empty->GetBoneTM("root", &matrix, 0), 0);
    EXPECT_EQ(empty->GetRootTM(&matrix), 1);
    EXPECT_TRUE(MatrixIsIdentity(matrix));
    EXPECT_STREQ(empty->GetModelName(), "DEMO\\missing");

    // A node without a model name writes "dummy.mdl", which reads back through the stand-by model,
    // recorded as the substitute of the name.
    WriteDemoModel("DATA\\MODELS\\SYSTEM\\mdl_not_loaded.mdl", "crate");
    // From here on the stand-by model exists, so the same kind of failure ends with a loaded model
    // instead of an empty node.
    CAnimModel* unnamed = NewModel();
    unnamed->SetModelName("");
    const std::string written = Written(unnamed);
    EXPECT_THAT(written, HasSubstr("\"dummy.mdl\""));
    CAnimModel* dummy = NewModel();
    ASSERT_EQ(Read(dummy, written, 0), 1);
    // The message now names the requested model. Before, it named the stand-by, which could not be
    // loaded either.
    EXPECT_THAT(TakeLines(), HasSubstr("Cannot load model \"dummy.mdl\""));
    EXPECT_EQ(dummy->HasModel(), 1);
    EXPECT_STREQ(m_scene->FindModelSubstitute("dummy.mdl"), CAnimModel::kNotLoadedModel);
    // The node keeps writing the name it was asked for, not that of the stand-by, so saving a
    // scene with a missing model does not lose the reference.
    EXPECT_EQ(Written(dummy), written);
}

TEST_F(AnimModelTest, ARecordWithALightMapNodeRoundTrips)
{
    // The probe supplies the real name of the crate's first part, which the handmade light-map
    // record has to refer to.
    CAnimModel* probe = NewModel();
    ASSERT_EQ(probe->LoadModel("DEMO\\crate"), 1);
    const std::string part = probe->GetAnimObject()->GetParts()[0]->name.GetTextOrEmpty();
    // Version 2, one entry, the kept setting, the part and its proxy (two subsets over a range).
    const std::string lmap_node = "2\n1\n2\n\"" + part + "\"\n4 2 0 0 2 4 9 1 0 0 1 6 1 4 6 0 0 0 6 0 4 9 0 3\n";
    for (int binary : {0, 1}) {
        CAnimModel* node = NewModel();
        ASSERT_EQ(Read(node, Record(5, "DEMO\\crate", lmap_node), binary), 1) << TakeLines();
        ASSERT_NE(node->GetMeshLMap(), nullptr);
        EXPECT_EQ(node->GetMeshLMap()->GetEntries().size(), 1u);
        // The cast matters for the comparison: GetLightMapNode answers with the interface, and the
        // pointer to it may differ from the pointer to the whole object.
        EXPECT_EQ(node->GetLightMapNode(), static_cast<ILightMapNodeSet*>(node->GetMeshLMap()));
        const std::string written = Written(node);
        // The handmade text is not compared with the output. What must hold is that a written
        // record, read and written again, comes out unchanged.
        CAnimModel* again = NewModel();
        ASSERT_EQ(Read(again, written, 0), 1) << written;
        EXPECT_EQ(Written(again), written);
    }
    // A model reference never carries the node.
    const std::string reference =
        lmap_test::WriteBytes([this](COStream* out) { return m_nodes.back()->WriteModelRef(out, 1); }, 0);
    // The node taken from the back of the list is the last one read above, which does have a
    // light-map node. Its reference still ends in two zeros, the second being the light-map flag
    // that is 1 in the full record.
    EXPECT_THAT(reference, StartsWith("\"model\"\n{\n5\n"));
    EXPECT_THAT(reference, HasSubstr("\"DEMO\\crate.mdl_bin\"\n0\n0\n}"));
}

TEST_F(AnimModelTest, BeyondItsVisibilityDistanceAModelDrawsNothingButStillTraces)
{
    WriteDemoModel("DATA\\MODELS\\T\\far.mdl", "crate");
    WriteModel("DATA\\MODELS\\T\\far.cfg", "{ max_visibility_dist 50 \"\" }\n");
    // The model is loaded after both files are written, so that the distance limit is there to be
    // picked up.
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("T\\far"), 1);
    CRenderAtomRequest request;
    EXPECT_EQ(Atoms(node, 10.0f, &request), 1);
    EXPECT_GT(request.count, 0);
    EXPECT_EQ(m_atoms[0].node, node);
    // The limit itself is already out of range: at exactly 50 the call succeeds with no atoms,
    // while at 10 it gave some.
    EXPECT_EQ(Atoms(node, 50.0f, &request), 1);
    EXPECT_EQ(request.count, 0);

    // The ray runs along z through the crate at height 5, so it meets the face at z = -5, whose
    // normal points back to the start.
    const Vec3 start(0.0f, 5.0f, -50.0f), end(0.0f, 5.0f, 50.0f);
    t_trace_hit hit;
    t_trace_query query;
    // The query keeps pointers to these locals, so they must outlive every trace made with it.
    query.start = &start, query.end = &end, query.hits = &hit, query.capacity = 1;
    ASSERT_EQ(node->RayPick(query), 1);
    EXPECT_EQ(hit.object, node);
    EXPECT_NEAR(hit.mesh_hit.point.z, -5.0f, 1e-3f);
    EXPECT_NEAR(hit.mesh_hit.normal.z, -1.0f, 1e-4f);
    // Line-of-sight traces pass through a node that does not block them.
    node->SetSysFlags(node->GetSysFlags() | CAnimModel::SYS_NO_LINE_OF_SIGHT_BLOCK);
    // The node flag takes effect together with this query flag, which marks the trace as a
    // line-of-sight one.
    query.flags = CAnimModel::kTraceLineOfSight;
    EXPECT_EQ(node->RayPick(query), 0);
}

TEST_F(AnimModelTest, APartTraceNamesTheBoneOfTheHitPart)
{
    WriteDemoModel("DATA\\MODELS\\T\\part.mdl", "crate");
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("T\\part"), 1);
    // Not const, because the query points at these two vectors: assigning new values later moves
    // the ray without touching the query.
    Vec3 start(0.0f, 5.0f, -50.0f), end(0.0f, 5.0f, 50.0f);
    t_trace_hit hit;
    t_trace_query query;
    query.start = &start, query.end = &end, query.hits = &hit, query.capacity = 1;
    // A starting value that is neither a bone name nor null, so that an output left unwritten
    // would show.
    const char* bone = "unset";
    ASSERT_EQ(node->TracePartBone(query, &bone), 1);
    ASSERT_NE(bone, nullptr);
    EXPECT_STREQ(bone, "root");
    EXPECT_NEAR(hit.mesh_hit.point.z, -5.0f, 1e-3f);
    EXPECT_NE(hit.mesh_hit.mesh, nullptr);

    // At x = 50 the ray passes beside the crate. The miss must also overwrite the "root" left by
    // the hit with null.
    start = Vec3(50.0f, 5.0f, -50.0f), end = Vec3(50.0f, 5.0f, 50.0f);
    EXPECT_EQ(node->TracePartBone(query, &bone), 0);
    EXPECT_EQ(bone, nullptr);
}

TEST_F(AnimModelTest, TheLevelOfDetailFollowsTheViewDistance)
{
    WriteDemoModel("DATA\\MODELS\\T\\lod.mdl", "crate");
    for (const char* level : {"a", "b", "c"})
        WriteDemoModel(std::string("DATA\\MODELS\\T\\") + level + ".mdl", "pillar");
    // The three distances are upper ends: level 0 up to 10, level 1 up to 30, level 2 up to 60.
    WriteModel("DATA\\MODELS\\T\\lod.cfg", "{ lod0 \"a.mdl\" \"\" lod0_dist 10 \"\" lod1 \"b.mdl\" \"\" lod1_dist 30 \"\""
                                           " lod2 \"c.mdl\" \"\" lod2_dist 60 \"\" }\n");
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("T\\lod"), 1) << TakeLines();
    // 35 lies between 30 and 60 and takes level 2, and 5 is below 10 and takes level 0. 100 is
    // past the last distance and gives 3, one more than the last level's index. A negative
    // distance gives 3 as well.
    const struct {
        float view_dist;
        int lod_used;
    } cases[] = {{35.0f, 2}, {5.0f, 0}, {100.0f, 3}, {-1.0f, 3}};
    for (const auto& c : cases) {
        CRenderAtomRequest request;
        // 7 is none of the expected answers, so the test notices if the field is not filled in.
        request.lod_used = 7;
        EXPECT_EQ(Atoms(node, c.view_dist, &request), 1);
        EXPECT_EQ(request.lod_used, c.lod_used) << c.view_dist;
        // Atoms come back in all four cases, also for index 3, which has no lod entry in the
        // configuration.
        EXPECT_GT(request.count, 0);
    }
}

TEST_F(AnimModelTest, WindSwayRotatesByTheNoiseOfThePlaceAndTime)
{
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("DEMO\\crate"), 1);
    Matrix44 place;
    place.SetIdentity();
    // Elements 3 and 11 hold the x and z translation, the two coordinates that feed the noise.
    place.m[3] = 4.0f, place.m[11] = 8.0f;
    node->SetLocalTM(place, 0);
    node->SetSysFlags(node->GetSysFlags() | CAnimModel::SYS_WIND_SWAY);
    const float time = 0.5f;
    CRenderAtomRequest request;
    ASSERT_EQ(Atoms(node, 1.0f, &request, time), 1);
    ASSERT_GT(request.count, 0);
    // The scene's defaults: spatial frequency 0.3, amplitude 0.025.
    Matrix44 sway, expected;
    // With x = 4, z = 8 and time 0.5 the noise is sampled at (0.1 + 0.5) * 0.3 = 0.18 and (0.2 +
    // 0.5) * 0.3 = 0.21. Each sample times 0.025 is an angle, and the middle angle stays zero.
    MatrixFromEuler(sway, Noise1D((4.0f * 0.025f + time) * 0.3f) * 0.025f, 0.0f,
                    Noise1D((8.0f * 0.025f + time) * 0.3f) * 0.025f);
    // Rotation and translation do not commute, so this product also fixes the order in which the
    // node has to combine them.
    expected = place.Multiply(sway);
    // If the noise were zero at both samples, the comparison below would pass without any sway at
    // all.
    ASSERT_FALSE(MatrixIsIdentity(sway));
    // Twelve elements are compared, the three rows of four that hold rotation and translation.
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m_atoms[0].world[i], expected.m[i], 1e-5f) << i;
}

TEST_F(AnimModelTest, ACloneGetsItsOwnNameAndModel)
{
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("DEMO\\crate"), 1);
    // The clone goes straight into m_nodes, which then owns it like the nodes made by NewModel.
    m_nodes.emplace_back(static_cast<CAnimModel*>(node->Clone(m_scene.get())));
    CAnimModel* clone = m_nodes.back().get();
    ASSERT_NE(clone, nullptr);
    EXPECT_THAT(clone->GetName(), StartsWith("CAnimModel_0x"));
    // Equal length with different text: the generated names have the same width and differ in
    // their digits.
    EXPECT_EQ(std::string(clone->GetName()).size(), std::string(node->GetName()).size());
    EXPECT_STRNE(clone->GetName(), node->GetName());
    EXPECT_STREQ(clone->GetModelName(), "DEMO\\crate");
    ASSERT_EQ(clone->HasModel(), 1);
    // The two nodes share the model's name but not the model object, so animating one does not
    // move the other.
    EXPECT_NE(clone->GetAnimObject(), node->GetAnimObject());
}

TEST_F(AnimModelTest, AnAnimationTimeCloseToTheLastStillReachesTheModel)
{
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("DEMO\\soldier"), 1) << TakeLines();
    node->SetAnimTime(0.5f);
    EXPECT_FLOAT_EQ(node->GetSequencer()->GetTime(), 0.5f);
    // The step is 0.00005. A setter that skipped nearly equal times would leave 0.5 here, and the
    // float comparison is far tighter than that step.
    node->SetAnimTime(0.50005f);
    EXPECT_FLOAT_EQ(node->GetSequencer()->GetTime(), 0.50005f);
    Matrix44 head, world_head;
    // The last argument chooses the space: 0 leaves the node's placement out, 1 includes it.
    // Moving the node up by 2 therefore raises just the second result by 2.
    ASSERT_EQ(node->GetBoneTM("Bip01 Head", &head, 0), 1);
    Matrix44 place;
    place.SetIdentity();
    place.m[7] = 2.0f;
    node->SetLocalTM(place, 0);
    ASSERT_EQ(node->GetBoneTM("Bip01 Head", &world_head, 1), 1);
    EXPECT_NEAR(world_head.m[7], head.m[7] + 2.0f, 1e-5f);
    // The failed lookup is handed the same matrix that is compared with the binding below, so that
    // check also relies on the failure leaving its height alone.
    EXPECT_EQ(node->GetBoneTM("no such bone", &head, 0), 0);
    std::unique_ptr<INodeBinding> binding = node->CreateNodeBinding("Bip01 Head");
    ASSERT_TRUE(binding);
    // The binding answers in the node's own space: its height equals the one taken without the
    // placement, although the node has been moved since.
    EXPECT_EQ(binding->GetMatrix().m[7], head.m[7]);
    EXPECT_FALSE(node->CreateNodeBinding("no such bone"));
}

TEST_F(AnimModelTest, TheSoldiersFigureSkinsEachBoxOnItsBone)
{
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("DEMO\\soldier"), 1) << TakeLines();
    std::vector<CMesh*> meshes;
    node->GetMeshes(&meshes);
    const CDMesh* figure = nullptr;
    // Not all meshes need to be skinned, so the cast filters them. If there were several skinned
    // ones, the last would be used.
    for (CMesh* mesh : meshes)
        if (auto* skinned = dynamic_cast<CDMesh*>(mesh))
            figure = skinned;
    ASSERT_NE(figure, nullptr);
    CAnimSequencer* sequencer = node->GetSequencer();
    // An outer corner of each box (a corner at a joint shares its weight) and the bone that moves it.
    const struct {
        Vec3 corner;
        const char* bone;
    } cases[] = {
        {Vec3(2.0f, 0.0f, 1.0f), "Bip01 Pelvis"},       {Vec3(3.0f, 15.0f, 1.8f), "Bip01 Spine2"},
        {Vec3(1.2f, 18.0f, 1.2f), "Bip01 Head"},        {Vec3(1.0f, 15.4f, 1.4f), "Bip01 Jaw"},
        {Vec3(-7.5f, 15.0f, 0.8f), "Bip01 L UpperArm"}, {Vec3(7.5f, 15.0f, 0.8f), "Bip01 R UpperArm"},
    };
    for (const auto& c : cases) {
        // Several vertices may sit on one corner, so all matches are checked and counted. Without
        // the count, a corner that matches no vertex would pass unnoticed.
        int found = 0;
        for (const CDMesh::t_skin_vertex& vertex : figure->GetSkinVertices()) {
            if (Vec3Length(Vec3Sub(vertex.position, c.corner)) > 1e-4f)
                continue;
            ++found;
            // With exactly one influence, first_influence is the whole story and no weights need
            // comparing.
            ASSERT_EQ(vertex.influence_count, 1u) << c.bone;
            const int bone = figure->GetInfluences()[vertex.first_influence].bone_index;
            // Checked as an assertion, because the next line indexes the bone array with it.
            ASSERT_LT(bone, sequencer->GetBoneCount()) << c.bone;
            EXPECT_STREQ(sequencer->GetBones()[bone].name, c.bone);
        }
        EXPECT_GT(found, 0) << c.bone;
    }
}

TEST_F(AnimModelTest, TheConsistencyChecksReportTheModelsFaults)
{
    CAnimModel* node = NewModel();
    node->SetModelName("$DEMO\\crate");
    // The occluder flag is set without the world-node flag, which is the combination the check
    // objects to.
    node->SetSysFlags(node->GetSysFlags() | SCENE_OBJECT_STATIC_OCCLUDER);
    EXPECT_EQ(node->ValidateSubdivMapping(0), 0);
    // Taken once and searched twice. Both faults must come from the same call, so the check may
    // not stop at the first one.
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("uses model \"$DEMO\\crate\" - don't use $subdirectories !"));
    EXPECT_THAT(lines, HasSubstr("is static occluder but not world node"));
}

TEST_F(AnimModelTest, TheOccluderAndLightMapChecksWarnOnlyWhereTheFlagsDisagree)
{
    CAnimModel* probe = NewModel();
    ASSERT_EQ(probe->LoadModel("DEMO\\crate"), 1);
    const std::string part = probe->GetAnimObject()->GetParts()[0]->name.GetTextOrEmpty();
    const std::string lmap_node = "2\n1\n2\n\"" + part + "\"\n4 2 0 0 2 4 9 1 0 0 1 6 1 4 6 0 0 0 6 0 4 9 0 3\n";
    const char* const occluder = "has occlusion mesh but is not tagged as occluder";
    const char* const non_blocker = "with lightmap node tagged as light-env non-blocker";
    // The occluder warning appears with no flags and goes away with 0x8000, or with the static
    // occluder and world node flags together. The last case keeps 0x8000 to silence it, so that
    // the non-blocker warning stands alone.
    const struct {
        uint32_t sys_flags;
        bool occluder_warned, non_blocker_warned;
    } cases[] = {
        {0u, true, false},
        {0x8000u, false, false},
        {SCENE_OBJECT_STATIC_OCCLUDER | SCENE_OBJECT_WORLD_NODE, false, false},
        {CAnimModel::SYS_LIGHT_ENV_NON_BLOCKER | 0x8000u, false, true},
    };
    for (const auto& c : cases) {
        CAnimModel* node = NewModel();
        ASSERT_EQ(Read(node, Record(5, "DEMO\\crate", lmap_node), 0), 1) << TakeLines();
        CAnimObject* model = node->GetAnimObject();
        // The flag is set by hand, so the cases do not depend on whether the demo crate has an
        // occlusion mesh.
        model->SetFlags(model->GetFlags() | CAnimObject::FLAG_OCCLUSION_MESH);
        node->SetSysFlags(node->GetSysFlags() | c.sys_flags);
        // Drops what the read has printed, so that the lines taken next come from the check alone.
        TakeLines();
        node->ValidateSubdivMapping(0);
        const std::string lines = TakeLines();
        EXPECT_EQ(lines.find(occluder) != std::string::npos, c.occluder_warned) << c.sys_flags << lines;
        EXPECT_EQ(lines.find(non_blocker) != std::string::npos, c.non_blocker_warned) << c.sys_flags << lines;
        if (c.occluder_warned) {
            EXPECT_THAT(lines, HasSubstr("Warning: Object \"" + std::string(node->GetName()) + "\" has occlusion"));
        }
    }
}

TEST_F(AnimModelTest, ShowBatchesColoursEveryAtomWithTheNextOfSevenColours)
{
    // Each colour a shader of its own (the test core shares one plain shader between other names).
    for (const char* colour : {"red", "green", "blue", "cyan", "magenta", "yellow", "white"})
        m_shaders->AddNamedShader(std::string("DATA\\SHADERS\\color_") + colour + ".shader",
                                  "{ STAGE MTEX BLEND ONE ZERO 0 { } }");
    Core()->LoadDebugShaders();
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("DEMO\\soldier"), 1) << TakeLines();
    // Gives the index of the debug shader an atom uses, or -1 for a shader that is none of the
    // seven. The first equal handle wins, so the answer is right only while the seven handles
    // differ.
    auto colour_of = [this](const CRenderAtom& atom) {
        for (int index = CAnimModel::DEBUG_SHADER_RED; index < CAnimModel::DEBUG_SHADER_RED + 7; ++index) {
            if (atom.shader && atom.shader_ref == Core()->GetDebugShaderHandle(index))
                return index;
        }
        return -1;
    };
    std::vector<int> colours;
    // Fifteen atoms cover two full rounds of seven and one more. They are gathered over as many
    // requests as it takes, so the colour sequence must carry on from one request to the next.
    while (colours.size() < 15) {
        CRenderAtomRequest request;
        request.flags = RATOM_SHOW_BATCHES;
        ASSERT_EQ(Atoms(node, 1.0f, &request), 1);
        // Also keeps the loop from running forever, since a request without atoms would add no
        // colours.
        ASSERT_GT(request.count, 0);
        for (int32_t n = 0; n < request.count; ++n) {
            EXPECT_EQ(m_atoms[n].node, node);
            colours.push_back(colour_of(m_atoms[n]));
        }
    }
    ASSERT_NE(colours[0], -1) << "a colour shader of the core";
    // The first colour is taken as found and the others follow from it. After the seventh, offset
    // 6 gives (6 + 1) % 7 = 0, which is red again.
    for (size_t n = 1; n < colours.size(); ++n)
        EXPECT_EQ(colours[n], CAnimModel::DEBUG_SHADER_RED + (colours[n - 1] - CAnimModel::DEBUG_SHADER_RED + 1) % 7)
            << n;
    // Without the flag the atoms keep the model's shaders.
    CRenderAtomRequest plain;
    ASSERT_EQ(Atoms(node, 1.0f, &plain), 1);
    EXPECT_EQ(colour_of(m_atoms[0]), -1);
    Core()->ReleaseDebugShaders();
}

TEST_F(AnimModelTest, TheReflectedMembersReachTheFrameTimeAndThePhysicsSwitch)
{
    CAnimModel* node = NewModel();
    t_value value;
    // The member is reached by name through a value tuple, and the tuple read here is reused for
    // the write below.
    ASSERT_TRUE(node->ReadCVar(*CDottedPath("anim_frame_time"), value.tuple));
    float number = 0.0f;
    ASSERT_TRUE(value.tuple.GetFloat(0, &number));
    EXPECT_EQ(number, -1.0f);
    value.tuple.SetFloat(0, 0.04f);
    ASSERT_TRUE(node->WriteCVar(*CDottedPath("anim_frame_time"), value.tuple));
    // Exact comparison is right here, as the same float is stored without any arithmetic.
    EXPECT_EQ(node->anim_frame_time, 0.04f);
    t_value text;
    // A value of the wrong type must be refused and leave the earlier 0.04 in place.
    text.tuple.SetString(0, "fast");
    EXPECT_FALSE(node->WriteCVar(*CDottedPath("anim_frame_time"), text.tuple));
    EXPECT_EQ(node->anim_frame_time, 0.04f);

    t_value on;
    on.tuple.SetBool(0, 1);
    ASSERT_TRUE(node->WriteCVar(*CDottedPath("disable_physics"), on.tuple));
    // This member is a switch over a run-time flag bit: writing it changes the flags, and reading
    // it back reports the bit as a boolean.
    EXPECT_NE(node->GetRtFlags() & CAnimModel::RT_PHYSICS_DISABLED, 0u);
    t_value read;
    int32_t disabled = 0;
    ASSERT_TRUE(node->ReadCVar(*CDottedPath("disable_physics"), read.tuple));
    ASSERT_TRUE(read.tuple.GetBool(0, &disabled));
    EXPECT_EQ(disabled, 1);
    on.tuple.SetBool(0, 0);
    ASSERT_TRUE(node->WriteCVar(*CDottedPath("disable_physics"), on.tuple));
    EXPECT_EQ(node->GetRtFlags() & CAnimModel::RT_PHYSICS_DISABLED, 0u);
    // Neither member goes into the node's record.
    EXPECT_EQ(Written(node).find("0.04"), std::string::npos);
}

// Records the object-destroyed events it is told of.
class CRemovalObserver : public CBaseObject {
public:
    int OnNotify(CCoreEvent* event) override
    {
        // Other events are answered with 1 as well but not recorded.
        if (event->Is(CE_OBJECT_DESTROYED))
            m_removed.push_back(event->GetObjectPointer());
        return 1;
    }
    // Plain addresses, kept for comparison only, because the objects are being destroyed when they
    // are noted.
    std::vector<void*> m_removed;
};

TEST_F(AnimModelTest, ADestroyedModelTellsTheScenesObserversFirst)
{
    // Declared before the node and so destroyed after it, which keeps the observer alive for the
    // notification even if an assertion returns early.
    CRemovalObserver observer;
    // Held outside m_nodes so that the test decides when the node dies.
    auto node = std::unique_ptr<CAnimModel>(NewSceneObject<CAnimModel>(m_scene.get()));
    ASSERT_EQ(node->LoadModel("DEMO\\crate"), 1);
    // Noted before the reset, since the expected event has to be matched against it afterwards.
    CAnimModel* const address = node.get();
    ASSERT_TRUE(m_scene->GetObserverMgr().AddObserver(address, &observer));
    node.reset();
    // Comparing the whole list also proves that the event came exactly once. The link count then
    // shows that destruction removed the observer's link too.
    EXPECT_EQ(observer.m_removed, std::vector<void*>({address}));
    EXPECT_EQ(m_scene->GetObserverMgr().GetLinkCount(), 0u);
}

TEST_F(AnimModelTest, CollisionShapesAreDrawnUnderTheNodesPlacement)
{
    // The service is not handed to the node, yet the draws arrive in it, so constructing it puts
    // it in use. It therefore comes before the model is loaded.
    anim_test::CFakeShapeService service;
    // A one-bone prop with one part and two usable shapes, the first bound to the prop's mesh.
    WriteModel("DATA\\MODELS\\T\\shapes.mdl",
               PropText(7, "box", "1\n\"lid\" \"box\" 0 1 0 0 0 0 1 0 0 0 0 1 0\n",
                        "2\n\"a\" { 1 \"box\" }\n\"b\" { 1 \"\" }\n"));
    CAnimModel* node = NewModel();
    ASSERT_EQ(node->LoadModel("T\\shapes"), 1) << TakeLines();
    Matrix44 place;
    place.SetIdentity();
    place.m[3] = 4.0f, place.m[11] = 8.0f;
    node->SetLocalTM(place, 0);

    EXPECT_EQ(node->DrawDebugShapes(nullptr, 0xFFFF0000u), 0) << "no device";
    ASSERT_EQ(node->DrawDebugShapes(m_device.get(), 0xFFFF0000u), 1);
    // Two shapes, two draws: the call without a device must have added none.
    ASSERT_EQ(service.m_draws.size(), 2u);
    EXPECT_EQ(service.m_draws[0].second, 0xFFFF0000u);
    ASSERT_EQ(service.m_draw_worlds.size(), 2u);
    // Both shapes are checked for the node's x and z, not just the one bound to the mesh.
    for (const Matrix44& world : service.m_draw_worlds) {
        EXPECT_EQ(world.m[3], 4.0f);
        EXPECT_EQ(world.m[11], 8.0f);
    }
    Matrix44 after;
    ASSERT_EQ(m_device->GetTransform(TRANSFORM_WORLD, &after), 1);
    // A placement left on the device would show here as 4 and would shift whatever is drawn next.
    EXPECT_EQ(after.m[3], 0.0f) << "the node's placement is popped after drawing";

    CAnimModel* crate = NewModel();
    ASSERT_EQ(crate->LoadModel("DEMO\\crate"), 1);
    EXPECT_EQ(crate->DrawDebugShapes(m_device.get(), 0xFFFF0000u), 0) << "a model without shapes draws nothing";
}

} // namespace
} // namespace geometry_test
