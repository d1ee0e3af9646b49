// Running a camera script: the camera at a time, the label queries and the run state.
#include "game/camera/scripted/cam_script.h"

#include "core/entity/entity.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "game/game_imports.h"
#include "script/compile/script_variable.h"
#include "script/expr/value_texts.h"
#include "script/object/script_object.h"

#include <algorithm>

namespace {

constexpr const char* kWho = "CSInterpret::GetCamera():";
constexpr int32_t kMaxCallValues = 64;
constexpr size_t kCallBuffer = 2048;

CGameSceneObjectIface* FindSceneObject(IScriptScene* scene, const std::string& name)
{
    return scene ? QueryCoreIface<CGameSceneObjectIface>(scene->FindObjectByName(name.c_str())) : nullptr;
}

// Reads the next token when it is one of the number kinds → true with its value.
bool ReadNumber(CIStream* stream, double* value)
{
    // The token is used up even when its kind is wrong, and value is then left alone. The number
    // has to be taken before Clear.
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_INTEGER || token.kind == TK_REAL || token.kind == TK_REALD;
    if (ok)
        *value = token.kind == TK_INTEGER ? double(token.value.i) : token.value.d;
    token.Clear();
    return ok;
}

// Consumes one token whatever its kind; value is written on a match only.
bool ReadKind(CIStream* stream, int kind, int32_t* value = nullptr)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    if (ok && value)
        *value = token.value.i;
    token.Clear();
    return ok;
}

}  // namespace

// Reads the camera object as it is now, unlike the path keys, which were fixed at load. On 0 the
// view is unchanged.
int CSInterpret::ReadCameraInfo(IScriptScene* scene, const std::string& name, t_view* view)
{
    ICameraDesc* info = scene ? QueryCoreIface<ICameraDesc>(scene->FindObjectByName(name.c_str())) : nullptr;
    if (!info)
        return 0;
    view->position = info->GetCameraPosition();
    view->target = info->GetCameraTarget();
    view->roll = info->GetCameraRoll();
    return 1;
}

// Walks the commands from the label on every call, taking each finished duration off the time
// until one command contains what is left. With STAY a 10 then MOVE a b 10 and time 12, the STAY
// uses up 9 and the MOVE is evaluated 3 into its path. Returns 0 when there is no view to show.
int CSInterpret::Execute(IScriptScene* scene, const char* label, float time, t_view* view)
{
    // Set before any return, because the caller reads finished even after a 0. A running MOVE sets
    // no roll, so it keeps this 0 or the roll of the last position passed.
    view->finished = 0;
    view->roll = 0.0f;
    const auto found = label ? m_labels.find(label) : m_labels.end();
    if (found == m_labels.end())
        return 0;
    float t = time + m_time_offset;
    for (size_t i = size_t(found->second); i < m_commands.size(); ++i) {
        t_command& command = m_commands[i];
        switch (command.kind) {
        case CMD_MOVE: {
            // At exactly the duration the MOVE still counts as running. Once passed, it leaves its
            // end position in the view, which is what a following HALT, WAITFOR or the end of the
            // script shows.
            if (t > command.duration) {
                if (!ReadCameraInfo(scene, command.second, view))
                    return 0;
                t -= command.duration;
                break;
            }
            t_view unused;
            // The glide itself comes from the stored keys; this only checks that both camera
            // objects still exist.
            if (!ReadCameraInfo(scene, command.first, &unused) || !ReadCameraInfo(scene, command.second, &unused))
                return 0;
            float values[t_cam_key::kValues];
            const CCamPath& path = m_paths[size_t(command.path)];
            // The path may span several MOVEs, so the time within this one is shifted by its
            // start: 3 into a MOVE with path_start 9 evaluates at 12. A negative time is held at
            // the start.
            if (!path.Evaluate(std::max(t, 0.0f) + command.path_start, values))
                return 0;
            view->position = Vec3(values[0], values[1], values[2]);
            // Looked up at each step, so the camera follows an object that moves. If it is not
            // found, the path's own direction is used.
            CGameSceneObjectIface* look_at = command.look_at.empty() ? nullptr : FindSceneObject(scene, command.look_at);
            if (look_at) {
                view->target = look_at->GetWorldMatrix().GetTranslation();
            } else {
                // The path yields angles while the view wants a target, so a point one unit ahead
                // stands for the direction.
                CCamera camera;
                camera.SetFromAngles(view->position, values[t_cam_key::YAW], values[t_cam_key::PITCH], 0.0f);
                view->target = camera.GetPointAhead(1.0f);
            }
            return 1;
        }
        case CMD_STAY:
            if (t <= command.duration) {
                if (!ReadCameraInfo(scene, command.first, view))
                    return 0;
                if (CGameSceneObjectIface* look_at =
                        command.look_at.empty() ? nullptr : FindSceneObject(scene, command.look_at))
                    view->target = look_at->GetWorldMatrix().GetTranslation();
                return 1;
            }
            // A STAY already passed is still read, so that the view holds its position if nothing
            // later replaces it.
            if (!ReadCameraInfo(scene, command.first, view)) {
                Error("%s: cmd STAY : error executing. Unknown camera position \"%s\". Halted.", kWho,
                      command.first.c_str());
                view->finished = 1;
                return 1;
            }
            t -= command.duration;
            break;
        case CMD_HALT:
            view->finished = 1;
            return 1;
        case CMD_CALL:
            // Since each step walks from the label again, done is what keeps the event from firing
            // every frame. It is set even when the call fails, so an error is printed once and not
            // retried.
            if (!command.done) {
                if (m_game)
                    RunCall(scene, command);
                command.done = 1;
            }
            break;
        case CMD_WAITFOR:
            if (RunWaitFor(command, t, view))
                return 1;
            break;
        default:
            break;
        }
    }
    // Running off the last command ends the script like a HALT.
    view->finished = 1;
    return 1;
}

