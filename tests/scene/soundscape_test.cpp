// The soundscape: obstruction volumes from the group's geometry nodes, the
// state table of a path against volumes and a physics hit, the warnings
// without the group, and its record.
#include "scene_fixture.h"

#include "physics/iface/phys_ctx.h"
#include "scene/object/group_obj.h"
#include "scene/object/soundscape.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/box_node.h"

#include <string>

namespace scene_test {
namespace {

using scene_support::CBoxNode;

class SceneSoundscapeTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineExtensions(""), 1);
        m_soundscape = Make<CSoundscape>(CSoundscape::kName);
    }
    void TearDown() override
    {
        m_scene->m_sim_ctx = nullptr;
        SceneObjectTest::TearDown();
    }
    // A geometry node with the world box.
    CBoxNode* Box(const std::string& name, const Vec3& min, const Vec3& max)
    {
        CBoxNode* node = Make<CBoxNode>(name);
        node->SetBox(min, max);
        return node;
    }
    CGroupObj* Group() { return Make<CGroupObj>(CSoundscape::kGroupName); }

    struct t_answer {
        int32_t state = -1, count = -1, volumes = -1;
        bool operator==(const t_answer&) const = default;
    };
    t_answer Query(const Vec3& from, const Vec3& to)
    {
        t_answer answer;
        EXPECT_EQ(m_soundscape->QueryObstruction(from, to, &answer.state, &answer.count, &answer.volumes), 1);
        return answer;
    }

    CSoundscape* m_soundscape = nullptr;
    FakeSimCtx m_physics;
};

