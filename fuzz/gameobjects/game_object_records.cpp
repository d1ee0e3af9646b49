// Reads arbitrary bytes as the saved record of a game object of each class
// that writes its own (bit 0 of the first byte picks text or binarized form,
// bits 1 to 6 the class): the physics group, the agent, the passive object,
// the rocket, the car, the helicopter and the controlled agent. No crash; a
// read that fails leaves the class's own state as it was (the group's frozen
// flag, the agent's motion switch and saved manoeuvre state, the passive
// object's following state), otherwise the target aborts;
// the agent's post-read always drops the saved state; a passive object read
// takes its post-read and one update; a rocket read takes its post-read
// (without a physics context nothing flies); a car read keeps a blob of at
// most 64 kB (none when it fails) that its post-read drops; a helicopter read
// that fails leaves its orders, follow times and heading as they were, one
// that reads takes its post-read; a controlled agent's read (its agent part,
// then its version, velocities and switches; without a mover) may fail after
// values were applied, and its post-read drops the saved state.
#include "../core/quiet_kernel.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/agent/agent_controlled.h"
#include "gameobjects/utility/group_objects.h"
#include "gameobjects/vehicles/car.h"
#include "gameobjects/vehicles/helicopter.h"
#include "gameobjects/vehicles/passive_obj.h"
#include "gameobjects/vehicles/rocket.h"
#include "scene/object/group_obj.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct t_record_world {
    t_record_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        group.reset(NewSceneObject<CGroupObj>(&scene));
        group->SetName("group");
        scene.Store(group.get());
        object = std::make_unique<CPhysGroup>(&game, group.get());
        helper.reset(NewSceneObject<CHelperObject>(&scene));
        helper->SetName("agent");
        scene.Store(helper.get());
        agent = std::make_unique<CAgent>(&game, helper.get());
        prop.reset(NewSceneObject<CHelperObject>(&scene));
        prop->SetName("prop");
        scene.Store(prop.get());
        passive = std::make_unique<CPassiveGObj>(&game, prop.get());
        launcher.reset(NewSceneObject<CHelperObject>(&scene));
        launcher->SetName("rocket");
        scene.Store(launcher.get());
        rocket = std::make_unique<CRocket>(&game, launcher.get());
        body.reset(NewSceneObject<CHelperObject>(&scene));
        body->SetName("car");
        scene.Store(body.get());
        car = std::make_unique<CCar>(&game, body.get());
        gunship.reset(NewSceneObject<CHelperObject>(&scene));
        gunship->SetName("gunship");
        scene.Store(gunship.get());
        helicopter = std::make_unique<CHelicopter>(&game, gunship.get());
        player.reset(NewSceneObject<CHelperObject>(&scene));
        player->SetName("player");
        scene.Store(player.get());
        controlled = std::make_unique<CAgentControlled>(&game, player.get());
    }
    CEngineCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::unique_ptr<CGroupObj> group;
    std::unique_ptr<CPhysGroup> object;
    std::unique_ptr<CHelperObject> helper;
    std::unique_ptr<CAgent> agent;
    std::unique_ptr<CHelperObject> prop;
    std::unique_ptr<CPassiveGObj> passive;
    std::unique_ptr<CHelperObject> launcher;
    std::unique_ptr<CRocket> rocket;
    std::unique_ptr<CHelperObject> body;
    std::unique_ptr<CCar> car;
    std::unique_ptr<CHelperObject> gunship;
    std::unique_ptr<CHelicopter> helicopter;
    std::unique_ptr<CHelperObject> player;
    std::unique_ptr<CAgentControlled> controlled;
};

void ReadAgent(CAgent& agent, CIStream& stream)
{
    const bool read = agent.ReadObject(&stream, nullptr);
    if (!read && (agent.GetMotionEnabled() != 1 || agent.HasSavedState()))
        std::abort();
    if (read && agent.GetSavedStateSize() > CAgent::kMaxSavedState)
        std::abort();
    if (read)
        agent.PostRead();
    if (agent.HasSavedState())
        std::abort();
    agent.SetMotionEnabled(1);
}

void ReadControlled(CAgentControlled& agent, CIStream& stream)
{
    agent.ReadObject(&stream, nullptr);
    agent.PostRead();
    if (agent.HasSavedState() || agent.GetPlayerMover())
        std::abort();
    agent.SetMotionEnabled(1);
    agent.SetControlsEnabled(1);
    agent.SetMovementEnabled(1);
}

void ReadPassive(CPassiveGObj& passive, CIStream& stream)
{
    const int following = passive.IsFollowing();
    const uint32_t cycle = passive.GetCycleType();
    const int forward = passive.IsForward();
    if (!passive.ReadObject(&stream, nullptr)) {
        if (passive.IsFollowing() != following || passive.GetCycleType() != cycle || passive.IsForward() != forward)
            std::abort();
        return;
    }
    passive.PostRead();
    passive.OnUpdate(1.0f, 0.1f);
}

void ReadCar(CCar& car, CIStream& stream)
{
    const bool read = car.ReadObject(&stream, nullptr);
    if (!read && car.HasSavedState())
        std::abort();
    if (read && car.GetSavedStateSize() > CCar::kMaxSavedState)
        std::abort();
    if (read)
        car.PostRead();
    if (car.HasSavedState())
        std::abort();
}

// The same float bits (a NaN read earlier stays the same NaN).
bool SameHeliFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ReadHelicopter(CHelicopter& heli, CIStream& stream)
{
    const int32_t order = heli.GetOrderStateField(), heading = heli.GetHeadingMode();
    const float velocity = heli.GetOrderVelocity(), last = heli.GetFollowLast(), interval = heli.GetFollowInterval();
    if (heli.ReadObject(&stream, nullptr)) {
        heli.PostRead();
        return;
    }
    if (heli.GetOrderStateField() != order || heli.GetHeadingMode() != heading ||
        !SameHeliFloat(heli.GetOrderVelocity(), velocity) || !SameHeliFloat(heli.GetFollowLast(), last) ||
        !SameHeliFloat(heli.GetFollowInterval(), interval))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_record_world& world = *new t_record_world;
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("record", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    if (data[0] & 64) {
        ReadControlled(*world.controlled, stream);
        return 0;
    }
    if (data[0] & 32) {
        ReadHelicopter(*world.helicopter, stream);
        return 0;
    }
    if (data[0] & 16) {
        ReadCar(*world.car, stream);
        return 0;
    }
    if (data[0] & 8) {
        if (world.rocket->ReadObject(&stream, nullptr))
            world.rocket->PostRead();
        if (world.rocket->GetPhysRocket())
            std::abort();
        return 0;
    }
    if (data[0] & 4) {
        ReadPassive(*world.passive, stream);
        return 0;
    }
    if (data[0] & 2) {
        ReadAgent(*world.agent, stream);
        return 0;
    }
    CPhysGroup& group = *world.object;
    const int32_t frozen = group.GetFrozen();
    const bool read = group.ReadObject(&stream, nullptr);
    if (!read && group.GetFrozen() != frozen)
        std::abort();
    if (read)
        group.PostRead();
    return 0;
}
