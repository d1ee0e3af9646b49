// Random firearm records and damage events on an NPC of the tests' test
// scene: the input's first bytes set the held firearm's shooting fields
// (capabilities, rates, burst length, second-weapon delay, projectiles,
// spread, precision flag, projectile speed and hit values) on a firearm in
// the right hand (a dual configuration when asked), then a trigger pull
// (ScheduleWeaponFire) whose shots are delivered at once, a round
// (FireWeapon), the shooter's error (GetErrorTarget) with random precision,
// fear and surprise, and type-24 damage events with random payloads
// (OnEvent). No crash; every shot comes at a finite time (a NaN time aborts),
// no more shots than the game's queue holds; the error target of finite
// values is finite; the health is never NaN.
#include "../core/quiet_kernel.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/core.h"
#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_typedef.h"
#include "core/dde/dde_types.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object_events.h"
#include "npc/agent/custom_agent.h"
#include "npc/inventory/custom_inventory.h"
#include "scene/object/helper_object.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The rules part: all senses, health kept as set.
class CFuzzPart : public CCustomObjectIface {
public:
    float GetHealth() override { return health; }
    void SetHealth(float value) override { health = value > kAliveHealth ? value : 0.0f; }
    uint32_t GetSensationMask() override { return kSenseAll; }
    void SetSensationMask(uint32_t, bool) override {}
    bool IsActivated() override { return true; }
    void SetActivated(bool) override {}
    int32_t GetGameSide() override { return 0; }
    float GetVisionFov() override { return 120.0f; }
    float GetVisionRadius() override { return 500.0f; }
    int OnCreate() override { return 1; }
    void StartUp(float) override {}
    void OnUpdate(float, float) override {}
    void OnDestroy() override {}
    void RaisePrepareDamageZones() override {}
    float health = 100.0f;
};

// The NPC whose delivered shots are checked and counted instead of fired.
class CFuzzShooter : public CCustomAgent {
public:
    using CCustomAgent::CCustomAgent;
    bool FireWeapon(float now, int32_t hand, CGameObject* target, const Vec3& aim, bool apply_error,
                    bool direct) override
    {
        if (!deliver)
            return CCustomAgent::FireWeapon(now, hand, target, aim, apply_error, direct);
        if (!std::isfinite(now))
            std::abort();
        ++shots;
        return false;
    }
    bool deliver = true;
    uint32_t shots = 0;
};

// A firearm item of the scene (its records those of a geometry node and of a firearm).
class CFuzzFirearm : public CHelperObject {
public:
    using CHelperObject::CHelperObject;
    const char* GetExtraExtName() override { return "CWeaponFirearm"; }
    int GetDDEClassNames(const char** names, int* count, int capacity) override
    {
        return AppendDDEClassName(names, count, capacity, "CGeometryNode") &&
               CHelperObject::GetDDEClassNames(names, count, capacity);
    }
};

// Writes the field of the object's record by its declared type (the record made when missing).
void SetRecordField(CSceneObject* object, const char* extension, const char* value, const char* field, float number)
{
    uint8_t* record = object->GetNodeData(extension, value);
    CDDE_ObjExt* ext = record ? object->FindExtension(extension) : nullptr;
    CDDE_TypeDef* def = ext ? ext->FindValueType(value) : nullptr;
    const CDDE_Layout::t_field* slot = def && def->m_layout ? def->m_layout->FindField(field) : nullptr;
    if (!slot)
        std::abort();
    uint8_t* at = record + slot->offset;
    if (slot->type == DDE_FLOAT) {
        std::memcpy(at, &number, 4);
    } else if (slot->type == DDE_INT16) {
        const int16_t v = int16_t(std::isfinite(number) ? int32_t(std::fmod(number, 32768.0f)) : 0);
        std::memcpy(at, &v, 2);
    } else {
        const int32_t v = std::isfinite(number) && std::fabs(number) < 2e9f ? int32_t(number) : 0;
        std::memcpy(at, &v, 4);
    }
}

struct t_weapon_world {
    t_weapon_world() : game(&core), scene(&core)
    {
        // The item records come from the game's own definitions, served from a folder of their own.
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-npc-weapon-XXXXXX").string();
        folder = mkdtemp(templ.data()) ? templ : std::string(".");
        std::filesystem::create_directories(folder + "/DATA/DDE");
        std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/DDE/engine.dde", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::ofstream(folder + "/DATA/DDE/engine.dde", std::ios::binary) << text.str();
        files = std::make_unique<CMultiFileSystem>(nullptr);
        dde = std::make_unique<CDDE_Server>(files.get());
        if (!files->Init((folder + "/").c_str()) || !dde->LoadDefinitions(kDDEDefinitionPattern) || !dde->Link())
            std::abort();
        records = std::make_unique<CDDE_RecordService>(*dde, messages);
        SetDDERecordService(records.get());
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);

