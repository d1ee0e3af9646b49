// CCameraMgr ("game_camera_mgr"): the game object that runs camera command
// sequences. A command list attached to it (SetCmdList) pushes camera
// controllers through the game's camera manager (extension interface 9),
// points the camera at camera-info objects, interpolates between two of
// them, animates the follow camera, zooms, waits, sleeps, loops and runs
// shell lines. Whatever it pushed it pops again when it starts another
// camera command, resets, finishes the sequence or ends, so the game's
// controller stack is left as the object found it.
//
// The sequence runs in OnUpdate: commands start and run one after another in
// the same frame until one has to wait, a waiting command finishes, or "loop"
// is reached (the sequence starts again in the next update), so every update
// does bounded work. Reflected member "cmd_seq_running" (read only): true
// while a sequence is attached. Main thread only.
#pragma once

#include "foundation/strings/shared_str.h"
#include "gameobjects/object/game_object.h"

#include <cstdint>
#include <memory>
#include <string>

class CCmdList;
class CGameCameraMgr;
class CSceneObject;

class CCameraMgr : public CGameObject {
    CV_DECLARE_RTTI()

public:
    enum ECameraCmd {
        CAM_LOOK_FROM = 0, CAM_LOOK_AT = 1, CAM_FOLLOW_ENTITY = 2, CAM_ENTITY_FPS = 3, CAM_RESET = 5,
        CAM_SET_FOVX = 6, CAM_SET_FOVY = 7, CAM_ZOOM = 8, CAM_RUN_SCRIPT = 9, CAM_ANIMATE_FOLLOW = 10,
        CAM_SLEEP = 11, CAM_WAIT = 12, CAM_LOOP = 13, CAM_EXEC = 14, CAM_INTERPOLATE = 15
    };
    struct t_cam_cmd_row {
        int32_t id;
        const char* name;
        int32_t waits;
    };
    // Text parameters of "invoke_event": at most this many values in a buffer of this size.
    static constexpr int32_t kMaxEventValues = 128;
    static constexpr size_t kEventBuffer = 512;

    // The camera table's row of the name (letter case ignored), or null.
    static const t_cam_cmd_row* FindCameraCmd(const char* name);

    // Takes the game's camera manager (extension interface 9; none outside a client game).
    CCameraMgr(CGameBase* game, CSceneObject* scene_object);
    // Stops the sequence (pops what it pushed).
    ~CCameraMgr() override;
    using CGameObject::OnDestroy;
    using CSimObject::SetCmdList;

    const char* GetClassId() const override { return "game_camera_mgr"; }
    int RTTI() override { return 29; }

    // Pops what this object pushed, replaces the list (owned), clears the command in progress and
    // starts the sequence at its first command → 1.
    int SetCmdList(CCmdList* list) override;
    // Names of the camera table are accepted as they are; others as the game object checks them.
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    // The game object's update (0 ends here), then the sequence's steps for this frame; a
    // finished sequence logs "cmd seq \"%s\" finished" and stops → 1.
    int OnUpdate(float time, float step) override;
    // Stops the sequence, then the game object's end.
    void OnDestroy(CGameBase* game) override;
    // One step of the sequence: 0 when the list is exhausted; else 1 with *wait telling whether
    // this frame's processing ends.
    int Step(float time, float step, int* wait);

    int IsRunning() const { return m_running; }
    int32_t GetPushedCount() const { return m_pushed; }
    int32_t GetCmdIndex() const { return m_cmd_index; }
    CGameCameraMgr* GetCameraMgr() const { return m_cam_mgr; }

private:
    // The command in progress.
    struct t_cmd_state {
        const t_cam_cmd_row* row = nullptr;
        CSharedStr name[2];
        float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float start = 0.0f;
        int started = 0;
    };

    // Pops every controller this object pushed.
    void PopPushed();
    // Pops, deletes the list and clears the command in progress.
    void StopSequence();
    // Starts the command at m_cmd_index → 0 when the list is exhausted, else 1 (a command that
    // needs running becomes current).
    int StartCommand(float time);
    // Reads the row's parameters into the state → 1; 0 for a missing or mistyped one.
    int ReadParams(int32_t index, float time);
    // Runs the current command → 1 when it finished.
    int RunCurrent(float time, float step);
    int RunInterpolation(float time);
    int RunFollowAnimation(float time, float step);
    // Counts a controller pushed by the manager's answer.
    void CountPush(int pushed);
    // The text of the name parameter: its expression's string result when it has one, else the text.
    std::string NameParam(const char* text);

    int m_running = 0;
    std::unique_ptr<CCmdList> m_cmd_list;
    int32_t m_cmd_index = 0;
    int32_t m_pushed = 0;
    t_cmd_state m_cmd_state;
    t_cmd_state* m_current = nullptr;
    CGameCameraMgr* m_cam_mgr = nullptr;
};
