/*
 * Forwards record operations to a store that each carrier owns and that the installed service
 * makes on demand. Operations that may create records or need the extension set go through
 * AcquireRecordStore, while lookups, counting, clearing and writing use the store only if it
 * already exists. After a successful change through Read, WriteCVar or CopyTo, the affected
 * carrier is told by OnDDEChanged.
 */
#include "foundation/object/dde_interface.h"

#include "foundation/io/ostream.h"
#include "foundation/kernel/debug_output.h"

namespace {

IDDE_RecordService* g_record_service = nullptr;

} // namespace

void SetDDERecordService(IDDE_RecordService* service) { g_record_service = service; }

IDDE_RecordService* GetDDERecordService() { return g_record_service; }

CDDE_Interface::~CDDE_Interface() = default;

CDDE_RecordStore* CDDE_Interface::AcquireRecordStore(const char* operation)
{
    // An existing store is returned without consulting the service, so uninstalling the service
    // stops only the making of new stores.
    if (!m_store) {
        if (!g_record_service) {
            DebugPrintf("CDDE_Interface::%s: no data-extension records without the core\n", operation);
            return nullptr;
        }
        m_store = g_record_service->CreateStore(*this);
    }
    return m_store.get();
}

int CDDE_Interface::Write(COStream* stream)
{
    // A missing store and an empty one write the same block, and saving does not create a store.
    if (!m_store || m_store->NumRecords() == 0)
        return stream->Printf("0\n") ? 1 : 0;
    return m_store->Write(stream);
}

int CDDE_Interface::Read(CIStream* stream)
{
    CDDE_RecordStore* store = AcquireRecordStore("Read");
    if (!store || !store->Read(stream))
        return 0;
    // Runs only after the whole block was read; a failed Read returns without it, even if some
    // records were stored.
    OnDDEChanged();
    return 1;
}

int CDDE_Interface::CopyTo(CDDE_Interface* other)
{
    // An empty source skips the store's CopyTo, so the extension sets are not compared and the
    // destination is cleared whatever its set.
    if (!m_store || m_store->NumRecords() == 0) {
        other->Clear();
        other->OnDDEChanged();
        return 1;
    }
    if (!m_store->CopyTo(*other))
        return 0;
    other->OnDDEChanged();
    return 1;
}

int CDDE_Interface::GetDDEClassNames(const char**, int*, int) { return 1; }

int CDDE_Interface::ReadCVar(const CNTuple& path, CNTuple::t_item& result)
{
    // Acquires the store even for a read, because reading a missing record creates it with its
    // defaults; OnDDEChanged does not run for that.
    CDDE_RecordStore* store = AcquireRecordStore("ReadCVar");
    return store ? store->ReadCVar(path, result) : 0;
}

int CDDE_Interface::WriteCVar(const CNTuple& path, const CNTuple::t_item& value)
{
    CDDE_RecordStore* store = AcquireRecordStore("WriteCVar");
    if (!store || !store->WriteCVar(path, value))
        return 0;
    OnDDEChanged();
    return 1;
}

uint8_t* CDDE_Interface::GetNodeData(const char* extension, const char* value, int32_t* size)
{
    // Set first so that the size is 0 when no store can be made.
    if (size)
        *size = 0;
    CDDE_RecordStore* store = AcquireRecordStore("GetNodeData");
    return store ? store->GetNodeData(extension, value, size) : nullptr;
}

uint8_t* CDDE_Interface::FindValue(const char* extension, const char* value)
{
    return m_store ? m_store->FindValue(extension, value) : nullptr;
}

uint8_t* CDDE_Interface::Find(const char* value) { return m_store ? m_store->Find(value) : nullptr; }

CDDE_ObjExt* CDDE_Interface::FindExtension(const char* name)
{
    CDDE_RecordStore* store = AcquireRecordStore("FindExtension");
    return store ? store->FindExtension(name) : nullptr;
}

int CDDE_Interface::NumExtensions()
{
    CDDE_RecordStore* store = AcquireRecordStore("NumExtensions");
    return store ? store->NumExtensions() : 0;
}

int CDDE_Interface::NumRecords() const { return m_store ? m_store->NumRecords() : 0; }

void CDDE_Interface::Clear()
{
    if (m_store)
        m_store->Clear();
}
