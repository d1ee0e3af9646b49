// Runs arbitrary text as an entity event key ("object;event;parameters")
// through the entity event controller, against two receivers ("door" and
// "scene") whose entity class declares the events "Ev" and "Other": the
// answer is an invocation or a message, never a crash; a receiver hears at
// most one call per key, and only when the controller answered success.
#include "../core/quiet_kernel.h"
#include "support/cinematics/cine_world.h"
#include "support/cinematics/event_receiver.h"
#include "support/cinematics/test_controller.h"

#include "cinematics/controllers/ctrl_entity_event.h"
#include "foundation/platform_services.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct t_event_world {
    cine_support::CCineWorld world{cine_support::kTestControllerDefs};
    cine_support::CEventReceiver* receivers[2] = {};
    CAnimatableEntityEvent* controller = nullptr;
    bool ok = false;

    t_event_world()
    {
        if (!world.Ok() || !world.Define(cine_support::kEventControllerDefs))
            return;
        const char* const names[2] = {"door", "scene"};
        for (int i = 0; i < 2; ++i) {
            receivers[i] = NewSceneObject<cine_support::CEventReceiver>(&world.Scene());
            if (!receivers[i] || receivers[i]->SetEntity("event_receiver") != 1)
                return;
            receivers[i]->SetName(names[i]);
            world.Scene().AddObject(receivers[i]);
        }
        controller = new CAnimatableEntityEvent(&world.Scene());
        ok = controller->GetParamCount() == 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_event_world& events = *new t_event_world;
    if (!events.ok)
        std::abort();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int answer = events.controller->ExecEvent(text.c_str());
    for (cine_support::CEventReceiver* receiver : events.receivers) {
        const std::vector<std::string> heard = receiver->TakeHeard();
        if (heard.size() > 1 || (!heard.empty() && answer != 1))
            std::abort();
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
