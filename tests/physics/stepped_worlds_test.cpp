// Worlds stepped for many steps on contacts as the simulation plug-in makes them (CreateContactEx,
// friction mode 2): a contact without a normal inside a sliding island, the collision generators'
// degenerate pairs, and a stack of five equal boxes with friction tied to the normal force.
#include "collide/contact/contacts.h"
#include "ph_fixture.h"
#include "support/physics/solver_scenes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdarg>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace phys_test {
namespace {

constexpr float kWorldDt = 1.0f / 60.0f;

bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool FiniteBody(const CPhBody& body)
{
    return Finite(body.m_vel) && Finite(body.m_avel) && Finite(body.m_tm.GetTranslation());
}

// A manager with the plug-in's default parameters under the computing method, and its bodies.
class CWorld {
public:
    explicit CWorld(int method)
    {
        m_manager.Reset();
        DefaultParams(m_manager);
        m_manager.m_params.computing_method = float(method);
    }
    CPhBody* AddBox(const Vec3& half, const Vec3& at)
    {
        m_bodies.push_back(std::make_unique<CLogBody>());
        CPhBody* body = m_bodies.back().get();
        SetBoxMass(*body, 1, half);
        body->m_flags = 0;
        m_manager.AddObject(body);
        body->SetTM(Translation(at));
        return body;
    }
    void BeginStep()
    {
        m_manager.ReleaseContacts();
        m_manager.ClearStepJoints();
        for (auto& body : m_bodies)
            body->m_group = -1;
    }
    // One contact as the plug-in hands it over (b null: the static world).
    void Contact(const CollisionContact& rec, CPhBody* a, CPhBody* b)
    {
        m_manager.CreateContactEx(rec, rec.normal, rec.depth, a, &m_material, b, b ? &m_material : nullptr, 0);
    }
    void EndStep()
    {
        m_manager.ActivateContacts();
        m_manager.Step(kWorldDt);
    }

    // No body reported a velocity it could not integrate ("Error updating physic object", after
    // which it stops dead).
    bool Quiet() const
    {
        for (const auto& body : m_bodies)
            if (!body->lines.empty())
                return false;
        return true;
    }

    CTestManager m_manager;
    std::vector<std::unique_ptr<CLogBody>> m_bodies;
    t_contact_material m_material{1, 0, 0.5f};
};

// Two boxes slide side by side along x over the ground, each on its four corners; between them a
// contact whose normal is (0, 0, 0), as the sphere-in-box generator gives for a centred sphere.
// The rows of that contact move nothing: the island keeps sliding, its velocities finite.
TEST(PhWorld, AContactWithoutANormalLeavesItsIslandSliding)
{
    for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        CWorld world(method);
        const Vec3 half(0.5f, 0.5f, 0.5f);
        CPhBody* boxes[2] = {world.AddBox(half, Vec3(0, 0.499f, 0)), world.AddBox(half, Vec3(0, 0.499f, 1.0f))};
        for (CPhBody* box : boxes)
            box->m_vel = Vec3(5, 0, 0);
        for (int step = 0; step < 30; ++step) {
            world.BeginStep();
            for (CPhBody* box : boxes) {
                const Vec3 centre = box->m_tm.GetTranslation();
                const float depth = 0.5f - centre.y;
                for (float dx : {-0.5f, 0.5f})
                    for (float dz : {-0.5f, 0.5f})
                        world.Contact({Vec3(centre.x + dx, 0, centre.z + dz), Vec3(0, 1, 0), depth}, box, nullptr);
            }
            const Vec3 between = Vec3Scale(Vec3Add(boxes[0]->m_tm.GetTranslation(), boxes[1]->m_tm.GetTranslation()), 0.5f);
            world.Contact({between, Vec3(0, 0, 0), 0.01f}, boxes[0], boxes[1]);
            world.EndStep();
        }
        EXPECT_TRUE(world.Quiet());
        for (CPhBody* box : boxes) {
            ASSERT_TRUE(FiniteBody(*box));
            // Friction of 0.5 on each of eight rows slows it by at most 2 a second.
            EXPECT_GT(box->m_vel.x, 3.5f);
            EXPECT_NEAR(box->m_tm.GetTranslation().y, 0.5f, 0.01f);
        }
    }
}

// A manager that keeps its Error lines.
class CErrorManager : public CTestManager {
public:
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        errors.push_back(FormatLine(format, args));
        va_end(args);
    }
    std::vector<std::string> errors;
};

