// The shared bodies of the physical objects and the movers: the transform write-back tolerances,
// the state snapshot in both stream forms (the size mismatch skipped), the contact events, the
// checked velocities and the shot impulse, the probe rule and the mover's direction check.
#include "iface_test_classes.h"
#include "phys_bodies_fixture.h"

#include "core/stats/engine_stats.h"
#include "physics/objects/phys_obj_support.h"
#include "physics/objects/phys_rigid_body.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace phys_test {
namespace {

using phys_support::CStateObject;

// A transform turned about z by the angle and moved along x by the shift.
Matrix44 Turned(float angle, float shift)
{
    // Elements run in rows of four: the rotation fills the upper left 2x2 part and element 3 is
    // the x translation. A zero angle and shift give back the identity, so each case differs from
    // it only in what it names.
    Matrix44 tm;
    tm.SetIdentity();
    tm.m[0] = std::cos(angle);
    tm.m[1] = -std::sin(angle);
    tm.m[4] = std::sin(angle);
    tm.m[5] = std::cos(angle);
    tm.m[3] = shift;
    return tm;
}

TEST(PhysObjHandle, ObjectsAndTheirCopiesAreReachedThroughHandlesOfTheirOwn)
{
    // Declared outside the block so that it outlives both objects: a reference to a destroyed
    // object must answer null, not its old address.
    CObjRef gone;
    {
        CStateObject object(4);
        CStateObject copy(object);
        EXPECT_EQ(CObjRef(object.m_handle).Get(), &object);
        EXPECT_EQ(CObjRef(copy.m_handle).Get(), &copy);
        // A copy takes a slot of its own; sharing the source's would make one handle resolve to
        // the wrong object.
        EXPECT_NE(copy.m_handle.GetSlot(), object.m_handle.GetSlot());
        gone = CObjRef(object.m_handle);
    }
    EXPECT_EQ(gone.Get(), nullptr);
}

TEST_F(PhysBodiesTest, ChangeTMMovesTheOwnerBeyondEachKindsTolerances)
{
    // The values index the objects array below, so the two must keep the same order.
    enum EKind { BASE, PROXY, PLAYER };
    const struct {
        EKind kind;
        float angle, shift;
        bool moves;
    } cases[] = {
        {BASE, 0.0f, 0.0009f, false}, {BASE, 0.0f, 0.002f, true},    {BASE, 0.0035f, 0.0f, false},
        {BASE, 0.0075f, 0.0f, true},  {PROXY, 0.0f, 0.004f, false},  {PROXY, 0.0f, 0.006f, true},
        {PROXY, 0.0075f, 0.0f, false}, {PROXY, 0.012f, 0.0f, true},  {PLAYER, 0.0f, 0.0001f, true},
    };
    for (const auto& c : cases) {
        CStateObject rigid;
        physics_test::CTestAgentAI agent;
        physics_test::CTestAgentPlayer player;
        CPhysObjBase* objects[] = {&rigid, &agent, &player};
        CPhysObjBase* object = objects[c.kind];
        phys_support::CPhysSceneObject* owner = AddObject("owner", object);
        Matrix44 start;
        start.SetIdentity();
        owner->SetLocalTM(start, 0);
        object->m_owner = owner;
        const uint32_t changes = g_PhysTMChangeCount;
        const Matrix44 tm = Turned(c.angle, c.shift);
        object->ChangeTM(&tm);
        // The owner moved when it holds exactly the new matrix, bit for bit. A shift of 0.004
        // leaves the proxy's owner at the identity and 0.006 moves it, while the player's owner
        // follows even 0.0001.
        EXPECT_EQ(std::memcmp(owner->GetLocalTM().m, tm.m, sizeof(tm.m)) == 0, c.moves)
            << c.kind << " " << c.angle << " " << c.shift;
        // The counter rises by one on each call, also when the tolerance kept the owner where it
        // was.
        EXPECT_EQ(g_PhysTMChangeCount, changes + 1);
    }
    CStateObject alone;
    const Matrix44 far = Turned(1.0f, 100.0f);
    alone.ChangeTM(&far);  // no owner: nothing to move
}

TEST_F(PhysBodiesTest, SnapshotsRoundTripOnTheStackAndInAllocatedMemory)
{
    CSnapshotBuffer buffer;
    // 8192 bytes still fit the buffer's own storage; one byte more takes allocated memory. The
    // sizes below fall on both sides of this edge, and 0 covers a state without bytes.
    buffer.Get(8192);
    EXPECT_EQ(buffer.IsAllocated(), 0);
    buffer.Get(8193);
    EXPECT_EQ(buffer.IsAllocated(), 1);
    for (int binary : {0, 1}) {
        for (size_t size : {size_t(0), size_t(8192), size_t(8193)}) {
            CStateObject source(size);
            // The bytes go 3, 10, 17 and so on, wrapping past 255: byte 36 is 255 and byte 37 is
            // 6. Neighbours differ, so data shifted by a byte would not compare equal.
            for (size_t i = 0; i < size; ++i)
                source.state[i] = uint8_t(i * 7 + 3);
            const std::string bytes = Written(binary, [&](COStream* out) { EXPECT_TRUE(source.Write(out, nullptr)); });
            // Filled with another value, so that a read that copied nothing cannot pass for sizes
            // above 0. For size 0 the states are equal anyway, and the load count shows that the
            // object was still asked.
            CStateObject target(size, 0xEE);
            EXPECT_EQ(ReadBack(bytes, binary, [&](CIStream* in) { return int(target.Read(in, nullptr)); }), 1);
            EXPECT_EQ(target.state, source.state) << binary << " " << size;
            EXPECT_EQ(target.loads, 1);
        }
    }
    EXPECT_TRUE(phys_support::TakeMessages().empty());
}

TEST_F(PhysBodiesTest, ASnapshotOfAnotherSizeIsReportedOnceAndSkipped)
{
    for (int binary : {0, 1}) {
        for (int closed : {1, 0}) {
            // A block of 136 bytes, closed by "}" or followed by another token.
            const std::string bytes = Written(binary, [&](COStream* out) {
                const std::vector<uint8_t> state(136, 0x5A);
                out->BeginBlock();
                // Written by hand in the layout Read takes: an integer 1, the byte count, the
                // bytes.
                out->WriteInt(1);
                out->WriteInt(136);
                out->WriteBytes(state.data(), 136);
                if (closed)
                    out->EndBlock();
                else
                    out->WriteInt(5);
            });
            // 9000 bytes against the 136 in the stream. Read has to pass over the stored bytes to
            // see what follows them, and its answer depends on that: 1 at the closing brace, 0 at
            // the stray 5.
            CStateObject reader(9000, 0x11);
            EXPECT_EQ(ReadBack(bytes, binary, [&](CIStream* in) { return int(reader.Read(in, nullptr)); }), closed)
                << binary;
            EXPECT_EQ(reader.loads, 0);
            EXPECT_EQ(reader.state, std::vector<uint8_t>(9000, 0x11));
            EXPECT_EQ(phys_support::TakeMessages(),
                      std::vector<std::string>{"E: CPhysObjRigid: state buffer size mismatch"});
        }
    }
}

TEST_F(PhysBodiesTest, ContactEventsQueueForThisObjectsGameObjectOnly)
{
    CStateObject a, b, bare;
    phys_support::CPhysSceneObject* owner_a = AddObject("a", &a, 1);
    phys_support::CPhysSceneObject* owner_b = AddObject("b", &b, 1);
    AddObject("bare", &bare);
    a.m_owner = owner_a;
    b.m_owner = owner_b;
    // Takes the scene object added last, so this has to stay after the AddObject call for bare and
    // before any other.
    bare.m_owner = m_objects.back().get();
    const CPhysObjBase::t_phys_event_data with_b{&b}, with_a{&a};
    const struct {
        CPhysObjBase* object;
        int32_t code;
        const CPhysObjBase::t_phys_event_data* data;
        int running;
        size_t queued;
    } cases[] = {
        {&bare, PHE_CONTACT_BEGIN, &with_a, 1, 0},  // the owner has no game object
        {&a, 5, &with_b, 1, 0},                     // another code
        {&a, PHE_CONTACT_BEGIN, nullptr, 1, 0},
        {&a, PHE_CONTACT_BEGIN, &with_b, 0, 0},     // the game does not run
        {&a, PHE_CONTACT_BEGIN, &with_b, 1, 1},
        {&a, PHE_CONTACT_END, &with_b, 1, 1},
    };
    for (const auto& c : cases) {
        m_game.SetRunning(c.running);
        const CPhysObjBase::t_phys_event event{c.code, c.data};
        c.object->OnEvent(&event);
        EXPECT_EQ(m_game.GetObjectEventCount(), c.queued) << c.code;
        // Delivery empties the queue, so each case counts from 0, and hands the events to the game
        // objects, where they gather for the checks after the loop.
        m_game.DeliverObjectEvents();
    }
    // Of the six cases only the last two queue, both raised on a. b is just named as the partner,
    // so its game object gets nothing.
    ASSERT_EQ(owner_a->m_game_object->events.size(), 2u);
    EXPECT_TRUE(owner_b->m_game_object->events.empty());
    const CGameObjectEvent& begun = owner_a->m_game_object->events[0];
    EXPECT_EQ(begun.type, PHGE_CONTACT_BEGIN);
    EXPECT_FLOAT_EQ(begun.time, -1.0f);
    t_phys_game_event payload;
    // The event carries its payload as raw bytes; copying them into the struct avoids reading them
    // through a pointer of another type.
    std::memcpy(&payload, begun.payload, sizeof(payload));
    EXPECT_EQ(payload.other_slot, owner_b->GetSceneObjectRef()->GetSlot());
    EXPECT_EQ(payload.other_serial, owner_b->GetSceneObjectRef()->GetSerial());
    EXPECT_EQ(owner_a->m_game_object->events[1].type, PHGE_CONTACT_END);
}

// A body whose impulse routine is a unit point mass at the origin with unit inertia.
class CMotionBody : public CPhysRigidBody {
public:
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 1; }
    int SetCDShape(CPhysCDShape*) override { return 1; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    void GetWorldBounds(Vec3*, Vec3*) override {}
    int SetTM(const Matrix44*) override { return 1; }
    void GetTM(Matrix44*) override {}
    int EnablePhysics(int) override { return 1; }
    int IsPhysicsEnabled() override { return 1; }
    void SetMassProperties(float*, float*) override {}
    void GetMassProperties(float*, float*) override {}
    uint32_t GetCategoryMask() override { return 0; }
    const Matrix44& GetWorldTM() override { return m_tm; }
    void GetLocalAABB(Vec3*, Vec3*) override {}
    void GetVelocity(Vec3* linear, Vec3* angular) override
    {
        *linear = m_linear;
        *angular = m_angular;
    }
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        phys_support::Messages().push_back(format);
    }

