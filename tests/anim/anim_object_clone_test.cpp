// Clones, merges and path steps of animated objects: a clone posed apart
// skins on its own while sharing the rigid meshes, LOD clones,
// merged props in one one-bone object, the vertex limit, a reused skeleton
// name, the "skeleton" and "bone" steps of configuration paths, part visits
// (also as the mesh library's part source), the frame box's time steps and
// the objects attached to part meshes.
#include "anim_object_fixture.h"

#include "anim/anim_skeleton.h"
#include "core/server/engine_core.h"
#include "support/core/dotted_path.h"

#include <gtest/gtest.h>

namespace anim_test {
namespace {

// The skinned positions of the object's figure.
std::vector<float> Skinned(CAnimObject& object)
{
    // An empty result means that part 0 is not a CDMesh or has no deformed vertices. Two empty
    // results would compare equal, so a caller has to check one of them first.
    auto* mesh = dynamic_cast<CDMesh*>(object.GetParts()[0]->mesh);
    int stride = 0;
    uint32_t format = 0;
    const float* positions = mesh ? mesh->GetDeformedVertices(&stride, &format) : nullptr;
    return positions ? std::vector<float>(positions, positions + 3 * mesh->GetDeformedVertexCount())
                     : std::vector<float>();
}

// Lifts its bone by 0.1 every evaluation.
class CLift : public CAnimBoneController {
public:
    // Element 7 is the y translation, so the bone moves without turning. The lift is added to
    // whatever matrix the bone holds at the time.
    void OnFrame(CAnimSequencer*, t_anim_bone* bone, float) override { bone->tm.m[7] += 0.1f; }
};

TEST_F(AnimObjectTest, ACloneIsPosedAndSkinnedOnItsOwn)
{
    WriteModel("DATA\\MODELS\\DEMO\\soldier.cfg", "{ lod0 \"crate.mdl\" \"\" lod0_dist 10 \"\" lod1 \"pillar.mdl\" \"\" "
                                                  "lod1_dist 20 \"\" }\n");
    std::unique_ptr<CAnimObject> master = Load("DEMO\\soldier");
    ASSERT_TRUE(master) << TakeLines();
    CMesh* helmet = master->GetParts()[1]->mesh;
    // Counted before cloning, so the checks below measure only what the clones add and later give
    // back.
    const int32_t references = helmet->GetRefCount();
    std::unique_ptr<CAnimObject> first(master->Clone()), second(master->Clone());
    EXPECT_EQ(helmet->GetRefCount(), references + 4);  // each clone's mesh list and part
    EXPECT_EQ(second->GetParts()[1]->mesh, helmet);
    // Part 0 is the skinned figure. Every object needs its own copy, because deforming writes the
    // posed vertices into the mesh.
    EXPECT_NE(second->GetParts()[0]->mesh, master->GetParts()[0]->mesh);
    EXPECT_NE(second->GetParts()[0]->mesh, first->GetParts()[0]->mesh);
    ASSERT_EQ(second->GetLods().size(), 2u);
    EXPECT_FLOAT_EQ(second->GetLods()[1].distance, 20.0f);
    // The LOD objects are cloned too, so the second clone does not share the master's.
    EXPECT_NE(second->GetLodObject(1), master->GetLodObject(1));

    // The second clone's spine is lifted by a bone controller; the first clone and the master stay.
    CLift lift;
    // The sequencer is handed the address of a local, so the controller has to be detached before
    // lift goes out of scope.
    ASSERT_TRUE(second->GetSequencer()->AttachBoneController(&lift, second->GetSequencer()->FindBone("Bip01 Spine1")));
    int changed = 0;
    // No sequence plays here either; the attached controller alone makes the time step count as a
    // change.
    second->SetTime(0.15f, &changed);
    EXPECT_EQ(changed, 1);
    first->SetTime(0.15f, &changed);
    EXPECT_EQ(changed, 0);  // nothing plays on the first clone
    // SetTime only moves the bones. The vertices compared below follow them once the skinned parts
    // are deformed.
    first->DeformSkinnedParts();
    second->DeformSkinnedParts();
    const std::vector<float> bind = Skinned(*master);
    ASSERT_FALSE(bind.empty());
    // The comparison is exact: a clone with unmoved bones must give the very same floats as the
    // master, which was never deformed here.
    EXPECT_EQ(Skinned(*first), bind);
    EXPECT_NE(Skinned(*second), bind);
    first.reset();
    // Detached while both the clone and the controller still exist. Destroying the second clone
    // then returns the last of the four added references.
    second->GetSequencer()->DetachBoneController(second->GetSequencer()->FindBone("Bip01 Spine1"));
    second.reset();
    EXPECT_EQ(helmet->GetRefCount(), references);
}

TEST_F(AnimObjectTest, MergedPropsBecomeOneOneBoneObjectWithinTheVertexLimit)
{
    std::unique_ptr<CAnimObject> crate = Load("DEMO\\crate");
    ASSERT_TRUE(crate) << TakeLines();
    // All three inputs point at the same crate, which therefore has to outlive every merge below.
    // Only their matrices differ.
    std::vector<CAnimObjectMerger::t_input> inputs(3, {crate.get(), Matrix44()});
    for (int i = 0; i < 3; ++i) {
        inputs[size_t(i)].second.SetIdentity();
        // Element 3 is the x translation, so the crates stand at x = 0, 20 and 40.
        inputs[size_t(i)].second.m[3] = 20.0f * float(i);
    }
    CAnimObjectMerger merger(Core());
    EXPECT_EQ(merger.GetVertexLimit(), 65535);
    std::unique_ptr<CAnimObject> merged(merger.Merge(inputs, 1034, "mdl_cluster#00000001", 1, 65535));
    ASSERT_TRUE(merged) << TakeLines();
    ASSERT_EQ(merged->GetParts().size(), 1u);
    EXPECT_STREQ(merged->GetParts()[0]->name.GetText(), "mdl_cluster#00000001");
    EXPECT_STREQ(merged->GetRootBoneName(), "mdl_cluster#00000001");
    // The vertices are simply added up; the three copies share none.
    EXPECT_EQ(merged->GetParts()[0]->mesh->GetNumVertices(), 3 * crate->GetParts()[0]->mesh->GetNumVertices());
    Vec3 min, max;
    merged->GetFrameAABB(&min, &max);
    // The farthest crate stands at x = 40 and reaches 5 further, which gives 45. The placement
    // matrices have thus gone into the merged box.
    EXPECT_FLOAT_EQ(max.x, 45.0f);

    // The same name again shares the registered skeleton.
    std::unique_ptr<CAnimObject> again(merger.Merge(inputs, 1034, "mdl_cluster#00000001", 1, 65535));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetSequencer()->GetSkeleton(), merged->GetSequencer()->GetSkeleton());
    // Three crates do not fit a limit of two crates in mode 1; in mode 0 they make two meshes.
    const int limit = 2 * crate->GetParts()[0]->mesh->GetNumVertices();
    // With n vertices per crate the merge needs 3n and the limit is 2n. The answer is null in both
    // modes: mode 0 may split the vertices, but a result of two meshes is not returned as an
    // object.
    EXPECT_EQ(merger.Merge(inputs, 1034, "over", 1, limit), nullptr);
    EXPECT_EQ(merger.Merge(inputs, 1034, "two", 0, limit), nullptr);
}

// Counts the visited parts and remembers the x translation of the last parent matrix, or -1 when
// there was none. The enter field lets a test choose whether nodes are entered.
class CCountingVisitor : public CAnimObjectPartVisitor {
public:
    int VisitPart(CAnimObject::t_part*, void*, const Matrix44* parent) override
    {
        ++parts;
        last_parent = parent ? parent->m[3] : -1.0f;
        return 1;
    }
    int EnterNode(CAnimObject::t_node*, void*) override { return enter; }
    int parts = 0, enter = 1;
    float last_parent = 0.0f;
};

TEST_F(AnimObjectTest, PartsVisitsAttachmentsAndTheFrameBoxTimeSteps)
{
    std::unique_ptr<CAnimObject> soldier = Load("DEMO\\soldier"), crate = Load("DEMO\\crate");
    ASSERT_TRUE(soldier && crate) << TakeLines();
    // The upper-case spelling finds the part, so part names are matched without regard to letter
    // case, unlike the bone names in configuration paths.
    EXPECT_EQ(soldier->FindPartByName("BIP01 HEAD"), soldier->GetParts()[1].get());
    Matrix44 offset;
    offset.SetIdentity();
    // An unknown bone is refused with null and attaches nothing, which the count of four parts
    // below confirms.
    EXPECT_EQ(soldier->AddBoneAttachment(crate.get(), offset, "no such bone"), nullptr);
    ASSERT_TRUE(soldier->AddBoneAttachment(crate.get(), offset, "Bip01 R Hand"));
    // The key here is the part's mesh, and the search reaches into attached objects: the soldier
    // finds the crate's part.
    EXPECT_EQ(soldier->FindPartByKey(crate->GetParts()[0]->mesh), crate->GetParts()[0].get());
    CCountingVisitor visitor;
    soldier->VisitParts(&visitor, nullptr, nullptr);
    // Three parts of the soldier and one of the attached crate.
    EXPECT_EQ(visitor.parts, 4);
    // The attachment offset is the identity, so the parent matrix has the same x as the hand bone
    // itself.
    EXPECT_FLOAT_EQ(visitor.last_parent, soldier->FindPartByName("Bip01 R Hand")->bone->tm.m[3]);
    visitor.parts = 0, visitor.enter = 0;
    soldier->VisitParts(&visitor, nullptr, nullptr);
    EXPECT_EQ(visitor.parts, 0);  // EnterNode refuses every node: the attachment is still entered

    // The frame box follows the time in steps of more than 0.1; a frozen object ignores the time.
    fixture::WriteFile(m_dir / "DATA/MODELS/ANIMATIONS/walk_f.anim",
                       fixture::ReadHostFile(std::string(CORVANE_DEMO_GENERATED) + "/DATA/MODELS/ANIMATIONS/walk_f.anim"));
    CAnimSequencer* sequencer = soldier->GetSequencer();
    ASSERT_TRUE(sequencer->Play(sequencer->LoadSequence("walk_f.anim"), 0.0f, 0.0f, 30.0f, 4, 0, 0, 1.0f, -1, -1));
    Vec3 min, max;
    const struct {
        float time;
        int recomputed;
    } steps[] = {{1.0f, 1}, {1.05f, 0}, {1.2f, 1}};
    for (const auto& step : steps) {
        soldier->SetTime(step.time, nullptr);
        EXPECT_EQ(soldier->GetFrameAABB(&min, &max), step.recomputed) << step.time;
    }
    soldier->SetTimeFrozen(1);
    // Starts at 1 so that the 0 checked below must have been written by SetTime. The sequencer's
    // time likewise stays at the last step, 1.2.
    int changed = 1;
    soldier->SetTime(3.0f, &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_FLOAT_EQ(sequencer->GetTime(), 1.2f);
}

TEST_F(AnimObjectTest, PathStepsReachTheSkeletonAndABoneByName)
{
    std::unique_ptr<CAnimObject> soldier = Load("DEMO\\soldier");
    ASSERT_TRUE(soldier) << TakeLines();
    // Sets a recognisable value in the skeleton node itself, so a path that returns 0.25 must have
    // reached this very bone.
    soldier->GetSequencer()->GetSkeleton()->FindNode("Bip01 Head")->bone_sizex = 0.25f;
    struct t_case {
        const char* path;
        float expected;  // -1: the read fails
    } const cases[] = {
        {"skeleton.bone.Bip01 Head.bone_sizex", 0.25f},
        {"SKELETON.Bone.Bip01 Head.bone_sizex", 0.25f},
        {"skeleton.bone.bip01 head.bone_sizex", -1.0f},  // bone names keep their letter case
        {"skeleton.bone", -1.0f},
        {"max_visibility_dist", 1e9f},
    };
    for (const t_case& c : cases) {
        CDottedPath path(c.path);
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        float out = -1.0f;
        // A path that cannot be read and a value that is no number both end as -1, the table's
        // mark for failure. The reset also covers a conversion that fails after touching out.
        if (!Core()->ReadCVarValue(*path, value, soldier.get()) || !value.GetFloat(0, &out))
            out = -1.0f;
        EXPECT_FLOAT_EQ(out, c.expected) << c.path;
    }
    // Empties the record of any lines the failing reads left.
    TakeLines();
}

TEST_F(AnimObjectTest, AsAPartSourceAttachedPartsArePlacedThroughTheirBone)
{
    std::unique_ptr<CAnimObject> soldier = Load("DEMO\\soldier"), crate = Load("DEMO\\crate");
    ASSERT_TRUE(soldier && crate) << TakeLines();
    Matrix44 offset;
    offset.SetIdentity();
    offset.m[3] = 2.0f;
    ASSERT_TRUE(soldier->AddBoneAttachment(crate.get(), offset, "Bip01 R Hand"));
    IMeshPartSource* source = soldier.get();
    // The placements are derived from the bones' matrices, so these are brought up to date before
    // the visit.
    source->MakeBoneMatricesCurrent();
    std::vector<std::pair<CMesh*, Matrix44>> visited;
    source->VisitParts([&](CMesh* mesh, const Matrix44& node, const Matrix44& local) {
        // Translations sit in the last column, so the right-hand factor acts first: the part is
        // placed in its node, then the node in the object.
        visited.emplace_back(mesh, node.Multiply(local));
    });
    ASSERT_EQ(visited.size(), 4u);
    EXPECT_EQ(visited[0].first, soldier->GetParts()[0]->mesh);
    const CAnimObject::t_part& lid = *crate->GetParts()[0];
    EXPECT_EQ(visited[3].first, lid.mesh);
    // Read from right to left: the crate's own part matrix, then the shift of 2 along x, then the
    // hand bone. The crate's part comes after the soldier's three, hence index 3.
    const Matrix44 expected =
        soldier->FindPartByName("Bip01 R Hand")->bone->tm.Multiply(offset).Multiply(crate->PartMatrix(&lid));
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(visited[3].second.m[k], expected.m[k], 1e-5f) << k;
}

// Records what ReportPartMeshObjects hands over.
class CPartObjects : public IAnimPartObjectSink {
public:
    // The matrix is stored by value, so a report stays valid after the call that made it.
    void ReportPartObject(CBaseObject* object, const Matrix44& world) override { reports.emplace_back(object, world); }
    std::vector<std::pair<CBaseObject*, Matrix44>> reports;
};

TEST_F(AnimObjectTest, ObjectsAttachedToPartMeshesAreReportedOnlyWithTheFlag)
{
    std::unique_ptr<CAnimObject> crate = Load("DEMO\\crate");
    ASSERT_TRUE(crate) << TakeLines();
    CAnimObject::t_part& part = *crate->GetParts()[0];
    auto* attached = new CBaseObject;
    part.mesh->SetAttachment(attached);
    Matrix44 world;
    world.SetIdentity();
    world.m[7] = 5.0f;
    CPartObjects sink;
    // The answer is 1 with and without the flag, so it does not tell whether anything was
    // reported; only the sink shows that.
    EXPECT_EQ(crate->ReportPartMeshObjects(&sink, world), 1);
    EXPECT_TRUE(sink.reports.empty());
    crate->SetFlags(crate->GetFlags() | CAnimObject::FLAG_OCCLUSION_MESH);
    EXPECT_EQ(crate->ReportPartMeshObjects(&sink, world), 1);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].first, attached);
    // The reported matrix includes the part's own placement as well as the object's, so the shift
    // of 5 along y is applied last.
    const Matrix44 expected = world.Multiply(crate->PartMatrix(&part));
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(sink.reports[0].second.m[k], expected.m[k]) << k;
    part.mesh->SetAttachment(nullptr);
}

} // namespace
} // namespace anim_test