// A box sliding on sixteen contacts, four at each corner a hair apart, with almost no contact
// softness: the dense solver's systems are nearly singular (the pivoting cycles on them), yet every
// solve settles, so nothing is reported, and the box stays on the floor.
TEST(PhWorld, ANearlySingularSlidingBoxSettlesEveryDenseSolve)
{
    CErrorManager manager;
    manager.Reset();
    DefaultParams(manager);
    manager.m_params.computing_method = 0;
    manager.m_params.contact_softmix = 1e-8f;
    CPhBody box;
    SetBoxMass(box, 1, Vec3(0.5f, 0.5f, 0.5f));
    box.m_flags = 0;
    manager.AddObject(&box);
    box.SetTM(Translation(Vec3(0, 0.499f, 0)));
    box.m_vel = Vec3(3, 0, 0);
    const t_contact_material material{1, 0, 0.5f};
    for (int step = 0; step < 20; ++step) {
        manager.ReleaseContacts();
        manager.ClearStepJoints();
        box.m_group = -1;
        const Vec3 centre = box.m_tm.GetTranslation();
        for (int c = 0; c < 16; ++c) {
            const float dx = (c & 1) ? 0.5f : -0.5f, dz = (c & 2) ? 0.5f : -0.5f;
            const float jitter = 1e-4f * float(c / 4) - 1.5e-4f;
            const CollisionContact rec{Vec3(centre.x + dx + jitter, 0, centre.z + dz - jitter), Vec3(0, 1, 0),
                                       0.5f - centre.y};
            manager.CreateContactEx(rec, rec.normal, rec.depth, &box, &material, nullptr, nullptr, 0);
        }
        manager.ActivateContacts();
        manager.Step(kWorldDt);
        ASSERT_TRUE(FiniteBody(box));
    }
    EXPECT_TRUE(manager.errors.empty()) << manager.errors[0];
    EXPECT_NEAR(box.m_tm.GetTranslation().y, 0.5f, 0.01f);
}

using t_record = std::array<float, 16>;

// An oriented-box record: axes from the body's matrix (columns), centre, half extents.
t_record BoxRecordOf(const CPhBody& body, const Vec3& half)
{
    t_record r{};
    for (int k = 0; k < 12; ++k)
        r[size_t(k)] = body.m_tm.m[k];
    r[12] = half.x, r[13] = half.y, r[14] = half.z;
    return r;
}

const t_record kGroundRecord = {1, 0, 0, 0, 0, 1, 0, -0.5f, 0, 0, 1, 0, 50, 0.5f, 50, 0};

// The collision generators' degenerate pairs stepped as the plug-in steps them: a sphere centred
// in a box (its contact has no normal) and a capsule of zero length lying on a box, both boxes on
// the ground. The degenerate contacts come first in each step, so that they take fresh pooled
// contacts. No velocity turns non-finite and nothing is thrown about.
TEST(PhWorld, TheGeneratorsDegeneratePairsStepUnderEveryMethod)
{
    const Vec3 half(0.5f, 0.5f, 0.5f);
    for (int method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        CWorld world(method);
        CPhBody* box_a = world.AddBox(half, Vec3(-3, 0.499f, 0));
        CPhBody* sphere = world.AddBox(Vec3(0.3f, 0.3f, 0.3f), Vec3(-3, 0.499f, 0));
        CPhBody* box_b = world.AddBox(half, Vec3(3, 0.499f, 0));
        CPhBody* capsule = world.AddBox(Vec3(0.2f, 0.2f, 0.2f), Vec3(3, 1.195f, 0));
        CollisionContact contacts[8];
        int zero_normals = 0, capsule_contacts = 0;
        for (int step = 0; step < 120; ++step) {
            world.BeginStep();
            // Each small body against its box, then against the ground.
            const Vec3 s = sphere->m_tm.GetTranslation();
            const float sphere_record[4] = {s.x, s.y, s.z, 0.3f};
            const t_record record_a = BoxRecordOf(*box_a, half);
            const Vec3 p = capsule->m_tm.GetTranslation();
            const float capsule_record[7] = {p.x, p.y, p.z, p.x, p.y, p.z, 0.2f};
            const t_record record_b = BoxRecordOf(*box_b, half);
            const struct {
                int kind;
                const float* record;
                CPhBody* body;
                CPhBody* box;
                const float* box_record;
            } kPairs[] = {{PRIM_SPHERE, sphere_record, sphere, box_a, record_a.data()},
                          {PRIM_SPHERE, sphere_record, sphere, nullptr, kGroundRecord.data()},
                          {PRIM_CAPSULE, capsule_record, capsule, box_b, record_b.data()},
                          {PRIM_CAPSULE, capsule_record, capsule, nullptr, kGroundRecord.data()}};
            for (const auto& pair : kPairs) {
                const int count = PrimContacts(pair.kind, pair.record, PRIM_OBB, pair.box_record, contacts, 8);
                for (int c = 0; c < count; ++c) {
                    zero_normals += Vec3LengthSq(contacts[c].normal) == 0.0f ? 1 : 0;
                    capsule_contacts += pair.kind == PRIM_CAPSULE && pair.box ? 1 : 0;
                    world.Contact(contacts[c], pair.body, pair.box);
                }
            }
            // Then the boxes on the ground (after the degenerate contacts, which so take the
            // pool's entries first).
            for (CPhBody* box : {box_a, box_b}) {
                const t_record record = BoxRecordOf(*box, half);
                const int count = PrimContacts(PRIM_OBB, record.data(), PRIM_OBB, kGroundRecord.data(), contacts, 8);
                for (int c = 0; c < count; ++c)
                    world.Contact(contacts[c], box, nullptr);
            }
            world.EndStep();
        }
        EXPECT_GT(zero_normals, 0);  // the degenerate contact was there to be solved
        EXPECT_GT(capsule_contacts, 0);
        EXPECT_TRUE(world.Quiet());
        for (const auto& body : world.m_bodies) {
            ASSERT_TRUE(FiniteBody(*body));
            EXPECT_LT(Vec3Length(body->m_vel), 20.0f);
            EXPECT_LT(Vec3Length(body->m_tm.GetTranslation()), 10.0f);
        }
        // The box under the capsule stays on the ground (the sphere, pushed out of its box, may
        // lift that one).
        EXPECT_NEAR(box_b->m_tm.GetTranslation().y, 0.5f, 0.05f);
    }
}

