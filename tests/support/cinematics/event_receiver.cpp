/*
 * Turns event handler calls into text lines that a test can compare. A handler path such as
 * "rec_Ev" reaches CVarCall, which strips the prefix, adds each argument with its kind and stores
 * the line; other paths go on to the helper object. TakeHeard hands the lines over, so each step
 * of a test sees just its own.
 */
#include "support/cinematics/event_receiver.h"

#include "foundation/ntuple/ntuple.h"

#include <cstring>

namespace cine_support {

const char* const kEventControllerDefs = R"(anim_ctrl_event
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Entity events" "" }
    properties
    {
        { property_id "event" "" property_animatable "animatable_param_string" "" property_ui_widget "string" "" property_ntuple "event" "" }
    }
}
event_receiver
{
    events
    {
        { event_id "Ev" "" ntuple_handler "rec_Ev" "" }
        { event_id "Other" "" ntuple_handler "rec_Other" "" }
    }
}
)";

bool CEventReceiver::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* name = nullptr;
    if (!path.GetString(0, &name) || !name || std::strncmp(name, "rec_", 4) != 0)
        return CHelperObject::CVarCall(path, args, result);
    // Skips the four characters of "rec_". An int 3 and a float 0.5 sent to "rec_Ev" give "Ev(
    // int:3 float:0.500000 )", as to_string writes six decimals.
    std::string line = std::string(name + 4) + "(";
    for (int32_t i = 0; i < args.GetSize(); ++i) {
        int32_t number = 0;
        float real = 0.0f;
        std::string text;
        // The tag is tested before the getter, so a number is logged under the kind it was stored
        // as.
        if (args.GetItem(i)->tag == CNTuple::TAG_INT && args.GetInt(i, &number))
            line += " int:" + std::to_string(number);
        else if (args.GetItem(i)->tag == CNTuple::TAG_FLOAT && args.GetFloat(i, &real))
            line += " float:" + std::to_string(real);
        else if (args.GetString(i, &text))
            line += " string:" + text;
        else
            line += " ?";
    }
    m_heard.push_back(line + " )");
    return true;
}

std::vector<std::string> CEventReceiver::TakeHeard()
{
    std::vector<std::string> heard;
    heard.swap(m_heard);
    return heard;
}

}  // namespace cine_support
