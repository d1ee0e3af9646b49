/*
 * Keeps named commands sorted by time and returns those that fall into a window of a repeating
 * period. Init fills and sorts the entries, which the binary search in CollectRange depends on.
 * Collect splits a window that crosses the end of the period into two ranges.
 */
#include "anim/manim_command_track.h"

#include "anim/anim_math.h"
#include "foundation/values/value_pair.h"

#include <algorithm>

int CMAnimCommandTrack::Init(CCIDValuePair* map, const char* source)
{
    // The source is printed with %s in the messages below, so null becomes an empty text.
    source = source ? source : "";
    m_entries.clear();
    CCIDValuePair::t_iter* iter = map->IterCreate();
    int index = 0;
    for (map->IterBegin(iter); !map->IterAtEnd(iter); map->IterNext(iter), ++index) {
        const char* name = nullptr;
        float time = 0.0f;
        map->IterGet(iter, &name, nullptr, nullptr);
        // This test comes before the name test, so a "$" parameter without a numeric value is
        // reported too.
        if (!map->IterFloat(iter, &time, nullptr)) {
            Error("Invalid meta-anim command#%d in \"%s\"", index, source);
            continue;
        }
        if (name && *name && *name != '$')
            m_entries.push_back({time, name});
    }
    map->IterDelete(iter);
    if (!map->GetFloat("$period", &m_period)) {
        Error("Undedined $period in \"%s\"", source);
        m_period = 1.0f;
    }
    // The stable sort keeps commands with equal times in the order of the map.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const t_entry& a, const t_entry& b) { return a.time < b.time; });
    m_first_time = m_entries.empty() ? -1.0f : m_entries.front().time;
    m_last_time = m_entries.empty() ? -1.0f : m_entries.back().time;
    return 1;
}

const char* CMAnimCommandTrack::GetCommandName(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[size_t(index)].command.GetText() : nullptr;
}

int CMAnimCommandTrack::Collect(float start, float end, std::vector<const char*>& out) const
{
    // A period of 0 would divide by zero: nothing is due, as for a time outside the period.
    if (m_period == 0.0f)
        return 1;
    const float p = m_period;
    const float f = ReduceIntoPeriod(start, p);
    const float d = ReduceIntoPeriod(end - start, p);
    // With p = 2, f = 1.5 and d = 1, h is 2.5 and the window wraps: commands in 1.5 to 2 are
    // appended first, then those in 0 to 0.5, so the output follows playing order.
    const float h = f + d;
    if (h < p) {
        CollectRange(f, h, out);
    } else if (f >= p) {
        CollectRange(ReduceIntoPeriod(f, p), ReduceIntoPeriod(h, p), out);
    } else {
        CollectRange(f, p, out);
        CollectRange(0.0f, ReduceIntoPeriod(h, p), out);
    }
    return 1;
}

void CMAnimCommandTrack::CollectRange(float x, float y, std::vector<const char*>& out) const
{
    if (m_entries.empty() || m_first_time > y || m_last_time < x)
        return;
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), x,
                               [](const t_entry& entry, float time) { return entry.time < time; });
    for (; at != m_entries.end(); ++at) {
        // An entry exactly at y is left for the window that starts there, so adjoining windows do
        // not deliver it twice.
        if (x != y ? at->time >= y : at->time != x)
            break;
        // The caller gets the entry's own text pointer, not a copy.
        out.push_back(at->command.GetText());
    }
}

void CMAnimCommandTrack::Dump(CBaseObject& log) const
{
    for (const t_entry& entry : m_entries)
        log.Log("%.3f \"%s\"", double(entry.time), entry.command.GetText());
}
