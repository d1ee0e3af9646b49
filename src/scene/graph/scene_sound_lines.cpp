// The scene's line queries for the sound library's occlusion cache
// (ISoundLineQuery), installed at start-up: one object's own line test, and
// the scene's trace for the first object that blocks a line.
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"
#include "sound/sound_imports.h"

namespace {

// The trace of the line: its flags as the query word, its flag as the required saved flags.
t_trace_query LineTrace(const ISoundLineQuery::t_line& line, t_trace_hit* hit)
{
    t_trace_query query;
    query.start = &line.from;
    query.end = &line.to;
    query.flags = line.mask;
    query.required_flags = line.flag;
    query.hits = hit;
    query.capacity = 1;
    return query;
}

class CSceneSoundLines : public ISoundLineQuery {
public:
    int ObjectBlocksLine(CBaseObject* scene_object, const t_line& line) override
    {
        auto* object = dynamic_cast<CSceneObject*>(scene_object);
        if (!object)
            return 0;
        t_trace_hit hit;
        t_trace_query query = LineTrace(line, &hit);
        return object->RayPick(query) ? 1 : 0;
    }
    CBaseObject* FirstBlocker(CBaseObject* scene, const t_line& line) override
    {
        auto* target = dynamic_cast<CScene*>(scene);
        if (!target)
            return nullptr;
        t_trace_hit hit;
        t_trace_query query = LineTrace(line, &hit);
        return target->TraceLine(query) && query.count > 0 ? hit.object : nullptr;
    }
};

CSceneSoundLines g_scene_sound_lines;

[[maybe_unused]] const bool g_installed = (SetSoundLineQuery(&g_scene_sound_lines), true);

}  // namespace
