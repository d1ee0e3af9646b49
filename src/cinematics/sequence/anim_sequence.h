// CAnimationSequence: the scene object that plays a scene animation (a
// cutscene). It owns an ordered list of controllers and a clock; while it
// plays, every frame applies all controllers at its position, advances the
// position and raises the entity events "OnBeginPlay", "OnPreEnd" and
// "OnEndReached" of its entity class "animation_sequence".
//
// Lifecycle: made by the scene factory "anim_sequence" (or directly); the
// constructor binds the entity class and registers with the scene's sequence
// manager, keeping the manager's handle; the destructor destroys the
// controllers and unregisters only while that handle still resolves (a
// manager gone first is never touched, and the scene is never asked for a new
// one during tear-down). States: 0 playing, 1 stopped (initial), 2 paused.
// Its second base is its editing view (CAnimSeqEditView), which reports on
// the sequence. Main thread only.
#pragma once

#include "cinematics/editview/anim_seq_edit_view.h"
#include "foundation/object/obj_ref.h"
#include "scene/object/helper_object.h"

#include <cstdint>
#include <vector>

class CAnimatableBase;
class CAnimationSeqMgr;
class ICameraDesc;

class CAnimationSequence : public CHelperObject, public CAnimSeqEditView {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "anim_sequence";
    static constexpr const char* kEntityClass = "animation_sequence";
    static constexpr int32_t kRecordVersion = 1;

    enum EState : int32_t { STATE_PLAYING = 0, STATE_STOPPED = 1, STATE_PAUSED = 2 };

    // Binds "animation_sequence", registers with the scene's manager, sets the defaults.
    explicit CAnimationSequence(CScene* scene);
    // Destroys the controllers, unregisters from the manager it registered with (while alive).
    ~CAnimationSequence() override;

    // ---- the sequence's own operations ----
    // 1. Appends the controller (owned from now on), SetSequence(this), OnAttach → 1.
    virtual int AddController(CAnimatableBase* controller);
    // 2. Removes its first occurrence (ownership goes back to the caller), OnDetach,
    // SetSequence(null) → 1; 0 when not held.
    virtual int RemoveController(CAnimatableBase* controller);
    // 3, 4. The count; the controller of a valid index (null for any other).
    virtual int GetControllerCount();
    virtual CAnimatableBase* GetController(int index);
    // 5. Controllers whose registered class name equals the object's exactly.
    virtual int CountControllersOfClass(CBaseObject* object);
    // 6, 7.
    virtual float GetDuration() { return m_duration; }
    virtual int SetDuration(float duration);
    // 8. PreUpdate, UpdateAtTime, PostUpdate of every controller (three passes), then the applied
    // time is t → 1.
    virtual int SetTime(float time);
    // 9. The time last applied to the controllers.
    virtual float GetTime() { return m_applied_time; }
    // 10. One frame of playback (the first argument is unused) → 1.
    virtual int Update(float time, float dt);
    // 11-14. On every controller; the sum of the selected keys.
    virtual void DeselectAllKeys();
    virtual void DeleteSelectedKeys();
    virtual void UpdateSelectedKeys();
    virtual int GetNumSelectedKeys();
    // 15. The cinematics camera of the sequence: the first camera a camera selector among the
    // controllers (in list order) names, or null (m_enable_cine_cam 0: null).
    virtual ICameraDesc* GetCineCamera();
    // 16, 17. Logged, then OnActivate / OnDeactivate of every controller → 1.
    virtual int Activate();
    virtual int Deactivate();
    // 18-21. The state machine (header paragraph): Play 0 while playing; Pause 0 while paused;
    // Stop 0 while stopped; Rewind sets the position to 0 without applying it → 1.
    virtual int Play();
    virtual int Pause();
    virtual int Stop();
    virtual int Rewind();
    // 22.
    virtual int IsPlaying() { return m_state == STATE_PLAYING; }
    // 23. Begins the pre-end phase now ("OnPreEnd") unless m_prevent_skip is set or it has begun;
    // the state is not consulted → 1.
    virtual int Skip();

    // ---- scene-object operations ----
    // "Play", "Stop", "Pause", "Rewind" (exact case) as item 0: the operation, result item 0 bool
    // true, success; anything else goes to the scene object's handling.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // The sequence record (version, scene-object record, controllers by factory name) → 1; 0 at a
    // wrong token, an unknown or non-controller factory (nothing constructed for the latter), a
    // negative count, or a failing controller record.
    int Init(CIStream* stream) override;
    // "{", version 1, the scene-object record, the count, every controller record, "}" → 1 when
    // every part was written.
    int WriteRecord(COStream* stream) override;
    // Sequences are neither cloned nor copied: null, 0.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;
    // Passed on to every controller (they resolve their targets there).
    void PostSceneLoad() override;
    // The scene object's check AND every controller's.
    int ValidateSubdivMapping(int32_t arg) override;

    int32_t GetState() const { return m_state; }
    float GetPosition() const { return m_tcurr; }

    // The members the configuration paths reach (read / write as the member table says).
    float m_duration = 10.0f;
    float m_fadeout_time = 0.0f;
    int32_t m_prevent_skip = 0;
    float m_tmin = 0.0f;
    float m_tmax = 100000000.0f;
    float m_tcurr = 0.0f;
    int32_t m_loop_mode = 2;
    int32_t m_state = STATE_STOPPED;
    int32_t m_enable_cine_cam = 1;

protected:
    // Raises the entity event with no parameters (nothing without an entity).
    void RaiseEvent(const char* event);

private:
    // Removes and destroys every controller.
    void DeleteControllers();
    // Begins the pre-end phase at the applied time and raises "OnPreEnd".
    void BeginPreEnd();

    std::vector<CAnimatableBase*> m_controllers;  // owned
    float m_applied_time = 0.0f;
    int32_t m_pre_end_raised = 0;
    float m_pre_end_time = 0.0f;
    CObjRef m_mgr;  // the manager this sequence registered with
};
