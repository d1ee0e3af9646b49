// The collision cache of a context: pairs kept across steps, contact events over steps that
// re-open pairs the way the step does, bodies forgotten on destruction, contacts added by bodies,
// depth adjustments and the query lists.
#include "quorv_event_recorder.h"
#include "quorv_sim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quorv_test {
namespace {

// The cache hands back the pointer it was given, and the query test compares addresses, so these
// two arrays need to be distinct and outlive the pairs.
const int32_t kRecordA[2] = {1, 2};
const int32_t kRecordB[2] = {3, 4};

class QuorvColCacheTest : public QuorvSimTest {
protected:
    void SetUp() override
    {
        QuorvSimTest::SetUp();
        m_cache = Ctx().GetColCache();
        ASSERT_NE(m_cache, nullptr);
        m_a = EventBody(&m_heardA);
        m_b = EventBody(&m_heardB);
    }
    void TearDown() override
    {
        // The bodies outlive the recorders, so their composite pointers are cleared before the
        // recorders go; otherwise the base TearDown would run with dangling pointers. A test that
        // destroyed a body has set its pointer to null, hence the check.
        for (CQuorvRBody* body : {m_a, m_b})
            if (body)
                body->composite = nullptr;
        m_heardA.reset();
        m_heardB.reset();
        QuorvSimTest::TearDown();
    }
    // A dynamic body that wants events, its events recorded by `recorder`.
    CQuorvRBody* EventBody(std::unique_ptr<EventRecorder>* recorder)
    {
        CQuorvRBody* body = Body(4);
        // The new bit is or'ed in, so the flags the body already has are kept.
        Ctx().SetBodyFlags(body, Ctx().GetBodyFlags(body) | 0x100000);
        *recorder = std::make_unique<EventRecorder>(&Ctx());
        // The body gets a plain pointer; the fixture's unique_ptr stays the owner.
        body->composite = recorder->get();
        return body;
    }
    // What the narrow phase does for a touching pair: open, record, contacts, close.
    int32_t Touch(CQuorvRBody* first, CQuorvRBody* second, float depth = 0.5f)
    {
        // The calls must keep this order. ClosePair releases a pair that has no primitive pair, so
        // AddPrimPair has to come before it, and the returned index is usable afterwards just
        // because that was done.
        const int32_t pair = m_cache->OpenPair(first, nullptr, second, nullptr, 1);
        EXPECT_EQ(m_cache->AddPrimPair(pair, kRecordA, kRecordB), 1);
        CollisionContact contact;
        contact.normal = Vec3(0, 1, 0);
        contact.depth = depth;
        m_cache->AddContacts(pair, &contact, 1);
        m_cache->ClosePair(first, second, pair);
        return pair;
    }
    std::vector<float> Depths(int32_t pair)
    {
        std::vector<float> depths;
        // Contact points form a chain of indices, and a negative index ends it.
        for (int32_t p = m_cache->FirstContactPoint(pair); p >= 0; p = m_cache->NextContactPoint(pair, p))
            depths.push_back(m_cache->ContactPoint(p).contact.depth);
        return depths;
    }
    int32_t PairCount(CQuorvRBody* body)
    {
        int32_t count = 0;
        // Each body has its own list of entries, so one pair of two bodies counts once for either
        // of them.
        for (int32_t e = m_cache->FirstPair(body); e >= 0; e = m_cache->NextPair(body, e))
            ++count;
        return count;
    }