// Each failure prints an error and gives up the call without stopping the script.
void CSInterpret::RunCall(IScriptScene* scene, t_command& command)
{
    CGameSceneObjectIface* scene_object = FindSceneObject(scene, command.first);
    if (!scene_object) {
        Error("%s: cmd CALL : cannot find object \"%s\"", kWho, command.first.c_str());
        return;
    }
    CEntity* entity = scene_object->GetEntity();
    if (!entity) {
        Error("%s: cmd CALL: object \"%s\" has no entity", kWho, command.first.c_str());
        return;
    }
    CScriptValue values[kMaxCallValues];
    char buffer[kCallBuffer];
    int32_t count = 0;
    // The params stay plain text until the CALL is reached, so a mistake in them shows up here and
    // not at load.
    if (!ParseScriptValues(command.params.c_str(), values, kMaxCallValues, buffer, sizeof(buffer), &count)) {
        Error("%s: cmd CALL: error parsing params \"%s\"", kWho, command.params.c_str());
        return;
    }
    CScriptValue result;
    if (!entity->InvokeEvent(command.second.c_str(), values, count, &result, 0))
        Error("%s: cmd CALL: error invoking entity event \"%s\"::\"%s\"", kWho, command.first.c_str(),
              command.second.c_str());
}

// Returns 1 to stop the walk at this command and 0 to go on past it. A missing variable or one
// that is not an integer finishes the script.
int CSInterpret::RunWaitFor(t_command& command, float t, t_view* view)
{
    if (command.done || !m_game)
        return 0;
    CGameSimObjectIface* game_object = m_game->FindGameObject(command.first.c_str());
    CScriptObject* script = game_object ? game_object->GetScriptObject() : nullptr;
    const CScriptVariable* variable = script ? script->GetGlobalValue(command.second.c_str()) : nullptr;
    if (!variable) {
        Error("%s: cmd WAITFOR : object \"%s\" has no global variable \"%s\", halted", kWho, command.first.c_str(),
              command.second.c_str());
        view->finished = 1;
        return 1;
    }
    if (variable->m_type != SVT_INT) {
        Error("%s: cmd WAITFOR : object \"%s\" : invalid variable \"%s\" type, halted", kWho, command.first.c_str(),
              command.second.c_str());
        view->finished = 1;
        return 1;
    }
    // The wait starts at the first step that reaches it (the start is -1 until then).
    if (command.wait_start < 0.0f)
        command.wait_start = t;
    // The wait is taken out of the script time. After a STAY of 9, a wait reached at time 9.5
    // starts at 0.5; if it ends at 14.5, the offset drops by 5, and time 14.6 then counts as 9.6.
    // The walk still stops here for this step.
    if (variable->m_value.i == 1) {
        command.done = 1;
        m_time_offset -= t - command.wait_start;
    }
    return 1;
}

