// A skinned device mesh bound to a real sequencer: in bind pose before any
// play, then following the played bones (a rotated parent carrying its
// child, a translated bone, an unanimated root and a blended vertex) each
// time the sequencer's time changes.
#include "anim_keyed_fixture.h"

#include "foundation/io/source_mem.h"
#include "mesh/device_mesh_fixture.h"
#include "support/memory_file_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace anim_test {
namespace {

// root (origin) → arm (1 along x) → hand (1 along x); root → head (2 up z).
const std::string kBlock =
    BlockText("root", "{ \"root\" 0 " + Rows(0, 0, 0) + " 2 { \"arm\" 1 " + Rows(1, 0, 0) + " 1 { \"hand\" 2 " +
                          Rows(1, 0, 0) + " 0 } } { \"head\" 3 " + Rows(0, 0, 2) + " 0 } }");
// Over one second (30 fps) "arm" turns 90 degrees about z in place; "head" stays at z 5 throughout.
const std::string kSwing = SequenceText(
    30, 1, 30, {"{ \"arm\" 1 1 0 1 0 0 2 0 0 0 1 0 30 0 0 1 1.5707964 0 }", "{ \"head\" 3 1 0 0 0 5 0 0 }"});

class AnimSkinnedMeshTest : public mesh_test::DeviceMeshTest {
protected:
    void SetUp() override
    {
        DeviceMeshTest::SetUp();
        auto* memory = new CMemoryFileSystem;
        memory->SetFile("DATA\\MODELS\\ANIMATIONS\\swing.anim", kSwing);
        m_files.Mount(memory);
        m_engine = std::make_unique<CAnimEngine>(&m_files);
    }
    void TearDown() override
    {
        m_engine.reset();
        DeviceMeshTest::TearDown();
    }

    CMultiFileSystem m_files{nullptr};
    std::unique_ptr<CAnimEngine> m_engine;
};

struct t_skinned {
    Vec3 position, normal;
};

// Position and normal of each vertex in the mesh's vertex buffer (format 1034).
std::vector<t_skinned> BufferVertices(CMesh* mesh)
{
    const std::vector<uint8_t> bytes = mesh_test::VertexBytes(mesh);
    std::vector<t_skinned> vertices(size_t(mesh->GetNumVertices()));
    for (size_t v = 0; v < vertices.size(); ++v) {
        std::memcpy(&vertices[v].position, bytes.data() + v * 32, sizeof(Vec3));
        std::memcpy(&vertices[v].normal, bytes.data() + v * 32 + 12, sizeof(Vec3));
    }
    return vertices;
}

// The five vertices with "arm" turned by the angle and "head" raised by the lift: one on the
// root, one on the arm, one on the hand (normal along x), one on the head, and one half root,
// half arm. A key's matrix is the transpose of the Hamilton rotation: a positive turn about z
// carries x towards -y.
std::vector<t_skinned> Expected(float angle, float lift)
{
    const float c = std::cos(angle), s = -std::sin(angle);
    const Vec3 up(0, 0, 1);
    return {{Vec3(0, 0, 0), up},
            {Vec3(1 + 0.5f * c, 0.5f * s, 0), up},
            {Vec3(1 + c, s, 1), Vec3(c, s, 0)},
            {Vec3(0, 0, 2.5f + lift), up},
            {Vec3(0.5f * 1.5f + 0.5f * (1 + 0.5f * c), 0.25f * s, 0), up}};
}

TEST_F(AnimSkinnedMeshTest, ADMeshBoundToASequencerFollowsItsBonesAsTheTimeChanges)
{
    CSourceMem source;
    source.SetData(kBlock.data(), kBlock.size());
    CIStream stream;
    stream.OpenSource("DATA\\MODELS\\TEST\\figure.mdl", &source, nullptr, 0);
    CAnimSequencer sequencer(m_engine.get());
    ASSERT_EQ(sequencer.Load(&stream), 1) << TakeLines();

    // The record names the sequencer's bone indices.
    const auto bone = [&](const char* name) { return std::to_string(sequencer.FindBoneIndex(name)); };
    const std::string record = "{ 5 5 2 6 1034 0\n"
                               "0 0 0 0 0 1 0 0 1 " + bone("root") + " 1\n"
                               "1.5 0 0 0 0 1 0 0 1 " + bone("arm") + " 1\n"
                               "2 0 1 1 0 0 0 0 1 " + bone("hand") + " 1\n"
                               "0 0 2.5 0 0 1 0 0 1 " + bone("head") + " 1\n"
                               "1.5 0 0 0 0 1 0 0 2 " + bone("root") + " 0.5 " + bone("arm") + " 0.5\n"
                               "1 { \"skin.shader\" 2 0 1 2 2 3 4 } 5 5 }\n";
    std::unique_ptr<CDMesh> mesh = LoadD(record, false);
    ASSERT_TRUE(mesh) << TakeErrors();
    TakeLines();  // the recording device makes no state block for the mesh's shader
    ASSERT_EQ(mesh->BindSkeleton(&sequencer), 1) << TakeErrors();

    auto* swing = sequencer.LoadSequence("swing.anim");
    ASSERT_TRUE(swing) << TakeLines();
    const float quarter = 1.5707964f;
    struct t_case {
        float time;  // -1: before the play starts (the bind pose)
        float angle, lift;
        float tolerance;  // the interpolated key turns by the fast arc cosine
    } cases[] = {
        {-1.0f, 0.0f, 0.0f, 1e-5f},
        {0.0f, 0.0f, 3.0f, 1e-5f},
        {0.5f, quarter / 2, 3.0f, 1e-3f},
        {1.0f, quarter, 3.0f, 1e-5f},
    };
    int key = 0;
    for (const t_case& c : cases) {
        if (c.time >= 0.0f) {
            if (!sequencer.GetNumPlaying()) {
                ASSERT_TRUE(sequencer.Play(swing, 0.0f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 1.0f, -1, -1));
            }
            sequencer.SetTime(c.time);
        }
        mesh->Deform(0, ++key);
        const std::vector<t_skinned> skinned = BufferVertices(mesh.get());
        const std::vector<t_skinned> expected = Expected(c.angle, c.lift);
        ASSERT_EQ(skinned.size(), expected.size());
        for (size_t v = 0; v < expected.size(); ++v) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(Vec3Get(skinned[v].position, axis), Vec3Get(expected[v].position, axis), c.tolerance)
                    << "time " << c.time << " vertex " << v << " axis " << axis;
                EXPECT_NEAR(Vec3Get(skinned[v].normal, axis), Vec3Get(expected[v].normal, axis), c.tolerance)
                    << "normal at time " << c.time << " vertex " << v << " axis " << axis;
            }
        }
    }
    EXPECT_EQ(mesh->GetSkinCount(), 4);
    EXPECT_EQ(TakeErrors(), "");
}

} // namespace
} // namespace anim_test
