// The visibility modes' filters, the search adapter and the search request.
#include "gameplay/ai/fight_visibility.h"

#include "npc/fight_scoring.h"

WaypointFilterFunc FitnessFilterForMode(int32_t mode)
{
    switch (mode) {
    case 1:
        return WaypointFilterFlags3;
    case 2:
        return WaypointFilterNoFlags;
    case 3:
        return WaypointFilterBits01;
    case 4:
        return WaypointFilterNotBit2;
    default:
        return nullptr;
    }
}

WaypointFilterFunc SearchFilterForMode(int32_t mode)
{
    // Modes outside 1-4, such as 0 or 5, come back null here and are swapped for the accept-all
    // filter, because VisibleByFilter calls the pointer without a null check.
    const WaypointFilterFunc filter = FitnessFilterForMode(mode);
    return filter ? filter : WaypointFilterAny;
}

// The user pointer leads to a variable that holds the filter, not to the function itself, and is
// dereferenced unchecked.
int VisibleByFilter(int code, void* user) { return (*static_cast<WaypointFilterFunc*>(user))(uint32_t(code)) ? 1 : 0; }

CWaypointData::t_visible_query VisibleSearch(const Vec3* from, float max_distance, const Vec3* target, float radius,
                                             WaypointFilterFunc* filter)
{
    CWaypointData::t_visible_query query;
    query.searcher = from;
    query.max_distance = max_distance;
    query.target = target;
    query.radius = radius;
    query.visible = VisibleByFilter;
    // Keeps the address of the caller's variable, so a later change to that variable changes the
    // running query's test.
    query.visible_user = filter;
    return query;
}
