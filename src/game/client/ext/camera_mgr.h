// CGameCameraMgr: the script-visible camera manager of the running client game (external
// interface key 9). It owns one controller of each scripted kind (static, scripted, third-person,
// look-from, follow, close-up), lets scripts push one of them over the client game's controller
// stack with its camera-update handler over handler stack 12 and pop it again, and multiplies the
// camera's fields of view by a zoom factor that moves toward its target at a set rate, one step
// per overlay record.
#pragma once

#include "foundation/object/obj_ref.h"
#include "game/base/game_handlers.h"
#include "game/client/client_game.h"
#include "game/client/game_ext_interface.h"

#include <memory>
#include <string>

class C3RDPersonCamCtrl;
class CCameraController;
class CCloseUpCamCtrl;
class CFollowCamCtrl;
class CLookFromCamCtrl;
class CScriptedCamera;
class CStaticCamera;

class CGameCameraMgr : public CGameExtInterface {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kInterfaceKey = 9;
    enum EKind { KIND_STATIC, KIND_SCRIPTED, KIND_3RD_PERSON, KIND_LOOKFROM, KIND_FOLLOW, KIND_CLOSEUP, KIND_COUNT };

    // Makes the six controllers ("CGameCameraMgr_ctrl_static#<instance>", ...) and handlers,
    // registers the script functions and enters the private event list with kind 0.
    explicit CGameCameraMgr(CClientGame* game);
    // Leaves the private event list; logs when controllers are still pushed.
    ~CGameCameraMgr() override;

    int32_t GetInterfaceKey() override { return kInterfaceKey; }
    // Kind 0 (the overlay record): one zoom step to the record's game time → 0.
    int32_t OnEvent(const t_ext_event* event) override;

    // The camera-info object's position, target and roll to the top controller → 0; an unknown
    // name is logged.
    virtual int SetCameraPos(const char* name);
    virtual int PushStaticCamCtrl();
    // Loads the script first (0 without pushing when it fails) and clears the notified flag.
    virtual int PushScriptedCamCtrl(const char* script);
    virtual int Push3RDPersonCamCtrl();
    virtual int PushLookFromCamCtrl(const char* object, const char* node);
    virtual int PushFollowCamCtrl(const char* object, const char* node);
    // Pushes, then sets the controller up; a failed set-up pops it again → 0.
    virtual int PushCloseUpCamCtrl(const char* object, const char* node, const Vec3& point, float vs, float ta,
                                   float vc, float dd, float stop_distance, int look_toward, float start_roll,
                                   float end_roll);
    // Pops what this manager pushed → 1; 0 with an Error when it pushed nothing.
    virtual int PopCamCtrl();
    virtual CCameraController* GetCurrentCamCtrl();
    virtual int IsScriptedCamFinished();
    // rate = |target - current| / (time + 0.00005), a time below 0 counting as 0 → 1.
    virtual int SetZoom(float target, float time);

    // The camera-update handlers' bodies (the event's time is the game time).
    int UpdateCameraStatic(CGameObjectEvent* event) { return UpdateCamera(KIND_STATIC, event); }
    int UpdateCameraScripted(CGameObjectEvent* event) { return UpdateCamera(KIND_SCRIPTED, event); }
    int UpdateCamera3RDPerson(CGameObjectEvent* event) { return UpdateCamera(KIND_3RD_PERSON, event); }
    int UpdateCameraLookFrom(CGameObjectEvent* event) { return UpdateCamera(KIND_LOOKFROM, event); }
    int UpdateCameraFollow(CGameObjectEvent* event) { return UpdateCamera(KIND_FOLLOW, event); }
    int UpdateCameraCloseUp(CGameObjectEvent* event) { return UpdateCamera(KIND_CLOSEUP, event); }

    // The game object whose script function runs when the scripted camera finishes.
    void SetNotifyTarget(CGameSimObjectIface* object, const char* function);
    // One zoom step to the time.
    void StepZoom(float time);

    int GetPushDepth() const { return m_push_depth; }
    float GetZoom() const { return m_zoom; }
    float GetZoomTarget() const { return m_zoom_target; }
    float GetZoomRate() const { return m_zoom_rate; }
    CCameraController* GetController(EKind kind) const { return m_controllers[kind]; }
    CScriptedCamera* GetScriptedCamera() const { return m_scripted.get(); }
    C3RDPersonCamCtrl* Get3RDPersonCamera() const { return m_3rd_person.get(); }

private:
    void RegisterScriptFunctions();
    // Resets and pushes the kind's controller and pushes its handler → 1.
    int Push(EKind kind);
    int UpdateCamera(EKind kind, CGameObjectEvent* event);
    CClientGame* Client() const { return m_game; }

    std::unique_ptr<CStaticCamera> m_static;
    std::unique_ptr<CScriptedCamera> m_scripted;
    std::unique_ptr<C3RDPersonCamCtrl> m_3rd_person;
    std::unique_ptr<CLookFromCamCtrl> m_lookfrom;
    std::unique_ptr<CFollowCamCtrl> m_follow;
    std::unique_ptr<CCloseUpCamCtrl> m_closeup;
    CCameraController* m_controllers[KIND_COUNT] = {};
    std::unique_ptr<CMemberEventHandler<CGameCameraMgr>> m_handlers[KIND_COUNT];
    int32_t m_push_depth = 0;
    float m_zoom = 1.0f;
    float m_zoom_target = 1.0f;
    float m_zoom_rate = 0.0f;
    float m_zoom_last = -1.0f;  // below 0: no step taken yet
    CObjRef m_notify;
    std::string m_notify_function;
    int m_notified = 0;
    CClientGame::t_private_event* m_node = nullptr;
};
