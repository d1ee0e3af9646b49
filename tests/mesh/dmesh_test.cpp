// The skinned mesh and its dmesh record: header versions, the dropped second
// texture set, influence reduction, skinning once per key and across clones,
// traces of the box and of the skinned triangles with the heaviest bone, a
// skeleton without a bone the mesh names, a second deformation in one game
// frame, refused records, and the record's two forms read back alike.
#include "device_mesh_fixture.h"

#include "core/stats/engine_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace mesh_test {
namespace {

// Two bones: 3 moves by +10 on x, 7 by +20 on y; identifiers 30 and 70.
class CTwoBones : public IMeshBoneSource {
public:
    CTwoBones()
    {
        // Elements 3 and 7 of the matrix are the x and y translation.
        m_bones[3].matrix[3] = 10.0f;
        m_bones[3].id = 30;
        m_bones[7].matrix[7] = 20.0f;
        m_bones[7].id = 70;
    }
    const t_mesh_bone* GetBone(int index) override
    {
        // Uses find because operator[] would insert a default bone for an unknown index, and the
        // missing-bone test needs null there.
        auto found = m_bones.find(index);
        return found == m_bones.end() ? nullptr : &found->second;
    }
    // Counts the calls so that a test can tell a skipped deformation from one that ran.
    void UpdateBones() override { ++m_updates; }
    int GetSkipFlag() override { return m_skip; }
    // This value reappears as "frame_time 0.25000" in the message the repeated-deformation test
    // looks for.
    float GetFrameTime() override { return 0.25f; }