// A box resting on four contacts keyed as in the last step: the contacts start from the forces
// that held it then, all of which reach its velocity, so that a step without sweeps keeps it at
// rest; unkeyed contacts start from nothing, and the box falls at g dt.
TEST(PhWorld, AKeyedRestingBoxNeedsNoSweepToStayAtRest)
{
    for (bool keyed : {true, false}) {
        SCOPED_TRACE(keyed);
        CWorld world(2);
        CPhBody* box = world.AddBox(Vec3(0.5f, 0.5f, 0.5f), Vec3(0, 0.5f, 0));
        for (float sweeps : {60.0f, 0.0f}) {
            box->m_vel = Vec3(), box->m_avel = Vec3();
            box->SetTM(Translation(Vec3(0, 0.5f, 0)));
            world.m_manager.m_params.computing_precision = sweeps;
            world.BeginStep();
            for (uint32_t corner = 0; corner < 4; ++corner) {
                const Vec3 at((corner & 1) ? 0.5f : -0.5f, 0, (corner & 2) ? 0.5f : -0.5f);
                world.Contact({at, Vec3(0, 1, 0), 0}, box, nullptr);
                world.m_manager.m_contacts[size_t(world.m_manager.m_num_contacts - 1)]->SetKey(keyed ? corner + 1 : 0);
            }
            world.EndStep();
        }
        EXPECT_NEAR(box->m_vel.y, keyed ? 0.0f : -98.0f * kWorldDt, 0.01f);
        EXPECT_LT(Vec3Length(box->m_avel), 0.01f);
    }
}

// Five equal unit boxes on a static box, friction tied to the normal force (mu 0.5), 3000 steps
// of 1/60 s: the top box stays within 0.05 of where it started under the dense solver (method 0)
// and the Gauss-Seidel solver (method 2, 30 sweeps). The Gauss-Seidel solver holds it because the
// scene keys its contacts by the box features that made them, so that each starts from its
// predecessor's normal force, and keeps the corners up to 0.01 above a face (without both the
// stack rocks on its edges and creeps about 0.3). The iterative LCP solver (method 1) cannot hold
// it: it keeps the tied rows' bounds as their joints wrote them and stops its sweeps far from the
// solution, so the stack falls apart within seconds; it is left out.
TEST(PhWorld, FiveEqualBoxesStandWithTiedFriction)
{
    constexpr int kBoxes = 5;
    for (int method : {0, 2}) {
        SCOPED_TRACE(method);
        auto stack = MakeOurStack(method, 30, kBoxes);
        std::vector<Vec3> start;
        for (int i = 0; i < kBoxes; ++i)
            start.push_back(stack->Position(i));
        for (int step = 0; step < 3000; ++step)
            stack->Step();
        for (int i = 0; i < kBoxes; ++i) {
            const Vec3 at = stack->Position(i);
            ASSERT_TRUE(Finite(at) && std::isfinite(stack->Speed(i))) << i;
            EXPECT_NEAR(at.y, start[size_t(i)].y, 0.05f) << i;  // none fell or tipped over
        }
        EXPECT_LT(Vec3Length(Vec3Sub(stack->Position(kBoxes - 1), start.back())), 0.05f);
    }
}

} // namespace
} // namespace phys_test
