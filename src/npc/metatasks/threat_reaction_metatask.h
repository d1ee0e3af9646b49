// CCA_AI_Metatask_ThreatReactionImpl: metatask 7, "THREAT REACTION". What the
// NPC does about the threat object registered with it (a grenade at its
// feet): dodge it (reaction 1), go and throw it away (2), or cover its head
// (any other), then return to the fight. While it goes for the object it
// claims it, so a second NPC covers instead. States: 1 choose, 2 dodge,
// 3 dodging, 4 go for it, 5 walking, 6 throw away, 7 throwing, 8 cover,
// 9 covering, 11 done (the fight request repeated on every update until
// another metatask takes over). Main thread only.
#pragma once

#include "npc/metatasks/record_metatask.h"

#include <cstdint>

class CCA_AI_Metatask_ThreatReactionImpl : public CCA_AI_RecordMetatask<CCA_AI_Metatask_ThreatReaction> {
    CV_DECLARE_RTTI()

public:
    enum EThreatState : int32_t {
        TS_CHOOSE = 1, TS_DODGE = 2, TS_DODGING = 3, TS_GO_FOR_IT = 4, TS_WALKING = 5, TS_THROW = 6,
        TS_THROWING = 7, TS_COVER = 8, TS_COVERING = 9, TS_DONE = 11
    };
    // The motion-table entry of the dodge; the share of its length the dodge covers.
    static constexpr int32_t kDodgeEntry = 3;
    static constexpr float kDodgeShare = 0.9f;
    // Distance bands from the NPC to the threat: picked up at once, walked to, dodged; a failed walk
    // still throws within kThrowReach.
    static constexpr float kPickUpRange = 4.0f;
    static constexpr float kWalkRange = 20.0f;
    static constexpr float kDodgeRange = 40.0f;
    static constexpr float kThrowReach = 7.5f;
    // The longest cover.
    static constexpr float kCoverTime = 5.0f;

    CCA_AI_Metatask_ThreatReactionImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // The handshake; the scheduled record becomes the current one and the state 1.
    bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) override;
    // Interrupts its move, throw and fire tasks (1 while one still runs) and clears both threat flags.
    void Deactivate(float now, CAI_Metatask* next, int32_t* result) override;
    void Update(float now, float dt) override;
    // The walk to the threat arrived: state 5 goes on to the throw.
    void OnMoveNearTarget(float now) override;

    int32_t GetState() const { return m_state; }
    CGameObject* GetThreat() const { return m_threat.Get(); }

    float m_coverhead_begin = 0.0f;

protected:
    // The dodge's length L and the free distance F it needs, from motion entry 3 → false without it.
    virtual bool GetDodgeRange(float* length, float* needed);
    // The free distance of the NPC's shape swept along the direction over the length.
    virtual float SweepFree(const Vec3& direction, float length);

private:
    // One state's work → true when the next state runs in the same update.
    bool Step(float now);
    int32_t Choose();
    int32_t Dodge(float now);
    int32_t GoForIt(float now, bool* at_once);
    int32_t Walking(bool* at_once);
    int32_t ThrowAway(float now);
    int32_t Cover(float now);
    void Done(float now);
    // The distance between the NPC's and the threat's world positions.
    float DistanceTo(CGameObject* threat);
    void ClearThreatFlags();

    CGameObjectRef m_threat;
    int32_t m_state = 0;
};