    std::map<int, t_mesh_bone> m_bones;
    int m_updates = 0;
    int m_skip = 0;
};

// A triangle of three vertices, each with its influences ("bone weight ..." after the count).
std::string Record(const std::string& header, const std::string& uv, const std::vector<std::string>& influences,
                   const std::string& tags = "5")
{
    // The normal written after each position is "0 0 2", deliberately not of unit length, so a
    // reader that failed to normalise it would show. One material with the single triangle 0 1 2
    // follows the vertices, then the tags.
    const char* positions[3] = {"0 0 0", "1 0 0", "0 1 0"};
    std::string text = "{ " + header + "\n";
    for (int v = 0; v < 3; ++v)
        text += std::string(positions[v]) + " 0 0 2 " + uv + " " + influences[size_t(v)] + "\n";
    return text + "1 { \"skin.shader\" 1 0 1 2 } " + tags + " }\n";
}

std::string Standard(const std::vector<std::string>& influences = {"1 3 1.0", "1 3 1.0", "2 7 0.75 3 0.25"},
                     int total = 4)
{
    // The header gives version 5, 3 vertices, 1 triangle, the influence total and format 1034. The
    // default influences add up to 1 + 1 + 2 = 4, the default total; callers with longer lists
    // must pass a larger one.
    return Record("5 3 1 " + std::to_string(total) + " 1034 0", "0.5 0.25", influences);
}

// The skinned position of the vertex in the vertex buffer.
Vec3 BufferPosition(CMesh* mesh, int vertex)
{
    const std::vector<uint8_t> bytes = VertexBytes(mesh);
    Vec3 p;
    // A vertex takes 32 bytes: 12 of position, 12 of normal and 8 of texture coordinates. Vertex 2
    // therefore starts at byte 64.
    std::memcpy(&p, bytes.data() + size_t(vertex) * 32, sizeof(p));
    return p;
}

TEST_F(DeviceMeshTest, HeadersOfEveryVersionReadAs1034AndASecondUVSetIsDropped)
{
    struct t_case {
        std::string text;
        bool multiple_uv_message;
    } cases[] = {
        {Record("3 3 1 3", "0.5 0.25", {"1 3 1", "1 3 1", "1 3 1"}), false},
        {Record("4 3 1 3 3082", "0.5 0.25 9 9", {"1 3 1", "1 3 1", "1 3 1"}), true},  // 1034 + UV1
        {Record("1 3 1 3", "0.5 0.25", {"1 3 1", "1 3 1", "1 3 1"}, ""), false},        // no tags
    };
    for (const t_case& c : cases) {
        auto mesh = LoadD(c.text, false);
        ASSERT_TRUE(mesh) << c.text << TakeErrors();
        EXPECT_EQ(mesh->GetFVF(), CDMesh::kMemoryFormat);
        // In the version 4 case "9 9" follows this pair. Reading 0.5 and 0.25 here, with the
        // record still accepted, shows that the extra pair was consumed and not taken for the
        // influence count.
        EXPECT_EQ(mesh->GetSkinVertices()[2].u, 0.5f);
        EXPECT_EQ(mesh->GetSkinVertices()[2].v, 0.25f);
        EXPECT_EQ(mesh->GetSkinVertices()[0].normal.z, 1.0f);  // normalised when read
        const std::string log = TakeLines();
        const std::string message = "CDMesh::Init: multiple UVs on skinned mesh not supported";
        const size_t at = log.find(message);
        EXPECT_EQ(at != std::string::npos, c.multiple_uv_message) << log;
        // Searches again after the first hit, so the message must appear once for the mesh and not
        // once per vertex.
        EXPECT_EQ(at == std::string::npos ? at : log.find(message, at + 1), std::string::npos);
    }
    // The record names just "skin.shader"; the folder comes from the name of the stream it was
    // read from.
    EXPECT_EQ(m_shaders->LoadedNames().back(), "DATA\\MODELS\\TEST\\skin.shader");
}

TEST_F(DeviceMeshTest, InfluencesReduceByCountAndByMinimumWeight)
{
    struct t_case {
        int maximum;
        float minimum;
        std::vector<float> weights;
    } cases[] = {
        {3, 0.0f, {0.5f / 0.95f, 0.3f / 0.95f, 0.15f / 0.95f}},
        {3, 0.2f, {0.5f, 0.3f}},
        {3, 0.6f, {}},
    };
    for (const t_case& c : cases) {
        // Vertex 0 has the weights 0.05, 0.3, 0.5 and 0.15 out of order, and the total is 4 + 1 +
        // 1 = 6. A maximum of 3 drops 0.05 and divides the rest by their sum 0.95. With the
        // minimum 0.2 the expected 0.5 and 0.3 are not rescaled, and 0.6 removes all four.
        // Survivors are expected heaviest first.
        auto mesh = LoadD(Standard({"4 3 0.05 7 0.3 3 0.5 7 0.15", "1 3 1", "1 3 1"}, 6), false);
        ASSERT_TRUE(mesh) << TakeErrors();
        mesh->ReduceInfluences(c.maximum, c.minimum);
        EXPECT_EQ(mesh->GetInfluencesReduced(), 1);
        const CDMesh::t_skin_vertex& vertex = mesh->GetSkinVertices()[0];
        ASSERT_EQ(vertex.influence_count, c.weights.size()) << c.minimum;
        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_FLOAT_EQ(mesh->GetInfluences()[vertex.first_influence + i].weight, c.weights[i]);
        if (c.weights.empty()) {
            CTwoBones bones;
            mesh->BindSkeleton(&bones);
            mesh->Deform(1, -1);
            const Vec3 p = BufferPosition(mesh.get(), 0);
            EXPECT_EQ(p.x * p.x + p.y * p.y + p.z * p.z, 0.0f);  // no influence left: the origin
        }
    }
}

TEST_F(DeviceMeshTest, SkinningRunsOncePerKeyAndClonesSkinOnTheirOwn)
{
    auto mesh = LoadD(Standard(), false);
    ASSERT_TRUE(mesh) << TakeErrors();
    CTwoBones bones, other;
    // The opposite shift lets the end of the test tell which skeleton skinned which mesh.
    other.m_bones[3].matrix[3] = -10.0f;
    EXPECT_EQ(mesh->BindSkeleton(&bones), 1);
    mesh->Deform(0, 5);
    // The same key with a zero first argument does no work: the skin count and the bone update
    // count both stay at 1.
    mesh->Deform(0, 5);
    EXPECT_EQ(mesh->GetSkinCount(), 1);
    EXPECT_EQ(bones.m_updates, 1);
    // A nonzero first argument skins again although the key is still 5.
    mesh->Deform(1, 5);
    EXPECT_EQ(mesh->GetSkinCount(), 2);
    // With the skeleton's skip flag set, even the new key 6 does not skin, so the buffer keeps the
    // result of the previous run.
    bones.m_skip = 1;
    mesh->Deform(0, 6);
    EXPECT_EQ(mesh->GetSkinCount(), 2);
    // Vertex 2: 0.75 x (0, 21, 0) + 0.25 x (10, 1, 0).
    const Vec3 p = BufferPosition(mesh.get(), 2);
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    EXPECT_FLOAT_EQ(p.y, 16.0f);
    Vec3 min, max;
    // The skinned vertices are (10, 0, 0), (11, 0, 0) and (2.5, 16, 0), which gives x from 2.5 to
    // 11.
    mesh->GetDeformedBBox(&min, &max);
    EXPECT_FLOAT_EQ(min.x, 2.5f);
    EXPECT_FLOAT_EQ(max.x, 11.0f);

    std::unique_ptr<CDMesh> clone(mesh->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->BindSkeleton(&other), 1);
    clone->Deform(0, 1);
    EXPECT_FLOAT_EQ(BufferPosition(clone.get(), 0).x, -10.0f);
    // The original must still hold its own +10 after the clone was skinned to -10, which shows
    // that they do not share a vertex buffer.
    EXPECT_FLOAT_EQ(BufferPosition(mesh.get(), 0).x, 10.0f);
    const std::vector<uint8_t> clone_bytes = VertexBytes(clone.get());
    float uv[2];
    // Texture coordinates start at byte 24, after position and normal.
    std::memcpy(uv, clone_bytes.data() + 24, 8);
    EXPECT_EQ(uv[0], 0.5f);
    EXPECT_EQ(IndexList(clone.get()), IndexList(mesh.get()));
}

TEST_F(DeviceMeshTest, TracesHitTheBoxOrTheSkinnedTriangleWithItsHeaviestBone)
{
    struct t_case {
        std::vector<std::string> influences;
        Vec3 through;  // a point inside the skinned triangle
        int bone_id;
    } cases[] = {
        // (10, 0, 0), (11, 0, 0), (2.5, 16, 0): the first 1.0 on bone 3 wins.
        {{"1 3 1.0", "1 3 1.0", "2 7 0.75 3 0.25"}, Vec3(7.8f, 5.3f, 0), 30},
        // (2, 16, 0), (3, 16, 0), (5, 11, 0): the first 0.8 on bone 7.
        {{"2 3 0.2 7 0.8", "2 3 0.2 7 0.8", "2 3 0.5 7 0.5"}, Vec3(3.3f, 14.3f, 0), 70},
    };
    for (const t_case& c : cases) {
        // The total is an upper limit: the first case uses 4 of the 6 influences and still loads,
        // the second uses all 6.
        auto mesh = LoadD(Standard(c.influences, 6), false);
        ASSERT_TRUE(mesh) << TakeErrors();
        CTwoBones bones;
        mesh->BindSkeleton(&bones);
        mesh->Deform(1, -1);
        // The bones move in x and y, so the triangle stays in the plane z = 0 and a segment from z
        // 5 to z -5 crosses it.
        const Vec3 above(c.through.x, c.through.y, 5), below(c.through.x, c.through.y, -5);
        CMesh::t_trace_hit hit;
        EXPECT_EQ(mesh->TraceLine2(above, below, MESH_TRACE_TWO_SIDED | MESH_TRACE_SKINNED | MESH_TRACE_BONE, &hit), 1);
        // The hit reports the bone's identifier, 30 or 70, and not its index 3 or 7.
        EXPECT_EQ(hit.sub_part, c.bone_id);
        EXPECT_EQ(hit.mesh, mesh.get());
    }
    // A segment through the box beside the triangle misses the triangles, not the box.
    auto mesh = LoadD(Standard(), false);
    CTwoBones bones;
    mesh->BindSkeleton(&bones);
    mesh->Deform(1, -1);
    CMesh::t_trace_hit hit;
    // The box spans x 2.5 to 11 and y 0 to 16, so (3, 14) is inside it. At y = 14 the triangle's
    // left edge is at x = 10 - 7.5 x 14 / 16 = 3.44, so the same segment passes beside the
    // triangle.
    EXPECT_EQ(mesh->TraceLine2(Vec3(3, 14, 5), Vec3(3, 14, -5), MESH_TRACE_TWO_SIDED | MESH_TRACE_SKINNED, &hit), 0);
    // Without the skinned flag the box alone decides, and since it is flat in z the hit lies at z
    // = 0.
    EXPECT_EQ(mesh->TraceLine2(Vec3(3, 14, 5), Vec3(3, 14, -5), 0, &hit), 1);
    EXPECT_FLOAT_EQ(hit.point.z, 0.0f);
    EXPECT_EQ(mesh->TraceLine2(Vec3(30, 14, 5), Vec3(30, 14, -5), 0, &hit), 0);
}

TEST_F(DeviceMeshTest, ASkeletonWithoutABoneOfTheMeshIsReportedAndSkinsTheRest)
{
    auto mesh = LoadD(Standard(), false);
    ASSERT_TRUE(mesh);
    mesh->SetName("figure");
    CTwoBones bones;
    bones.m_bones.erase(7);
    // The result 0 reports the missing bone but does not unbind the skeleton, as the deformation
    // below shows.
    EXPECT_EQ(mesh->BindSkeleton(&bones), 0);
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("\"figure\" uses bone 7"), std::string::npos) << errors;
    mesh->Deform(1, -1);
    EXPECT_FLOAT_EQ(BufferPosition(mesh.get(), 2).x, 2.5f);  // only bone 3's quarter
    // Bone 3 takes vertex 2 to (10, 1, 0), and a quarter of that is (2.5, 0.25, 0). The remaining
    // weight is not scaled up to 1.
    EXPECT_FLOAT_EQ(BufferPosition(mesh.get(), 2).y, 0.25f);
}

