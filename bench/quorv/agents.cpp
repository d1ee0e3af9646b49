// The agent movers' sub-step beside Bullet's kinematic character controller (Debian's
// libbullet-dev) on the same level: 100 movers following 10-node paths back and forth across a
// 200 x 200 floor with 200 upright walls 8 units long at random places (each path's legs keep
// clear of them) (the walls one static body of 200 wall primitives, which
// also block the corner cutting; Bullet's as 200 thin static boxes, its movers walking level
// without a floor or gravity). Each sub-step our side runs
// every agent's pre-step (capsule and sensor placement), then its sensor's narrow phase against the
// floor and the walls (what the context's collision pass gives an agent), then its movement.
// Bullet's side runs its broad phase untimed and every controller's updateAction (its own
// penetration recovery and sweeps), walking each toward its path's next node.
// Counters: us_move = our pre-step plus movement per agent per sub-step; us_ours = the same with
// the sensor's narrow phase; us_bullet = a controller's updateAction; ratio = us_ours / us_bullet;
// allocs_per_step = our allocations per sub-step after the warm-up (collision included);
// speed_ours / speed_bullet = the movers' mean ground speed over the run on each side (movers
// stuck at walls would time a different scene), blocked = the share of our movers whose current
// path has met a wall head-on (the event stays raised until the path ends), finished = our paths
// finished per agent (each ends at its last node: arrived, then stopped with the finished event),
// walked = the ground distance our movers walked per finished path (the warm-up's paths included).
// Our movers drop every corner whose shortcut clears the walls by their radius and move a kept
// corner to the cut point beside the wall, which can free the shortcut past the next one: walked
// stays below the paths' length (10 nodes of legs of 5 to 30 units).
// Not an equal scene yet: Bullet's controllers stall against walls that our movers pass along the
// same clear legs (speed_bullet stays far below speed_ours), so its figure times controllers that
// mostly push against a wall; read the ratio with that in mind.
#include "thread_clock.h"

#include "collide/prim/distance.h"
#include "foundation/memory/malloc_wrap.h"
#include "quorv/agent/quorv_agent.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/quorv_box_subdiv.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kAgents = 100;
constexpr int kPathNodes = 10;
constexpr int kWalls = 200;
constexpr float kStep = 1.0f / 60;
constexpr float kHalfLevel = 100.0f;
constexpr float kWallHalfLength = 4.0f;
constexpr float kWallHeight = 20.0f;
constexpr float kAgentRadius = 3.0f;
constexpr float kAgentHeight = 18.0f;
constexpr float kSpeed = 20.0f;
constexpr int kWarmUp = 600;

// The level both sides share: wall centres and directions, and each agent's path.
struct t_level {
    std::vector<Vec3> wallCentres;
    std::vector<float> wallAngles;
    std::vector<Vec3> wallEnds;  // two per wall
    std::vector<std::vector<Vec3>> paths;

