/*
 * Turns configuration paths into shared parsed records and moves single values between callers and
 * the engine core. Constructing a handle looks its text up in a file-wide registry, which either
 * adds a reference to a matching record or parses a new one. The typed getters and setters wrap
 * one stack item in a one-element tuple and pass it with the record's path to g_EngineCore. The
 * first handle creates the registry and the last one deletes it, so both globals change only in
 * the constructor and destructor.
 */
#include "core/cvar/cvar.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"

#include <map>
#include <memory>
#include <string>
#include <cstring>
#include <strings.h>
#include <vector>

// One parsed path, shared by the handles on equal texts.
struct t_cvar_record {
    std::string text;
    uint32_t hash = 0;
    int32_t ref_count = 0;
    CNTuple::t_item* items = nullptr;
    // Built together with items by FromPath, so the destructor hands both back in one DestroyPath
    // call.
    CNTuple* path = nullptr;

    ~t_cvar_record() { CNTuple::DestroyPath(path, items); }
};

namespace {

// Compared with strlen, so the terminating zero is not counted: 127 characters pass, 128 fail.
constexpr size_t kMaxElementLength = 127;

// Records by the case-insensitive hash of their text; texts that collide keep records of their own.
class CCVarRegistry {
public:
    // The record of the text with one reference more, or a new one; null when the text cannot be split.
    t_cvar_record* Acquire(const char* text)
    {
        uint32_t hash = NameCrc(text);
        auto& bucket = m_records[hash];
        for (auto& record : bucket) {
            // The hash only picks the bucket; this comparison decides, so two different texts with
            // one hash never share a path.
            if (strcasecmp(record->text.c_str(), text) == 0) {
                ++record->ref_count;
                return record.get();
            }
        }
        auto record = std::make_unique<t_cvar_record>();
        record->path = CNTuple::FromPath(text, &record->items);
        if (!record->path || !ElementsFit(*record->path)) {
            // The lookup by operator[] above created the bucket if it was absent; an empty one
            // must not stay behind for a rejected text.
            if (bucket.empty())
                m_records.erase(hash);
            return nullptr;
        }
        record->text = text;
        record->hash = hash;
        record->ref_count = 1;
        bucket.push_back(std::move(record));
        ++m_count;
        // The pointer stays valid while the bucket grows or shrinks, because the vector moves the
        // unique_ptrs and not the records.
        return bucket.back().get();
    }

    void Release(t_cvar_record* record)
    {
        // With handles on "Core.X" and "core.x" the count is 2; the first release leaves 1 and the
        // second removes the record.
        if (--record->ref_count > 0)
            return;
        const uint32_t hash = record->hash;  // the record goes with its entry
        auto& bucket = m_records[hash];
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (it->get() == record) {
                bucket.erase(it);
                break;
            }
        }
        if (bucket.empty())
            m_records.erase(hash);
        --m_count;
    }

    int32_t GetCount() const { return m_count; }

private:
    static bool ElementsFit(const CNTuple& path)
    {
        for (int32_t i = 0; i < path.GetSize(); ++i) {
            const char* element = nullptr;
            if (!path.GetString(i, &element) || strlen(element) > kMaxElementLength)
                return false;
        }
        return true;
    }

    std::map<uint32_t, std::vector<std::unique_ptr<t_cvar_record>>> m_records;
    int32_t m_count = 0;
};

CCVarRegistry* g_cvar_registry = nullptr;
int32_t g_cvar_handles = 0;

} // namespace

CCVar::CCVar(const char* path)
{
    CV_PERF_MONITOR("CCVar_ctor", "CVar");
    if (!g_cvar_registry)
        g_cvar_registry = new CCVarRegistry;
    // Counted even when no record is obtained, since the destructor always counts down.
    ++g_cvar_handles;
    m_record = path ? g_cvar_registry->Acquire(path) : nullptr;
    if (!m_record)
        AssertFailed("kernel/cvar/cvar", __LINE__);
}

CCVar::CCVar(const char* path, int32_t value, int32_t target) : CCVar(path)
{
    m_value = value;
    m_kind = 7;
    m_target = target;
}

CCVar::~CCVar()
{
    CV_PERF_MONITOR("CCVar_dtor", "CVar");
    if (m_record)
        g_cvar_registry->Release(m_record);
    // Must follow the release above, which still uses the registry.
    if (--g_cvar_handles == 0) {
        delete g_cvar_registry;
        g_cvar_registry = nullptr;
    }
}

int32_t CCVar::GetRecordCount() { return g_cvar_registry ? g_cvar_registry->GetCount() : 0; }

const CNTuple& CCVar::GetPath() const { return *m_record->path; }

bool CCVar::Read(CNTuple::t_item* item) const
{
    // The tuple works on the caller's item, which is how the getters see the value after this
    // tuple is gone.
    CNTuple value(item, 1);
    return m_record && g_EngineCore && g_EngineCore->ReadCVarValue(*m_record->path, value);
}

int CCVar::Write(CNTuple& value) { return m_record && g_EngineCore ? g_EngineCore->WriteCVarValue(*m_record->path, value) : 0; }

int32_t CCVar::GetInt(int32_t def) const
{
    CNTuple::t_item item;
    int32_t out;
    return Read(&item) && CNTuple(&item, 1).GetInt(0, &out) ? out : def;
}

float CCVar::GetFloat(float def) const
{
    CNTuple::t_item item;
    float out;
    return Read(&item) && CNTuple(&item, 1).GetFloat(0, &out) ? out : def;
}

int32_t CCVar::GetBool(int32_t def) const
{
    CNTuple::t_item item;
    int32_t out;
    // Any nonzero value gives 1, so a stored 5 reads as 1; def is returned unchanged.
    return Read(&item) && CNTuple(&item, 1).GetInt(0, &out) ? (out != 0) : def;
}

int CCVar::SetInt(int32_t value)
{
    CNTuple::t_item item;
    CNTuple tuple(&item, 1);
    tuple.SetInt(0, value);
    return Write(tuple);
}

int CCVar::SetFloat(float value)
{
    CNTuple::t_item item;
    CNTuple tuple(&item, 1);
    tuple.SetFloat(0, value);
    return Write(tuple);
}
