// The event operations of CMAnimNode: the notifies of func records, the OnTime
// records of a window of time and the commands of the command track.
#include "anim/anim_math.h"
#include "anim/manim_command_track.h"
#include "anim/manim_node.h"
#include "foundation/kernel/assert.h"

#include <algorithm>

void CMAnimNode::FireNotifies(const t_func* record, CMAnimEventTarget* target)
{
    if (!target)
        return;
    for (const t_func::t_notify& notify : record->m_notify) {
        CV_ASSERT(notify.kind == 0);
        t_event event;
        event.kind = t_event::kNotify;
        event.crc = notify.crc;
        target->OnEvent(&event);
    }
}

int CMAnimNode::FireOnTime(float end, float start, CMAnimEventTarget* target)
{
    const float period = m_t_period;
    // A period of 0 would divide by zero: nothing is due, as for a time outside the period.
    if (period == 0.0f)
        return 1;
    const float a = ReduceIntoPeriod(end, period);
    const float b = ReduceIntoPeriod(start, period);
    if (b > a)
        return 1;
    auto at = std::lower_bound(m_on_time.begin(), m_on_time.end(), b,
                               [](const t_on_time& entry, float time) { return entry.time < time; });
    for (; at != m_on_time.end() && at->time < a; ++at)
        FireNotifies(at->func, target);
    return 1;
}

int CMAnimNode::FireCommands(float start, float end, CMAnimEventTarget* target)
{
    if (!m_commands || !target)
        return 1;
    // One list for every call, so that delivery allocates nothing; a target that fires commands
    // again while it receives one gets a list of its own for that call.
    static std::vector<const char*> s_shared = [] {
        std::vector<const char*> list;
        list.reserve(128);
        return list;
    }();
    static bool s_shared_busy = false;
    std::vector<const char*> own;
    const bool use_shared = !s_shared_busy;
    std::vector<const char*>& list = use_shared ? s_shared : own;
    list.clear();
    m_commands->Collect(start, end, list);
    s_shared_busy = true;
    for (const char* text : list) {
        t_event event;
        event.kind = t_event::kCommand;
        event.text = text;
        target->OnEvent(&event);
    }
    if (use_shared)
        s_shared_busy = false;
    return 1;
}
