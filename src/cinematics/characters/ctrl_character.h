// CAnimatableCharacter ("animctrl_character", entity class
// "anim_ctrl_character"): makes a character walk the path of its "position"
// track. While it drives (from OnPlay, OnActivate or SetTarget while active,
// until OnStop, OnDeactivate, the target's deletion or its own destruction)
// it owns a walker (ICharacterWalker, made by the create_walker hook for the
// core's current game and bound to the target), keeps the target's agent out
// of its own control, and feeds the walker at every update, before the tracks
// are written (so a track's value reaches the walker at the next update): the
// path's velocity, acceleration, distance and time to the next stop and the
// turn to make there, the crouch and walk/run values, one-shot manoeuvres and
// actions, and, while no game runs, the sequence time as the graph's clock.
// The look-at, aim, idle animation and weapon style reach the walker when
// their member is written with a new text.
//
// Accessor members (index): 0 "position", 1 "crouch", 2 "walkrun", 3 "lookat",
// 4 "aimat", 5 "action", 6 "manoeuvre", 7 "idleanim", 8 "guninhands",
// 9 "shoot" (reads 1, writes nothing); every one follows the proxy rule of
// CAnimatableTargeted. Without the hook, a current game or a target, or with a
// walker that cannot initialise, the controller stays idle. Main thread only.
#pragma once

#include "cinematics/characters/animatable_path.h"
#include "cinematics/cinematics_imports.h"

#include <memory>
#include <string>

class CGameAgentIface;

class CAnimatableCharacter : public CAnimatablePathBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_character";
    static constexpr const char* kEntityClass = "anim_ctrl_character";

    // Binds the entity class and builds the tracks; idle.
    explicit CAnimatableCharacter(CScene* scene);
    // Stops driving.
    ~CAnimatableCharacter() override;
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }

    // A scene object whose game object is an agent.
    int IsTargetCompatible(CSceneObject* object) override;
    // Stops driving the old target, the path base's SetTarget, then, while active, starts
    // driving → 1.
    int SetTarget(CSceneObject* object) override;
    // With a resolving target or a walker: the walker fed (0 when that fails); then the base.
    int UpdateAtTime(float time) override;
    // The base, then OnPlay / OnStop.
    int OnActivate() override;
    int OnDeactivate() override;
    // Start and stop driving → 1.
    int OnPlay() override;
    int OnStop() override;

    // Starts driving (stopping first) → 1; 0 when it stays idle or gets no path track (the walker
    // then stays, unfed).
    int StartDriving();
    // Releases the walker and hands the agent its own control back (when this controller took it).
    void StopDriving();
    // The walker while driving, else null.
    ICharacterWalker* GetWalker() { return m_walker.get(); }

    // Manoeuvre kind of a text (0 "NONE" and unknown, 1-4) and weapon style of a text (0-5); letter
    // case does not count.
    static int32_t ManoeuvreKind(const char* text);
    static int32_t WeaponStyle(const char* text);

protected:
    void OnTargetDestroyed() override { StopDriving(); }

private:
    static int CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction);
    int AccessMember(CSceneObject& target, int32_t index, CNTuple* value, int direction);
    // A text member's write: a new text is stored and its change handled.
    int WriteText(int32_t index, CNTuple* value);
    void OnTextChanged(int32_t index);
    // Feeds the walker at the time → 1 (nothing without walker or path track).
    int Apply(float time);
    void RestartIdle();
    CGameAgentIface* TargetAgent();

    float m_crouch = 0.0f;
    float m_walkrun = 0.0f;
    std::string m_texts[5] = {"0", "0", "NONE", "", "NONE"};  // lookat, aimat, manoeuvre, idleanim, guninhands
    int32_t m_action = 0;
    int32_t m_pending_manoeuvre = 0;
    int32_t m_pending_action = 0;
    float m_last_apply = 0.0f;
    CAnimatableParamTM* m_path = nullptr;  // the "position" track while driving (owned by the base)
    std::unique_ptr<ICharacterWalker> m_walker;
    int32_t m_idle = -1;                   // the walker's idle animation handle
    bool m_took_control = false;           // the agent's own control was switched off by this controller
};