// A game on the core's stack whose once-per-frame checks the test switches.
class CCheckingGame : public CBaseObject, public core_test::CTestGameIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameIface>(this, crc, code); }
};

TEST_F(DeviceMeshTest, ASecondDeformationInOneGameFrameIsReportedWhenTheGameChecksFrames)
{
    auto mesh = LoadD(Standard(), false);
    ASSERT_TRUE(mesh);
    mesh->SetName("figure");
    CTwoBones bones;
    ASSERT_EQ(mesh->BindSkeleton(&bones), 1);
    CCheckingGame game;
    // The core is given the address of a local object, so PopGame has to run before the test ends.
    // The loop uses EXPECT checks, which do not return early.
    m_shaders->Core()->PushGame(&game);
    const struct {
        int checks;
        uint32_t frames_between;  // game updates between the two deformations
        bool reported;
    } cases[] = {{1, 0, true}, {0, 0, false}, {1, 1, false}};
    for (const auto& c : cases) {
        game.m_frame_checks = c.checks;
        ++g_GameFrameCounter;  // each case starts in a frame of its own
        // Drops errors left from the previous case so that they cannot satisfy this one.
        TakeErrors();
        mesh->Deform(1, -1);
        g_GameFrameCounter += c.frames_between;
        mesh->Deform(1, -1);
        // Built after the counter moved, so it names the frame of the second deformation. The
        // number is printed as signed 32-bit.
        const std::string expected = "DeformMesh() \"figure\" called multiple times per frame (#" +
                                     std::to_string(int32_t(g_GameFrameCounter)) + "), frame_time 0.25000 !";
        const std::string errors = TakeErrors();
        EXPECT_EQ(errors.find(expected) != std::string::npos, c.reported)
            << "checks " << c.checks << ", frames between " << c.frames_between << ": " << errors;
    }
    m_shaders->Core()->PopGame();
}