    // Borrowed from the context, as are the two bodies below; the fixture frees none of them.
    CQuorvColCache* m_cache = nullptr;
    std::unique_ptr<EventRecorder> m_heardA, m_heardB;
    CQuorvRBody* m_a = nullptr;
    CQuorvRBody* m_b = nullptr;
};

using Events = std::vector<std::pair<int32_t, CPhysObjBase*>>;

TEST_F(QuorvColCacheTest, RestingPairIsAnnouncedOnceAndKeepsItsContacts)
{
    // Nothing is forgotten or re-opened between the two EndStep calls. A resting pair therefore
    // stays open with its contact depth unchanged, and the second step has no news to report.
    const int32_t pair = Touch(m_a, m_b);
    EXPECT_EQ(m_cache->FirstContactPair(), pair);
    EXPECT_EQ(m_cache->EndStep(), 1);
    // Each hears one began naming the other's composite owner.
    EXPECT_EQ(m_heardA->events, (Events{{PHE_CONTACT_BEGIN, m_heardB.get()}}));
    EXPECT_EQ(m_heardB->events, (Events{{PHE_CONTACT_BEGIN, m_heardA.get()}}));
    EXPECT_EQ(m_cache->EndStep(), 1);
    EXPECT_EQ(m_heardA->events.size(), 1u);
    EXPECT_EQ(m_heardB->events.size(), 1u);
    EXPECT_EQ(Depths(pair), std::vector<float>{0.5f});
    EXPECT_EQ(m_cache->GetPairOther(pair), m_b);
}

TEST_F(QuorvColCacheTest, MovingInContactIsSilentAndLeavingEndsOnce)
{
    Touch(m_a, m_b);
    m_cache->EndStep();
    for (int step = 0; step < 3; ++step) {
        m_cache->ForgetBodyPairs(m_a);  // a moving body loses its pairs
        // The bodies are passed in the opposite order to the first Touch. The cache must still
        // recognise the pair, or each step would send an end and a new begin. After four steps
        // either body has heard one event.
        Touch(m_b, m_a);                // and the narrow phase finds them again
        m_cache->EndStep();
    }
    EXPECT_EQ(m_heardA->events.size(), 1u);
    EXPECT_EQ(m_heardB->events.size(), 1u);
    // This time no Touch follows, so EndStep finds the announced pair gone and sends the end. The
    // step after that stays silent, because the pair is no longer remembered as touching.
    m_cache->ForgetBodyPairs(m_a);
    m_cache->EndStep();
    EXPECT_EQ(m_heardA->events.back(), std::make_pair(int32_t(PHE_CONTACT_END), static_cast<CPhysObjBase*>(m_heardB.get())));
    EXPECT_EQ(m_heardB->events.back(), std::make_pair(int32_t(PHE_CONTACT_END), static_cast<CPhysObjBase*>(m_heardA.get())));
    EXPECT_EQ(m_heardA->events.size(), 2u);
    m_cache->EndStep();
    EXPECT_EQ(m_heardA->events.size(), 2u);
    EXPECT_EQ(m_cache->FirstContactPair(), -1);
}

TEST_F(QuorvColCacheTest, PairWithoutPrimitivePairsIsReleasedSilently)
{
    const int32_t before = m_cache->LivePairEntries();
    m_cache->ForgetBodyPairs(m_a);
    m_cache->ForgetBodyPairs(m_b);
    // Opened and closed without AddPrimPair, as when two bodies are near but do not touch. No
    // entry may stay in either body's list, and no begin is sent.
    const int32_t pair = m_cache->OpenPair(m_a, nullptr, m_b, nullptr, 1);
    m_cache->ClosePair(m_a, m_b, pair);
    EXPECT_EQ(PairCount(m_a), 0);
    EXPECT_EQ(PairCount(m_b), 0);
    m_cache->EndStep();
    EXPECT_TRUE(m_heardA->events.empty());
    EXPECT_TRUE(m_heardB->events.empty());
    // The entry count is compared after both bodies are forgotten, and it must be back at its
    // starting value.
    m_cache->ForgetBodyPairs(m_a);
    m_cache->ForgetBodyPairs(m_b);
    EXPECT_EQ(m_cache->LivePairEntries(), before);
}

TEST_F(QuorvColCacheTest, DestroyedBodyEndsItsPairsWithNoObjectNamed)
{
    Touch(m_a, m_b);
    m_cache->EndStep();
    // Detached first, since the recorder belongs to the fixture and is still read later.
    m_b->composite = nullptr;
    EXPECT_EQ(Ctx().DestroyPhysObj(m_b), 1);
    // Keeps TearDown from writing to the destroyed body.
    m_b = nullptr;
    EXPECT_EQ(PairCount(m_a), 0);
    // The end is sent at the step, when the other body no longer exists, so the event carries a
    // null object.
    m_cache->EndStep();
    EXPECT_EQ(m_heardA->events.back(), std::make_pair(int32_t(PHE_CONTACT_END), static_cast<CPhysObjBase*>(nullptr)));
    m_cache->ForgetBody(m_a);
    EXPECT_EQ(m_cache->LivePairEntries(), 1);  // the reserved head alone
    EXPECT_EQ(m_cache->LivePrimPairs(), 0);
    EXPECT_EQ(m_cache->LiveContactPoints(), 0);
}

TEST_F(QuorvColCacheTest, BodyThatStoppedWantingEventsIsToldNothing)
{
    Touch(m_a, m_b);
    // The flag is removed between the touch and the end of the step, so the begin is already
    // pending when the body stops wanting events. It is dropped with an error line, and the other
    // body still gets its own.
    Ctx().SetBodyFlags(m_a, Ctx().GetBodyFlags(m_a) & ~uint32_t(QBF_EVENTS));
    // Discards earlier log lines, so the error found below comes from EndStep.
    TakeLines();
    EXPECT_EQ(m_cache->EndStep(), 1);
    EXPECT_TRUE(m_heardA->events.empty());
    EXPECT_EQ(m_heardB->events.size(), 1u);
    EXPECT_NE(TakeErrors().find("no longer wants them"), std::string::npos);
    // The body's entry in the list of touched bodies is released as well.
    EXPECT_EQ(m_a->touchedEntry, -1);
}

TEST_F(QuorvColCacheTest, BodyContactJoinsTheExistingPairSeenFromItsFirstBody)
{
    const int32_t pair = Touch(m_a, m_b);
    CollisionContact contact;
    contact.normal = Vec3(1, 0, 0);
    contact.depth = 0.25f;
    // The pair was opened as a then b, but the contact is reported as b then a. Its normal is
    // turned to match the pair, so 1 becomes -1, and the contact follows the one from Touch.
    EXPECT_EQ(Ctx().AddBodyContact(m_b, m_a, contact), 1);
    EXPECT_EQ(PairCount(m_a), 1);
    const int32_t second = m_cache->NextContactPoint(pair, m_cache->FirstContactPoint(pair));
    ASSERT_GE(second, 0);
    EXPECT_EQ(m_cache->ContactPoint(second).contact.normal.x, -1.0f);
    // Without a pair one is opened for the two bodies.
    CQuorvRBody* c = Body(4);
    // Here the new pair starts with the reporting body, so the normal stays at 1.
    EXPECT_EQ(Ctx().AddBodyContact(c, m_a, contact), 1);
    const int32_t opened = m_cache->FirstPair(c);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(m_cache->ContactPoint(m_cache->FirstContactPoint(opened)).contact.normal.x, 1.0f);
    EXPECT_EQ(Ctx().AddBodyContact(nullptr, m_a, contact), 0);
}

TEST_F(QuorvColCacheTest, DepthAdjustments)
{
    struct Case {
        const char* name;
        float marginA, marginB;
        const float* sphere;
        float depth;
        float expected;
    };
    // The last two values are the enlarged and the original radius, and their difference 1.5 - 1.0
    // is what ApplySweptSphere works with.
    const float sphere[5] = {0, 0, 0, 1.5f, 1.0f};  // enlarged by 0.5
    // Worked out: 0.5 - (0.1 + 0.05) = 0.35, and 0.25 - 0.5 = -0.25, so a depth may turn negative.
    // A depth of 0.75 is more than the enlargement of 0.5 and is set to 0 instead of 0.25. Margins
    // summing to exactly 0.0001 are still ignored.
    const Case cases[] = {
        {"margins above 0.0001 subtracted", 0.1f, 0.05f, nullptr, 0.5f, 0.35f},
        {"margins summing to 0.0001 leave the depth", 0.00005f, 0.00005f, nullptr, 0.5f, 0.5f},
        {"sweep enlargement subtracted", 0, 0, sphere, 0.25f, -0.25f},
        {"a depth above the enlargement becomes 0", 0, 0, sphere, 0.75f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a new pair, so the first depth read is the one just added.
        m_cache->ForgetBodyPairs(m_a);
        const int32_t pair = Touch(m_a, m_b, c.depth);
        m_cache->SubtractMargins(pair, c.marginA, c.marginB);
        if (c.sphere)
            m_cache->ApplySweptSphere(pair, c.sphere);
        EXPECT_NEAR(Depths(pair).at(0), c.expected, 1e-6f);
    }
}

TEST_F(QuorvColCacheTest, QueryListsReturnEveryEntry)
{
    // The count before the query; ReleaseList must bring it back, including the entry used for the
    // head.
    const int32_t pairs = m_cache->LivePairEntries();
    const int32_t head = m_cache->NewQuery();
    const int32_t empty = m_cache->AddQueryPair(head, m_a, nullptr);
    const int32_t kept = m_cache->AddQueryPair(head, nullptr, kRecordA);
    EXPECT_EQ(m_cache->AddPrimPair(kept, nullptr, kRecordB), 1);
    CollisionContact contact;
    m_cache->AddContacts(kept, &contact, 1);
    // Both entries get the same call, but kept has a primitive pair and a contact, so just the
    // other one leaves the list.
    m_cache->DropIfEmpty(empty);
    m_cache->DropIfEmpty(kept);
    EXPECT_EQ(m_cache->FirstPairOfList(head), kept);
    EXPECT_EQ(m_cache->NextPairOfList(head, kept), -1);
    EXPECT_EQ(m_cache->GetPairOther(kept), nullptr);
    EXPECT_EQ(m_cache->PrimPair(m_cache->FirstPrimPair(kept)).second, kRecordB);
    // A pair of a query list also shows up among the contact pairs, and releasing the list has to
    // take it out again.
    EXPECT_EQ(m_cache->FirstContactPair(), kept);
    m_cache->ReleaseList(head);
    EXPECT_EQ(m_cache->LivePairEntries(), pairs);
    EXPECT_EQ(m_cache->LivePrimPairs(), 0);
    EXPECT_EQ(m_cache->LiveContactPoints(), 0);
    EXPECT_EQ(m_cache->FirstContactPair(), -1);
    // A negative pair index, such as a failed open might leave, is refused with 0.
    EXPECT_EQ(m_cache->AddPrimPair(-1, nullptr, kRecordB), 0);
}

} // namespace
} // namespace quorv_test
