// The player's action objects: everything the player does with its hands
// (changing the weapon, reloading, melee, throwing a grenade, using and picking
// up objects, dying, shooting) runs as one of
// these. The player owns one object of each kind from its attach to its detach
// and keeps at most one current and one pending action (CCustomPlayer's
// action step). An action that needs a moment in the future schedules a game
// event to itself through the game; as the event is addressed by the action's
// handle, an action destroyed meanwhile never receives it. States are per kind;
// state 2 is the end of every kind that ends. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"
#include "foundation/object/event_queue.h"
#include "npc/inventory/item_info.h"

#include <cstdint>

class CCustomPlayer;
class CSceneObject;

// The parameter record of SetNextAction (read by the weapon change; other kinds ignore it).
struct t_action_param {
    int32_t mode = 0;
    int32_t category = 0;
    int32_t key = -1;
    int32_t direction = 1;
    int32_t search_category = 0;
    int32_t search_index = 0;
};

class CCP_Action : public CEventTarget {
public:
    // Game-event codes that actions schedule to themselves.
    enum EActionEvent : int32_t {
        kEventReleaseGrenade = 25000, kEventFireRound = 25100, kEventShotCycleOver = 25101,
        kEventMeleeBlow = 25200, kEventUseProbe = 25500, kEventChangeWeapon = 25600
    };

    // The owner outlives the action; an action without one is an internal error.
    CCP_Action(CCustomPlayer* player, int32_t kind);
    ~CCP_Action() override = default;

    // A game event the action scheduled arrives → whether it was the action's.
    virtual bool OnGameEvent(int32_t /*code*/, int32_t /*parameter*/, float /*time*/) { return false; }
    virtual void SetParam(const t_action_param& /*parameter*/) {}
    // The action becomes current (state 0) → false refuses.
    virtual bool Start(float time);
    // The per-frame step while current.
    virtual bool Update(float /*time*/) { return true; }
    // Whether the pending action may replace this one; with false, *keep says whether the
    // pending action stays pending.
    virtual bool CanBeReplacedBy(CCP_Action* /*next*/, bool* /*keep*/) { return true; }

    // The queue's delivery: the event's code and the int at the front of its payload.
    int OnEvent(int32_t kind, void* payload, float event_time, float now) final;

    int32_t GetKind() const { return m_kind; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    CCustomPlayer* Player() const { return m_player; }

protected:
    // Schedules the code to this action at the time → true; a refusal ends the action (state 2).
    bool Schedule(float time, int32_t code);
    // The same with the parameter as the event's payload, without touching the state.
    bool ScheduleWith(float time, int32_t code, int32_t parameter);

    CCustomPlayer* m_player;
    int32_t m_kind;
    int32_t m_state = 0;
};

// Kind 0: nothing to do, always replaceable.
class CCP_Action_Idle final : public CCP_Action {
public:
    explicit CCP_Action_Idle(CCustomPlayer* player) : CCP_Action(player, 0) {}
};

// Kind 1: puts another inventory slot into the hands (or selects another grenade) 0.2 s after
// the change gesture starts. States: 0 start, 1 waiting for the change, 2 changed, 3 done.
class CCP_Action_ChangeWeapon : public CCP_Action {
public:
    // The modes of the parameter record.
    enum EMode : int32_t {
        kStep = 1, kByKey = 2, kPairByKey = 3, kByCategoryIndex = 4, kNextInCategory = 5, kBest = 6
    };
    static constexpr int32_t kGesture = 21;
    static constexpr float kChangeDelay = 0.2f;

    explicit CCP_Action_ChangeWeapon(CCustomPlayer* player) : CCP_Action(player, 1) {}
    bool OnGameEvent(int32_t code, int32_t parameter, float time) override;
    void SetParam(const t_action_param& parameter) override { m_param = parameter; }
    bool Update(float time) override;
    bool CanBeReplacedBy(CCP_Action* next, bool* keep) override;
    // The change proper (state 1 only); every change ends in state 2.
    virtual void DoChange(float time);

