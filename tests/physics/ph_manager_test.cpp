/*
 * Drives the physics manager directly and reads its members to check contact creation and pooling,
 * body and joint lists, message filtering and scratch memory. The fixture tests start from a reset
 * manager with three registered movable boxes; the lifecycle tests build their own manager because
 * teardown is what they examine. A contact follows a fixed order of calls: it is created from the
 * pool, ActivateContacts lists it as a joint of the step, then ReleaseContacts and ClearStepJoints
 * end the step. Normal forces left by one such round feed the next through m_contact_memory.
 */
#include "ph_fixture.h"

#include <gtest/gtest.h>

namespace phys_test {
namespace {

class PhManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Reset comes before the bodies are added, because a reset detaches whatever is registered
        // at that moment.
        manager.Reset();
        for (CPhBody& body : bodies) {
            SetBoxMass(body, 1, Vec3(0.5f, 0.5f, 0.5f));
            manager.AddObject(&body);
        }
        // Mass 0 makes the wall immovable. It is not added to the manager, yet contacts still
        // accept it as a side.
        SetBoxMass(wall, 0, Vec3());
    }

    // Declared before the bodies, so it is destroyed after them and they go while their manager
    // still exists.
    CTestManager manager;
    CPhBody bodies[3];
    CPhBody wall;
    // The second number is the restitution and the third the friction, as the combined values
    // checked below show.
    const t_contact_material steel{1, 0.2f, 0.4f};
    const t_contact_material rubber{1, 0.6f, 0.8f};
};

// A contact needs at least one movable side. A refused pair takes no slot and does not even
// allocate the pool, so both counts stay 0.
TEST_F(PhManagerTest, ContactsOfImmovablePairsAndSwappedSides)
{
    CPhBody wall2;
    CollisionContact rec{Vec3(1, 2, 3), Vec3(0, 1, 0), 0.01f};
    EXPECT_EQ(manager.CreateContact(rec, &wall, &steel, &wall2, &rubber), nullptr);
    EXPECT_EQ(manager.CreateContact(rec, nullptr, &steel, &wall, &rubber), nullptr);
    EXPECT_EQ(manager.m_num_contacts, 0);
    EXPECT_EQ(manager.m_max_contacts, 0);

    // The movable body has to become side 0, so the pair is swapped, the immovable side turns into
    // null and the normal flips from +1 to -1.
    CPhContact* contact = manager.CreateContact(rec, &wall, &steel, &bodies[1], &rubber);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->m_body0, &bodies[1]);
    EXPECT_EQ(contact->m_body1, nullptr);
    EXPECT_EQ(contact->m_normal.y, -1.0f);
    // Two materials are averaged: (0.2 + 0.6) / 2 = 0.4 for restitution and (0.4 + 0.8) / 2 = 0.6
    // for friction.
    EXPECT_FLOAT_EQ(contact->m_restitution, 0.4f);
    EXPECT_FLOAT_EQ(contact->m_friction1, 0.6f);

    contact = manager.CreateContact(rec, &bodies[0], &steel, nullptr, nullptr);
    EXPECT_EQ(contact->m_normal.y, 1.0f);
    EXPECT_FLOAT_EQ(contact->m_friction1, 0.4f);  // material 0 alone
}