    t_level()
    {
        std::mt19937 draw(140);
        std::uniform_real_distribution<float> across(-kHalfLevel + 10, kHalfLevel - 10);
        std::uniform_real_distribution<float> turn(0.0f, 3.14159265f);
        for (int i = 0; i < kWalls; ++i) {
            wallCentres.push_back(Vec3(across(draw), 0, across(draw)));
            wallAngles.push_back(turn(draw));
            const float c = std::cos(wallAngles[i]), s = std::sin(wallAngles[i]);
            for (float side : {-1.0f, 1.0f})
                wallEnds.push_back(Vec3Add(wallCentres[i], Vec3Scale(Vec3(c, 0, s), kWallHalfLength * side)));
        }
        // Each leg of a path (5 to 30 units) keeps clear of every wall by the agent's radius and 2
        // more, as a path planned over the level's free space would, and every corner is needed:
        // the shortcut past it passes a wall closer than the agent's radius. (The movers drop a
        // corner whose shortcut is clear, and random legs whose corners are not needed shrink to
        // their two ends.) The movers meet walls where their curves and corner cuts bend toward
        // them.
        std::uniform_real_distribution<float> heading(0.0f, 6.2831853f), reach(5.0f, 30.0f);
        for (int a = 0; a < kAgents; ++a) {
            std::vector<Vec3> path;
            for (int tries = 0; int(path.size()) < kPathNodes; ++tries) {
                if (tries == 300) {  // a dead end: back two nodes
                    path.resize(path.size() > 2 ? path.size() - 2 : 0);
                    tries = 0;
                }
                const size_t n = path.size();
                Vec3 next(across(draw), 0, across(draw));
                if (n > 0) {
                    const float angle = heading(draw), length = reach(draw);
                    next = Vec3Add(path.back(), Vec3(std::cos(angle) * length, 0, std::sin(angle) * length));
                    if (std::fabs(next.x) > kHalfLevel - 10 || std::fabs(next.z) > kHalfLevel - 10)
                        continue;
                }
                if ((n < 2 || NearWall(path[n - 2], next, kAgentRadius - 1.0f)) &&
                    !NearWall(n == 0 ? next : path.back(), next, kAgentRadius + 2.0f))
                    path.push_back(next);
            }
            paths.push_back(path);
        }
    }
    // Whether a wall comes closer than distance to the segment a-b.
    bool NearWall(const Vec3& a, const Vec3& b, float distance) const
    {
        const float reach = distance + kWallHalfLength;
        for (int i = 0; i < kWalls; ++i) {
            const Vec3& c = wallCentres[i];
            if (c.x < std::fmin(a.x, b.x) - reach || c.x > std::fmax(a.x, b.x) + reach ||
                c.z < std::fmin(a.z, b.z) - reach || c.z > std::fmax(a.z, b.z) + reach)
                continue;
            if (SegmentSegmentDistSq(a, b, wallEnds[2 * i], wallEnds[2 * i + 1], nullptr, nullptr) <
                distance * distance)
                return true;
        }
        return false;
    }
    Vec3 WallEnd(int i, float side) const { return wallEnds[2 * i + (side > 0.0f ? 1 : 0)]; }
};

struct t_agent_scene {
    std::unique_ptr<CQuorvPhysicsEngine> engine = std::make_unique<CQuorvPhysicsEngine>();
    quorv_test::CBoxOnlySubdiv subdiv;
    scene_support::CTestScene scene;
    std::unique_ptr<CQuorvSimCtx> ctx{static_cast<CQuorvSimCtx*>(engine->CreateSimCtx())};
    std::unique_ptr<CQuorvCDShapeRigid> wallShape = std::make_unique<CQuorvCDShapeRigid>(engine.get());
    CQuorvRBody* floor = nullptr;
    CQuorvRBody* walls = nullptr;
    std::vector<CQuorvInterface_Agent*> agents;
    std::vector<int> forward;
    std::vector<Vec3> last;       // each agent's position after the previous sub-step
    std::vector<double> walked;   // each agent's ground distance since its path began
    int finished = 0;
    int finishedAll = 0;          // finished paths, the warm-up's included
    double walkedFinished = 0;    // the ground distance of those paths
    double travelled = 0;         // the ground distance of all agents

