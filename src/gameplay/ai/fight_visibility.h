// The visibility modes of the fight manager: which waypoint filter of npc's
// fight_scoring.h judges a visibility code (mode 1 exactly 3, 2 hidden, 3 bit
// 0 or 1 set, 4 bit 1 clear), and the adapter through which the waypoint
// data's searches call one, and the search request they share. Every filter keeps the code it saw as the last
// one (g_fm_last_waypoint_flags).
#pragma once

#include "navigation/waypoint_data.h"

#include <cstdint>

using WaypointFilterFunc = bool (*)(uint32_t code);

// The filter of modes 1-4; every other mode accepts every code (WaypointFilterAny).
WaypointFilterFunc SearchFilterForMode(int32_t mode);
// The filter of modes 1-4; null (accepts nothing) for every other mode.
WaypointFilterFunc FitnessFilterForMode(int32_t mode);
// The visibility test of a waypoint search: user points to a WaypointFilterFunc.
int VisibleByFilter(int code, void* user);
// A nearest-visible search from the start, within max_distance of it, towards the target (both ends'
// waypoints looked up within the radius), whose codes the filter judges (the caller keeps the
// filter, the points and the query alive for the search); no acceptance test, no outputs.
CWaypointData::t_visible_query VisibleSearch(const Vec3* from, float max_distance, const Vec3* target, float radius,
                                             WaypointFilterFunc* filter);
