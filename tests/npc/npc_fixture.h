// Fixture of the NPC tests: the model fixture's world with the demo's item
// records (data\DATA\DDE\engine.dde), a test character (the agent with the
// base agent as secondary base), a player variant answering the player
// interface with recorded calls, items made of the generated soldier model
// with their records set field by field, and a prefab manager whose prefabs
// the test names.
#pragma once

#include "../gameobjects/model_fixture.h"

#include "core/core_imports.h"
#include "gameobjects/agent/agent.h"
#include "npc/hands/custom_base_agent.h"
#include "npc/inventory/custom_inventory.h"
#include "npc/npc_imports.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace npc_test {

// A character: the agent carrying the hands and the inventory.
class CArmedAgent : public CAgent, public CCustomBaseAgent {
    CV_DECLARE_RTTI()

public:
    CArmedAgent(CGameBase* game, CSceneObject* scene_object) : CAgent(game, scene_object), CCustomBaseAgent(this) {}
    int OnCreate(CGameBase* game) override { return CAgent::OnCreate(game) && CCustomBaseAgent::OnCreate(); }
    void OnDestroy(CGameBase* game) override
    {
        CCustomBaseAgent::OnDestroy();
        CAgent::OnDestroy(game);
    }
    int PostRead() override { return CAgent::PostRead() && CCustomBaseAgent::PostRead(); }
};

// What the hands told the player, and the player's switches.
struct t_player_state : public CCustomPlayerIface {
    bool cheat = false;
    int32_t view_mode = 0;
    std::vector<std::string> calls;
    bool GetCheatInfinityAmmo() override { return cheat; }
    int32_t GetViewMode() override { return view_mode; }
    void SetCameraAim(float, bool on) override { calls.push_back(on ? "aim on" : "aim off"); }
    void SetShotSpread(float spread) override { calls.push_back("spread " + std::to_string(int(spread * 100))); }
    void SetToggleDoseShot(bool on) override { calls.push_back(on ? "dose on" : "dose off"); }
    void RefreshViewFromWeapon() override { calls.push_back("view"); }
    void RefreshSpeedFromWeapon() override { calls.push_back("speed"); }
    CBaseObject* GetFightTarget() override { return fight_target; }
    CBaseObject* fight_target = nullptr;  // a scene object
};

// A player character (its class is known by the rules' name "CCustomPlayer").
class CTestPlayer : public CArmedAgent {
    CV_DECLARE_RTTI()

public:
    using CArmedAgent::CArmedAgent;
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<CCustomPlayerIface>(&state, crc, code))
            return iface;
        return CArmedAgent::QueryInterface(crc, code);
    }
    t_player_state state;
};

// An item: the soldier model with the records of an extension class ("CWeaponFirearm", ...).
class CItemModel : public CSoldierModel {
public:
    using CSoldierModel::CSoldierModel;
    const char* GetExtraExtName() override { return extension.empty() ? nullptr : extension.c_str(); }
    std::string extension;
};

// The prefab manager of the tests: each prefab name makes an item with the test's maker.
class CTestPrefabs : public CPrefabMgrIface {
public:
    CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t flags) override;
    void ReleaseAll() override {}
    std::function<CSceneObject*(const std::string&)> make;
    std::vector<std::string> loaded;
};

class NpcTest : public gameobjects_test::ModelObjectTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A character of the class at the position, created (OnCreate) when asked.
    template <typename TAgent = CArmedAgent>
    TAgent* Character(const std::string& name = "soldier", bool create = true, const Vec3& position = Vec3())
    {
        TAgent* agent = MakeModel<TAgent>(name, position);
        if (create) {
            EXPECT_EQ(agent->OnCreate(m_game.get()), 1);
        }
        m_characters.push_back(agent);
        return agent;
    }
    // A new item of the extension class (empty: none) in the scene, an inventory item ("ai_manipulate"),
    // with its place (category, index) and id. Stored: kept by the fixture; unstored: made as a prefab
    // clone is (the inventory stores it in the scene).
    CItemModel* Item(const std::string& name, const std::string& extension, int category, int index,
                     const std::string& id, bool stored = true);
    // A firearm item ("weapon_info" of "CWeaponFirearm").
    CItemModel* Firearm(const std::string& name, const std::string& id, int category, int index, int magazine,
                        int max_ammo, const std::string& ammo_id, float fill = 1.0f, bool stored = true);
    // Ammunition ("ammo_info" of "CWeaponAmmo") of the id with its rounds.
    CItemModel* Ammo(const std::string& name, const std::string& id, int rounds);
    // Writes a field of the object's record (created when missing), by the field's type.
    static void SetField(CSceneObject* object, const char* extension, const char* value, const char* field,
                         double number);
    static void SetText(CSceneObject* object, const char* extension, const char* value, const char* field,
                        const char* text);
    static float ReadFloatField(CSceneObject* object, const char* extension, const char* value, const char* field);

    CTestPrefabs m_prefabs;
    std::vector<CArmedAgent*> m_characters;
};

// Hand 0's front muzzle stands at the expected matrix's translation and points along its third
// column.
inline void ExpectFrontMuzzle(CCustomBaseAgent& agent, const Matrix44& expected)
{
    Vec3 position, direction;
    ASSERT_TRUE(agent.GetMuzzlePosDir(0, &position, &direction, 0));
    EXPECT_NEAR(position.x, expected.m[3], 1e-3f);
    EXPECT_NEAR(position.y, expected.m[7], 1e-3f);
    EXPECT_NEAR(position.z, expected.m[11], 1e-3f);
    EXPECT_NEAR(direction.x, expected.m[2], 1e-4f);
    EXPECT_NEAR(direction.y, expected.m[6], 1e-4f);
    EXPECT_NEAR(direction.z, expected.m[10], 1e-4f);
}

}  // namespace npc_test
