// Binding, records by name, copies and the record service.
#include "core/dde/dde_records.h"

#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_server.h"
#include "core/dde/dde_typedef.h"
#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kWho = "CDDE_Interface";

bool NameLess(const CDDE_Records::t_record& record, const char* name)
{
    return strcmp(record.full_name.GetText(), name) < 0;
}

} // namespace

CDDE_Records::CDDE_Records(CDDE_Interface& carrier, CDDE_RecordService& service)
    : m_carrier(carrier), m_service(service)
{
    // Enters the store in the list that ReleaseAll empties; the destructor takes it out again.
    m_service.m_stores.push_back(this);
}

// Order matters: records are destroyed through their extension pointers, so Clear runs before the
// set those extensions came from is released.
CDDE_Records::~CDDE_Records()
{
    Clear();
    if (m_set && !m_service.GetServer().ReleaseExtSet(m_key))
        AssertFailed("kernel/dde/dde_interface", __LINE__);
    auto& stores = m_service.m_stores;
    stores.erase(std::find(stores.begin(), stores.end(), this));
}

// Binds once, on first need. A failure leaves the state UNRESOLVED, so the next call tries again.
// A carrier without class names becomes NONE and still returns 1 without setting m_set, so callers
// have to test m_set as well.
int CDDE_Records::ResolveBinding()
{
    if (m_binding != UNRESOLVED)
        return 1;
    const char* names[kMaxClassNames];
    int count = 0;
    if (!m_carrier.GetDDEClassNames(names, &count, kMaxClassNames))
        return 0;
    if (count == 0) {
        m_binding = NONE;
        return 1;
    }
    CDDE_Server& server = m_service.GetServer();
    uint32_t key = 0;
    if (!server.AcquireExtSet(names, count, &key))
        return 0;
    m_key = key;
    m_set = server.GetExtSet(key);
    m_binding = BOUND;
    return 1;
}

// The bound set is searched first; the server is asked only for the carrier's one extra extension,
// so a name registered there but in neither place returns null.
CDDE_ObjExt* CDDE_Records::FindExtension(const char* name)
{
    if (!ResolveBinding())
        return nullptr;
    if (m_set) {
        if (CDDE_ObjExt* ext = m_set->FindExtension(name))
            return ext;
    }
    const char* extra = m_carrier.GetExtraExtName();
    if (extra && name && strcmp(extra, name) == 0)
        return m_service.GetServer().FindExtension(name);
    return nullptr;
}

int CDDE_Records::NumExtensions()
{
    if (!ResolveBinding() || !m_set)
        return 0;
    const char* extra = m_carrier.GetExtraExtName();
    return m_set->NumExtensions() + (extra && m_service.GetServer().FindExtension(extra) ? 1 : 0);
}

int CDDE_Records::FormatFullName(const char* extension, const char* value, char* out, bool report)
{
    extension = extension ? extension : "";
    value = value ? value : "";
    // snprintf returns the length the full text needs, so a result above kMaxFullName means it was
    // cut. The caller's buffer must hold kMaxFullName + 1 bytes.
    const int length = snprintf(out, kMaxFullName + 1, "%s.%s", extension, value);
    if (length <= kMaxFullName)
        return length;
    if (report)
        m_service.Messages().Error("%s: record name %s.%s is longer than %d characters", kWho, extension, value,
                                   kMaxFullName);
    return -1;
}

// The result points into the vector, so it must not be kept across an insertion or Clear.
CDDE_Records::t_record* CDDE_Records::FindRecord(const char* full_name)
{
    auto at = std::lower_bound(m_records.begin(), m_records.end(), full_name, NameLess);
    return at != m_records.end() && strcmp(at->full_name.GetText(), full_name) == 0 ? &*at : nullptr;
}

void CDDE_Records::AddRecord(const char* full_name, int value_at, CDDE_ObjExt* ext, uint8_t* buffer)
{
    // Inserting at the lower bound keeps the vector sorted by full name, which the binary search
    // in FindRecord needs. Duplicates are not checked here; NodeRecord looks the name up first.
    auto at = std::lower_bound(m_records.begin(), m_records.end(), full_name, NameLess);
    m_records.insert(at, t_record{CSharedStr(full_name), uint16_t(value_at), ext, buffer});
}

