/*
 * Replaces two global services for tests: one keeps physics records in memory per carrier, the
 * other makes, names and counts collision shapes. Each installs itself when constructed and puts
 * the previous service back when destroyed, so nested ones must end in reverse order. Stores read
 * through to the record service, which must therefore outlive them.
 */
#include "support/geometry/phys_model_support.h"

#include "foundation/io/istream.h"
#include "foundation/io/token.h"
#include "foundation/rtti/rtti.h"
#include "physics/iface/phys_obj.h"
#include "support/physics/recording_cd_shape.h"

#include <strings.h>

#include <cstring>

namespace geometry_test {
namespace {

constexpr const char* kExtension = "CGeometryNode";
constexpr const char* kValue = "physics";

// A store answering the physics record that its service keeps for the carrier.
class CPhysRecordStore : public CDDE_RecordStore {
public:
    CPhysRecordStore(CPhysRecordService* service, CDDE_Interface* carrier) : m_service(service), m_carrier(carrier) {}

    // The pointer leads into the service's own vector, so it holds only until that record is
    // replaced or cleared. With no record the size is set to 0 and the result is null.
    uint8_t* GetNodeData(const char* extension, const char* value, int32_t* size) override
    {
        std::vector<uint8_t>* record = Record(extension, value);
        if (size)
            *size = record ? int32_t(record->size()) : 0;
        return record ? record->data() : nullptr;
    }
    uint8_t* FindValue(const char* extension, const char* value) override
    {
        std::vector<uint8_t>* record = Record(extension, value);
        return record ? record->data() : nullptr;
    }
    uint8_t* Find(const char* value) override { return FindValue(kExtension, value); }
    CDDE_ObjExt* FindExtension(const char*) override { return nullptr; }
    int NumExtensions() override { return 0; }
    int NumRecords() override { return Record(kExtension, kValue) ? 1 : 0; }
    int Write(COStream*) override { return 1; }
    int Read(CIStream*) override { return 1; }
    int CopyTo(CDDE_Interface&) override { return 1; }
    int ReadCVar(const CNTuple&, CNTuple::t_item&) override { return 0; }
    int WriteCVar(const CNTuple&, const CNTuple::t_item&) override { return 0; }
    // Erases the record in the service, so any other store for the same carrier loses it too.
    void Clear() override { m_service->m_records.erase(m_carrier); }

private:
    // The carrier's record; an empty vector still answers (a record of 0 bytes).
    std::vector<uint8_t>* Record(const char* extension, const char* value)
    {
        // Both names must match, ignoring case; anything else counts as no record.
        if (!extension || !value || strcasecmp(extension, kExtension) != 0 || strcasecmp(value, kValue) != 0)
            return nullptr;
        auto found = m_service->m_records.find(m_carrier);
        if (found == m_service->m_records.end())
            return nullptr;
        // An empty vector may have a null data pointer, which would look like a missing record to
        // the caller.
        if (found->second.empty())
            found->second.reserve(1);  // a buffer to point at
        return &found->second;
    }