    Vec3 m_linear, m_angular;
    Matrix44 m_tm;

protected:
    void ApplyBodyImpulse(const Vec3& point, const Vec3& impulse, float extra) override
    {
        EXPECT_FLOAT_EQ(extra, -1.0f);
        Vec3AddTo(m_linear, impulse);
        // The impulse 10 along x at (0, 1, 0) gives the cross product (0, 0, -10), so the angular
        // speed is 10 like the linear one.
        Vec3AddTo(m_angular, Vec3Cross(point, impulse));
    }
    void StoreVelocity(const Vec3* linear, const Vec3* angular) override
    {
        // A null pointer leaves that velocity as it is, so the base class can store one without
        // the other.
        if (linear)
            m_linear = *linear;
        if (angular)
            m_angular = *angular;
    }
};

TEST_F(PhysBodiesTest, SetVelocityWithANullPointerKeepsThatVelocity)
{
    CMotionBody body;
    body.m_linear = Vec3(1, 2, 3);
    const Vec3 spin(0, 0, 4);
    body.SetVelocity(nullptr, &spin);
    EXPECT_FLOAT_EQ(Vec3Length(Vec3Sub(body.m_linear, Vec3(1, 2, 3))), 0.0f);
    EXPECT_FLOAT_EQ(Vec3Length(Vec3Sub(body.m_angular, spin)), 0.0f);
#ifdef NDEBUG
    // Release builds report a bad vector once per object and keep that velocity.
    const Vec3 wild(1e6f, 0, 0), nan(std::nanf(""), 0, 0), fine(5, 0, 0);
    // The two vectors are judged apart: the wild linear one is dropped while the angular one
    // beside it is stored.
    body.SetVelocity(&wild, &fine);
    body.SetVelocity(&nan, nullptr);
    EXPECT_FLOAT_EQ(body.m_linear.x, 1.0f);
    EXPECT_FLOAT_EQ(body.m_angular.x, 5.0f);
    EXPECT_EQ(phys_support::TakeMessages().size(), 1u);
#endif
}

