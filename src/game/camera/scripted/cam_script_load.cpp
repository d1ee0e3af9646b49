// Loading a camera script: parsing, the label table and the glide paths.
#include "game/camera/scripted/cam_script.h"

#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/source_f.h"
#include "game/camera/scripted/cam_script_lexer.h"
#include "game/game_imports.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMaxPitch = 1.553343f;  // 89 degrees
// A duration of 10 in the script is stored as 9.0, and the path keys are timed with the scaled
// value.
constexpr double kDurationScale = 0.9;

// Needs a non-null error. Leaving out the text empties whatever an earlier failure put there.
void SetError(CSInterpret::t_error* error, int32_t code, int32_t line, const std::string& text = "")
{
    error->code = code;
    error->line = line;
    error->text = text;
}

// Lets CALL and WAITFOR take bare words as well as quoted ones. A name spelled like a keyword has
// to be quoted, since a bare one gets the keyword's kind.
bool IsName(const t_cam_token& token) { return token.kind == CTK_STRING || token.kind == CTK_IDENTIFIER; }

bool IsDuration(const t_cam_token& token)
{
    return (token.kind == CTK_INTEGER || token.kind == CTK_REAL) && std::isfinite(token.Number());
}

ICameraDesc* FindCameraInfo(IScriptScene* scene, const std::string& name)
{
    return scene ? QueryCoreIface<ICameraDesc>(scene->FindObjectByName(name.c_str())) : nullptr;
}

}  // namespace

// Turns a position and target into angles, so the distance to the target is lost. From (0,0,0) to
// (1,1,0) the horizontal length is 1, the yaw 0 and the pitch atan2(1,1), about 0.785.
t_cam_key MakeCameraKey(const Vec3& position, const Vec3& target, float time)
{
    t_cam_key key;
    key.v[t_cam_key::POS] = position.x;
    key.v[t_cam_key::POS + 1] = position.y;
    key.v[t_cam_key::POS + 2] = position.z;
    const Vec3 direction = Vec3Sub(target, position);
    const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
    key.v[t_cam_key::YAW] = std::atan2(direction.z, direction.x);
    // A target straight above gives 1.5708, which is cut to 1.553343 so that the view direction
    // keeps a horizontal part for the yaw to act on.
    key.v[t_cam_key::PITCH] = std::clamp(std::atan2(direction.y, horizontal), -kMaxPitch, kMaxPitch);
    key.v[t_cam_key::EASE] = 1.0f;
    key.v[t_cam_key::TIME] = time;
    return key;
}

// The three containers go together: labels hold indices into the commands, and commands hold
// indices into the paths.
void CSInterpret::Clear()
{
    m_commands.clear();
    m_labels.clear();
    m_paths.clear();
    m_time_offset = 0.0f;
}

int CSInterpret::Load(IScriptScene* scene, const char* file, t_error* error)
{
    CMultiFileSystem* fs = m_core ? m_core->GetFileSystem() : nullptr;
    CSourceF source(fs);
    if (!fs || !file || !source.Open(file, 0)) {
        // LoadSource is not reached here, so the old script has to be dropped now or it would
        // outlive the failed load.
        Clear();
        Error("Cannot open camera script '%s'", file ? file : "");
        SetError(error, ERR_CANNOT_OPEN, 0, file ? file : "");
        return 0;
    }
    const int loaded = LoadSource(scene, &source, error);
    source.Close();
    return loaded;
}

// The stages run in this order because labels and paths are built from the finished command list.
// The first stage that fails stops the rest and leaves its own error in place.
int CSInterpret::LoadSource(IScriptScene* scene, CSource* source, t_error* error)
{
    Clear();
    SetError(error, ERR_NONE, 0);
    if (Parse(source, error) && BuildLabels(error) && BuildPaths(scene, error))
        return 1;
    Clear();
    return 0;
}

