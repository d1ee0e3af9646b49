// What the tests and the fuzz target of the entity event controller fire at:
// kEventControllerDefs gives the controller's class "anim_ctrl_event" (as
// shipped) and the class "event_receiver" with the events "Ev" and "Other",
// whose n-tuple handlers reach the object's command entry; CEventReceiver
// records each call there as "<event>( <kind>:<value> ... )".
#pragma once

#include "scene/object/helper_object.h"

#include <string>
#include <vector>

namespace cine_support {

extern const char* const kEventControllerDefs;

class CEventReceiver : public CHelperObject {
public:
    using CHelperObject::CHelperObject;
    // "rec_<event>" records the call; anything else is the helper's.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // The recorded calls in order, then forgotten.
    std::vector<std::string> TakeHeard();

    std::vector<std::string> m_heard;
};

}  // namespace cine_support