TEST_F(PhysBodiesTest, AShotImpulseIsScaledByTheShootEfficiencyAndClampedToTheLimits)
{
    const struct {
        int shot;
        float max_linear, max_angular;
        float linear, angular;  // speeds after an impulse of 10 along x at (0, 1, 0)
    } cases[] = {
        {0, 0.0f, 0.0f, 10.0f, 10.0f},
        {1, 0.0f, 0.0f, 7.5f, 7.5f},   // a quarter of a shot is ignored
        {1, 5.0f, 2.0f, 5.0f, 2.0f},
        {0, -1.0f, 20.0f, 10.0f, 10.0f},  // no limit at 0 or less; under the limit
    };
    for (const auto& c : cases) {
        CMotionBody body;
        body.SetShootEfficiency(0.25f);
        body.SetMaxVelocity(c.max_linear, c.max_angular);
        const Vec3 point(0, 1, 0), direction(1, 0, 0);
        // With efficiency 0.25 a shot keeps 0.75 of its impulse: 10 becomes 7.5 in both speeds,
        // and limits of 5 and 2 then cut these to 5 and 2. Without the shot flag the full 10
        // arrives.
        body.ApplyImpulse(&point, &direction, 10.0f, -1.0f, c.shot);
        EXPECT_NEAR(Vec3Length(body.m_linear), c.linear, 1e-4f) << c.shot << " " << c.max_linear;
        EXPECT_NEAR(Vec3Length(body.m_angular), c.angular, 1e-4f) << c.shot << " " << c.max_angular;
        // The length alone would also accept a flipped velocity; clamping has to keep the
        // direction.
        EXPECT_GT(body.m_linear.x, 0.0f);
    }
}