    const t_action_param& GetParam() const { return m_param; }

private:
    t_action_param m_param;
};

// Kind 2: refills the weapon in hand 0 from its reserve and plays the reload gesture; an empty
// weapon without reserve clicks (and with the game's autoswap goes over to the next weapon of its
// category). States: 0 start, 1 gesture running, 2 done.
class CCP_Action_Reload : public CCP_Action {
public:
    explicit CCP_Action_Reload(CCustomPlayer* player) : CCP_Action(player, 2) {}
    bool Update(float time) override;
    bool CanBeReplacedBy(CCP_Action* next, bool* keep) override;

    // The reload gesture of the weapon type, the hand holding a pair or not.
    static int32_t Gesture(int32_t weapon_type, bool pair);

private:
    void Refill();
};

// Kind 3: the raise, fire and lower cycle of the weapon in hand 0. Each trigger schedules the
// rounds of one cycle (a burst's spread over it, the second gun's later by its delay) and the
// cycle's end to itself; automatic and burst fire keep cycling while fire is held. States: 0
// start, 2 fire, 3 cycling, 1 empty (reload pending), 4 done.
class CCP_Action_ShotFromGun : public CCP_Action {
public:
    static constexpr float kEmptyClickInterval = 0.5f;
    static constexpr float kBulletTimeRateScale = 1.5f, kMinRate = 0.1f, kMaxRate = 600.0f;
    // The lowering may start this long before the shot sound ends; a lowering that follows the
    // cycle skips this much of its sequence.
    static constexpr float kLowerBeforeSoundEnd = 0.1f, kLowerCut = 0.25f;
    // A launched grenade's speed along the camera's direction; how far a rocket looks for its
    // target; the launcher's part that shows the loaded rocket.
    static constexpr int32_t kLauncherKind = 5;
    static constexpr float kGrenadeCameraSpeed = 120.0f, kRocketReach = 10000.0f;
    static constexpr const char* kLoadedRocketPart = "rpg7_projectile";

    explicit CCP_Action_ShotFromGun(CCustomPlayer* player) : CCP_Action(player, 3) {}
    bool OnGameEvent(int32_t code, int32_t parameter, float time) override;
    bool Start(float time) override;
    bool Update(float time) override;
    bool CanBeReplacedBy(CCP_Action* next, bool* keep) override;
    // Once: the finished flag, the camera kick folded into the camera, aiming off.
    virtual void Finish();
    virtual bool IsCycleDone() { return m_cycle_done; }

    // Fires one round of the hand (0, or 1 the second gun) → true when a round left the weapon.
    bool ShotFromGun(float time, int32_t hand, const char* name);
    // The rounds a minute of the weapon now (burst or single, bullet time applied); 0 or less for
    // a weapon that cannot fire.
    float RoundsPerMinute(const npc_items::t_firearm_info& weapon);
    // The shot gesture and its layer for the weapon type, hand, dual slot and hold state.
    static void Gesture(int32_t weapon_type, int32_t hand, bool dual, int32_t hold_state, int32_t* gesture,
                        int32_t* layer);

private:
    // A raise or lower sequence: the time its state ends and the time the sequence itself is over.
    struct t_sequence {
        CObjRef ref;
        float end = 0.0f;
        float over = 0.0f;
    };

    void Raise(float time);
    void Raising(float time);
    // Plays the node into `into`, its state ending after its length less `cut` and less what
    // remains of the running `other`, which stops → false when the node cannot play.
    bool PlaySequence(const CSharedStr& node, float time, float cut, t_sequence* into, t_sequence* other);
    void Stop(t_sequence* sequence);
    void Fire(float time);
    void Cycle(float time);
    void Click(float time);
    void OnRound(float time, int32_t hand);
    // The launcher's projectile from its prefab (nothing without one); `launcher` is the weapon's
    // model. A projectile that cannot join the game is deleted with an Error.
    void LaunchProjectile(const npc_items::t_firearm_info& weapon, CSceneObject* launcher, const Vec3& origin,
                          const Vec3& direction, const Vec3& muzzle);
    // The weapon's bullets in the AI scene's registry: each leaves the muzzle toward the point the
    // screen-centre ray (origin, direction) meets, turned by the spread.
    void RegisterPellets(float time, const npc_items::t_firearm_info& weapon, const char* name, const Vec3& origin,
                         const Vec3& direction, const Vec3& muzzle);