CDDE_Records::t_record* CDDE_Records::NodeRecord(const char* extension, const char* value)
{
    char full_name[kMaxFullName + 1];
    const int length = FormatFullName(extension, value, full_name, true);
    if (length < 0)
        return nullptr;
    if (t_record* found = FindRecord(full_name))
        return found;
    CDDE_Server& server = m_service.GetServer();
    CDDE_ObjExt* ext = FindExtension(extension);
    if (!ext) {
        server.Error("%s: unregistred extension %s", kWho, extension ? extension : "");
        return nullptr;
    }
    uint8_t* buffer = ext->CreateValue(value);
    if (!buffer) {
        server.Error("%s: unregistred value %s.%s", kWho, extension, value ? value : "");
        return nullptr;
    }
    // Index of the value name inside the full name: Npc.Stats has length 9 and Stats 5, so
    // value_at is 4.
    const int value_at = length - int(strlen(value ? value : ""));
    AddRecord(full_name, value_at, ext, buffer);
    return FindRecord(full_name);
}

uint8_t* CDDE_Records::GetNodeData(const char* extension, const char* value, int32_t* size)
{
    CV_PERF_MONITOR("CDDE_Interface::GetNodeData", "DDE");
    t_record* record = NodeRecord(extension, value);
    if (size) {
        const CDDE_Layout* layout = record ? LayoutOf(*record) : nullptr;
        *size = layout ? layout->GetSize() : 0;
    }
    return record ? record->buffer : nullptr;
}

// Unlike GetNodeData this does not create a record, and a name that is too long returns null
// without a message.
uint8_t* CDDE_Records::FindValue(const char* extension, const char* value)
{
    CV_PERF_MONITOR("CDDE_Interface::GetNodeData", "DDE");
    char full_name[kMaxFullName + 1];
    if (FormatFullName(extension, value, full_name, false) < 0)
        return nullptr;
    t_record* record = FindRecord(full_name);
    return record ? record->buffer : nullptr;
}

uint8_t* CDDE_Records::Find(const char* value)
{
    // When several extensions hold the same value name, the first by full name wins.
    for (const t_record& record : m_records) {
        if (strcmp(record.ValueName(), value ? value : "") == 0)
            return record.buffer;
    }
    return nullptr;
}

const CDDE_Layout* CDDE_Records::LayoutOf(const t_record& record)
{
    const CDDE_TypeDef* type = record.ext->FindValueType(record.ValueName());
    return type ? type->m_layout.get() : nullptr;
}

// Each buffer goes back to its record's extension, so pointers handed out by GetNodeData are
// invalid afterwards.
void CDDE_Records::Clear()
{
    for (const t_record& record : m_records)
        record.ext->DestroyValue(record.ValueName(), record.buffer);
    m_records.clear();
    m_records.shrink_to_fit();
}

int CDDE_Records::CopyTo(CDDE_Interface& destination)
{
    auto* other = dynamic_cast<CDDE_Records*>(destination.AcquireRecordStore("CopyTo"));
    if (!other)
        return 0;
    // Has to come before Clear, which would otherwise destroy the records about to be copied.
    if (other == this)
        return 1;
    // Both stores need the same set key, since the copied records keep the source's extension
    // pointers.
    if (!ResolveBinding() || !other->ResolveBinding() || !m_set || !other->m_set || other->m_key != m_key)
        return 0;
    other->Clear();
    other->m_records.reserve(m_records.size());
    for (const t_record& record : m_records) {
        uint8_t* copy = record.ext->CloneValue(record.ValueName(), record.buffer);
        // The source is already sorted, so appending in order keeps the destination sorted for
        // FindRecord.
        other->m_records.push_back(t_record{record.full_name, record.value_at, record.ext, copy});
    }
    return 1;
}

std::unique_ptr<CDDE_RecordStore> CDDE_RecordService::CreateStore(CDDE_Interface& carrier)
{
    return std::make_unique<CDDE_Records>(carrier, *this);
}

// Takes the last store each time instead of iterating, because a store's destructor erases it from
// this list. The loop ends only if ReleaseRecordStore really destroys the store.
void CDDE_RecordService::ReleaseAll()
{
    // Each store leaves the list as it goes.
    while (!m_stores.empty())
        m_stores.back()->GetCarrier().ReleaseRecordStore();
}
