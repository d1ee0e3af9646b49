// The editor's segment pick of objects that show as boxes (lights,
// light-environment samples, navigation nodes): only picking queries see them,
// and only while the editor link's pick switch and the kind's switch are on.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CSceneObject;
struct t_trace_query;

// Query flags of editor picks: a picking query carries the first and never the second.
constexpr uint32_t kEditorPickQuery = 0x1000000;
constexpr uint32_t kEditorPickRefused = 0x800000;

// Whether an editor pick of an object of the kind can hit at all: a picking query with a segment,
// the editor link's pick switch and the kind's switch on. Callers whose pick box costs a lookup
// ask this first.
bool EditorPickApplies(const t_trace_query& query, bool kind_enabled);

// The segment of an editor pick against the box → 1 with the hit record filled (the entry
// point, normal (0, 1, 0), u and v 0, the object) when the query has one; 0 for other queries,
// with a switch off (kind_enabled: the switch of the object's kind), without a segment or on a miss.
int EditorPickBox(CSceneObject* object, t_trace_query& query, const Vec3& min, const Vec3& max, bool kind_enabled);
