// CSInterpret: the interpreter of camera scripts. A camera script directs a camera through a
// scene by naming its camera-info objects: glide from one to another along a smooth path (MOVE),
// stay at one (STAY), wait for a game object's script variable (WAITFOR), fire an entity event
// (CALL), stop (HALT). Load checks the script against the scene and prepares the glide paths;
// Execute answers, for a label and the time since it started, where the camera is and what it
// looks at. The done, satisfied and wait-start values and the time offset are the run state.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "game/camera/scripted/cam_path.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;
class CGameBase;
class CIStream;
class COStream;
class CSource;
class IScriptScene;

class CSInterpret : public CBaseObject {
public:
    enum ECommand : int32_t { CMD_MOVE = 0, CMD_STAY = 1, CMD_HALT = 2, CMD_CALL = 3, CMD_WAITFOR = 4 };

    // Codes of the load error record.
    enum EError : int32_t {
        ERR_NONE = 0,
        ERR_UNKNOWN_POSITION = 1,
        ERR_CANNOT_OPEN = 2,
        ERR_SYNTAX = 3,
        ERR_LABEL_COLON = 4,
        ERR_DURATION = 5,
        ERR_STAY_POSITION = 6,
        ERR_MOVE_FROM = 7,
        ERR_MOVE_TO = 8,
        ERR_LABEL_TWICE = 9,
    };
    struct t_error {
        int32_t code = ERR_NONE;
        int32_t line = 0;   // zero-based
        std::string text;
    };

    // One command with its source line and the label before it (empty when none).
    struct t_command {
        int32_t kind = CMD_HALT;
        int32_t line = 0;
        std::string label;
        std::string first;      // MOVE from, STAY position, CALL and WAITFOR object
        std::string second;     // MOVE to, CALL event, WAITFOR variable
        std::string look_at;    // MOVE and STAY
        std::string further;    // MOVE and STAY: stored, without effect
        std::string params;     // CALL parameter text
        float duration = 0.0f;  // MOVE and STAY, seconds (as written × 0.9)
        int32_t path = -1;      // MOVE: its glide path and its start time on it
        float path_start = 0.0f;
        int32_t done = 0;       // CALL done, WAITFOR satisfied
        float wait_start = -1.0f;
    };

    // The camera at a time, as Execute answers it.
    struct t_view {
        Vec3 position;
        Vec3 target;
        float roll = 0.0f;
        int32_t finished = 0;
    };

    // The game runs CALL and WAITFOR (null: they pass); the core opens the script files.
    CSInterpret(CGameBase* game, CEngineCore* core) : m_game(game), m_core(core) {}

    // The run state in one block: 1, the time offset, per CALL its done flag and per WAITFOR its
    // satisfied flag and start time → 1; 0 at the first token of the wrong kind or failed write.
    virtual int ReadState(CIStream* stream);
    virtual int WriteState(COStream* stream);
    // Parses the file (an engine path opened through the core's file system), builds the label
    // table and prepares the paths → 1; 0 with the error record filled and nothing kept.
    virtual int Load(IScriptScene* scene, const char* file, t_error* error);
    // Load from an open character source (the name only names it in messages).
    int LoadSource(IScriptScene* scene, CSource* source, t_error* error);
    // The camera for the label at the time since it started → 1; 0 for an unknown label or a
    // position that no longer names a camera-info object.
    virtual int Execute(IScriptScene* scene, const char* label, float time, t_view* view);
    // The line of the command active at the time (waits and the offset ignored), -1 when none.
    virtual int32_t GetLineAtTime(const char* label, float time);
    // The line of the labelled command, -1 when unknown.
    virtual int32_t GetLabelLine(const char* label);
    // The MOVE and STAY durations from the label to the first HALT or the end; 0 when unknown.
    virtual float GetLabelDuration(const char* label);
    // Appends every label in name order.
    virtual void EnumLabels(std::vector<std::string>* labels);
    // The label of the nearest labelled command at or before the first command on or after the
    // line; empty when none.
    virtual std::string GetLabelAtLine(int32_t line);
    // Clears the CALL and WAITFOR flags, the wait starts (back to -1) and the time offset.
    virtual void Reset();

    const std::vector<t_command>& GetCommands() const { return m_commands; }
    const std::vector<CCamPath>& GetPaths() const { return m_paths; }
    float GetTimeOffset() const { return m_time_offset; }

private:
    int Parse(CSource* source, t_error* error);
    int BuildLabels(t_error* error);
    int BuildPaths(IScriptScene* scene, t_error* error);
    void Clear();
    // CALL: the entity event with the parameter text, once per reset.
    void RunCall(IScriptScene* scene, t_command& command);
    // WAITFOR at script time t → 1 while it holds the walk (or halts it), 0 when it passes.
    int RunWaitFor(t_command& command, float t, t_view* view);
    // The position, target and roll of the camera-info object → 1, 0 when the name names none.
    static int ReadCameraInfo(IScriptScene* scene, const std::string& name, t_view* view);

    CGameBase* m_game;
    CEngineCore* m_core;
    std::vector<t_command> m_commands;
    std::map<std::string, int32_t> m_labels;
    std::vector<CCamPath> m_paths;
    float m_time_offset = 0.0f;
};

// A camera-info object's key: position, yaw and pitch of the direction to its target (pitch
// clamped to ±89°), the rest 0 and the ease 1.
t_cam_key MakeCameraKey(const Vec3& position, const Vec3& target, float time);