    bool m_cycle_done = false;
    float m_last_shot_time = 0.0f;
    float m_timeout = 0.0f;
    float m_last_click_time = -1.0f;
    bool m_finished = false;
    t_sequence m_raise, m_lower;
    // From then on the weapon may be lowered after a shot (its sound is nearly over).
    float m_lowering_time = 0.0f;
    // The weapon whose bad rate was reported (once per selection).
    CSceneObject* m_refused_weapon = nullptr;
};

// Kind 4: the blow of the free hand, landing 0.5 s after its gesture starts on a character within
// the melee probe. States: 0 waiting to start, 1 blow running, 2 done.
class CCP_Action_Melee : public CCP_Action {
public:
    static constexpr int32_t kGesture = 18;
    static constexpr float kBlowDelay = 0.5f;

    explicit CCP_Action_Melee(CCustomPlayer* player) : CCP_Action(player, 4) {}
    bool OnGameEvent(int32_t code, int32_t parameter, float time) override;
    bool Update(float time) override;
    bool CanBeReplacedBy(CCP_Action* next, bool* keep) override;
    // Whether the blow's agent action has finished.
    virtual bool IsBlowFinished();
};

// Kind 5: puts the selected grenade into hand 0 and throws it along the screen centre when the
// throw gesture releases it. States: 0 start, 1 throw running, 2 done.
class CCP_Action_ThrowGrenade : public CCP_Action {
public:
    static constexpr int32_t kGesture = 0;
    static constexpr float kReleaseDelay = 0.8f;
    // The bone the grenade leaves from.
    static constexpr int kReleaseBone = 5;

    explicit CCP_Action_ThrowGrenade(CCustomPlayer* player) : CCP_Action(player, 5) {}
    bool OnGameEvent(int32_t code, int32_t parameter, float time) override;
    bool Start(float time) override;
    bool Update(float time) override;
    bool CanBeReplacedBy(CCP_Action* next, bool* keep) override;
    // The screen-centre direction (the fallback without a game camera) raised by
    // "throw_y_correction", normalised, times "throwing_force".
    Vec3 ThrowVelocity(const Vec3& fallback);

private:
    void Release();

    int32_t m_grenade_key = -1;
    int32_t m_previous_key = -1;
    int32_t m_saved_toggle = 0;
};

// Kind 6: 0.1 s after the use key, offers every manipulable object in front of the player for
// pick-up and tells the use target (or the usable passive objects in front) it is used.
// States: 0 start, 2 waiting for the end time, 1 done.
class CCP_Action_Use : public CCP_Action {
public:
    static constexpr float kProbeDelay = 0.1f, kDuration = 0.5f;
    static constexpr float kPickupRaise = 15.0f, kPickupRadius = 30.0f;
    static constexpr float kPassiveRaise = 10.0f, kPassiveRadius = 20.0f;
    static constexpr float kHalfAngle = 0.52f;

    explicit CCP_Action_Use(CCustomPlayer* player) : CCP_Action(player, 6) {}
    bool OnGameEvent(int32_t code, int32_t parameter, float time) override;
    bool Update(float time) override;

private:
    void OfferPickups();
    void UsePassiveObjects();

    float m_end_time = 0.0f;
};

// Kind 7: the player falls as a ragdoll pushed by the hits it took; never replaced, never ends.
class CCP_Action_Die : public CCP_Action {
public:
    static constexpr float kDefaultImpulseRaise = 10.0f;

    explicit CCP_Action_Die(CCustomPlayer* player) : CCP_Action(player, 7) {}
    bool Start(float time) override;
    bool Update(float time) override;
    bool CanBeReplacedBy(CCP_Action* next, bool* keep) override;

private:
    bool m_done = false;
};
