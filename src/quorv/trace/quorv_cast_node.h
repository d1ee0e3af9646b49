// The narrow phase of the world trace: a query whose local start and direction are already in
// the frame of its current body is cast against one node of that body's packed shape, recording
// hits into the query's current hit slot. Thin queries use CastThinRecord, thick ones (flag 0x20,
// the query's radius) CastThickRecord.
//
// A hit at fraction t is taken when 0 <= t < the current slot's fraction: the slot gets t, the
// record's code word and the current body; in the all-hits mode (flag 0x80)
// CPhysSimCtx::AcceptTraceHit follows.
#pragma once

#include "physics/iface/phys_ctx.h"

#include <cstdint>

// Query flags of the plug-in's trace that the casts read.
constexpr uint32_t kQuorvRayThick = 0x20;
constexpr uint32_t kQuorvRayAllHits = 0x80;

// A single-primitive node (word 0 is 0, the record follows) → 1 when a hit was taken, else 0.
int CastShapePrimitive(const int32_t* node, const t_phys_ray_query& query);
// A tree node (word 0 non-zero): the bound box first (a box the segment misses gives 0; a bound of
// another kind is a broken tree: asserted, 0), then both children in order, or every record of a
// leaf in stored order → 1 when any hit was taken below it. The hit limit of the all-hits mode
// ends a leaf at once (answering 1); a parent still casts its other child.
int CastShapeNode(const int32_t* node, const t_phys_ray_query& query);
