/*
 * Serves models by name from a map of private masters. A hit clones the master; a miss loads the
 * file, sets a default visibility distance, stores a clone as the master and hands the loaded
 * object itself to the caller. The entry's count rises with each successful Get and falls with
 * Release, which drops the entry at zero, so the two calls must pair up under the same name.
 */
#include "geometry/model/model_cache.h"

#include "anim/anim_object.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/geometry/point_sets.h"
#include "foundation/os/timer.h"
#include "foundation/os/ui.h"

CRTTI CModelCache::ms_rtti("CModelCache", sizeof(CModelCache), &CBaseObject::ms_rtti);

namespace {

CBaseObject* MakeModelCache(CEngineCore* core, CBaseObject*) { return new CModelCache(core); }

[[maybe_unused]] const int g_model_cache_registered = AddCoreConstructor("model_cache", MakeModelCache);

} // namespace

CModelCache::CModelCache(CEngineCore* core) : m_core(core) {}

CModelCache::~CModelCache()
{
    if (m_entries.empty())
        return;
    Error("ModelCache: %d models still allocated:", int(m_entries.size()));
    for (const auto& [key, entry] : m_entries)
        Error("\"%s\" ref_cnt %d", entry.name.c_str(), entry.ref_count);
    InfoBox("ModelCache: %d models still allocated !", int(m_entries.size()));
}

void* CModelCache::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CModelCacheIface>(this, crc, code);
}

CAnimObject* CModelCache::Get(const char* name, CEngineCore* core)
{
    if (!name)
        return nullptr;
    const auto found = m_entries.find(name);
    if (found != m_entries.end()) {
        // A failed clone returns null and leaves the count alone, as the caller then has nothing
        // to give back.
        CAnimObject* copy = found->second.master->Clone();
        if (copy)
            ++found->second.ref_count;
        return copy;
    }
    const double start = GetTimeSec();
    CAnimObject* model = CAnimObject::CreateFromModelFile(name, core);
    if (model) {
        // Done before the master is cloned, because the hit path above applies no default of its
        // own.
        ApplyDefaultVisibilityDist(model);
        std::unique_ptr<CAnimObject> master(model->Clone());
        // The entry is made only once a master exists, so after a failed load or copy the next Get
        // tries the file again.
        if (master) {
            t_entry& entry = m_entries[name];
            entry.master = std::move(master);
            entry.name = name;
            entry.ref_count = 1;
        } else {
            Error("ModelCache: \"%s\" cannot be copied", name);
            delete model;
            model = nullptr;
        }
    }
    if (core && core->GetScriptVar(CSV_VERBOSE).AsInt() > 0)
        Log("Precaching model \"%s\" - %.3f second(s)", name, GetTimeSec() - start);
    return model;
}

int CModelCache::Release(const char* name)
{
    const auto found = name ? m_entries.find(name) : m_entries.end();
    if (found == m_entries.end())
        return 0;
    // After two successful Gets the first Release takes the count from 2 to 1 and the entry stays;
    // the second reaches 0 and erases it together with its master.
    if (--found->second.ref_count <= 0)
        m_entries.erase(found);
    return 1;
}

int CModelCache::Exists(const char* name)
{
    if (!name)
        return 0;
    // A cached name is answered without asking the file system.
    if (m_entries.count(name))
        return 1;
    CMultiFileSystem* files = m_core ? m_core->GetFileSystem() : nullptr;
    return files && files->FileExists((std::string("DATA\\MODELS\\") + name).c_str()) ? 1 : 0;
}

const CModelCache::t_entry* CModelCache::FindEntry(const char* name) const
{
    const auto found = name ? m_entries.find(name) : m_entries.end();
    return found == m_entries.end() ? nullptr : &found->second;
}

float CModelCache::DefaultVisibilityDist(float radius)
{
    static const float kSteps[][2] = {{10.0f, 200.0f}, {20.0f, 250.0f}, {30.0f, 300.0f}, {40.0f, 350.0f}, {50.0f, 400.0f}};
    // The first step whose limit is not below the radius wins: 10 gives 200, 10.5 gives 250, 50
    // gives 400, and 50.1 falls through to no cut-off.
    for (const auto& step : kSteps)
        if (radius <= step[0])
            return step[1];
    return kNoVisibilityCutOff;
}

void CModelCache::ApplyDefaultVisibilityDist(CAnimObject* model)
{
    if (model->GetMaxVisibilityDist() != kNoVisibilityCutOff)
        return;
    Vec3 min, max;
    model->GetLoadBox(&min, &max);
    float sphere[4];
    BoundingSphereOfBox(min, max, sphere);
    model->SetMaxVisibilityDist(DefaultVisibilityDist(sphere[3]));
}
