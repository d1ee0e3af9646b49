/*
 * Ties an AI sector to script callbacks. ResolveSector looks the sector up by name, records this
 * zone as the sector's zone and caches the script function handles. When an agent changes sector,
 * NotifyZonesOfSectorChange asks the subdivision for each sector's zone, and RunAgentFunc picks a
 * cached handle by the agent's kind and executes it. Nothing can fire before ResolveSector has
 * run, since the handles start out null.
 */
#include "scene/helper/zone.h"

#include "foundation/io/ostream.h"
#include "scene/graph/scene.h"
#include "scene/helper/helper_records.h"
#include "scene/scene_imports.h"
#include "script/object/script_object.h"
#include "script/object/script_value.h"

CRTTI CZone::ms_rtti("CZone", sizeof(CZone), &CHelperObject::ms_rtti);

// Indexed by EScriptFunc, so the order here must match the enum; ResolveSector stores each handle
// under the same index.
const char* const CZone::kScriptFuncNames[kScriptFuncCount] = {"Zone_OnPlayerEnter", "Zone_OnPlayerLeave",
                                                               "Zone_OnNPCEnter", "Zone_OnNPCLeave"};

namespace {

// The zone a sector's handle names, or null.
CZone* ZoneOf(IAISectorSubdiv* sectors, CAISector* sector)
{
    // The dynamic_cast also yields null when the sector's handle names an object that is not a
    // zone.
    return sector ? dynamic_cast<CZone*>(static_cast<CBaseObject*>(sectors->GetSectorZone(sector).Get())) : nullptr;
}

}  // namespace

CZone::CZone(CScene* scene) : CHelperObject(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"sector_id", 0, CV_MEMBER_OFFSET(sector_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/scene/helper/zone");
}

int CZone::Init(CIStream* stream)
{
    return ReadBracedRecord(this, stream);
}

int CZone::WriteRecord(COStream* stream)
{
    return WriteBracedRecord(this, stream, kRecordVersion);
}

int CZone::ResolveSector()
{
    // Cleared first, so that an empty sector_id, a missing subdivision or a failed lookup leaves
    // the zone unbound rather than on its previous sector.
    m_sector = nullptr;
    IAISectorSubdiv* sectors = GetScene() ? GetScene()->GetAISectors() : nullptr;
    if (sectors && *sector_id.GetTextOrEmpty()) {
        m_sector = sectors->FindSector(sector_id.GetTextOrEmpty());
        if (m_sector)
            sectors->SetSectorZone(m_sector, CObjRef(*GetSceneObjectRef()));
    }
    CScriptObject* script = GetGameObject() ? GetGameObject()->GetScriptObject() : nullptr;
    // Without a script the handles are reset to null, so none from an earlier binding survives.
    for (int32_t func = 0; func < kScriptFuncCount; ++func)
        m_funcs[func] = script ? script->GetScriptFuncHandle(kScriptFuncNames[func]) : nullptr;
    return 1;
}

int CZone::ValidateSubdivMapping(int32_t arg)
{
    // The base result is carried along: finding the sector returns it unchanged, so a base failure
    // still gives 0.
    int result = CHelperObject::ValidateSubdivMapping(arg);
    const char* name = GetName() ? GetName() : "";
    const char* sector = sector_id.GetTextOrEmpty();
    // An empty id does not return yet, so that missing AI sectors are reported in the same pass.
    if (!*sector) {
        Error("Zone \"%s\": undefined sector id", name);
        result = 0;
    }
    IAISectorSubdiv* sectors = GetScene() ? GetScene()->GetAISectors() : nullptr;
    if (!sectors) {
        Error("Zone \"%s\": AI sectors not defined", name);
        return 0;
    }
    if (!*sector)
        return 0;
    if (sectors->FindSector(sector))
        return result;
    // Tells two mistakes apart: the name belongs to some other scene object ("invalid"), or to
    // nothing in the scene ("undefined").
    if (GetScene()->FindObject(sector))
        Error("Zone \"%s\": invalid AI sector \"%s\"", name, sector);
    else
        Error("Zone \"%s\": undefined AI sector \"%s\"", name, sector);
    return 0;
}

void CZone::RunAgentFunc(IAIAgentInfo* agent, EScriptFunc player, EScriptFunc npc)
{
    CSceneObject* owner = agent ? agent->GetOwner() : nullptr;
    CGameSimObjectIface* agent_object = owner ? owner->GetGameObject() : nullptr;
    CScriptObject* script = GetGameObject() ? GetGameObject()->GetScriptObject() : nullptr;
    if (!agent_object || !script)
        return;
    // A nonzero kind flag selects the player's function, zero the NPC's.
    CScriptBlock* block = m_funcs[agent->GetKindFlag() ? player : npc];
    if (!block)
        return;
    script->PExecScriptFunc(block, script,
                            {CScriptValue::String(owner->GetName() ? owner->GetName() : ""),
                             CScriptValue::Handle(agent_object->GetObject()), CScriptValue::Handle(owner),
                             CScriptValue()});
}

void CZone::OnAgentEnter(IAIAgentInfo* agent) { RunAgentFunc(agent, PLAYER_ENTER, NPC_ENTER); }

void CZone::OnAgentLeave(IAIAgentInfo* agent) { RunAgentFunc(agent, PLAYER_LEAVE, NPC_LEAVE); }

void NotifyZonesOfSectorChange(IAISectorSubdiv* sectors, CAISector* left, CAISector* entered, IAIAgentInfo* agent)
{
    if (!sectors)
        return;
    if (CZone* zone = ZoneOf(sectors, left))
        zone->OnAgentLeave(agent);
    if (CZone* zone = ZoneOf(sectors, entered))
        zone->OnAgentEnter(agent);
}