// The AI mover's direction check, through a test mover that reports into the journal.
class CDirectionMover : public physics_test::CTestAgentAI {
public:
    int SetMoveDirection(const Vec3* direction) override
    {
        // The checked vector is stored, and the mode is set and 1 returned even when the check
        // replaced it with zero.
        m_velocity = CheckedMoveDirection(*direction);
        m_mode = 5;
        return 1;
    }
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char text[256];
        va_list args;
        va_start(args, format);
        // Expands the text in full, since the test compares the printed numbers; vsnprintf cuts it
        // at 255 characters.
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        phys_support::Messages().push_back(text);
    }
};

TEST_F(PhysBodiesTest, AnAIDirectionOutOfRangeIsLoggedAndMovesWithZero)
{
    CDirectionMover mover;
    const Vec3 wild(1e6f, 0, 0), fine(0, 0, 3);
    EXPECT_EQ(mover.SetMoveDirection(&wild), 1);
    EXPECT_EQ(mover.GetMoveMode(), 5);
    EXPECT_FLOAT_EQ(Vec3Length(mover.m_velocity), 0.0f);
    EXPECT_EQ(phys_support::TakeMessages(), std::vector<std::string>{
                                                 "CQuorvInterface_Agent: Clipped Move Bad Dir = (1000000.000000,0.000000,0.000000)"});
    mover.SetMoveDirection(&fine);
    EXPECT_FLOAT_EQ(mover.m_velocity.z, 3.0f);
    EXPECT_TRUE(phys_support::TakeMessages().empty());
}

TEST_F(PhysBodiesTest, AProbesNewPointStartsTheNextSegmentWhereTheSweptOneEnded)
{
    t_agent_probe probe;
    probe.SetPoint(Vec3(1, 0, 0));  // inactive: the segment starts at the point
    EXPECT_EQ(probe.active, 1);
    EXPECT_EQ(probe.sweep, 1);
    EXPECT_FLOAT_EQ(probe.previous.x, 1.0f);
    probe.SetPoint(Vec3(2, 0, 0));  // not swept yet: the segment grows from its start
    EXPECT_FLOAT_EQ(probe.previous.x, 1.0f);
    EXPECT_FLOAT_EQ(probe.current.x, 2.0f);
    // Set by hand here, standing in for the sweep over the segment from 1 to 2.
    probe.swept = 1;
    probe.SetPoint(Vec3(3, 0, 0));  // swept: the next segment starts where it ended
    EXPECT_FLOAT_EQ(probe.previous.x, 2.0f);
    EXPECT_FLOAT_EQ(probe.current.x, 3.0f);
    // SetPoint clears the mark, so a further point before the next sweep would extend this segment
    // again.
    EXPECT_EQ(probe.swept, 0);

    CSceneObject* owner = nullptr;
    float hit[3] = {};
    EXPECT_EQ(probe.GetContact(&owner, hit), 0);
    CStateObject touched;
    touched.m_owner = AddObject("wall", &touched);
    probe.touched = &touched;
    probe.hit_pos[1] = 7.0f;
    EXPECT_EQ(probe.GetContact(&owner, hit), 1);
    EXPECT_EQ(owner, touched.m_owner);
    EXPECT_FLOAT_EQ(hit[1], 7.0f);
}

}  // namespace
}  // namespace phys_test
