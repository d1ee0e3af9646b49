// CCustomAIGroup ("custom_ai_group"): the game-play enemy group, a placed
// group helper whose members are NPCs. Its setup check validates the members
// (agents only, no member an opponent of the first, each member's "Group id"
// naming this group); attach and "AddObject" tell each NPC its group;
// "ProcessUnhandledEvent" hands a command to every (active) member's scene
// object and "CheckNumOfDeathMembers" raises C_OnAllMembersDead once every
// live member is dead. It answers CCustomAIGroupIface for the NPCs' own check.
// Main thread only.
#pragma once

#include "gameobjects/utility/dummy_object.h"
#include "npc/npc_imports.h"

#include <cstdint>
#include <string>
#include <vector>

class CCustomAgent;
class CGroupObj;

class CCustomAIGroup : public CAIGroup, public CCustomAIGroupIface {
    CV_DECLARE_RTTI()

public:
    // The colour of the command log line.
    static constexpr uint32_t kCallColour = 0xbba03f;
    // A member whose health is at most this counts as dead.
    static constexpr float kDeadHealth = 0.001f;

    CCustomAIGroup(CGameBase* game, CSceneObject* scene_object);

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    const char* GetClassId() const override { return "custom_ai_group"; }
    int RTTI() override { return 100006; }
    // Every member problem is logged and the check goes on → true only when none was logged.
    bool Validate(CBaseObject* log) override;

    // ---- CCustomAIGroupIface ----
    int32_t GetMemberCount() override { return int32_t(LiveMembers().size()); }
    const char* GetMemberName(int32_t i) override;

    // The group helper's live members in member order (none when the scene object is no group).
    std::vector<CSceneObject*> LiveMembers() const;
    // Raises C_OnAllMembersDead when every live member is dead and there is at least one → true.
    bool CheckNumOfDeathMembers();
    // The scene object of that name in the group's scene joins the group (an NPC is told its
    // group) → false for an empty or unknown name.
    bool AddObject(const char* name);
    // The script function's work on already-checked texts and further values → false when a further
    // value does not convert (reported with f and its index).
    bool ProcessUnhandledEvent(const char* event, const char* command, const char* function,
                               const CScriptValue* values, int32_t count);

protected:
    // The AI group's attach, then every member NPC is told its group → 1.
    int BeginGameObject(CGameBase* game) override;

private:
    CGroupObj* Group() const;
    void TellGroup(CSceneObject* member);

    t_sfunc m_on_all_dead;
};
