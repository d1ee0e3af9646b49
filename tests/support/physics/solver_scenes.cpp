#include "support/physics/solver_scenes.h"

#include "collide/contact/contacts.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/ph_fixture.h"

#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace phys_test {

namespace {

constexpr float kErrRed = 0.2f;
constexpr float kSoftness = 1e-5f;
constexpr float kFriction = 0.5f;
constexpr float kOverRelaxation = 1.3f;
const Vec3 kChainTop(0, 30, 0);
constexpr int kMaxPairContacts = 8;
// Under the Gauss-Seidel solver the stack keeps the corners up to this far above a face (depth
// negative: the row lets the gap close within the step and pushes only beyond it), so that a box
// rocking by a hair keeps its four contacts and their forces. The matrix-form contact rows take
// the depth's magnitude as penetration, so the dense and iterative solvers get none of them.
constexpr float kStackMargin = 0.01f;

using t_box = std::array<float, 16>;

// The oriented-box record of a rotation (rows of three) and centre.
t_box BoxRecord(const float* rotation, int row_stride, const Vec3& centre, const Vec3& half)
{
    t_box box{};
    const float c[3] = {centre.x, centre.y, centre.z};
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            box[size_t(4 * r + k)] = rotation[r * row_stride + k];
        box[size_t(4 * r + 3)] = c[r];
    }
    box[12] = half.x, box[13] = half.y, box[14] = half.z;
    return box;
}

const t_box& GroundBox()
{
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const t_box ground = BoxRecord(identity, 3, Vec3(0, -0.5f, 0), Vec3(50, 0.5f, 50));
    return ground;
}

// The contacts of box i of the stack with the ground (i = 0) or the box below; B is the lower one.
// With a margin the records up to it above a face are kept, with their negative depth (then not
// what ValidateContacts accepts); every record is finite while the stack is.
int StackContacts(const std::vector<t_box>& boxes, int i, float margin, CollisionContact* out, uint32_t* keys)
{
    const t_box& below = i == 0 ? GroundBox() : boxes[size_t(i - 1)];
    const int count = ContactsObbObbKeyed(boxes[size_t(i)].data(), below.data(), margin, out, keys);
    return margin > 0 || ValidateContacts(out, count) ? count : 0;
}

// The stack's boxes are equal unit boxes: their faces meet aligned, the case the box contact
// generator must keep every corner of.
Vec3 StackHalf(int)
{
    return Vec3(0.5f, 0.5f, 0.5f);
}

// Box i of the stack starts sunk kStartDepth into the one below (the lowest into the ground):
// ODE's dWorldStep fails on contacts of depth exactly 0 ("LCP internal error, s <= 0").
constexpr float kStartDepth = 1e-3f;
float StackHeight(int i)
{
    return 0.5f + float(i) * (1 - kStartDepth) - kStartDepth;
}

Vec3 LinkHalf(int)
{
    return Vec3(0.5f, 0.1f, 0.1f);
}

// Our world: a manager with the scene's parameters and its bodies.
class COurScene : public CSolverScene {
public:
    COurScene(int method, int sweeps, int count, Vec3 (*half)(int)) : m_bodies(size_t(count))
    {
        m_manager.Reset();
        CPhManager::t_step_params& p = m_manager.m_params;
        p.gravity_on = 1;
        p.gravity = Vec3(0, -98, 0);
        p.err_red = kErrRed;
        p.softmix = kSoftness;
        p.contact_err_red = kErrRed;
        p.contact_softmix = kSoftness;
        p.contact_mode = 2;
        p.computing_method = float(method);
        p.computing_precision = float(sweeps);
        for (int i = 0; i < count; ++i) {
            auto& body = m_bodies[size_t(i)];
            body = std::make_unique<CPhBody>();
            m_halves.push_back(half(i));
            SetBoxMass(*body, 1, m_halves.back());
            body->m_flags = 0;
            m_manager.AddObject(body.get());
        }
    }
    int BodyCount() const override { return int(m_bodies.size()); }
    Vec3 Position(int i) const override { return m_bodies[size_t(i)]->m_tm.GetTranslation(); }
    double Speed(int i) const override { return Vec3Length(m_bodies[size_t(i)]->m_vel); }

protected:
    void BeginStep()
    {
        m_manager.ReleaseContacts();
        m_manager.ClearStepJoints();
        for (auto& body : m_bodies)
            body->m_group = -1;
    }