// The volume spans x 4..6 around the x axis; the path runs along it from x 0 to 10 (or 5 units
// above, missing the volume). The physics body stands inside the volume, beyond it, or nowhere.
TEST_F(SceneSoundscapeTest, PathsAnswerTheStateTableOfVolumesAndThePhysicsHit)
{
    enum EBody { NO_BODY, BODY_INSIDE, BODY_BEYOND, NO_CONTEXT };
    struct t_case {
        const char* name;
        float path_height;
        EBody body;
        t_answer expected;
    } const cases[] = {
        {"clear path", 5.0f, NO_BODY, {2, 0, 0}},
        {"geometry only", 5.0f, BODY_BEYOND, {1, 1, 0}},
        {"volume only", 0.0f, NO_BODY, {0, 0, 1}},
        {"wall inside the volume", 0.0f, BODY_INSIDE, {0, 0, 1}},
        {"wall beyond the volume", 0.0f, BODY_BEYOND, {1, 1, 1}},
        {"no physics, volume", 0.0f, NO_CONTEXT, {0, 0, 1}},
        {"no physics, clear", 5.0f, NO_CONTEXT, {2, 0, 0}},
    };
    CGroupObj* group = Group();
    ASSERT_EQ(group->AddMember(Box("volume", Vec3(4, -1, -1), Vec3(6, 1, 1))), 1);
    ASSERT_EQ(m_soundscape->BuildObstructions(), 1);
    ASSERT_EQ(m_soundscape->GetObstructions().size(), 1u);
    for (const t_case& test : cases) {
        SCOPED_TRACE(test.name);
        m_physics.bodies.clear();
        if (test.body == BODY_INSIDE)
            m_physics.AddBox(Vec3(4.5f, -0.5f, -0.5f), Vec3(5.5f, 0.5f, 0.5f));
        if (test.body == BODY_BEYOND)
            m_physics.AddBox(Vec3(7, -1, -1), Vec3(8, 6, 1));
        m_scene->m_sim_ctx = test.body == NO_CONTEXT ? nullptr : &m_physics;
        const t_answer answer = Query(Vec3(0, test.path_height, 0), Vec3(10, test.path_height, 0));
        EXPECT_EQ(answer.state, test.expected.state);
        EXPECT_EQ(answer.count, test.expected.count);
        EXPECT_EQ(answer.volumes, test.expected.volumes);
    }
    // The AI soundscape's view of the same path: the state, the hit count and the volumes.
    auto* obstruction = QueryCoreIface<CSoundObstructionIface>(static_cast<CBaseObject*>(m_soundscape));
    ASSERT_NE(obstruction, nullptr);
    int32_t first = -1, second = -1;
    EXPECT_EQ(obstruction->TestObstruction(Vec3(0, 0, 0), Vec3(10, 0, 0), &first, &second), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(SceneSoundscapeTest, AnOrientedVolumeIsCrossedOnlyWhereItsBoxIs)
{
    // A thin slab turned 45 degrees about y: its world box covers the corner (1.8, y, 1.8) the
    // slab itself does not reach, so a path through that corner crosses no volume.
    CBoxNode* slab = Box("slab", Vec3(-3, -1, -0.2f), Vec3(3, 1, 0.2f));
    slab->SetRtFlags(slab->GetRtFlags() & ~uint32_t(SO_BOUNDS_IN_WORLD));
    Matrix44 turn;
    turn.SetIdentity();
    const float c = 0.70710678f;
    turn.m[0] = c, turn.m[2] = c, turn.m[8] = -c, turn.m[10] = c;
    slab->SetLocalTM(turn, 0);
    ASSERT_EQ(Group()->AddMember(slab), 1);
    ASSERT_EQ(m_soundscape->BuildObstructions(), 1);
    EXPECT_EQ(Query(Vec3(1.8f, -5, 1.8f), Vec3(1.8f, 5, 1.8f)), (t_answer{2, 0, 0}));
    EXPECT_EQ(Query(Vec3(-5, 0, 0), Vec3(5, 0, 0)), (t_answer{0, 0, 1}));
}

TEST_F(SceneSoundscapeTest, WithoutAGroupOfGeometryNodesThereAreNoVolumes)
{
    const Vec3 from(0, 0, 0), to(10, 0, 0);
    // No group at all: the warning, then only the physics world answers.
    ASSERT_EQ(m_soundscape->BuildObstructions(), 1);
    EXPECT_NE(TakeErrors().find("WARNING: no sound obstructions exists !"), std::string::npos);
    m_scene->m_sim_ctx = &m_physics;
    EXPECT_EQ(Query(from, to), (t_answer{2, 0, 0}));
    m_physics.AddBox(Vec3(4, -1, -1), Vec3(6, 1, 1));
    EXPECT_EQ(Query(from, to), (t_answer{1, 1, 0}));

    // An object of the name that is no group.
    CHelperObject* impostor = Make(CSoundscape::kGroupName);
    ASSERT_EQ(m_soundscape->BuildObstructions(), 1);
    EXPECT_NE(TakeErrors().find("invalid sound obstructions group"), std::string::npos);
    Destroy(impostor);

    // A group of lights and helpers only: no volumes, no hierarchy, no error.
    CGroupObj* group = Group();
    ASSERT_EQ(group->AddMember(Make("light_1")), 1);
    ASSERT_EQ(m_soundscape->BuildObstructions(), 1);
    EXPECT_EQ(m_soundscape->GetHierarchy(), nullptr);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(Query(from, to), (t_answer{1, 1, 0}));
}

TEST_F(SceneSoundscapeTest, TheRecordReadsBackAndLoadingBuildsTheVolumes)
{
    ASSERT_EQ(Group()->AddMember(Box("volume", Vec3(4, -1, -1), Vec3(6, 1, 1))), 1);
    const std::string text = WriteRecord(m_soundscape);
    EXPECT_EQ(text.rfind("{\n1\n0\n", 0), 0u) << text;
    for (int binary : {0, 1}) {
        CSoundscape* copy = Make<CSoundscape>("copy");
        ASSERT_EQ(ReadRecord(copy, WriteRecord(m_soundscape, binary), binary), 1) << TakeErrors();
        EXPECT_EQ(copy->OnLoaded(), 1);
        EXPECT_EQ(copy->GetObstructions().size(), 1u);
        Destroy(copy);
    }
    CSoundscape* broken = Make<CSoundscape>("broken");
    EXPECT_EQ(ReadRecord(broken, "{\n1\n\"x\"\n"), 0);
    EXPECT_EQ(m_soundscape->Clone(nullptr), nullptr);
    EXPECT_EQ(m_soundscape->CopyFrom(broken), 0);
}

}  // namespace
}  // namespace scene_test