    explicit t_agent_scene(const t_level& level)
    {
        subdiv.m_lo = Vec3(-kHalfLevel, -10, -kHalfLevel);
        subdiv.m_hi = Vec3(kHalfLevel, 40, kHalfLevel);
        scene.m_subdivision = &subdiv;
        ctx->SetScene(&scene);
        Matrix44 tm;
        tm.SetIdentity();
        floor = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
        floor->SetPrimitiveBox(Vec3(kHalfLevel, 1, kHalfLevel));
        tm.SetTranslation(Vec3(0, -1, 0));
        floor->SetWorldTM(tm);
        floor->SetCategoryMask(1 | QBC_WALKABLE);
        for (int i = 0; i < kWalls; ++i) {
            const Vec3 p0 = level.WallEnd(i, -1.0f), p1 = level.WallEnd(i, 1.0f);
            wallShape->AddWall(&p0, &p1, kWallHeight);
        }
        walls = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
        walls->SetShape(wallShape.get());
        tm.SetTranslation(Vec3());
        walls->SetWorldTM(tm);
        walls->SetCategoryMask(1 | QBC_NAVIGATION_CONSTRAINT);
        ctx->BuildStaticSubdiv();
        for (int a = 0; a < kAgents; ++a) {
            auto* agent = static_cast<CQuorvInterface_Agent*>(ctx->CreateAgentMover());
            tm.SetTranslation(level.paths[a][0]);
            agent->SetTM(&tm);
            agent->SetRadius(kAgentRadius);
            agent->SetHeight(kAgentHeight);
            agent->SetSpeed(kSpeed);
            agents.push_back(agent);
            forward.push_back(1);
            last.push_back(level.paths[a][0]);
            walked.push_back(0.0);
            Restart(level, a);
        }
    }
    ~t_agent_scene()
    {
        for (CQuorvInterface_Agent* agent : agents)
            ctx->DestroyPhysObj(agent);
        ctx.reset();
    }
    // The agent's path from where it stands, forward or back along its nodes.
    void Restart(const t_level& level, int a)
    {
        Vec3 points[kPathNodes + 1];
        points[0] = Vec3();
        for (int n = 0; n < kPathNodes; ++n)
            points[n + 1] = level.paths[a][forward[a] ? n : kPathNodes - 1 - n];
        agents[a]->SetPath(points, kPathNodes + 1, nullptr);
        forward[a] = !forward[a];
    }
    void PreSteps()
    {
        for (CQuorvInterface_Agent* agent : agents)
            agent->PreStep(kStep, 1);
    }
    void Collide()
    {
        CQuorvColCache* cache = ctx->GetColCache();
        const SubdivEntry ground{floor, floor->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
        const SubdivEntry level{walls, walls->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
        for (CQuorvInterface_Agent* agent : agents) {
            CQuorvRBody* sensor = agent->GetSensorBody();
            cache->ForgetBodyPairs(sensor);
            const SubdivEntry mine{sensor, sensor->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
            ctx->CollideBodyPair(&mine, &ground);
            ctx->CollideBodyPair(&mine, &level);
        }
    }
    void Moves()
    {
        for (CQuorvInterface_Agent* agent : agents)
            agent->StepMovement(kStep, 1);
    }
    // Agents whose current path has been stopped by a wall head-on.
    int Blocked() const
    {
        int count = 0;
        for (CQuorvInterface_Agent* agent : agents)
            count += (agent->GetCounter() & CQuorvInterface_Agent::kEventBlocked) ? 1 : 0;
        return count;
    }
    // The ground distance of the last sub-step's moves, added to each agent's and the total.
    void Walk()
    {
        for (int a = 0; a < kAgents; ++a) {
            const Vec3 at = agents[a]->GetTMRef()->GetTranslation();
            const double step = std::hypot(double(at.x - last[a].x), double(at.z - last[a].z));
            walked[a] += step;
            travelled += step;
            last[a] = at;
        }
    }
    void RestartFinished(const t_level& level)
    {
        for (int a = 0; a < kAgents; ++a) {
            if (agents[a]->GetMoveMode() == 0) {
                ++finished;
                ++finishedAll;
                walkedFinished += walked[a];
                walked[a] = 0;
                agents[a]->ClearCounter();
                Restart(level, a);
            }
        }
    }
};

// Bullet's side: the same walls (thin boxes) and one kinematic controller per agent, walking
// without gravity and without a floor (its controllers sank half into a floor box and stuck).
struct t_bullet_scene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btGhostPairCallback ghostPairs;
    btBoxShape wallShape{btVector3(kWallHalfLength, kWallHeight * 0.5f, 0.05f)};
    btCapsuleShape agentShape{kAgentRadius, kAgentHeight - 2 * kAgentRadius};
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
    std::vector<int> target;

    explicit t_bullet_scene(const t_level& level)
    {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
        for (int i = 0; i < kWalls; ++i) {
            const Vec3 c = level.wallCentres[i];
            const btQuaternion turn(btVector3(0, 1, 0), -level.wallAngles[i]);
            AddStatic(&wallShape, btTransform(turn, btVector3(c.x, kWallHeight * 0.5f, c.z)));
        }
        for (int a = 0; a < kAgents; ++a) {
            const Vec3 start = level.paths[a][0];
            auto ghost = std::make_unique<btPairCachingGhostObject>();
            ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                                 btVector3(start.x, kAgentHeight * 0.5f + 0.1f, start.z)));
            ghost->setCollisionShape(&agentShape);
            ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            auto controller = std::make_unique<btKinematicCharacterController>(ghost.get(), &agentShape, 2.0f,
                                                                             btVector3(0, 1, 0));
            controller->setGravity(btVector3(0, 0, 0));
            world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                     btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
            ghosts.push_back(std::move(ghost));
            controllers.push_back(std::move(controller));
            target.push_back(1);
        }
    }
    ~t_bullet_scene()
    {
        for (auto& ghost : ghosts)
            world.removeCollisionObject(ghost.get());
        for (auto& object : statics)
            world.removeCollisionObject(object.get());
    }
    void AddStatic(btCollisionShape* shape, const btTransform& at)
    {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape);
        object->setWorldTransform(at);
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        statics.push_back(std::move(object));
    }
    // Each controller walks at the agents' speed toward its path's next node (back and forth).
    void Steer(const t_level& level)
    {
        for (int a = 0; a < kAgents; ++a) {
            const btVector3 at = ghosts[a]->getWorldTransform().getOrigin();
            const int node = target[a] % (2 * kPathNodes - 2);
            const Vec3 goal = level.paths[a][node < kPathNodes ? node : 2 * kPathNodes - 2 - node];
            btVector3 to(goal.x - at.x(), 0, goal.z - at.z());
            if (to.length() < 1.0f) {
                ++target[a];
                to.setZero();
            } else {
                to *= kSpeed * kStep / to.length();
            }
            controllers[a]->setWalkDirection(to);
        }
    }
    void Broadphase() { world.performDiscreteCollisionDetection(); }
    std::vector<Vec3> Positions() const
    {
        std::vector<Vec3> at;
        for (const auto& ghost : ghosts) {
            const btVector3 o = ghost->getWorldTransform().getOrigin();
            at.push_back(Vec3(o.x(), o.y(), o.z()));
        }
        return at;
    }
    void Moves()
    {
        for (auto& controller : controllers)
            controller->updateAction(&world, kStep);
    }
};