TEST_F(PhManagerTest, ContactPoolGrowsKeepingContentsAndAddresses)
{
    CollisionContact rec{Vec3(), Vec3(0, 1, 0), 0.0f};
    std::vector<CPhContact*> taken;
    // 33 is one more than the first block holds: contacts 0 to 31 fit in 32 slots, and contact 32
    // doubles the capacity to 64.
    for (int i = 0; i < 33; ++i) {
        rec.position = Vec3(float(i), 0, 0);
        taken.push_back(manager.CreateContact(rec, &bodies[0], &steel, nullptr, nullptr));
        EXPECT_EQ(manager.m_max_contacts, i < 32 ? 32 : 64);
    }
    // Pointers handed out before the growth must still match the table and show their own x, so
    // growing may not move a contact.
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(manager.m_contacts[size_t(i)], taken[size_t(i)]);
        EXPECT_EQ(taken[size_t(i)]->m_position.x, float(i));
    }
    manager.ActivateContacts();
    manager.ActivateContacts();  // lists nothing twice
    EXPECT_EQ(manager.l_joints.count, 33);
    EXPECT_EQ(manager.m_step_joints.count, 33);
    EXPECT_EQ(taken[5]->m_manager, &manager);
    // Ending the step cuts the contacts' links to the manager but keeps their storage in the pool,
    // which is why taken[5] can still be read.
    manager.ReleaseContacts();
    manager.ClearStepJoints();
    EXPECT_EQ(manager.l_joints.count, 0);
    EXPECT_EQ(taken[5]->m_manager, nullptr);
    EXPECT_EQ(taken[5]->m_manager_entry, -1);
}

// A reserve adds one block up to the count asked for (a smaller count adds nothing); the contacts
// taken before keep their addresses, the pool grows again only past the reserve, by doubling.
TEST_F(PhManagerTest, ContactPoolReservesOneBlockAhead)
{
    CollisionContact rec{Vec3(), Vec3(0, 1, 0), 0.0f};
    std::vector<CPhContact*> taken;
    // Numbers each contact by its x position, counted over all calls, so the last loop can tell
    // whether a slot was moved or overwritten.
    const auto take = [&](int count) {
        for (int i = 0; i < count; ++i) {
            rec.position = Vec3(float(taken.size()), 0, 0);
            taken.push_back(manager.CreateContact(rec, &bodies[0], &steel, nullptr, nullptr));
        }
    };
    take(33);
    // 33 contacts already brought the capacity to 64 in two blocks of 32, so 50 changes nothing,
    // while 100 adds a third block of 36.
    manager.ReserveContacts(50);
    EXPECT_EQ(manager.m_max_contacts, 64);
    manager.ReserveContacts(100);
    EXPECT_EQ(manager.m_max_contacts, 100);
    EXPECT_EQ(manager.m_contact_blocks.size(), 3u);
    take(67);
    EXPECT_EQ(manager.m_max_contacts, 100) << "the reserve holds them";
    take(1);
    EXPECT_EQ(manager.m_max_contacts, 200);
    ASSERT_EQ(manager.m_num_contacts, 101);
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(manager.m_contacts[i], taken[i]);
        EXPECT_EQ(taken[i]->m_position.x, float(i));
    }
}

