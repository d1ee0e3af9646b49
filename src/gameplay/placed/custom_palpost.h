// CCustomPalpost ("custom_palpost"): a cover post, a placed marker where an
// NPC takes cover and fires. Its forward axis is the fight manager's side
// reference; its use flags (built at attach from five script globals, read
// once) say which sides an NPC may lean out to, in which stances, and whether
// grenades may be thrown from it. Attach lists it at the front of the AI
// scene's posts. The NPC code locks it through CCustomPalpostIface (its
// QueryInterface). Main thread only.
#pragma once

#include "gameobjects/utility/dummy_object.h"
#include "npc/agent/agent_records.h"
#include "npc/npc_imports.h"
#include "script/object/script_global_var.h"

#include <cstdint>
#include <string>

class CCustomPalpost : public CDummyObject, public CCustomPalpostIface {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kUseCrouch = 0x4;
    static constexpr uint32_t kUseStand = 0x8;
    // The globals in the order of their bits (0x1 .. 0x10).
    static constexpr int32_t kFlagCount = 5;
    static const char* const kFlagGlobals[kFlagCount];

    CCustomPalpost(CGameBase* game, CSceneObject* scene_object);

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    const char* GetClassId() const override { return "custom_palpost"; }
    int RTTI() override { return 100009; }
    std::string GetEditorCategory() override { return "\\Custom palpost"; }
    // Logs "... is not compatible with PALPOST game class" for an unfit scene object → false.
    bool Validate(CBaseObject* log) override;

    // ---- CCustomPalpostIface ----
    uint32_t GetLockedFlag() override { return m_locked_flag; }
    void SetLockedFlag(uint32_t flag) override { m_locked_flag = flag; }
    CGameObject* GetLockedAgent() override { return m_locked_agent.Get(); }
    void SetLockedAgent(CGameObject* agent) override { m_locked_agent.Set(agent); }
    uint32_t GetUseFlags() override { return m_use_flags; }

    // ---- reflected members ----
    uint32_t m_locked_flag = 0;
    CGameObjectRef m_locked_agent;
    uint32_t m_use_flags = 0;

protected:
    // The dummy's attach, then the post joins the AI scene and its flags are built → 1.
    int BeginGameObject(CGameBase* game) override;

private:
    CScriptGlobalVar m_flag_globals[kFlagCount];
};
