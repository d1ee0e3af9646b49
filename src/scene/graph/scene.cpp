/*
 * Implements the scene's settings reset, factory and parameter tables, busy flag, pooled list
 * return and line traces. Factories are owned by a map keyed by name, and products made from them
 * are handed a pointer back to their factory. Traces are counted in both global and per-scene
 * counters before being forwarded to the subdivision, so they count even when there is none.
 */
#include "scene/graph/scene.h"

#include "core/attribute/attr_set.h"
#include "core/core_imports.h"
#include "core/stats/engine_stats.h"
#include "foundation/kernel/assert.h"
#include "scene/graph/scene_factory.h"
#include "scene/subdivision/scene_subdivision.h"

CRTTI CScene::ms_rtti("CScene", sizeof(CScene), &CLayerManager::ms_rtti);

void CScene::ResetSettings()
{
    // The previous set is destroyed here, so pointers obtained earlier from GetSettings dangle.
    m_settings = std::make_unique<CAttributeSet>(this, nullptr, "scene_properties", 0);
    CV_ASSERT(RegisterSceneSettings(m_settings.get()));
    m_water = t_scene_water{};
    m_busy = 0;
    m_visit_stamp = 0;
}

int CScene::RegisterSceneFactory(CSceneFactory* factory)
{
    if (!factory)
        return 0;
    auto [slot, added] = m_factories.try_emplace(factory->GetName());
    if (!added)
        return 0;
    slot->second.reset(factory);
    return 1;
}

// Takes ownership either way: a refused factory is deleted, so the caller must not touch it
// afterwards, and 1 does not mean it was registered.
int AddSceneFactory(CScene* scene, CSceneFactory* factory)
{
    if (!scene->RegisterSceneFactory(factory))
        delete factory;
    return 1;
}

int CScene::UnregisterSceneFactory(CSceneFactory* factory)
{
    return factory && m_factories.erase(factory->GetName()) ? 1 : 0;
}

CBaseObject* CScene::CreateByFactory(const char* name)
{
    auto it = name ? m_factories.find(name) : m_factories.end();
    if (it == m_factories.end())
        return nullptr;
    CBaseObject* product = it->second->CreateForScene(this);
    if (product)
        product->SetFactory(it->second.get());
    return product;
}

void CScene::DeleteSceneFactories() { m_factories.clear(); }

const char* CScene::GetSceneParam(const char* name) const
{
    auto it = name ? m_params.find(name) : m_params.end();
    return it == m_params.end() ? nullptr : it->second.c_str();
}

int CScene::SetSceneParam(const char* name, const char* text)
{
    // A null name is stored under the empty key, which GetSceneParam reaches with "" but not with
    // null.
    m_params[name ? name : ""] = text ? text : "";
    return 1;
}

int CScene::SetBusy(int32_t value)
{
    // Only nonzero over nonzero is refused: after 1, a 2 fails, while 0 always clears.
    if (m_busy && value)
        return 0;
    m_busy = value;
    return 1;
}

void CScene::FreeObjList(CObjList*& list)
{
    if (list)
        m_list_pool.FreeList(list);
    list = nullptr;
}

int CScene::TraceLine(t_trace_query& trace)
{
    const bool any_hit = (trace.flags & t_trace_query::kAnyHit) != 0;
    ++(any_hit ? g_TraceTestCount : g_TraceCount);
    ++m_query_counts[any_hit ? QUERY_ANY_HIT_TRACES : QUERY_TRACES];
    CSceneSubdivision* subdivision = GetSubdivision();
    if (!subdivision) {
        trace.count = 0;
        return 0;
    }
    return subdivision->TraceLine(trace, 0) ? 1 : 0;
}

void CScene::TraceLinePair(t_trace_query& first, t_trace_query& second)
{
    for (const t_trace_query* trace : {&first, &second}) {
        const bool any_hit = (trace->flags & t_trace_query::kAnyHit) != 0;
        ++(any_hit ? g_TraceTestCount : g_TraceCount);
        ++m_query_counts[any_hit ? QUERY_ANY_HIT_TRACES : QUERY_TRACES];
    }
    CSceneSubdivision* subdivision = GetSubdivision();
    if (!subdivision) {
        // The counts are the only result the caller gets, so stale ones must be cleared.
        first.count = 0;
        second.count = 0;
        return;
    }
    subdivision->TraceLinePair(first, second);
}

// The box starts inverted so that growing it by a first point at x = 5 sets both min and max to 5.
void CScene::GetBounds(Vec3* min, Vec3* max)
{
    *min = Vec3(1e9f, 1e9f, 1e9f);
    *max = Vec3(-1e9f, -1e9f, -1e9f);
}
