// What the NPC tells designers and its script: decision comments in the log
// (only with "debug_log" set), custom comments raised to the script, the
// multi-line debug text shown beside the character and the AI state dump.
#include "npc/agent/custom_agent.h"

#include "npc/ai/ai_fsm.h"
#include "scene/object/group_obj.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Formatted texts are cut to this many bytes.
constexpr size_t kCommentBuffer = 1024;
constexpr uint32_t kCommentColour = 0xffff;
constexpr uint32_t kDumpRuleColour = 0xffff00;
constexpr uint32_t kDumpMetataskColour = 0xff00;
constexpr const char* kDumpRule = "--------------------------------------";
// Greatest distance, in world units, at which GetDebugText still shows the held palpost.
constexpr float kPalpostReach = 2.0f;
// The same task code that EndTask("fire") interrupts in custom_agent_dispatch.cpp.
constexpr int32_t kDebugFireTask = 5;

// A comment's code is its index here, counted from 0, so the order is part of the interface: a
// line put in the middle would shift the code of each line after it. Entries 43 (change of stance)
// and 46 (collision) hold a %s, and CommentText names those two numbers.
const char* const kDecisionComments[] = {
    "I have decided for 'Simple Fire'.",
    "I have decided for 'Sniper Mode'.",
    "I have decided for 'Grenade Throw'.",
    "I have decided for 'Crosshair avoid'.",
    "I have decided for 'Shot over cover'.",
    "I have decided for 'Step out from cover'.",
    "I have decided for 'Lean and Fire'.",
    "I have decided for 'Lean and Grenade Throw'.",
    "I have decided for 'Reload of weapon'.",
    "I have decided for waiting for a moment.",
    "I have found cover for action 'Step Out From Cover'.",
    "I'm already in safe cover for action 'Step Out From Cover'.",
    "I've not found cover for action 'Step Out From Cover'.",
    "Cover for action 'Step Out From Cover' is no more safe.",
    "There is no more visibility to opponent from fire place of task 'Step Out From Cover'.",
    "Location for 'Step out from cover' is out of distance range. Terminate 'Step out from cover'.",
    "I have found palpost from where I will 'lean and fire' to opponent.",
    "I've not found palpost for 'Lean and Fire'.",
    "Palpost for 'Lean and Fire' is not good enough more.",
    "I cannot shoot to opponent - there is no visibility ('Lean and Fire' action).",
    "Place for 'Simple Fire' found.",
    "Place for 'Simple Fire' not found.",
    "I cannot move to place for 'simple fire' to opponent.",
    "I have changed place for 'simple fire', because there is no visibility to opponent more.",
    "I have stopped movement to 'simple fire', because there is no visibility to opponent more.",
    "I have decided for 'simple fire' from crouch.",
    "I have decided for 'simple fire' from stand.",
    "Location for 'simple fire' is out of distance range. Terminate 'Simple fire'.",
    "No weapon for executing 'Simple fire' - wait a moment.",
    "I have found palpost from where I will 'lean and throw grenade' to opponent.",
    "I've not found palpost for 'Lean and Grenade'.",
    "Palpost for 'Lean and Grenade' is not good enough more.",
    "I have found palpost from where I will 'Shot over Cover' to opponent.",
    "I've not found palpost for 'Shot over Cover'.",
    "Place for 'Shot over Cover' is not safe anymore.",
    "Location for 'Shot over cover' is out of distance range. Terminate 'Shot over cover'.",
    "Agent is too far from waypoint for 'Shot over cover'. Terminate 'Shot over cover'.",
    "I cannot find target (or target point) for sniping.",
    "Threat reaction choosen: Manoeuvre.",
    "Threat reaction choosen: Throw threat away.",
    "Threat reaction choosen: Ignore threat.",
    "Don't fire because there is not visibility to the target.",
    "Fire to hazard close to opponent.",
    "I have decided for change of stance - %s",
    "Move distance is too short - I skipped movement.",
    "Could not throw grenade - I'm not kamikaze...",
    "Could not throw grenade - there is no trajectory to target position - collision with '%s'",
    "Could not throw grenade - there is no trajectory to target position",
    "I use very small radius for search of location for cover and fire, because I'm static.",
    "I've decided to reload weapon.",
    "I stop movement with success.",
    "I cannot move - path doesn't exist.",
    "I found hidden place.",
    "I'm moving into place with visibility to hidden place.",
    "I'm guarding and observing hidden place.",
    "Leader is too close - look at him.",
};
// Taken from the table, so a line added at the end is accepted by the range test in CommentText
// without further change.
constexpr int32_t kCommentCount = int32_t(std::size(kDecisionComments));