// A keyed contact starts from the normal force its predecessor of the same bodies and key ended
// with: the pair's mean plus 0.8 of its own difference from it. Unkeyed contacts, unknown keys
// and the same key between other bodies (or in the other order) start from 0; friction rows start
// from 0; the bodies a removed body shared contacts with keep nothing of it.
TEST_F(PhManagerTest, KeyedContactsStartFromTheirPairsRememberedForces)
{
    DefaultParams(manager);
    // The new contact is fetched as the last one in the table. Its key has to be set before
    // ActivateContacts, after which the start force is checked.
    const auto contact = [&](CPhBody* a, CPhBody* b, uint32_t key, float ended) {
        const CollisionContact rec{Vec3(0, 0, 0), Vec3(0, 1, 0), 0.01f};
        manager.CreateContactEx(rec, rec.normal, rec.depth, a, &steel, b, b ? &rubber : nullptr, 0);
        CPhContact* c = manager.m_contacts[size_t(manager.m_num_contacts - 1)];
        c->SetKey(key);
        c->m_normal_force = ended;  // as StoreForces leaves it
        return c;
    };
    const float ground[4] = {10, 20, 30, 40};
    for (uint32_t key = 1; key <= 4; ++key)
        contact(&bodies[0], nullptr, key, ground[key - 1]);
    // Key 0 means unkeyed and must stay out of the mean: with 50 included the ground mean would be
    // 30 instead of 25, and key 2 would start from 22.
    contact(&bodies[0], nullptr, 0, 50);
    contact(&bodies[0], &bodies[1], 1, 7);
    contact(&bodies[2], &bodies[1], 3, 9);
    manager.ActivateContacts();
    manager.ReleaseContacts();
    manager.ClearStepJoints();

    // The ground mean is 25, so key 2 starts from 25 + 0.8 * (20 - 25) = 21 and key 4 from 25 +
    // 0.8 * (40 - 25) = 37. A pair with a single contact equals its own mean and gets its force
    // back whole, as 7 and 9 do.
    const struct {
        CPhBody* a;
        CPhBody* b;
        uint32_t key;
        float start;
    } kNext[] = {{&bodies[0], nullptr, 2, 21}, {&bodies[0], nullptr, 4, 37}, {&bodies[0], nullptr, 9, 0},
                 {&bodies[0], nullptr, 0, 0},  {&bodies[0], &bodies[1], 1, 7}, {&bodies[1], &bodies[0], 1, 0},
                 {&bodies[2], &bodies[1], 3, 9}};
    std::vector<CPhContact*> next;
    for (const auto& n : kNext)
        next.push_back(contact(n.a, n.b, n.key, 0));
    manager.ActivateContacts();
    for (size_t i = 0; i < next.size(); ++i)
        EXPECT_FLOAT_EQ(next[i]->m_start_force, kNext[i].start) << i;
    // PrepareRows fixes the row count before BuildRows fills the rows. Row 0 is the normal row and
    // carries the start force; the other two are friction.
    next[0]->PrepareRows();
    ASSERT_EQ(next[0]->GetNumRows(), 3);
    CPhJointRow rows[3];
    next[0]->BuildRows(rows, 60);
    EXPECT_FLOAT_EQ(rows[0].w[CPhJointRow::FORCE], 21);
    EXPECT_EQ(rows[1].w[CPhJointRow::FORCE], 0);
    EXPECT_EQ(rows[2].w[CPhJointRow::FORCE], 0);

    next[4]->m_normal_force = 7;
    next[6]->m_normal_force = 9;
    manager.ReleaseContacts();
    manager.ClearStepJoints();
    // Seven contacts less the unkeyed one leave six records. Three of them involve bodies[1], on
    // either side, and go with it.
    ASSERT_EQ(manager.m_contact_memory.size(), 6u);
    manager.RemoveObject(&bodies[1]);
    ASSERT_EQ(manager.m_contact_memory.size(), 3u);
    for (const auto& record : manager.m_contact_memory)
        EXPECT_TRUE(record.body0 == &bodies[0] && record.body1 == nullptr);
}

// bodies[0] is side 0 of one joint and side 1 of the other, so both sides are covered. The partner
// on the other side must stay linked.
TEST_F(PhManagerTest, RemovingABodyClearsItsSideOfEveryJoint)
{
    CPhJointF first(&manager), second(&manager);
    first.SetBody0(&bodies[0]);
    first.SetBody1(&bodies[1]);
    second.SetBody0(&bodies[2]);
    second.SetBody1(&bodies[0]);
    manager.RemoveObject(&bodies[0]);
    EXPECT_EQ(first.m_body0, nullptr);
    EXPECT_EQ(first.m_body0_link, -1);
    EXPECT_EQ(first.m_body1, &bodies[1]);
    EXPECT_NE(first.m_body1_link, -1);
    EXPECT_EQ(second.m_body1, nullptr);
    EXPECT_EQ(second.m_body1_link, -1);
    EXPECT_EQ(second.m_body0, &bodies[2]);
    EXPECT_EQ(bodies[0].m_joint_links, -1);
    EXPECT_EQ(bodies[0].m_list_entry, -1);
    // Removal clears the list entry but keeps the manager pointer, unlike Reset, which sets it to
    // null.
    EXPECT_EQ(bodies[0].m_manager, &manager);
    EXPECT_EQ(manager.l_objects.count, 2);

    manager.m_params.message_level = 1;
    // A second removal finds the list entry at -1 and reports an error, which level 1 lets
    // through.
    manager.RemoveObject(&bodies[0]);
    ASSERT_EQ(manager.lines.size(), 1u);
    EXPECT_EQ(manager.lines.back(), "CPhManager: Error: Delete object - invalid hyperlink ");
    // The cursor carries the position from one call to the next. The chain of bodies[1] must have
    // survived the removal with its one joint.
    int32_t cursor = -1;
    EXPECT_EQ(manager.FirstJointOfBody(&bodies[1], cursor), &first);
    EXPECT_EQ(manager.NextJointOfBody(&bodies[1], cursor), nullptr);
}

