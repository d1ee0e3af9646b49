// CModelCache: loads every model file once and hands out copies. The core
// makes one under "model_cache" before any scene and deletes it at shutdown,
// after the scenes; callers reach it through CModelCacheIface
// (core/core_imports.h). The first Get of a name loads the file, gives the
// model its default visibility distance and keeps a copy as the entry's
// master; later Gets clone the master. Each Get is given back with Release;
// the last Release frees the entry. Entries left at destruction are reported
// (a leak report, not a failure). Main thread only.
#pragma once

#include "core/core_imports.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CAnimObject;

class CModelCache : public CBaseObject, public CModelCacheIface {
    CV_DECLARE_RTTI()

public:
    // The model's visibility distance when neither its file nor its configuration gave one.
    static constexpr float kNoVisibilityCutOff = 1000000000.0f;

    // One cached model: a private master to clone and the requests not yet given back.
    struct t_entry {
        std::unique_ptr<CAnimObject> master;
        std::string name;  // as requested
        int32_t ref_count = 0;
    };

    explicit CModelCache(CEngineCore* core);
    ~CModelCache() override;
    CModelCache(const CModelCache&) = delete;
    CModelCache& operator=(const CModelCache&) = delete;

    // CModelCacheIface.
    void* QueryInterface(uint32_t crc, uint32_t code) override;

    // ---- CModelCacheIface ----
    CAnimObject* Get(const char* name, CEngineCore* core) override;
    int Release(const char* name) override;
    int Exists(const char* name) override;

    // The visibility distance a model with a bounding sphere of the radius gets by default:
    // 200 up to 10, then 50 more for every further 10 up to 50 (400); larger models keep
    // kNoVisibilityCutOff.
    static float DefaultVisibilityDist(float radius);
    // Gives the model the default for the sphere around its load box's eight corners, unless its
    // distance was configured (anything but kNoVisibilityCutOff).
    static void ApplyDefaultVisibilityDist(CAnimObject* model);

    // The number of entries, and an entry by name (null when not cached).
    int32_t GetEntryCount() const { return int32_t(m_entries.size()); }
    const t_entry* FindEntry(const char* name) const;

private:
    CEngineCore* m_core;
    std::map<std::string, t_entry> m_entries;  // byte order of the names (the leak report's order)
};