// Types count from 1: 1 gives "Rear" and 3 gives "Mobster", while 0 and 4 fall outside and give
// the undefined text.
const char* FightModelName(int32_t model)
{
    static const char* const kModels[3] = {"Rear", "Scout", "Mobster"};
    return model >= 1 && model <= 3 ? kModels[model - 1] : "Undefined fight model";
}

// Sides count from 2, hence the shift: side 2 reads entry 0, "Common Player", and side 9 reads
// entry 7, "Enemy killer".
const char* GameSideName(int32_t side)
{
    static const char* const kSides[8] = {"Common Player", "Common Enemy", "Narcos Group A", "Narcos Group B",
                                          "DEA",           "Civil",        "DEA killer",     "Enemy killer"};
    return side >= 2 && side <= 9 ? kSides[side - 2] : "Undefined game side";
}

// The numbering is the one ChangeBehaviourMode switches on, so the two must stay in step.
const char* BehaviourModeName(int32_t mode)
{
    static const char* const kModes[6] = {"IDLE", "DANGER", "DISTURB", "ALERT", "FIGHT", "DEATH"};
    return mode >= 0 && mode <= 5 ? kModes[mode] : "UNKNOWN";
}

// The idle-animation line's name after "anim = " ("UNKNOWN" for an index without one).
std::string IdleAnimationName(int32_t index)
{
    static const char* const kNamed[23] = {
        "LEGS_NORMAL", "LEGS_FIGHT1", "LEGS_FIGHT2", "TILT_LEFT", "TILT_RIGHT", "TILTCROUCH_LEFT",
        "TILTCROUCH_RIGHT", "TILTPREPARE_LEFT", "TILTPREPARE_RIGHT", "TILTPREPARECROUCH_LEFT",
        "TILTPREPARECROUCH_RIGHT", "TILT2_LEFT", "TILT2_RIGHT", "TILT3_LEFT", "TILT3_RIGHT", "TILTCROUCH3_LEFT",
        "TILTCROUCH3_RIGHT", "TILTPREPARE3_LEFT", "TILTPREPARE3_RIGHT", "TILTPREPARECROUCH3_LEFT",
        "TILTPREPARECROUCH3_RIGHT", "JUMP_UP", "JUMP_DOWN"};
    static const char* const kPoses[3] = {"STAND", "KNEELING", "CROUCH"};
    if (index >= 0 && index <= 22)
        return std::string("IDLE_DEFAULT_") + kNamed[index];
    // Nine indices cover three poses with three variants each: the quotient picks the pose, the
    // remainder plus 1 the variant. Index 27 gives 27 - 23 = 4, so pose 1 and variant 2:
    // "IDLE_DEFAULT_KNEELING_2".
    if (index >= 23 && index <= 31)
        return std::string("IDLE_DEFAULT_") + kPoses[(index - 23) / 3] + "_" + std::to_string((index - 23) % 3 + 1);
    // Same split, starting at 36: index 44 gives 8, so pose 2 and variant 3, "SHOOT_CROUCH_3".
    // Indices 32 to 35 belong to no range and end as "UNKNOWN".
    if (index >= 36 && index <= 44)
        return std::string("SHOOT_") + kPoses[(index - 36) / 3] + "_" + std::to_string((index - 36) % 3 + 1);
    return "UNKNOWN";
}