TEST_F(PhManagerTest, MessageLevelsAndPrefixes)
{
    struct Case {
        float level;
        std::vector<std::string> expected;
    } cases[] = {
        {0.0f, {"CPhManager: Always: a 0"}},
        {2.0f, {"CPhManager: Always: a 0", "CPhManager: Error: b 1", "CPhManager: Warning: c 2"}},
        {3.5f,
         {"CPhManager: Always: a 0", "CPhManager: Error: b 1", "CPhManager: Warning: c 2",
          "CPhManager: Runtime: d 3"}},
    };
    for (const Case& c : cases) {
        manager.lines.clear();
        manager.m_params.message_level = c.level;
        manager.Message(0, "a %d", 0);
        manager.Message(1, "b %d", 1);
        manager.Message(2, "c %d", 2);
        manager.Message(3, "d %d", 3);
        EXPECT_EQ(manager.lines, c.expected) << c.level;
    }
    manager.lines.clear();
    std::string huge(5000, 'x');
    manager.Message(0, "%s", huge.c_str());  // cut, never overrun
    // The limit of 2047 characters covers the whole line, prefix included.
    EXPECT_EQ(manager.lines[0].size(), 2047u);
}

// The capacity must exceed the request: 255 fits into 256 and returns the same block, but 256
// itself makes the slot grow to 1024.
TEST_F(PhManagerTest, ScratchCapacities)
{
    void* first = manager.GetScratch(3, 100);
    EXPECT_EQ(manager.m_scratch[3].capacity, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    EXPECT_EQ(manager.GetScratch(3, 255), first);
    manager.GetScratch(3, 256);
    EXPECT_EQ(manager.m_scratch[3].capacity, 1024);
    manager.FreeScratch();
    EXPECT_EQ(manager.m_scratch[3].capacity, 0);
}

TEST(PhManagerLifecycle, ClearDetachesWhatIsStillRegistered)
{
    CPhBody body;
    // On the heap, so that the manager can be deleted before the joint and the body that were
    // registered with it.
    CTestManager* manager = new CTestManager;
    manager->Reset();
    manager->AddObject(&body);
    CPhJointF* joint = new CPhJointF(manager);
    joint->SetBody0(&body);
    manager->m_params.message_level = 2;
    // This reset finds a body and a joint still listed; it warns about both, then cuts their links
    // in both directions.
    manager->Reset();
    EXPECT_EQ(manager->lines, (std::vector<std::string>{"CPhManager: Warning:  Some objects in l_objects remaining ",
                                                        "CPhManager: Warning:  Some objects in l_joints remaining "}));
    EXPECT_EQ(body.m_manager, nullptr);
    EXPECT_EQ(body.m_list_entry, -1);
    EXPECT_EQ(body.m_joint_links, -1);
    EXPECT_EQ(joint->m_manager, nullptr);
    EXPECT_EQ(joint->m_body0_link, -1);
    delete manager;
    delete joint;  // would touch the freed manager without the detaching
}

TEST(PhManagerLifecycle, ABodyDeletedWhileRegisteredLeavesTheList)
{
    CPhManager manager;
    manager.Reset();
    CPhBody* body = manager.CreateObject();
    EXPECT_EQ(manager.AddObject(body), 1);
    EXPECT_EQ(manager.l_objects.count, 1);
    // There is no RemoveObject call first: destroying the body has to take it off the list.
    manager.DestroyObject(body);
    EXPECT_EQ(manager.l_objects.count, 0);
}

} // namespace
} // namespace phys_test
