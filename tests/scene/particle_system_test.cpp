// The particle system node: the shared particle pool and the lists, the
// world box that re-maps the node only when it moves far enough, ticks, the
// parent link, the counts and the reflected members.
#include "scene_fixture.h"

#include "scene/particle_pool.h"
#include "scene/particle_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace scene_test {
namespace {

// A particle system that notes its updates.
class CNotingPSys : public CParticleSystem {
public:
    using CParticleSystem::CParticleSystem;
    // Keeps both arguments in call order, so a test can compare a whole series of ticks with one
    // expectation.
    int Update(float now, float dt) override
    {
        m_updates.emplace_back(now, dt);
        return 1;
    }
    std::vector<std::pair<float, float>> m_updates;
};

// Only the position is set; the other fields keep the defaults of Particle.
Particle At(float x, float y, float z)
{
    Particle p;
    p.position = Vec3(x, y, z);
    return p;
}

class ParticleSystemTest : public SceneObjectTest {
protected:
    // The system is made under a name in the test scene. Loose is for tests that must decide
    // themselves when a system dies.
    CNotingPSys* MakeSystem(const char* name = "psys") { return Make<CNotingPSys>(name); }
    // A system of the test scene that is not stored.
    std::unique_ptr<CNotingPSys> Loose() { return std::unique_ptr<CNotingPSys>(NewSceneObject<CNotingPSys>(m_scene.get())); }
};

TEST_F(ParticleSystemTest, TheFirstSystemMakesThePoolAndTheLastDestroysIt)
{
    // Holds only while no particle system is alive, so this test must start before any is made; a
    // system that outlived an earlier test would show up here.
    ASSERT_EQ(ParticlePool::Get(), nullptr);
    auto first = Loose();
    CNodePool<t_particle_node>* pool = ParticlePool::Get();
    ASSERT_NE(pool, nullptr);
    auto second = Loose();
    EXPECT_EQ(ParticlePool::Get(), pool) << "one pool for every system";
    // The system's list draws on the shared pool, so the count is checked at the pool rather than
    // at the list. The particle is left in place to show that the last system can go while it
    // still holds records.
    second->GetList(1).Add(At(1, 2, 3));
    EXPECT_EQ(pool->GetLiveCount(), 1);
    first.reset();
    EXPECT_EQ(ParticlePool::Get(), pool);
    second.reset();
    EXPECT_EQ(ParticlePool::Get(), nullptr) << "the last system destroys the pool with its records";
    auto later = Loose();
    ASSERT_NE(ParticlePool::Get(), nullptr);
    EXPECT_EQ(ParticlePool::Get()->GetLiveCount(), 0) << "a new, empty pool";
}

TEST_F(ParticleSystemTest, ListsTakeTheirRecordsFromThePoolAndGiveThemBack)
{
    auto system = Loose();
    CNodePool<t_particle_node>* pool = ParticlePool::Get();
    ParticleList& list = system->GetList(0);
    for (float x : {0.0f, 1.0f, 2.0f, 3.0f})
        list.Add(At(x, 0, 0));
    // Remove the second and third particles with the cursor.
    list.Rewind();
    list.Advance();
    // The two node pointers are kept so that their addresses can be recognised once the pool hands
    // the records out again.
    t_particle_node* second = list.Cursor();
    list.RemoveAtCursor();
    t_particle_node* third = list.Cursor();
    ASSERT_EQ(third->particle.position.x, 2.0f) << "the cursor moves to the following record";
    list.RemoveAtCursor();
    EXPECT_EQ(list.Cursor()->particle.position.x, 3.0f);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(pool->GetLiveCount(), 2);
    // The second record was freed first and the third after it, so the pool returns the third,
    // then the second. Code that keeps a node pointer after removal would therefore soon see
    // another particle in it.
    EXPECT_EQ(list.Add(At(-1, 0, 0)), &third->particle) << "the last record freed comes back first";
    EXPECT_EQ(list.Add(At(-2, 0, 0)), &second->particle);

    // Removing head and tail keeps the links both ways.
    ParticleList& other = system->GetList(3);
    for (float x : {10.0f, 11.0f, 12.0f})
        other.Add(At(x, 0, 0));
    // Of 10, 11 and 12, removing the head leaves the cursor on 11. Advance moves it to 12, and
    // removing that tail leaves 11 as the only record, with no neighbour on either side.
    other.Rewind();
    other.RemoveAtCursor();
    other.Advance();
    other.RemoveAtCursor();
    EXPECT_EQ(other.Cursor(), nullptr) << "the tail removed: nothing follows";
    ASSERT_EQ(other.Count(), 1);
    EXPECT_EQ(other.Head(), other.Tail());
    EXPECT_EQ(other.Head()->particle.position.x, 11.0f);
    EXPECT_EQ(other.Head()->prev, nullptr);
    EXPECT_EQ(other.Head()->next, nullptr);
    // Both lists still hold records at this point, two in slot 0 and one in slot 3.
    system.reset();
    EXPECT_EQ(ParticlePool::Get(), nullptr) << "the lists were cleared before the pool went";
}

TEST_F(ParticleSystemTest, ABoxIsStoredOnlyWhenItMovesMoreThanTenUnits)
{
    CNotingPSys* system = MakeSystem();
    system->EstablishSceneLinks();
    // Forgets what linking the node wrote, so the journal's size counts only the box updates that
    // follow.
    Journal().clear();
    EXPECT_EQ(system->SetBounds(Vec3(0, 0, 0), Vec3(1, 1, 1)), 1) << "no box held yet";
    Vec3 min, max;
    // Answers 1 once after a box was stored and clears the changed flag, so the second call gives
    // 0 for the same box.
    EXPECT_EQ(system->GetLocalBounds(&min, &max), 1) << "stored since the last call";
    EXPECT_EQ(system->GetLocalBounds(&min, &max), 0);
    EXPECT_EQ(system->GetPSysFlags() & CParticleSystem::PSYS_BOUNDS_CHANGED, 0u);

    struct t_case {
        Vec3 min, max;
        int stored;
    };
    // Each row is compared with the box last stored, not the one last offered, and a coordinate
    // must differ by more than 10. Row two stores a maximum y of 11.5, as 11.5 - 1 is 10.5. Row
    // three offers 1.5, exactly 10 away, and is dropped. Row four moves the minimum x from 0 to
    // -10.5 and is stored.
    const t_case cases[] = {
        {Vec3(10, -10, 0), Vec3(11, 1, -9), 0},    // exactly 10.0 on several coordinates
        {Vec3(0, 0, 0), Vec3(1, 11.5, 1), 1},      // 10.5 on one coordinate
        {Vec3(0, 0, 0), Vec3(1, 1.5, 1), 0},       // back within 10 of the stored box
        {Vec3(-10.5, 0, 0), Vec3(1, 11.5, 1), 1},  // 10.5 on the minimum
    };
    // Follows the box the system should hold: it changes only for rows that are stored, so a
    // dropped row must still read back the earlier box.
    Vec3 held_min(0, 0, 0), held_max(1, 1, 1);
    size_t updates = Journal().size();
    EXPECT_EQ(updates, 1u) << "the subdivision hears of the first box";
    for (const t_case& c : cases) {
        EXPECT_EQ(system->SetBounds(c.min, c.max), c.stored) << c.min.x << " " << c.max.y;
        if (c.stored) {
            held_min = c.min;
            held_max = c.max;
        }
        system->GetLocalBounds(&min, &max);
        EXPECT_EQ(min.x, held_min.x);
        EXPECT_EQ(max.y, held_max.y);
        updates += size_t(c.stored);
        EXPECT_EQ(Journal().size(), updates) << "the subdivision keeps the old box unless stored";
    }
}

TEST_F(ParticleSystemTest, WithoutACachedBoxTheBoxIsThePositionWidenedByTwoAndTheParticles)
{
    CNotingPSys* system = MakeSystem();
    Matrix44 at;
    at.SetTranslationMatrix(Vec3(10, 20, 30));
    system->SetLocalTM(at, 0);
    // Position (10, 20, 30) widened by 2 gives 8 to 12, 18 to 22 and 28 to 32. This particle pulls
    // the minimum x down to 0, and the next raises the maximum z to 40. Their coordinates are used
    // as they are, without adding the node's position. Slots 0 and 3 are the first and the last
    // list, so the box is not limited to one of them.
    system->GetList(0).Add(At(0, 21, 30));
    system->GetList(3).Add(At(10, 20, 40));
    Vec3 min, max;
    EXPECT_EQ(system->GetLocalBounds(&min, &max), 1);
    EXPECT_EQ(min.x, 0.0f);
    EXPECT_EQ(min.y, 18.0f);
    EXPECT_EQ(max.y, 22.0f);
    EXPECT_EQ(max.z, 40.0f);
    EXPECT_TRUE(system->HasBounds());
    EXPECT_NE(system->GetFlags() & SO_BOUNDS_IN_WORLD, 0u) << "the node's box is a world box";
}

TEST_F(ParticleSystemTest, TicksPassTheTimeSinceThePreviousTick)
{
    CNotingPSys* system = MakeSystem();
    system->Tick(5.0f);
    system->Tick(5.25f);
    // The first tick has no predecessor and passes 0 instead of 5. The quarter step is exact in
    // binary floating point, so the pairs can be compared with ==.
    const std::vector<std::pair<float, float>> expected{{5.0f, 0.0f}, {5.25f, 0.25f}};
    EXPECT_EQ(system->m_updates, expected);
}

TEST_F(ParticleSystemTest, LinkingKeepsHandleAndNamesAndUnlinkingKeepsTheFlags)
{
    CSceneObject* gunner = Make("gunner");
    CNotingPSys* system = MakeSystem();
    EXPECT_EQ(system->AttachToParent(gunner, "hand"), 1);
    EXPECT_EQ(system->GetAttachParent(), gunner);
    EXPECT_TRUE(system->IsParentAlive());
    EXPECT_STREQ(system->GetParentId(), "gunner");
    EXPECT_EQ(system->GetAttachNode(), "hand");
    EXPECT_EQ(system->GetPSysFlags(), uint32_t(CParticleSystem::PSYS_LINK_TO_PARENT | CParticleSystem::PSYS_LINKED));

    // A null parent clears the handle and the parent's name, but the node name given with it is
    // still taken over.
    system->AttachToParent(nullptr, "bone");
    EXPECT_EQ(system->GetAttachParent(), nullptr);
    EXPECT_STREQ(system->GetParentId(), "");
    EXPECT_EQ(system->GetAttachNode(), "bone");
    EXPECT_NE(system->GetPSysFlags() & CParticleSystem::PSYS_LINK_TO_PARENT, 0u) << "link_to_parent stays";

    // A null node name is accepted and stored as an empty string.
    system->AttachToParent(gunner, nullptr);
    EXPECT_EQ(system->GetAttachNode(), "");
    // The system holds a handle instead of a pointer, so it can tell that the parent is gone
    // without being told.
    Destroy(gunner);
    EXPECT_FALSE(system->IsParentAlive()) << "the handle no longer resolves";
}

TEST_F(ParticleSystemTest, AfterLoadingTheParentIsFoundByName)
{
    CSceneObject* gunner = Make("gunner");
    CNotingPSys* system = MakeSystem();
    // Writes the two names straight into the reflected fields, the state a load leaves behind,
    // with no handle yet. OnLoaded then looks the parent up in the scene.
    system->parent_id = "gunner";
    system->bone_id = "hand";
    system->OnLoaded();
    EXPECT_EQ(system->GetAttachParent(), gunner);
    EXPECT_EQ(system->GetAttachNode(), "hand");

    CNotingPSys* orphan = MakeSystem("orphan");
    orphan->parent_id = "nobody";
    // The parent has to exist by the time OnLoaded runs. A name that finds nothing leaves the
    // system usable but without a parent.
    orphan->OnLoaded();
    EXPECT_EQ(orphan->GetAttachParent(), nullptr);
    EXPECT_EQ(orphan->GetPSysFlags() & CParticleSystem::PSYS_LINKED, 0u) << "a name of no object links nothing";
}

TEST_F(ParticleSystemTest, TheCountsAddAllListsAndTheMemoryCountsTheFirst)
{
    CNotingPSys* system = MakeSystem();
    // Measured while the lists are empty, so the later difference is due to the particles alone.
    const int base = system->GetMemoryUsage();
    for (int slot = 0; slot < CParticleSystem::kListCount; ++slot)
        for (int i = 0; i <= slot; ++i)
            system->GetList(slot).Add(At(0, 0, 0));
    EXPECT_EQ(system->GetParticleCount(), 1 + 2 + 3 + 4);
    // Slot n holds n + 1 particles, ten in all, but only the single record of slot 0 is added to
    // the memory figure.
    EXPECT_EQ(system->GetMemoryUsage(), base + int(sizeof(t_particle_node)));
    EXPECT_EQ(system->GetHelperType(), 6);
    EXPECT_EQ(system->GetRTTI(), &CParticleSystem::ms_rtti);
}

TEST_F(ParticleSystemTest, TheFlagMembersReadAndWriteTheirBitsByName)
{
    CNotingPSys* system = MakeSystem();
    const std::pair<const char*, uint32_t> members[] = {{"link_to_parent", CParticleSystem::PSYS_LINK_TO_PARENT},
                                                        {"kill_with_parent", CParticleSystem::PSYS_KILL_WITH_PARENT},
                                                        {"start_inactive", CParticleSystem::PSYS_START_INACTIVE}};
    for (const auto& [name, bit] : members) {
        t_value value;
        value.tuple.SetBool(0, 1);
        ASSERT_TRUE(system->WriteCVar(*CPath(name), value.tuple)) << name;
        // Compares the whole flag word and not just the bit, so a member that also touched a
        // neighbouring flag would fail.
        EXPECT_EQ(system->GetPSysFlags(), bit) << name;
        // Neither 0 nor 1, so a read that delivers nothing cannot look like a valid flag.
        int32_t read = -1;
        ASSERT_TRUE(system->ReadCVar(*CPath(name), value.tuple));
        ASSERT_TRUE(value.tuple.GetInt(0, &read));
        EXPECT_EQ(read, 1);
        // The tuple now holds the value just read; it is overwritten with false, and the flag word
        // must return to 0 before the next member is tried.
        value.tuple.SetBool(0, 0);
        ASSERT_TRUE(system->WriteCVar(*CPath(name), value.tuple));
        EXPECT_EQ(system->GetPSysFlags(), 0u);
    }
    t_value name;
    name.tuple.SetString(0, "gunner");
    ASSERT_TRUE(system->WriteCVar(*CPath("parent_id"), name.tuple));
    EXPECT_STREQ(system->GetParentId(), "gunner");
}

}  // namespace
}  // namespace scene_test