// Uses the same boundary as Execute but ignores time spent in WAITFOR. With two commands of 9,
// time 9 gives the first line and 12 the second. Reaching a HALT gives its line; time past the
// last command gives -1.
int32_t CSInterpret::GetLineAtTime(const char* label, float time)
{
    const auto found = label ? m_labels.find(label) : m_labels.end();
    if (found == m_labels.end())
        return -1;
    for (size_t i = size_t(found->second); i < m_commands.size(); ++i) {
        const t_command& command = m_commands[i];
        if (command.kind == CMD_HALT)
            return command.line;
        if (command.kind == CMD_MOVE || command.kind == CMD_STAY) {
            time -= command.duration;
            if (time <= 0.0f)
                return command.line;
        }
    }
    return -1;
}

int32_t CSInterpret::GetLabelLine(const char* label)
{
    const auto found = label ? m_labels.find(label) : m_labels.end();
    return found == m_labels.end() ? -1 : m_commands[size_t(found->second)].line;
}

// Adds up to the first HALT, running on through later labels. Waits are not counted.
float CSInterpret::GetLabelDuration(const char* label)
{
    const auto found = label ? m_labels.find(label) : m_labels.end();
    if (found == m_labels.end())
        return 0.0f;
    float duration = 0.0f;
    for (size_t i = size_t(found->second); i < m_commands.size() && m_commands[i].kind != CMD_HALT; ++i) {
        if (m_commands[i].kind == CMD_MOVE || m_commands[i].kind == CMD_STAY)
            duration += m_commands[i].duration;
    }
    return duration;
}

// Appends to the list without emptying it first.
void CSInterpret::EnumLabels(std::vector<std::string>* labels)
{
    for (const auto& entry : m_labels)
        labels->push_back(entry.first);
}

std::string CSInterpret::GetLabelAtLine(int32_t line)
{
    size_t first = 0;
    while (first < m_commands.size() && m_commands[first].line < line)
        ++first;
    if (first == m_commands.size())
        return "";
    // Counts down from first to 0 inclusive without the unsigned index wrapping.
    for (size_t i = first + 1; i-- > 0;) {
        if (!m_commands[i].label.empty())
            return m_commands[i].label;
    }
    return "";
}

// Clears the run state only; commands, labels and paths stay loaded.
void CSInterpret::Reset()
{
    for (t_command& command : m_commands) {
        command.done = 0;
        command.wait_start = -1.0f;
    }
    m_time_offset = 0.0f;
}

// The state carries no command names or count, so the script that wrote it must already be loaded.
// Returning 0 partway leaves the values read so far in place.
int CSInterpret::ReadState(CIStream* stream)
{
    double offset = 0.0;
    if (!ReadKind(stream, TK_LBRACE) || !ReadKind(stream, TK_INTEGER) || !ReadNumber(stream, &offset))
        return 0;
    m_time_offset = float(offset);
    for (t_command& command : m_commands) {
        if (command.kind != CMD_CALL && command.kind != CMD_WAITFOR)
            continue;
        if (!ReadKind(stream, TK_INTEGER, &command.done))
            return 0;
        double start = 0.0;
        if (command.kind == CMD_WAITFOR) {
            if (!ReadNumber(stream, &start))
                return 0;
            command.wait_start = float(start);
        }
    }
    return ReadKind(stream, TK_RBRACE) ? 1 : 0;
}

// Must write the fields in the order ReadState expects them. The first failed write ends the loop,
// but the block is closed either way.
int CSInterpret::WriteState(COStream* stream)
{
    stream->BeginBlock();
    int ok = stream->WriteInt(1) && stream->WriteFloat(m_time_offset);
    for (const t_command& command : m_commands) {
        if (!ok)
            break;
        if (command.kind == CMD_CALL)
            ok = stream->WriteInt(command.done);
        else if (command.kind == CMD_WAITFOR)
            ok = stream->WriteInt(command.done) && stream->WriteFloat(command.wait_start);
    }
    stream->EndBlock();
    return ok ? 1 : 0;
}