// Works with one token of lookahead: each case reads up to the first token it does not own and
// leaves it in next. For start: MOVE "a" "b" 10 "door" HALT, the MOVE takes "door" as look_at and
// HALT becomes the next command's token.
int CSInterpret::Parse(CSource* source, t_error* error)
{
    CCamScriptLexer lexer(source);
    t_cam_token token = lexer.Next();
    while (token.kind != CTK_END) {
        t_command command;
        // Only a bare identifier can be a label, and a command must follow its colon: the end
        // token there falls into the default case as a syntax error.
        if (token.kind == CTK_IDENTIFIER) {
            command.label = token.text;
            const t_cam_token colon = lexer.Next();
            if (colon.kind != CTK_COLON) {
                SetError(error, ERR_LABEL_COLON, colon.line);
                return 0;
            }
            token = lexer.Next();
        }
        command.line = token.line;
        t_cam_token next;
        switch (token.kind) {
        case CTK_MOVE:
        case CTK_STAY: {
            const bool move = token.kind == CTK_MOVE;
            command.kind = move ? CMD_MOVE : CMD_STAY;
            t_cam_token from = lexer.Next();
            if (from.kind != CTK_STRING) {
                SetError(error, move ? ERR_MOVE_FROM : ERR_STAY_POSITION, from.line);
                return 0;
            }
            command.first = from.text;
            if (move) {
                t_cam_token to = lexer.Next();
                if (to.kind != CTK_STRING) {
                    SetError(error, ERR_MOVE_TO, to.line);
                    return 0;
                }
                command.second = to.text;
            }
            const t_cam_token duration = lexer.Next();
            if (!IsDuration(duration)) {
                SetError(error, ERR_DURATION, duration.line);
                return 0;
            }
            command.duration = float(duration.Number() * kDurationScale);
            next = lexer.Next();
            // Both trailing strings are optional. A third one would be taken as the start of a
            // command and rejected as a syntax error.
            if (next.kind == CTK_STRING) {
                command.look_at = next.text;
                next = lexer.Next();
                if (next.kind == CTK_STRING) {
                    command.further = next.text;
                    next = lexer.Next();
                }
            }
            break;
        }
        case CTK_HALT:
            command.kind = CMD_HALT;
            next = lexer.Next();
            break;
        case CTK_CALL:
        case CTK_WAITFOR: {
            const bool call = token.kind == CTK_CALL;
            command.kind = call ? CMD_CALL : CMD_WAITFOR;
            // The operands are an object and an event for CALL, an object and a variable for
            // WAITFOR; the third slot, params, is read for CALL alone.
            std::string* arguments[] = {&command.first, &command.second, &command.params};
            for (int i = 0; i < (call ? 3 : 2); ++i) {
                const t_cam_token argument = lexer.Next();
                if (!IsName(argument)) {
                    SetError(error, ERR_SYNTAX, argument.line);
                    return 0;
                }
                *arguments[i] = argument.text;
            }
            next = lexer.Next();
            break;
        }
        default:
            SetError(error, ERR_SYNTAX, token.line);
            return 0;
        }
        m_commands.push_back(std::move(command));
        token = std::move(next);
    }
    return 1;
}

int CSInterpret::BuildLabels(t_error* error)
{
    for (size_t i = 0; i < m_commands.size(); ++i) {
        const t_command& command = m_commands[i];
        if (command.label.empty())
            continue;
        // emplace refuses a name already present, so the error carries the line of the second
        // command with that label.
        if (!m_labels.emplace(command.label, int32_t(i)).second) {
            SetError(error, ERR_LABEL_TWICE, command.line, command.label);
            return 0;
        }
    }
    return 1;
}

// Joins consecutive MOVEs into one path when each starts at the camera where the last one ended.
// MOVE a b 10 then MOVE b c 10 gives keys at 0, 9 and 18, with the second command's path_start at
// 9.
int CSInterpret::BuildPaths(IScriptScene* scene, t_error* error)
{
    ICameraDesc* previous_to = nullptr;  // the to-position of the MOVE just before, if any
    for (t_command& command : m_commands) {
        if (command.kind != CMD_MOVE) {
            // Any other command breaks the chain, so a later MOVE starts a new path even from the
            // same camera.
            previous_to = nullptr;
            continue;
        }
        ICameraDesc* from = FindCameraInfo(scene, command.first);
        ICameraDesc* to = from ? FindCameraInfo(scene, command.second) : nullptr;
        if (!from || !to) {
            const std::string& name = from ? command.second : command.first;
            Error("Error: Camera - unknown camera position '%s'", name.c_str());
            SetError(error, ERR_UNKNOWN_POSITION, command.line, name);
            return 0;
        }
        if (!previous_to || previous_to != from) {
            m_paths.emplace_back();
            m_paths.back().AddKey(MakeCameraKey(from->GetCameraPosition(), from->GetCameraTarget(), 0.0f));
        }
        CCamPath& path = m_paths.back();
        command.path = int32_t(m_paths.size()) - 1;
        command.path_start = path.GetLastTime();
        path.AddKey(MakeCameraKey(to->GetCameraPosition(), to->GetCameraTarget(), command.path_start + command.duration));
        previous_to = to;
    }
    // Done after the loop, because a following MOVE may still add a key to the path.
    for (CCamPath& path : m_paths)
        path.ComputeTangents();
    return 1;
}