TEST_F(DeviceMeshTest, SkinnedRecordsOutsideTheLimitsAreRefused)
{
    // Each text holds the influences of three vertices and then the influence total, separated by
    // bars.
    const char* cases[][2] = {
        {"more influences than the total", "1 3 1.0|1 3 1.0|2 7 0.75 3 0.25|3"},
        {"bone index 8192", "1 8192 1.0|1 3 1.0|2 7 0.75 3 0.25|4"},
        {"65 influences", "65|1 3 1.0|1 3 1.0|99"},
        {"a string for a weight", "1 3 \"w\"|1 3 1.0|2 7 0.75 3 0.25|4"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts;
        std::string rest = c[1];
        // Cuts off the text before each bar; what is left in rest after the last bar is the total.
        for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest = rest.substr(bar + 1))
            parts.push_back(rest.substr(0, bar));
        // Writes out 65 pairs after the count. The total of 99 exceeds the 65 + 1 + 1 = 67
        // influences used, so the refusal cannot come from the total.
        if (parts[0] == "65")
            for (int i = 0; i < 65; ++i)
                parts[0] += " 3 0.01";
        EXPECT_FALSE(LoadD(Standard({parts[0], parts[1], parts[2]}, std::stoi(rest)), false)) << c[0];
        EXPECT_NE(TakeErrors().find("CDMesh::Init: syntax error line "), std::string::npos) << c[0];
    }
}

