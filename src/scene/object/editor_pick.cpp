/*
 * Tests an editor pick's segment against an object's box, once the query's flags, the switches and
 * the segment have passed EditorPickApplies.
 */
#include "scene/object/editor_pick.h"

#include "foundation/geometry/box_queries.h"
#include "game/game_imports.h"
#include "scene/subdivision/scene_queries.h"

bool EditorPickApplies(const t_trace_query& query, bool kind_enabled)
{
    return (query.flags & kEditorPickQuery) && !(query.flags & kEditorPickRefused) && g_EditorLink.pick_enabled &&
           kind_enabled && query.start && query.end;
}

int EditorPickBox(CSceneObject* object, t_trace_query& query, const Vec3& min, const Vec3& max, bool kind_enabled)
{
    if (!EditorPickApplies(query, kind_enabled))
        return 0;
    Vec3 entry;
    if (!SegmentIntersectsAABB(min, max, *query.start, *query.end, &entry))
        return 0;
    // A query without a hit record still answers 1; on a miss the record is left as it was.
    if (t_trace_hit* hit = query.hits) {
        hit->mesh_hit.point = entry;
        hit->mesh_hit.normal = Vec3(0.0f, 1.0f, 0.0f);
        hit->mesh_hit.u = hit->mesh_hit.v = 0.0f;
        hit->object = object;
    }
    return 1;
}
