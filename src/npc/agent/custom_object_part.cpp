// The basic sensation-and-damage part, used until the game rules install the
// maker of theirs: its globals bound on the owner, health from
// "initial_health" at start-up, the sensation mask, and the two events it
// raises bound by name (a missing function is no error).
#include "gameobjects/object/game_object.h"
#include "npc/npc_imports.h"
#include "script/object/script_global_var.h"

namespace {

// Supplies the sensation-and-damage part of a game object. MakeCustomObject asks the factory held
// here and, while that is empty, builds CBasicCustomObject, which reads its settings through
// variables bound on the owner but keeps health and the sensation mask in itself. The factory is a
// function-local static, made on first use, so SetCustomObjectFactory can be called even while
// other files' statics are being initialised.
CustomObjectFactory& CustomObjectMaker()
{
    static CustomObjectFactory maker;
    return maker;
}

class CBasicCustomObject final : public CCustomObjectIface {
public:
    explicit CBasicCustomObject(CGameObject* owner)
    {
        m_activated.BindInt("activated_flag", owner, 1);
        m_game_side.BindInt("game_side", owner, 0);
        m_initial_health.BindFloat("initial_health", owner, 100.0f);
        m_fov.BindFloat("sense_vision_fov", owner, 120.0f);
        m_radius.BindFloat("sense_vision_max_radius", owner, 1000.0f);
        m_take_damage.Bind("C_OnTakeDamage", owner);
        m_prepare_zones.Bind("C_PrepareDamageZones", owner);
    }
    float GetHealth() override { return m_health; }
    // A value at or below kAliveHealth is stored as 0, so GetHealth gives either 0 or a value
    // above that limit.
    void SetHealth(float health) override { m_health = health > kAliveHealth ? health : 0.0f; }
    uint32_t GetSensationMask() override { return m_mask; }
    // Switching on adds the given bits and switching off removes them, leaving the rest alone:
    // binary 111 with 010 switched off becomes 101.
    void SetSensationMask(uint32_t mask, bool on) override { m_mask = on ? (m_mask | mask) : (m_mask & ~mask); }
    bool IsActivated() override { return m_activated.IsNonZero() != 0; }
    void SetActivated(bool on) override { m_activated.SetInt(on ? 1 : 0); }
    int32_t GetGameSide() override { return m_game_side.AsInt(); }
    float GetVisionFov() override { return m_fov.AsFloat(); }
    float GetVisionRadius() override { return m_radius.AsFloat(); }
    int OnCreate() override
    {
        m_take_damage.Resolve();
        m_prepare_zones.Resolve();
        return 1;
    }
    void StartUp(float) override { SetHealth(m_initial_health.AsFloat()); }
    void OnUpdate(float, float) override {}
    void OnDestroy() override {}
    // Resolves again before each call, so a function that appears after OnCreate can still be
    // picked up; with no block the call is skipped.
    void RaisePrepareDamageZones() override
    {
        m_prepare_zones.Resolve();
        if (m_prepare_zones.GetBlock())
            m_prepare_zones.pcall(1, {});
    }

private:
    CScriptGlobalVar m_activated, m_game_side, m_initial_health, m_fov, m_radius;
    CScriptObject::t_sfunc m_take_damage, m_prepare_zones;
    float m_health = 0.0f;
    uint32_t m_mask = kSenseAll;
};

}  // namespace

void SetCustomObjectFactory(CustomObjectFactory factory) { CustomObjectMaker() = std::move(factory); }

std::unique_ptr<CCustomObjectIface> MakeCustomObject(CGameObject* owner, CCustomObjectHooks* hooks)
{
    // The hooks reach only an installed factory; the basic part takes the owner alone.
    if (CustomObjectMaker())
        return CustomObjectMaker()(owner, hooks);
    return std::make_unique<CBasicCustomObject>(owner);
}