// Declared apart from its definition because GCC does not accept the attribute in this place on a
// definition. It lets the compiler check each call's arguments against its format.
void AppendDebugLine(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendDebugLine(std::string* text, const char* format, ...)
{
    // The limit holds for one call, not for the whole text: up to 1023 characters and the
    // terminator. A longer line loses its tail, including a closing newline.
    char line[kCommentBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    *text += line;
}

}  // namespace

std::string CCustomAgent::CommentText(int32_t code, const char* argument)
{
    // Must come before any use of the table. Negative codes and those past the end get a fixed
    // text instead of an out-of-range read.
    if (code < 0 || code >= kCommentCount)
        return "NO COMMENT";
    // Only these two entries are run through snprintf; the others are returned as they stand and
    // ignore the argument. A new table line with a placeholder needs its index added here, or the
    // %s would appear in the log.
    if (code != 43 && code != 46)
        return kDecisionComments[code];
    char text[kCommentBuffer];
    // A null argument becomes an empty string, since passing null for %s is undefined.
    std::snprintf(text, sizeof(text), kDecisionComments[code], argument ? argument : "");
    return text;
}

bool CCustomAgent::Comment(float time, int32_t code, const char* text)
{
    // Tested here as well as in CommentLog, so that no text is built while logging is off.
    if (m_tuning[T_DEBUG_LOG].AsInt() == 0)
        return false;
    return CommentLog(time, kCommentColour, CommentText(code, text).c_str());
}

// Also usable directly for free text, which is why it tests the setting itself. Returns true only
// when a line was printed.
bool CCustomAgent::CommentLog(float time, uint32_t colour, const char* text)
{
    if (m_tuning[T_DEBUG_LOG].AsInt() == 0)
        return false;
    // The text goes in as an argument, not as the format, so percent signs in it are printed
    // unchanged.
    Print(colour, "'%s' - %.3f - '%s'", GetName(), time, text ? text : "");
    return true;
}

// Does not look at "debug_log": the script gets the comment with logging off too. The code is
// passed on as given, without the table's range test, and a null text arrives as an empty string.
void CCustomAgent::RaiseCustomComment(float /*time*/, int32_t code, const char* text)
{
    m_events[EV_CUSTOM_COMMENT].pcall(1, {CScriptValue::Int(code), CScriptValue::String(text ? text : "")});
}

// Prints whatever "debug_log" says, unlike Comment and CommentLog.
void CCustomAgent::DumpAIState()
{
    Print(kDumpRuleColour, "%s", kDumpRule);
    if (CAI_Metatask* active = I_AI_FSM->GetActiveMetatask())
        Print(kDumpMetataskColour, "Metatask - '%s' - enabled", active->GetName());
    else
        Print(kDumpMetataskColour, "No metatask enabled");
    Print(kDumpRuleColour, "%s", kDumpRule);
}

// Returns 1 when there is something to show. For an object that is not activated it returns 0 with
// the text emptied and the colour left untouched, so the caller should read the colour only after
// a 1.
int CCustomAgent::GetDebugText(std::string* text, uint32_t* colour)
{
    text->clear();
    if (!m_custom_object->IsActivated())
        return 0;
    *colour = m_debug_colour;
    // A dead agent shows its name alone; the lines below describe a living one.
    if (!IsAliveAgent()) {
        AppendDebugLine(text, "%s\n", GetName());
        return 1;
    }
    AppendDebugLine(text, "%s / %s / %s\n", GetName(), FightModelName(m_tuning[T_AGENT_TYPE].AsInt()),
                    GameSideName(m_custom_object->GetGameSide()));
    if (GetEnemyGroup()) {
        const char* group = m_tuning[T_GROUP_ID].AsString();
        AppendDebugLine(text, "Enemy group  = '%s'\n", group ? group : "");
    }
    const Vec3 position = GetWorldMatrix().GetTranslation();
    // The follow flag decides, not the handle. EndTask("follow") clears only the flag, so m_leader
    // may still refer to the former leader, who must not be listed.
    if (CGameObject* leader = m_follow_enabled ? m_leader.Get() : nullptr)
        AppendDebugLine(text, "Follow '%s' - act dist = %.1f, range = (%.1f, %.1f)\n", leader->GetName(),
                        Vec3Length(Vec3Sub(leader->GetWorldMatrix().GetTranslation(), position)),
                        m_tuning[T_FOLLOWER_MIN_DIST].AsFloat(), m_tuning[T_FOLLOWER_MAX_DIST].AsFloat());
    // A group of sectors takes precedence; the single sector is looked at only when there is no
    // group. The group's name comes from the object, the sector's from the agent's property.
    if (CGroupObj* sectors = GetSectorGroup()) {
        AppendDebugLine(text, "Group of sectors - '%s'\n", sectors->GetName() ? sectors->GetName() : "");
    } else if (GetSector()) {
        const char* sector = m_tuning[T_SECTOR_ID].AsString();
        AppendDebugLine(text, "Sector - '%s'\n", sector ? sector : "");
    }
    AppendDebugLine(text, "Health = %.3f\n", m_custom_object->GetHealth());
    if (m_tuning[T_ENABLE_HEAD_SHOTS].AsInt() == 0)
        *text += "Headshots DISABLED !!!";
    const uint32_t senses = m_custom_object->GetSensationMask();
    if (senses == CCustomObjectIface::kSenseAll) {
        *text += "Senses = Completely ON\n";
    } else if (senses == 0) {
        *text += "Senses = Completely OFF\n";
    } else {
        // Reached only for a mixed mask, where each sense that is switched off gets its own line.
        if (!(senses & CCustomObjectIface::kSenseVision))
            *text += "Senses = Visual OFF\n";
        if (!(senses & CCustomObjectIface::kSenseHearing))
            *text += "Senses = Audio OFF\n";
        if (!(senses & CCustomObjectIface::kSenseDamage))
            *text += "Senses = Damage OFF\n";
    }
    AppendDebugLine(text, "Behaviour mode = %s\n", BehaviourModeName(m_behaviour_mode));
    if (CAI_Metatask* active = I_AI_FSM->GetActiveMetatask())
        AppendDebugLine(text, "Metatask = '%s' %s\n", active->GetName(), active->GetDescription());
    Vec3 point;
    if (IsLookAtActive()) {
        // With a target object its name is shown; without one, the coordinates left in point are
        // printed. Facing below works the same way.
        if (CGameObject* target = GetLookAtTargetObject(&point))
            AppendDebugLine(text, "Look at target '%s'\n", target->GetName());
        else
            AppendDebugLine(text, "Look at pos '%.3f, %.3f, %.3f'\n", point.x, point.y, point.z);
    }
    if (IsFacingTargetValid()) {
        if (CGameObject* target = GetFacingTargetObject(&point))
            AppendDebugLine(text, "Facing to target '%s'\n", target->GetName());
        else
            AppendDebugLine(text, "Facing to pos '%.3f, %.3f, %.3f'\n", point.x, point.y, point.z);
    }
    if (IsAiming()) {
        if (CGameObject* target = GetAimTargetObject()) {
            AppendDebugLine(text, "Aiming to target '%s'\n", target->GetName());
        } else {
            // Cleared first because point may still hold the look-at or facing position from the
            // blocks above.
            point = Vec3();
            GetAimTargetWorldCoords(&point);
            AppendDebugLine(text, "Aiming to pos '%.3f, %.3f, %.3f'\n", point.x, point.y, point.z);
        }
    }
    CAI_Task* fire = I_AI_FSM->GetTask(kDebugFireTask);
    // The machine may have no task under this code, so the pointer is tested before the flag. The
    // name printed next is that of the current aim target, not something read from the task.
    if (fire && fire->m_task_enabled) {
        if (CGameObject* target = GetAimTargetObject())
            AppendDebugLine(text, "Fire enabled - %s\n", target->GetName());
        else
            *text += "Fire enabled\n";
    }
    AppendDebugLine(text, "anim = %s'\n", IdleAnimationName(m_act_idle_animation).c_str());
    AppendDebugLine(text, "Crouch coeff = %.3f'\n", GetCrouch());
    // The handle can outlast the agent's stay at the place, so distance decides as well: a palpost
    // 1.5 units away is listed, one 3 units away is not.
    CGameObject* palpost = m_holded_location.palpost.Get();
    if (palpost && Vec3Length(Vec3Sub(palpost->GetWorldMatrix().GetTranslation(), position)) <= kPalpostReach)
        AppendDebugLine(text, "Palpost = %s\n", palpost->GetName());
    return 1;
}