    CPhManager m_manager;
    std::vector<Vec3> m_halves;
    std::vector<std::unique_ptr<CPhBody>> m_bodies;
};

// The contacts of a stack in the one manager, friction tied to the normal force: the friction
// directions friction mode 2 gives, then SetFriction with tied set; each keyed by the box features
// that made it, so that the Gauss-Seidel solver starts it from its predecessor's normal force.
void AddStackContacts(CPhManager& manager, const std::vector<t_box>& boxes, const std::vector<CPhBody*>& bodies,
                      float margin)
{
    const t_contact_material material{1, 0, kFriction};
    CollisionContact contacts[kMaxPairContacts];
    uint32_t keys[kMaxPairContacts];
    for (int i = 0; i < int(boxes.size()); ++i) {
        const int count = StackContacts(boxes, i, margin, contacts, keys);
        CPhBody* below = i ? bodies[size_t(i - 1)] : nullptr;
        for (int c = 0; c < count; ++c) {
            manager.CreateContactEx(contacts[c], contacts[c].normal, contacts[c].depth, bodies[size_t(i)], &material,
                                    below, below ? &material : nullptr, 0);
            CPhContact* contact = manager.m_contacts[size_t(manager.m_num_contacts - 1)];
            contact->SetFriction(contact->m_dir1, kFriction, 0, contact->m_dir2, kFriction, 0, 1);
            contact->SetKey(keys[c]);
        }
    }
}

class COurStack : public COurScene {
public:
    COurStack(int method, int sweeps, int boxes)
        : COurScene(method, sweeps, boxes, StackHalf), m_margin(method == 2 ? kStackMargin : 0.0f)
    {
        for (int i = 0; i < boxes; ++i)
            m_bodies[size_t(i)]->SetTM(Translation(Vec3(0, StackHeight(i), 0)));
    }
    void Step() override
    {
        BeginStep();
        std::vector<t_box> boxes;
        std::vector<CPhBody*> bodies;
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            boxes.push_back(BoxRecord(m_bodies[i]->m_tm.m, 4, m_bodies[i]->m_tm.GetTranslation(), m_halves[i]));
            bodies.push_back(m_bodies[i].get());
        }
        AddStackContacts(m_manager, boxes, bodies, m_margin);
        m_manager.ActivateContacts();
        m_manager.Step(kSceneDt);
        Measure(0, StackPenetration());
    }

private:
    float m_margin;
};

class COurChain : public COurScene {
public:
    explicit COurChain(int sweeps) : COurScene(2, sweeps, kChainLinks, LinkHalf)
    {
        for (int i = 0; i < kChainLinks; ++i) {
            CPhBody* link = m_bodies[size_t(i)].get();
            link->SetTM(Translation(Vec3Add(kChainTop, Vec3(float(i) + 0.5f, 0, 0))));
            auto joint = std::make_unique<CPhJointRagdollF>(&m_manager);
            if (i == 0)
                joint->AttachToWorld(link, Translation(Vec3(-0.5f, 0, 0)), Translation(kChainTop));
            else
                joint->Attach(link, Translation(Vec3(-0.5f, 0, 0)), m_bodies[size_t(i - 1)].get(),
                              Translation(Vec3(0.5f, 0, 0)));
            m_joints.push_back(std::move(joint));
        }
    }
    ~COurChain() override { m_joints.clear(); }
    void Step() override
    {
        BeginStep();
        for (auto& joint : m_joints)
            m_manager.AddStepJoint(joint.get());
        m_manager.Step(kSceneDt);
        double widest = 0;
        for (auto& joint : m_joints)
            widest = std::max(widest, double(Vec3Length(Vec3Sub(joint->WorldFrame0().GetTranslation(),
                                                                 joint->WorldFrame1().GetTranslation()))));
        Measure(widest, 0);
    }

private:
    std::vector<std::unique_ptr<CPhJointRagdollF>> m_joints;
};