// The ground distance the movers covered since the last call, added to *travelled.
void AddTravelled(const std::vector<Vec3>& now, std::vector<Vec3>& last, double* travelled)
{
    for (size_t i = 0; i < now.size(); ++i) {
        *travelled += std::hypot(double(now[i].x - last[i].x), double(now[i].z - last[i].z));
        last[i] = now[i];
    }
}

void BM_AgentsFollowingPaths(benchmark::State& state)
{
    static const t_level level;  // built once: its paths take a second or two to lay
    t_agent_scene ours(level);
    t_bullet_scene bullet(level);
    auto our_step = [&] {
        ours.PreSteps();
        ours.Collide();
        ours.Moves();
        ours.Walk();
        ours.RestartFinished(level);
    };
    for (int i = 0; i < kWarmUp; ++i) {
        our_step();
        bullet.Steer(level);
        bullet.Broadphase();
        bullet.Moves();
    }
    ours.finished = 0;
    ours.travelled = 0;
    std::vector<Vec3> bullet_last = bullet.Positions();
    double bullet_travelled = 0;
    double move = 0, collide = 0, theirs = 0;
    uint32_t allocs = 0;
    for (auto _ : state) {
        const uint32_t before = GetAllocCallCount();
        double t0 = ThreadNanoseconds();
        ours.PreSteps();
        double t1 = ThreadNanoseconds();
        ours.Collide();
        double t2 = ThreadNanoseconds();
        ours.Moves();
        double t3 = ThreadNanoseconds();
        ours.Walk();
        ours.RestartFinished(level);
        allocs += GetAllocCallCount() - before;
        move += (t1 - t0) + (t3 - t2);
        collide += t2 - t1;
        bullet.Steer(level);
        bullet.Broadphase();
        t0 = ThreadNanoseconds();
        bullet.Moves();
        theirs += ThreadNanoseconds() - t0;
        AddTravelled(bullet.Positions(), bullet_last, &bullet_travelled);
    }
    const double per = double(state.iterations()) * kAgents * 1000.0;
    state.counters["us_move"] = move / per;
    state.counters["us_ours"] = (move + collide) / per;
    state.counters["us_bullet"] = theirs / per;
    state.counters["ratio"] = (move + collide) / theirs;
    state.counters["allocs_per_step"] = double(allocs) / double(state.iterations());
    state.counters["finished"] = double(ours.finished) / kAgents;
    state.counters["walked"] = ours.finishedAll > 0 ? ours.walkedFinished / ours.finishedAll : 0.0;
    const double seconds = double(state.iterations()) * kStep;
    state.counters["speed_ours"] = ours.travelled / kAgents / seconds;
    state.counters["speed_bullet"] = bullet_travelled / kAgents / seconds;
    state.counters["blocked"] = double(ours.Blocked()) / kAgents;
}
BENCHMARK(BM_AgentsFollowingPaths)->Unit(benchmark::kMillisecond);

} // namespace