        core.PushGame(&game);
        SetCustomObjectFactory([](CGameObject*, CCustomObjectHooks*) { return std::make_unique<CFuzzPart>(); });
        agent_place.reset(NewSceneObject<CHelperObject>(&scene));
        agent_place->SetName("agent");
        scene.Store(agent_place.get());
        agent = std::make_unique<CFuzzShooter>(&game, agent_place.get());
        agent_place->BindGameObject(agent.get());
        agent->GetInventory()->OnCreate();
        for (int hand = 0; hand < 2; ++hand) {
            guns[hand].reset(NewSceneObject<CFuzzFirearm>(&scene));
            guns[hand]->SetName(hand ? "gun_left" : "gun_right");
            scene.Store(guns[hand].get());
            SetRecordField(guns[hand].get(), "CGeometryNode", "gui_info", "category", 3.0f);
            SetRecordField(guns[hand].get(), "CGeometryNode", "gui_info", "index", float(hand));
            guns[hand]->GetNodeData("CGeometryNode", "ai_manipulate");
            const int32_t key = agent->GetInventory()->AddObject(guns[hand].get(), false);
            if (key < 0)
                std::abort();
            agent->SetHandKey(hand, key);
        }
    }
    CEngineCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::string folder;
    std::unique_ptr<CMultiFileSystem> files;
    std::unique_ptr<CDDE_Server> dde;
    CBaseObject messages;
    std::unique_ptr<CDDE_RecordService> records;
    std::unique_ptr<CHelperObject> agent_place;
    std::unique_ptr<CFuzzFirearm> guns[2];
    std::unique_ptr<CFuzzShooter> agent;
};

// Reads the next bytes as a value of the type (zeros past the end).
template <typename T>
T Next(const uint8_t* data, size_t size, size_t* at)
{
    T value{};
    if (*at < size) {
        const size_t n = std::min(sizeof(T), size - *at);
        std::memcpy(&value, data + *at, n);
        *at += n;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_weapon_world& world = *new t_weapon_world;
    CFuzzShooter& agent = *world.agent;
    size_t at = 0;
    static const char* const kFields[] = {"single_shot", "burst_fire", "single_rate", "burst_rate", "burst_length",
                                          "second_delay", "projectiles", "npc_spread", "precise",
                                          "projectile_speed", "kind", "hit_magnitude", "damage"};
    const uint8_t flags = Next<uint8_t>(data, size, &at);
    for (const char* field : kFields) {
        const float value = Next<float>(data, size, &at);
        for (auto& gun : world.guns)
            SetRecordField(gun.get(), "CWeaponFirearm", "weapon_info", field, value);
    }
    CCustomInventory::t_inv_slot* slot = agent.GetInventory()->FindSlot(agent.GetHandKey(0));
    slot->second_slot_key = (flags & 1) ? agent.GetHandKey(1) : -1;

    // A trigger pull, its shots delivered at once.
    const float now = float(Next<uint16_t>(data, size, &at)) * 0.01f;
    world.game.m_time = now;
    bool burst = false;
    float end = 0.0f;
    agent.deliver = true;
    agent.shots = 0;
    if (agent.ScheduleWeaponFire(now, flags & 2, flags & 4, &burst, &end) && !std::isfinite(end))
        std::abort();
    world.game.FlushGameEvents();
    if (agent.shots > CGameBase::kMaxGameEvents)
        std::abort();

    // One round, and the shooter's error.
    agent.deliver = false;
    const Vec3 aim(Next<float>(data, size, &at), Next<float>(data, size, &at), Next<float>(data, size, &at));
    agent.FireWeapon(now, flags >> 4 & 1, nullptr, aim, flags & 8, flags & 32);
    const Vec3 from(Next<float>(data, size, &at), Next<float>(data, size, &at), Next<float>(data, size, &at));
    const float precision = Next<float>(data, size, &at);
    const float surprise = Next<float>(data, size, &at);
    const float fear = Next<float>(data, size, &at);
    Vec3 error;
    agent.GetErrorTarget(aim, nullptr, from, precision, surprise, fear, &error);
    const bool finite_in = IsFiniteVec(aim) && IsFiniteVec(from) && std::isfinite(precision) &&
                           std::isfinite(surprise) && std::isfinite(fear) && Vec3Length(Vec3Sub(aim, from)) < 1e18f;
    if (finite_in && !IsFiniteVec(error))
        std::abort();

    // The rest as damage events of 96 bytes each.
    auto* part = static_cast<CFuzzPart*>(agent.GetCustomObject());
    part->health = 100.0f;
    while (at < size) {
        CGameObjectEvent event;
        event.type = OE_DAMAGE;
        const size_t n = std::min(sizeof(event.payload), size - at);
        std::memcpy(event.payload, data + at, n);
        at += n;
        event.sender_slot = -1;
        agent.OnEvent(event);
        if (std::isnan(part->health))
            std::abort();
    }
    return 0;
}