// ODE's world with the scene's parameters.
class COdeScene : public CSolverScene {
public:
    COdeScene(int quick_iterations, int count, Vec3 (*half)(int)) : m_quick(quick_iterations), m_half(half)
    {
        dInitODE();
        m_world = dWorldCreate();
        dWorldSetGravity(m_world, 0, -98, 0);
        dWorldSetERP(m_world, kErrRed);
        dWorldSetCFM(m_world, kSoftness);
        if (m_quick) {
            dWorldSetQuickStepNumIterations(m_world, m_quick);
            dWorldSetQuickStepW(m_world, kOverRelaxation);
        }
        m_contacts = dJointGroupCreate(0);
        for (int i = 0; i < count; ++i) {
            dMass mass;
            const Vec3 h = half(i);
            dMassSetBoxTotal(&mass, 1, 2 * h.x, 2 * h.y, 2 * h.z);
            dBodyID body = dBodyCreate(m_world);
            dBodySetMass(body, &mass);
            m_bodies.push_back(body);
        }
    }
    ~COdeScene() override
    {
        dJointGroupDestroy(m_contacts);
        dWorldDestroy(m_world);
        dCloseODE();
    }
    int BodyCount() const override { return int(m_bodies.size()); }
    Vec3 Position(int i) const override
    {
        const dReal* p = dBodyGetPosition(m_bodies[size_t(i)]);
        return Vec3(float(p[0]), float(p[1]), float(p[2]));
    }
    double Speed(int i) const override
    {
        const dReal* v = dBodyGetLinearVel(m_bodies[size_t(i)]);
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }

protected:
    void WorldStep()
    {
        if (m_quick)
            dWorldQuickStep(m_world, kSceneDt);
        else
            dWorldStep(m_world, kSceneDt);
    }
    t_box Record(int i) const
    {
        const dReal* r = dBodyGetRotation(m_bodies[size_t(i)]);
        float rotation[12];
        for (int k = 0; k < 12; ++k)
            rotation[k] = float(r[k]);
        return BoxRecord(rotation, 4, Position(i), m_half(i));
    }

    int m_quick;
    Vec3 (*m_half)(int);
    dWorldID m_world;
    dJointGroupID m_contacts;
    std::vector<dBodyID> m_bodies;
};

