// CCameraController: the abstract base of every camera controller. Once a frame the top controller
// of the client game's stack places the scene camera (UpdateCamera); it sees the action presses,
// releases and raw input events before the game does. Names are unique in a process-wide map.
#pragma once

#include "foundation/strings/shared_str.h"
#include "script/object/script_object.h"

#include <cstdint>

class CCamera;
class CGameBase;
struct t_input_action;
struct t_input_event;

class CCameraController : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    // Enters the controller under its name into the name map; a name already there is an
    // assertion failure.
    CCameraController(const char* name, CGameBase* game);
    // Removes the name from the map (an assertion failure when it is missing).
    ~CCameraController() override;
    const char* GetName() const override { return m_name.GetText(); }

    // Forgets the target and the per-frame state.
    virtual void Reset() = 0;
    virtual void SetFromTo(const float* /*from*/, const float* /*to*/, float /*roll*/) {}
    virtual void SetCamera(CCamera* /*camera*/) {}
    virtual void Spare0(void*, void*, void*) {}
    virtual void Spare1(void*) {}
    virtual void Spare2(void*) {}
    // Places the camera for the game time (seconds).
    virtual void UpdateCamera(float time, CCamera* camera) = 0;
    // 1 when the controller consumed the action or event.
    virtual int OnActionDown(const t_input_action* /*action*/) { return 0; }
    virtual int OnActionUp(const t_input_action* /*action*/) { return 0; }
    virtual int OnInputEvent(const t_input_event* /*event*/) { return 0; }
    // Takes the flag and runs Reset when it changes → 1.
    virtual int SetActive(int active);
    virtual int IsActive() { return m_active; }
    virtual int SetUserPointer(void* pointer)
    {
        m_user_pointer = pointer;
        return 1;
    }
    virtual void* GetUserPointer() { return m_user_pointer; }
    virtual float GetFovX() { return m_fov_x; }
    virtual float GetFovY() { return m_fov_y; }
    virtual void SetFovX(float fov) { m_fov_x = fov; }
    virtual void SetFovY(float fov) { m_fov_y = fov; }
    virtual float GetOffsetYaw() { return 0.0f; }
    virtual float GetOffsetPitch() { return 0.0f; }
    virtual float GetOffsetRoll() { return 0.0f; }
    virtual void SetOffsetYaw(float) {}
    virtual void SetOffsetPitch(float) {}
    virtual void SetOffsetRoll(float) {}
    virtual float GetYaw() { return 0.0f; }
    virtual void SetYaw(float) {}
    virtual float GetPitch() { return 0.0f; }
    virtual void SetPitch(float) {}
    // No controller implements these three: assertion failures answering 0.
    virtual int Unimplemented0(void*, void*, void*, void*);
    virtual int Unimplemented1(void*, void*, void*, void*);
    virtual int Unimplemented2(void*);
    virtual void SetInputEnabled(int enabled) { m_input_enabled = enabled; }
    virtual int IsInputEnabled() { return m_input_enabled; }

    CGameBase* GetGameBase() const { return m_game; }
    // The live controller of that name, or null.
    static CCameraController* Find(const char* name);

protected:
    // Hands the fields of view greater than 0 to the camera.
    void ApplyFov(CCamera* camera, float fov_x, float fov_y);

private:
    float m_fov_x = -1.0f;
    float m_fov_y = -1.0f;
    int m_active = 0;
    void* m_user_pointer = nullptr;
    CSharedStr m_name;
    CGameBase* m_game = nullptr;
    int m_input_enabled = 1;
};
