// CScriptedCamera: the camera controller that plays a camera script from its label "start".
// Each frame it asks the interpreter for the camera at the script time run so far, places the
// camera there and takes the client game's fields of view; it is finished once the interpreter
// says so (HALT, the end of the commands or a run-time error).
#pragma once

#include "foundation/strings/shared_str.h"
#include "game/camera/camera_controller.h"

#include <memory>

class CSInterpret;

class CScriptedCamera : public CCameraController {
    CV_DECLARE_RTTI()

public:
    CScriptedCamera(const char* name, CGameBase* game);
    ~CScriptedCamera() override;

    // Clears the finished flag and the script time, forgets the previous update and resets the
    // interpreter's run state.
    void Reset() override;
    // Runs the script one step (the first at script time 0) unless finished, then sets the
    // fields of view to the client game's "fovx" and "fovy".
    void UpdateCamera(float time, CCamera* camera) override;
    // Loads the script (an engine path) against the core's current scene, replacing the previous
    // one → 1 with a white console line; 0 with an Error and no interpreter.
    virtual int LoadCameraScript(const char* name);
    virtual int IsFinished() { return m_finished; }

    CSInterpret* GetInterpreter() const { return m_interpreter.get(); }
    float GetScriptTime() const { return m_script_time; }
    const char* GetScriptName() const { return m_script_name.GetTextOrEmpty(); }

private:
    std::unique_ptr<CSInterpret> m_interpreter;
    float m_script_time = 0.0f;
    float m_previous_time = -1.0f;
    int m_finished = 0;
    CSharedStr m_script_name;
};
