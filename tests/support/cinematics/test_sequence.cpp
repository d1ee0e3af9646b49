/*
 * Gives tests an animation sequence that notes its own events, and the entity definitions that
 * make this work. The definitions name handlers starting with "rec_"; when such an event fires,
 * its handler path comes to CVarCall, which stores the event with the time and position of that
 * moment. Other calls go to the real sequence, so playback behaves as usual. TakeEventNames then
 * returns the names gathered so far and starts afresh.
 */
#include "support/cinematics/test_sequence.h"

#include "foundation/ntuple/ntuple.h"

#include <cstring>

namespace cine_support {

// The handler prefix must stay the same as the one CVarCall tests for, otherwise the events fall
// through to the base class and are not recorded. The property paths name members such as
// "m_duration", so they have to follow any renaming there.
const char* const kRecordingSequenceDefs = R"(animation_sequence
{
    events
    {
        { event_id "OnBeginPlay" "" ntuple_handler "rec_OnBeginPlay" "" }
        { event_id "OnPreEnd" "" ntuple_handler "rec_OnPreEnd" "" }
        { event_id "OnEndReached" "" ntuple_handler "rec_OnEndReached" "" }
    }
    properties
    {
        { property_id "duration" "" property_type "FLOAT" "" property_ntuple "m_duration" "" }
        { property_id "fadeout_time" "" property_type "FLOAT" "" property_ntuple "m_fadeout_time" "" }
        { property_id "prevent_skip" "" property_type "BOOL" "" property_ntuple "m_prevent_skip" "" }
        { property_id "tmin" "" property_type "FLOAT" "" property_ntuple "m_tmin" "" }
        { property_id "tmax" "" property_type "FLOAT" "" property_ntuple "m_tmax" "" }
        { property_id "loop_mode" "" property_type "INT" "" property_ntuple "m_loop_mode" "" }
        { property_id "enable_cine_cam" "" property_type "BOOL" "" property_ntuple "m_enable_cine_cam" "" }
    }
}
)";

// Definitions for two controllers: visibility has a single bool track, while position has six
// separate float tracks, so each axis of place and rotation can be keyed by itself.
const char* const kTargetedControllerDefs = R"(anim_ctrl_visibility
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Visibility" "" }
    properties
    {
        { property_id "visible" "" property_animatable "animatable_param_bool" "" property_ui_widget "bool" "" property_ntuple "visible" "" }
    }
}
anim_ctrl_position
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Position" "" }
    properties
    {
        { property_id "posx" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "posx" "" }
        { property_id "posy" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "posy" "" }
        { property_id "posz" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "posz" "" }
        { property_id "rotx" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "rotx" "" }
        { property_id "roty" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "roty" "" }
        { property_id "rotz" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "rotz" "" }
    }
}
)";

bool CRecordingSequence::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* name = nullptr;
    // Only a path of exactly one item counts as a recorded event; a longer path goes to the base
    // class even if it begins with "rec_".
    if (path.GetSize() == 1 && path.GetString(0, &name) && name && std::strncmp(name, "rec_", 4) == 0) {
        // Skipping four characters turns "rec_OnPreEnd" into "OnPreEnd". Time and position are
        // read now, because they move on as the sequence plays. The arguments are not kept and the
        // result is left untouched.
        m_events.push_back({name + 4, GetTime(), GetPosition()});
        return true;
    }
    return CAnimationSequence::CVarCall(path, args, result);
}

std::vector<std::string> CRecordingSequence::TakeEventNames()
{
    std::vector<std::string> names;
    for (const t_event& event : m_events)
        names.push_back(event.name);
    // This drops the stored times and positions too, so a test that wants them must read m_events
    // before taking the names.
    m_events.clear();
    return names;
}

}  // namespace cine_support
