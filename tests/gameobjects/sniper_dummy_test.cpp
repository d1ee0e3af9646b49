// The sniper targeting dummy over a scripted scene trace (a floor at y = 0
// and an optional wall before the player): no point of fire without
// geometry, the 30-degree sight cone, searching around the last seen point
// after losing the player, and smoothing that a zero step leaves alone.
#include "game_object_fixture.h"

#include "foundation/math/smooth_cd.h"
#include "game/base/game_base.h"
#include "gameobjects/fx/sniper_dummy.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>
#include <string>

namespace gameobjects_test {
namespace {

// Traces hit the floor y = 0 when it is there; a segment ending at the wall's point is blocked.
class CScriptedTraces : public scene_test::CRecordingSubdivision {
public:
    bool TraceLine(t_trace_query& query, int32_t) override
    {
        query.count = 0;
        const Vec3& a = *query.start;
        const Vec3& b = *query.end;
        if (m_wall && std::fabs(b.x - m_wall_at.x) < 1e-3f && std::fabs(b.z - m_wall_at.z) < 1e-3f) {
            Hit(query, Vec3((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2));
            return true;
        }
        if (!m_floor || !(a.y > 0.0f && b.y < 0.0f))
            return false;
        const float f = a.y / (a.y - b.y);
        Hit(query, Vec3(a.x + (b.x - a.x) * f, 0.0f, a.z + (b.z - a.z) * f));
        return true;
    }
    static void Hit(t_trace_query& query, const Vec3& point)
    {
        query.hits[0].mesh_hit.point = point;
        query.count = 1;
    }
    int m_floor = 0;
    int m_wall = 0;
    Vec3 m_wall_at;
};

class SniperDummyTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        m_scene->m_subdivision = &m_traces;
        m_sniper = MakeObject<CSniperDummy>("sniper", "", Vec3(0.0f, 50.0f, 0.0f));
        m_player = Make("player");
        PlacePlayer(Vec3(500.0f, 0.0f, 500.0f));
    }
    void TearDown() override
    {
        DropObjects();
        m_scene->m_subdivision = &m_subdivision;
        GameObjectTest::TearDown();
    }
    void PlacePlayer(const Vec3& at)
    {
        Matrix44 place;
        place.SetIdentity();
        place.SetTranslation(at);
        m_player->SetLocalTM(place, 0);
    }
    // Puts the player so that its aim point (10 above it) lies the angle (degrees) off the
    // direction to the point of fire, half as far.
    Vec3 PlayerOffPointOfFire(float degrees)
    {
        const Vec3 from(0.0f, 50.0f, 0.0f);
        const Vec3 pof = m_sniper->GetPointOfFire();
        const Vec3 d(pof.x - from.x, pof.y - from.y, pof.z - from.z);
        const Vec3 w = std::fabs(d.x) < 0.9f * Vec3Length(d) ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
        Vec3 axis(d.y * w.z - d.z * w.y, d.z * w.x - d.x * w.z, d.x * w.y - d.y * w.x);
        const float n = Vec3Length(axis);
        axis = Vec3(axis.x / n, axis.y / n, axis.z / n);
        const Vec3 across(axis.y * d.z - axis.z * d.y, axis.z * d.x - axis.x * d.z, axis.x * d.y - axis.y * d.x);
        const float r = degrees * 3.14159265f / 180.0f;
        const Vec3 turned(d.x * std::cos(r) + across.x * std::sin(r), d.y * std::cos(r) + across.y * std::sin(r),
                          d.z * std::cos(r) + across.z * std::sin(r));
        const Vec3 aim(from.x + turned.x * 0.5f, from.y + turned.y * 0.5f, from.z + turned.z * 0.5f);
        PlacePlayer(Vec3(aim.x, aim.y - 10.0f, aim.z));
        return aim;
    }

    CScriptedTraces m_traces;
    CSniperDummy* m_sniper = nullptr;
    CHelperObject* m_player = nullptr;
};

TEST_F(SniperDummyTest, WithoutGeometryThereIsNoPointOfFireAndNoLine)
{
    for (float t : {0.0f, 0.1f, 7.0f})
        m_sniper->OnUpdate(t, 0.1f);
    EXPECT_EQ(m_sniper->HasPointOfFire(), 0);
    EXPECT_EQ(m_game->GetDebugPrimitives().GetCount(), 0);
    EXPECT_EQ(Lines(), "");
}

TEST_F(SniperDummyTest, ThePlayerIsSeenOnlyWithinThirtyDegreesAndSearchedWhereLastSeen)
{
    m_traces.m_floor = 1;
    m_game->m_time = 1.0f;
    m_sniper->OnUpdate(1.0f, 0.1f);
    ASSERT_EQ(m_sniper->HasPointOfFire(), 1);
    EXPECT_EQ(m_sniper->GetPointOfFire().y, 0.0f);
    EXPECT_EQ(m_sniper->GetPointOfFireTime(), 1.0f);
    EXPECT_EQ(m_game->GetDebugPrimitives().GetCount(), 1);
    EXPECT_NE(Lines().find("\"sniper\" : Changing POF"), std::string::npos);

    PlayerOffPointOfFire(31.0f);
    m_sniper->OnUpdate(1.1f, 0.1f);
    EXPECT_EQ(m_sniper->GetState(), CSniperDummy::STATE_SEARCHING);
    const Vec3 seen_at = PlayerOffPointOfFire(29.0f);
    m_sniper->OnUpdate(1.2f, 0.1f);
    EXPECT_EQ(m_sniper->GetState(), CSniperDummy::STATE_TRACKING);
    EXPECT_NE(Lines().find("See target"), std::string::npos);

    // A zero step leaves the smoothed angles where they are.
    const float yaw = m_sniper->GetYaw(), pitch = m_sniper->GetPitch();
    m_sniper->OnUpdate(1.3f, 0.0f);
    EXPECT_EQ(m_sniper->GetYaw(), yaw);
    EXPECT_EQ(m_sniper->GetPitch(), pitch);
    float velocity = 3.0f;
    EXPECT_EQ(SmoothCD(0.25f, 1.0f, velocity, 0.15f, 0.0f), 0.25f);
    EXPECT_EQ(velocity, 3.0f);
    m_sniper->OnUpdate(1.4f, 0.1f);
    EXPECT_NE(m_sniper->GetYaw(), yaw);

    // Behind the wall the player is lost: the search stays around the last seen point for 6 s.
    m_traces.m_wall = 1;
    m_traces.m_wall_at = seen_at;
    m_sniper->OnUpdate(2.0f, 0.1f);
    EXPECT_EQ(m_sniper->GetState(), CSniperDummy::STATE_SEARCHING);
    EXPECT_NE(Lines().find("Target lost"), std::string::npos);
    for (float t : {2.0f, 5.0f, 8.0f}) {
        m_sniper->OnUpdate(t, 0.1f);
        EXPECT_EQ(m_sniper->GetPointOfFire().x, seen_at.x) << t;
        EXPECT_EQ(m_sniper->GetPointOfFire().y, seen_at.y) << t;
        EXPECT_EQ(m_sniper->GetPointOfFireTime(), 2.0f) << t;
    }
    m_sniper->OnUpdate(8.1f, 0.1f);
    EXPECT_EQ(m_sniper->GetPointOfFireTime(), 8.1f);
    EXPECT_EQ(m_sniper->GetPointOfFire().y, 0.0f);
}

}  // namespace
}  // namespace gameobjects_test
