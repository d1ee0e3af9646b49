/*
 * Keeps one counted copy of each distinct text for all CSharedStr handles. Constructing a handle
 * creates the table if needed; assigning a text goes through Insert, while copying from another
 * handle raises that entry's count directly. Release gives the reference back through Remove,
 * which frees the entry at zero. Apart from the texts, the handles themselves are counted, empty
 * ones included, and the table is deleted with the last.
 */
#include "foundation/strings/shared_str.h"

#include "foundation/kernel/assert.h"
#include "foundation/object/base_object.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"

#include <cstring>

CSharedStrTab* g_shared_str_tab = nullptr;

namespace {

// Handles in existence; the table goes with the last one.
int g_shared_str_handles = 0;

// The table's counters are created on first use and deliberately never
// destroyed: static handles release their texts during static destruction,
// possibly after a function-local counter would be gone.
CPerfMonitor& InsertMonitor()
{
    static CPerfMonitor* monitor = new CPerfMonitor("CSharedStrTab_Insert");
    return *monitor;
}

CPerfMonitor& RemoveMonitor()
{
    static CPerfMonitor* monitor = new CPerfMonitor("CSharedStrTab_Remove");
    return *monitor;
}

void AcquireHandle()
{
    if (!g_shared_str_tab) {
        g_shared_str_tab = new (std::nothrow) CSharedStrTab;
        if (!g_shared_str_tab)
            AssertFailed("common/shared_str", __LINE__);
    }
    ++g_shared_str_handles;
}

void ReleaseHandle()
{
    if (--g_shared_str_handles == 0) {
        delete g_shared_str_tab;
        g_shared_str_tab = nullptr;
    }
}

}  // namespace

size_t CSharedStrTab::t_hash::operator()(std::string_view text) const
{
    // For "a" the result is 5381 * 33 + 97 = 177670. A byte 0xE9 adds -23, not 233.
    uint32_t h = 5381;
    for (char c : text)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

CSharedStrTab::CSharedStrTab()
{
    // At least 100 buckets with a load factor of 1 hold 100 entries before the first rehash.
    m_entries.max_load_factor(1.0f);
    m_entries.rehash(100);
}

CSharedStrTab::~CSharedStrTab() = default;

t_shared_str_entry* CSharedStrTab::Insert(const char* text)
{
    CPerfSample sample(InsertMonitor());
    auto found = m_entries.find(std::string_view(text));
    if (found != m_entries.end()) {
        ++found->second->ref_cnt;
        return found->second.get();
    }
    auto entry = std::make_unique<t_shared_str_entry>();
    entry->text = text;
    entry->crc_nocase = NameCrc(text);
    entry->crc = Crc32(text);
    entry->length = static_cast<int32_t>(entry->text.size());
    entry->ref_cnt = 1;
    t_shared_str_entry* result = entry.get();
    // The key views the entry's own string, not the caller's text, which may not outlive the call.
    // The entry sits on the heap, so the view stays valid when the map rehashes.
    m_entries.emplace(std::string_view(result->text), std::move(entry));
    return result;
}

bool CSharedStrTab::Remove(const char* text)
{
    CPerfSample sample(RemoveMonitor());
    auto found = m_entries.find(std::string_view(text));
    if (found == m_entries.end())
        return false;
    // The test sees the count before the decrement, so 1 means the last reference.
    if (found->second->ref_cnt-- == 1)
        m_entries.erase(found);
    return true;
}

void CSharedStrTab::Dump(CBaseObject& out) const
{
    for (const auto& [key, entry] : m_entries)
        out.Log("\"%s\" - ref_cnt %d", entry->text.c_str(), entry->ref_cnt);
}

CSharedStr::CSharedStr()
{
    AcquireHandle();
}

// Delegating registers the handle first, so the table is there when the assignment calls Insert.
CSharedStr::CSharedStr(const char* text) : CSharedStr()
{
    *this = text;
}

CSharedStr::CSharedStr(const CSharedStr& other) : CSharedStr()
{
    *this = other;
}

CSharedStr::~CSharedStr()
{
    // The text goes back first, because ReleaseHandle may delete the table that Remove searches.
    Release();
    ReleaseHandle();
}

void CSharedStr::Release()
{
    if (m_entry && g_shared_str_tab) {
        // Remove looks the text up before it may free the entry that holds it.
        g_shared_str_tab->Remove(m_entry->text.c_str());
    }
    m_entry = nullptr;
}

CSharedStr& CSharedStr::operator=(const CSharedStr& other)
{
    // Covers self-assignment and two empty handles. Past this point the entries differ, and the
    // other handle's own reference keeps its entry alive through Release.
    if (m_entry == other.m_entry)
        return *this;
    Release();
    if (other.m_entry) {
        ++other.m_entry->ref_cnt;
        m_entry = other.m_entry;
    }
    return *this;
}

CSharedStr& CSharedStr::operator=(const char* text)
{
    if (m_entry && text == m_entry->text.c_str())
        return *this;
    // Take the new entry first: the text may live inside the entry released next.
    t_shared_str_entry* entry = (text && g_shared_str_tab) ? g_shared_str_tab->Insert(text) : nullptr;
    Release();
    m_entry = entry;
    return *this;
}

size_t SharedStrCount()
{
    return g_shared_str_tab ? g_shared_str_tab->Count() : 0;
}

void DumpSharedStrings(CBaseObject& out)
{
    if (g_shared_str_tab)
        g_shared_str_tab->Dump(out);
}
