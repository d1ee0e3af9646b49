// Fixture of the player mover's tests: a context over a test scene's box (y from -10: floors sit
// at 0), a mover that records its move-state announcements, static and driven boxes, and the parts
// of one sub-step driven by hand: the pre-step, the sensor's primitive pairs made anew by the
// narrow phase against every other body, and the ground probe.
#pragma once

#include "quorv_grid_fixture.h"

#include "quorv/playermover/quorv_player_mover.h"
#include "quorv/sim/quorv_colcache.h"

#include <utility>
#include <vector>

namespace quorv_test {

// A mover that keeps every announcement (code, value).
class CRecordingPlayerMover : public CQuorvPlayerMover {
public:
    using CQuorvPlayerMover::CQuorvPlayerMover;
    void OnMoveStateChange(int code, int value) override { m_said.emplace_back(code, value); }
    std::vector<std::pair<int, int>> m_said;
};

class QuorvPlayerTest : public QuorvGridTest {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override
    {
        QuorvGridTest::SetUp();
        m_subdiv.m_lo.y = -10.0f;
        m_mover = new CRecordingPlayerMover(&Ctx(), 0);
        ASSERT_EQ(m_mover->Init(), 1);
        Place(Vec3(0, 0, 0));
    }
    void TearDown() override
    {
        if (m_mover)
            Ctx().DestroyPhysObj(m_mover);
        m_mover = nullptr;
        QuorvGridTest::TearDown();
    }
    CRecordingPlayerMover& Mover() { return *m_mover; }
    // The player's feet at the point, facing +z.
    void Place(const Vec3& at)
    {
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetTranslation(at);
        Mover().SetTM(&tm);
    }
    Vec3 Feet() { return Mover().GetTMRef()->GetTranslation(); }
    // A static box whose top is at y = top, half extents (half, 1, half) about (x, z).
    CQuorvRBody* Floor(float top = 0.0f, float half = 60.0f, float x = 0.0f, float z = 0.0f)
    {
        return StaticBox(Vec3(half, 1, half), Vec3(x, top - 1, z));
    }
    // A driven box of the mass and category resting on y = bottom.
    CQuorvRBody* Crate(const Vec3& bottom, const Vec3& half, uint32_t category, float mass = 40.0f)
    {
        CQuorvRBody* body = Body(4);
        body->SetMass(mass);
        body->SetPrimitiveBox(half);
        body->SetWorldTM(Placement(0, 0, Vec3(bottom.x, bottom.y + half.y, bottom.z)));
        body->SetCategoryMask(category);
        return body;
    }
    // The pre-step, the sensor's pairs made anew (the character's contacts dropped) and the probe.
    void Probe()
    {
        Mover().PreStep(kDt, 1);
        Ctx().GetColCache()->ForgetBodyPairs(Mover().GetCharacterBody());
        CollideWithAll(Mover().GetSensorBody());
        Mover().ProbeGround(kDt, 1);
    }
    // The character body's cached contacts with the body (the normal as seen from the character).
    std::vector<CollisionContact> ContactsWith(const CQuorvRBody* other)
    {
        std::vector<CollisionContact> found;
        CQuorvColCache* cache = Ctx().GetColCache();
        CQuorvRBody* character = Mover().GetCharacterBody();
        for (int32_t pair = cache->FirstPair(character); pair >= 0; pair = cache->NextPair(character, pair)) {
            if (cache->GetPairOther(pair) != other)
                continue;
            const float sign = cache->FirstHalf(pair) == pair ? 1.0f : -1.0f;
            for (int32_t p = cache->FirstContactPoint(pair); p >= 0; p = cache->NextContactPoint(pair, p)) {
                CollisionContact contact = cache->ContactPoint(p).contact;
                contact.normal = Vec3Scale(contact.normal, sign);
                found.push_back(contact);
            }
        }
        return found;
    }
    // The frame of the context: steps at kDt.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(Ctx().Advance(kDt, 0, nullptr), 1);
    }

    CRecordingPlayerMover* m_mover = nullptr;
};

}  // namespace quorv_test