class COdeStack : public COdeScene {
public:
    explicit COdeStack(int quick_iterations) : COdeScene(quick_iterations, kStackBoxes, StackHalf)
    {
        for (int i = 0; i < kStackBoxes; ++i)
            dBodySetPosition(m_bodies[size_t(i)], 0, StackHeight(i), 0);
        // Our contact for each record, on a probe body, gives the friction and its first direction.
        m_manager.Reset();
        m_manager.m_params.contact_mode = 2;
        SetBoxMass(m_probe, 1, StackHalf(0));
        m_manager.AddObject(&m_probe);
    }
    void Step() override
    {
        dJointGroupEmpty(m_contacts);
        std::vector<t_box> boxes;
        for (int i = 0; i < kStackBoxes; ++i)
            boxes.push_back(Record(i));
        const t_contact_material material{1, 0, kFriction};
        CollisionContact contacts[kMaxPairContacts];
        uint32_t keys[kMaxPairContacts];
        m_manager.ReleaseContacts();
        for (int i = 0; i < kStackBoxes; ++i) {
            const int count = StackContacts(boxes, i, 0.0f, contacts, keys);
            for (int c = 0; c < count; ++c) {
                const CollisionContact& rec = contacts[c];
                m_manager.CreateContactEx(rec, rec.normal, rec.depth, &m_probe, &material, nullptr, nullptr, 0);
                const CPhContact* ours = m_manager.m_contacts[size_t(m_manager.m_num_contacts - 1)];
                dContact contact{};
                contact.surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM | dContactFDir1;
                contact.surface.mu = ours->m_friction1;
                contact.surface.soft_erp = kErrRed;
                contact.surface.soft_cfm = kSoftness;
                contact.geom.pos[0] = rec.position.x;
                contact.geom.pos[1] = rec.position.y;
                contact.geom.pos[2] = rec.position.z;
                contact.geom.normal[0] = rec.normal.x;
                contact.geom.normal[1] = rec.normal.y;
                contact.geom.normal[2] = rec.normal.z;
                contact.geom.depth = rec.depth;
                contact.fdir1[0] = ours->m_dir1.x;
                contact.fdir1[1] = ours->m_dir1.y;
                contact.fdir1[2] = ours->m_dir1.z;
                dJointAttach(dJointCreateContact(m_world, m_contacts, &contact), m_bodies[size_t(i)],
                             i ? m_bodies[size_t(i - 1)] : nullptr);
            }
        }
        m_manager.ReleaseContacts();
        WorldStep();
        Measure(0, StackPenetration());
    }

private:
    CPhBody m_probe;
    CPhManager m_manager;
};

class COdeChain : public COdeScene {
public:
    explicit COdeChain(int quick_iterations) : COdeScene(quick_iterations, kChainLinks, LinkHalf)
    {
        for (int i = 0; i < kChainLinks; ++i) {
            dBodySetPosition(m_bodies[size_t(i)], kChainTop.x + i + 0.5, kChainTop.y, kChainTop.z);
            dJointID joint = dJointCreateBall(m_world, nullptr);
            dJointAttach(joint, m_bodies[size_t(i)], i ? m_bodies[size_t(i - 1)] : nullptr);
            dJointSetBallAnchor(joint, kChainTop.x + i, kChainTop.y, kChainTop.z);
            m_joints.push_back(joint);
        }
    }
    void Step() override
    {
        WorldStep();
        double widest = 0;
        for (dJointID joint : m_joints) {
            dVector3 a, b;
            dJointGetBallAnchor(joint, a);
            dJointGetBallAnchor2(joint, b);
            widest = std::max(widest, std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                                (a[2] - b[2]) * (a[2] - b[2])));
        }
        Measure(widest, 0);
    }

private:
    std::vector<dJointID> m_joints;
};

} // namespace

double CSolverScene::StackPenetration() const
{
    double deepest = 0.5 - double(Position(0).y);
    for (int i = 1; i < BodyCount(); ++i)
        deepest = std::max(deepest, 1.0 - double(Position(i).y - Position(i - 1).y));
    return std::max(deepest, 0.0);
}

void CSolverScene::Measure(double separation, double penetration)
{
    if (!m_measuring)
        return;
    m_max_separation = std::max(m_max_separation, separation);
    m_max_penetration = std::max(m_max_penetration, penetration);
}

std::unique_ptr<CSolverScene> MakeOurStack(int method, int sweeps, int boxes)
{
    return std::make_unique<COurStack>(method, sweeps, boxes);
}

std::unique_ptr<CSolverScene> MakeOurChain(int sweeps)
{
    return std::make_unique<COurChain>(sweeps);
}

std::unique_ptr<CSolverScene> MakeOdeStack(int quick_iterations)
{
    return std::make_unique<COdeStack>(quick_iterations);
}

std::unique_ptr<CSolverScene> MakeOdeChain(int quick_iterations)
{
    return std::make_unique<COdeChain>(quick_iterations);
}

} // namespace phys_test
