// CZone ("zone"): a helper that names an AI sector of the scene (its
// sector_id, a configuration variable) and reacts to agents entering and
// leaving it with four functions of its game object's script:
// "Zone_OnPlayerEnter", "Zone_OnPlayerLeave", "Zone_OnNPCEnter" and
// "Zone_OnNPCLeave", each run with the agent's name, its game object, its
// scene object and an empty value; a function the script lacks does nothing.
// ResolveSector (PostSceneLoad and UpdateDerivedParams) binds the sector by
// exact name, claims it for the zone and binds the functions; until then the
// zone is unresolved. Agents that change sector call
// NotifyZonesOfSectorChange. Helper kind 11. Main thread only.
#pragma once

#include "foundation/strings/shared_str.h"
#include "scene/object/helper_object.h"

class CAISector;
class CScriptBlock;
class IAIAgentInfo;
class IAISectorSubdiv;

class CZone : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kRecordVersion = 1;
    // The script functions in binding order.
    enum EScriptFunc : int32_t { PLAYER_ENTER, PLAYER_LEAVE, NPC_ENTER, NPC_LEAVE, kScriptFuncCount };
    static const char* const kScriptFuncNames[kScriptFuncCount];

    // The member table is attached on the first zone.
    explicit CZone(CScene* scene);

    int GetHelperType() override { return 11; }
    // "{", version, the scene-object record, "}" → 1; 0 at a token of the wrong kind.
    int Init(CIStream* stream) override;
    // "{", 1, the scene-object record, "}" → 1, or 0.
    int WriteRecord(COStream* stream) override;
    // The scene object's check, then the zone's sector checks (messages on the error output) → 1
    // only when both pass.
    int ValidateSubdivMapping(int32_t arg) override;
    void PostSceneLoad() override { ResolveSector(); }
    void UpdateDerivedParams() override { ResolveSector(); }

    // Binds the sector named by sector_id (claiming it) and the script functions → 1.
    int ResolveSector();
    // The agent entered or left the zone's sector: the player's or the NPC's function runs.
    void OnAgentEnter(IAIAgentInfo* agent);
    void OnAgentLeave(IAIAgentInfo* agent);

    CAISector* GetSector() const { return m_sector; }
    CScriptBlock* GetScriptFunc(EScriptFunc func) const { return m_funcs[func]; }

    // Reflected member: the AI sector's name.
    CSharedStr sector_id;

private:
    // Runs the function of the agent's kind (player or NPC) on the zone's game object.
    void RunAgentFunc(IAIAgentInfo* agent, EScriptFunc player, EScriptFunc npc);

    CAISector* m_sector = nullptr;
    CScriptBlock* m_funcs[kScriptFuncCount] = {};
};

// An agent moved from one sector (or null) to another (or null): the zone of the sector left
// hears OnAgentLeave first, then the zone of the sector entered OnAgentEnter; a sector without a
// zone, or whose zone is gone, is skipped.
void NotifyZonesOfSectorChange(IAISectorSubdiv* sectors, CAISector* left, CAISector* entered, IAIAgentInfo* agent);