    CPhysRecordService* m_service;
    CDDE_Interface* m_carrier;
};

} // namespace

CPhysRecordService::CPhysRecordService() : m_previous(GetDDERecordService()) { SetDDERecordService(this); }

CPhysRecordService::~CPhysRecordService() { SetDDERecordService(m_previous); }

std::unique_ptr<CDDE_RecordStore> CPhysRecordService::CreateStore(CDDE_Interface& carrier)
{
    return std::make_unique<CPhysRecordStore>(this, &carrier);
}

void CPhysRecordService::SetRecord(CDDE_Interface* carrier, std::vector<uint8_t> bytes)
{
    // Stored before the carrier acquires its store, so the record can already be found at that
    // point.
    m_records[carrier] = std::move(bytes);
    carrier->AcquireRecordStore();
}

// Lays out 45 bytes: the kind at 0, ten floats from 4 to 43, and the options at 44. The third
// value, for example, lands at 4 + 4 * 2 = 12. Values not given stay 0 and those after the tenth
// are ignored.
std::vector<uint8_t> PhysRecordBytes(uint32_t kind, const std::vector<float>& values, uint8_t options)
{
    std::vector<uint8_t> bytes(45, 0);
    std::memcpy(bytes.data(), &kind, sizeof(kind));
    for (size_t n = 0; n < values.size() && n < 10; ++n)
        std::memcpy(bytes.data() + 4 + 4 * n, &values[n], sizeof(float));
    bytes[44] = options;
    return bytes;
}

CPhysShapeService::CPhysShapeService() : m_previous(SetAnimShapeService(this)) {}

CPhysShapeService::~CPhysShapeService()
{
    SetAnimShapeService(m_previous);
    // Frees shapes that are still registered, whatever their count, so pointers to them end with
    // the service.
    for (auto& entry : m_registry)
        delete entry.second.shape;
}

// Each successful call adds a reference that needs its own ReleaseShape.
CBaseObject* CPhysShapeService::AcquireShape(CEngineCore*, const char* name)
{
    auto found = name ? m_registry.find(name) : m_registry.end();
    if (found == m_registry.end())
        return nullptr;
    ++found->second.refs;
    return found->second.shape;
}

CBaseObject* CPhysShapeService::CreateShape(CEngineCore*, const char* name, const char*)
{
    // A name containing kForeignShape yields a plain object, which lets a test reach the refusal
    // in BindShape. The new shape is named but not yet registered.
    CBaseObject* shape = name && std::strstr(name, kForeignShape) ? new CBaseObject()
                                                                   : new physics_test::CRecordingCDShape();
    m_names[shape] = name ? name : "";
    return shape;
}

int CPhysShapeService::BindShape(CBaseObject* shape, CPhysObjBase* object)
{
    // The class is checked first because the static_cast below it would accept any object.
    return IsKindOfClass(shape->GetRTTI(), "CPhysCDShape") ? object->SetCDShape(static_cast<CPhysCDShape*>(shape)) : 0;
}

int CPhysShapeService::ReadShape(CBaseObject*, CIStream* stream, const t_mesh_lookup&)
{
    // Takes four tokens in the form { 1 "Body" } and checks only their kinds. All four are
    // consumed even if the first is wrong.
    CToken open = stream->NextToken(), usable = stream->NextToken(), mesh = stream->NextToken(),
           close = stream->NextToken();
    const int ok = open.kind == TK_LBRACE && usable.kind == TK_INTEGER && mesh.kind == TK_STRING &&
                   close.kind == TK_RBRACE;
    // Runs for good and bad input alike, so the tokens are cleared on both paths.
    for (CToken* token : {&open, &usable, &mesh, &close})
        token->Clear();
    return ok;
}

int CPhysShapeService::RegisterShape(CEngineCore*, CBaseObject* shape)
{
    t_entry& entry = m_registry[m_names[shape]];
    // The first shape under a name keeps it; a later one gets 0 and stays unregistered.
    if (entry.shape)
        return 0;
    entry = t_entry{shape, 1};
    return 1;
}

void CPhysShapeService::ReleaseShape(CEngineCore*, CBaseObject* shape)
{
    auto found = m_registry.find(m_names[shape]);
    // A shape that is not the registered one under its name has no count, so it is deleted at
    // once.
    if (found == m_registry.end() || found->second.shape != shape) {
        m_names.erase(shape);
        delete shape;
        return;
    }
    // Registering counts as 1 and one AcquireShape makes it 2, so the first release only lowers
    // the count and the second deletes.
    if (--found->second.refs > 0)
        return;
    m_registry.erase(found);
    // The name goes with the shape, so a new object at the same address cannot inherit it.
    m_names.erase(shape);
    delete shape;
}

const char* CPhysShapeService::GetShapeName(CBaseObject* shape)
{
    auto found = m_names.find(shape);
    return found == m_names.end() ? nullptr : found->second.c_str();
}

} // namespace geometry_test
