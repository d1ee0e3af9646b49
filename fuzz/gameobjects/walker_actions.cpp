// Arbitrary texts as the action texts a walker plays (PlayActionSpec) on the generated soldier with
// the demo movement graph, then one walker update. A text that does not parse
// plays the default action; every started action is released again, so the
// walker keeps one graph load and no instances between inputs.
#include "../core/quiet_kernel.h"
#include "support/gameobjects/soldier_walker.h"

#include "gameobjects/agent/agent_walker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_soldier_walker& world = SoldierWalker(CORVANE_DEMO_STAGED);
    static float time = 0.0f;
    CAgentWalkerDummy& walker = *world.walker;
    // A copy that ends at the input's end: the parse never sees bytes past it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CAgentWalkerDummy::t_custom_action* action = walker.PlayActionSpec(text.c_str());
    time += 1.0f / 30.0f;
    walker.UpdateWalkerAt(time);
    if (action)
        walker.ReleaseAction(action);
    if (walker.GetIdleIndex() < 0)
        walker.SelectIdle(0, 1.0f);
    if (!walker.IsAttached())
        std::abort();
    return 0;
}