TEST_F(DeviceMeshTest, SkinnedRecordsReadBackAlikeInBothForms)
{
    auto mesh = LoadD(Standard(), false);
    ASSERT_TRUE(mesh);
    // Reducing before the save puts the reduced flag and the shortened influence list into the
    // record. Vertex 2 goes from two influences to one.
    mesh->ReduceInfluences(1, 0.0f);
    const std::string binarized = SaveBytes(mesh.get(), true);
    for (bool form : {false, true}) {
        auto again = Reload(mesh.get(), form);
        ASSERT_TRUE(again) << form << TakeErrors();
        EXPECT_EQ(again->GetInfluencesReduced(), 1);
        EXPECT_EQ(VertexBytes(again.get()), VertexBytes(mesh.get()));
        EXPECT_EQ(IndexList(again.get()), IndexList(mesh.get()));
        // Record writes the tag 5 by default.
        EXPECT_EQ(again->GetTriangleTag(0), 5);
        // Whichever form was read, saving again must give the same binarized bytes, which also
        // covers saved values that the buffer comparisons do not reach.
        EXPECT_EQ(SaveBytes(again.get(), true), binarized);
    }
}

TEST_F(DeviceMeshTest, ReleasedBuffersStopSkinningButKeepTheLastSkinnedTrace)
{
    auto mesh = LoadD(Standard(), false);
    ASSERT_TRUE(mesh) << TakeErrors();
    CTwoBones bones;
    mesh->BindSkeleton(&bones);
    mesh->Deform(1, -1);
    EXPECT_EQ(mesh->ReleaseDeviceBuffers(), 1);
    EXPECT_FALSE(mesh->GetVertexBuffer() || mesh->GetIndexBuffer() || mesh->GetDeviceVertexBuffer());
    mesh->Deform(1, -1);  // nothing to skin into: no assertion, no new skinning
    // The count stays at the 1 from before the release, even though the first argument asks for a
    // fresh skinning.
    EXPECT_EQ(mesh->GetSkinCount(), 1);
    CMesh::t_trace_hit hit;
    // The point is near the centre of the triangle (10, 0, 0), (11, 0, 0), (2.5, 16, 0), so a hit
    // shows that the trace uses skinned positions kept outside the released buffers.
    EXPECT_EQ(mesh->TraceLine2(Vec3(7.8f, 5.3f, 5), Vec3(7.8f, 5.3f, -5), MESH_TRACE_TWO_SIDED | MESH_TRACE_SKINNED,
                               &hit), 1);
}

} // namespace
} // namespace mesh_test
