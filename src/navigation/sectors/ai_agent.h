// CAIAgent: the AI sector subdivision's view of something that moves through
// the sectors. Game objects that walk own one and hand it their transform
// whenever they move (SetTM); the agent keeps the sector it stands on, is
// listed in that sector's agent list, and announces sector changes through
// OnSectorChanged, whose default tells the zones of the two sectors (the one
// left first). Moves under 1 unit on every axis are ignored; a move that
// stays over the last triangle found costs one triangle test.
//
// Lifecycle: an agent registers with its subdivision when made and
// unregisters when destroyed (leaving its sector without a notification),
// so it must go before the subdivision. Owners derive from it and provide
// GetOwner. Main thread only; OnSectorChanged runs inside SetTM, so what it
// runs must not move the same agent again.
#pragma once

#include "core/lists/obj_list.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "scene/scene_imports.h"

#include <cstdint>

class CAISector;
class CAISectorSubdiv;

class CAIAgent : public CBaseObject, public IAIAgentInfo {
public:
    // m_flags: a transform has been accepted; the kind flag zones read (set for the player).
    static constexpr int32_t kTMAccepted = 0x2;
    static constexpr int32_t kKindFlag = 0x4;
    // A move shorter than this on every axis keeps the old transform.
    static constexpr float kMinMove = 1.0f;
    // Triangles a probe below the agent lists.
    static constexpr int32_t kProbeCapacity = 8;

    // Registers with the subdivision; the owner reports the agent's errors.
    CAIAgent(CAISectorSubdiv* subdiv, CBaseObject* owner);
    // Unregisters and leaves its sector without OnSectorChanged.
    ~CAIAgent() override;
    CAIAgent(const CAIAgent&) = delete;
    CAIAgent& operator=(const CAIAgent&) = delete;

    // The agent left `from` (null: none) for `to` (null: none); it is still listed in `from`.
    // The default: the zone of `from` hears the agent leave, then the zone of `to` hears it enter.
    virtual void OnSectorChanged(CAISector* from, CAISector* to);

    // ---- IAIAgentInfo ----
    int GetKindFlag() override { return (m_flags & kKindFlag) ? 1 : 0; }

    void SetKindFlag(int32_t on);
    // Leaves the sector without OnSectorChanged and forgets the last triangle: the subdivision
    // rebuilds, so the next accepted transform enters a sector anew.
    void ForgetSector();
    // ForgetSector, then the agent lets go of its subdivision, which is going: it stands in no
    // sector from then on and takes transforms without probing.
    void DetachFromSubdiv();
    // Takes the transform (see the .cpp), moving the agent between sectors.
    void SetTM(const Matrix44& matrix);

    CAISectorSubdiv* GetSubdiv() const { return m_subdiv; }
    CAISector* GetSector() const { return m_sector; }
    const Matrix44& GetTM() const { return m_tm; }
    int32_t GetTriangle() const { return m_triangle; }
    float GetHeight() const { return m_height; }
    CBaseObject* GetOwnerObject() const { return m_owner; }
    // Agents alive in the process.
    static int32_t GetLiveCount() { return s_live_count; }

private:
    friend class CAISector;

    CAISectorSubdiv* m_subdiv;
    CAISector* m_sector = nullptr;
    CObjList::t_node* m_list_node = nullptr;
    CBaseObject* m_owner;
    Matrix44 m_tm;
    int32_t m_flags = 0;
    int32_t m_triangle = -1;
    float m_height = 0.0f;
    int32_t m_last_frame = -1;

    static int32_t s_live_count;
};
