// CDDE_Interface: the carrier base of data-extension records. An engine
// object that may hold typed records of the data-extension definitions
// derives from it beside CBaseObject and answers GetDDEInterface with it.
// The carrier says which extensions it may hold through its class chain
// (GetDDEClassNames, most derived class first) and an optional extra
// extension name; the records themselves live in a record store that the
// core implements and installs (SetDDERecordService) while it runs. The
// store is made on the first operation that needs it; until the core has
// installed its service, such an operation answers null or 0 and says so on
// the debugger output.
//
// Record operations by name: GetNodeData creates the record of an extension
// and value with its defaults, FindValue and Find never create. OnDDEChanged
// runs after a Read or WriteCVar that succeeded and on the destination of a
// CopyTo that succeeded, never inside GetNodeData.
#pragma once

#include "foundation/ntuple/ntuple.h"

#include <cstdint>
#include <memory>

class CDDE_Interface;
class CDDE_ObjExt;
class CIStream;
class COStream;

// The records of one carrier: binding to its extension set, the sorted
// records and their value buffers (implemented by the core).
class CDDE_RecordStore {
public:
    virtual ~CDDE_RecordStore() = default;
    // Operations as CDDE_Interface describes them.
    virtual uint8_t* GetNodeData(const char* extension, const char* value, int32_t* size = nullptr) = 0;
    virtual uint8_t* FindValue(const char* extension, const char* value) = 0;
    virtual uint8_t* Find(const char* value) = 0;
    virtual CDDE_ObjExt* FindExtension(const char* name) = 0;
    virtual int NumExtensions() = 0;
    virtual int NumRecords() = 0;
    virtual int Write(COStream* stream) = 0;
    virtual int Read(CIStream* stream) = 0;
    // Replaces the destination's records with copies of these → 1; 0 (destination unchanged) when
    // its extension set differs.
    virtual int CopyTo(CDDE_Interface& destination) = 0;
    virtual int ReadCVar(const CNTuple& path, CNTuple::t_item& result) = 0;
    virtual int WriteCVar(const CNTuple& path, const CNTuple::t_item& value) = 0;
    // Destroys every record (the binding stays).
    virtual void Clear() = 0;
};

// The core's maker of record stores.
class IDDE_RecordService {
public:
    virtual ~IDDE_RecordService() = default;
    // A new, empty store for the carrier (owned by the carrier).
    virtual std::unique_ptr<CDDE_RecordStore> CreateStore(CDDE_Interface& carrier) = 0;
};

// Installs the service (null uninstalls); the core installs it at start-up and uninstalls it at
// shutdown after taking down every store it made.
void SetDDERecordService(IDDE_RecordService* service);
IDDE_RecordService* GetDDERecordService();

class CDDE_Interface {
public:
    CDDE_Interface() = default;
    // A copy carries no records of its own: records are copied only with CopyTo.
    CDDE_Interface(const CDDE_Interface&) {}
    CDDE_Interface& operator=(const CDDE_Interface&) { return *this; }
    // Destroys the records and releases the extension set.
    virtual ~CDDE_Interface();

    // The records block: "0" for no records, else the count, "{", each record's full name and
    // value block, "}" → 1, or 0 when a value fails to write.
    virtual int Write(COStream* stream);
    // Reads a records block (nothing from a stream of format version 10 or less) → 1, or 0 for a
    // malformed block (records read so far stay); records of unknown extensions are skipped.
    virtual int Read(CIStream* stream);
    // Copies every record into the other carrier → 1; 0 and the other unchanged when the two
    // carriers' extension sets differ. Without records the other is cleared.
    virtual int CopyTo(CDDE_Interface* other);
    // Appends the class names, most derived first, at names[*count] → 1; 0 when the array is full.
    // The base adds nothing.
    virtual int GetDDEClassNames(const char** names, int* count, int capacity);
    // The name of one further extension (a scene object's entity game class), or null.
    virtual const char* GetExtraExtName() { return nullptr; }
    // The carrier's own class name ("CSceneObject", "CScriptCustType", ...), or null.
    virtual const char* GetDDEClassName() { return nullptr; }
    // The path is extension, value, then member names: reads the member into the item (creating
    // the record with its defaults) → 1 or 0. The item parameter keeps these apart from the
    // object's own member access (CBaseObject::ReadCVar), which comes here for names its class
    // does not reflect; a carrier class brings that one into scope with a using-declaration.
    virtual int ReadCVar(const CNTuple& path, CNTuple::t_item& result);
    // Writes the item into the member → 1; 0 and the value unchanged when the item's kind does not
    // fit the member.
    virtual int WriteCVar(const CNTuple& path, const CNTuple::t_item& value);
    // Carriers refresh what they derive from their values; nothing here.
    virtual void OnDDEChanged() {}

    // The value buffer of the record, created with the template's defaults when missing, and its
    // size in bytes into *size when asked (0 with a null answer); null (with a message) when the
    // extension or value is not available to this carrier.
    uint8_t* GetNodeData(const char* extension, const char* value, int32_t* size = nullptr);
    uint8_t* GetValueText(const char* extension, const char* value, int32_t* size = nullptr)
    {
        return GetNodeData(extension, value, size);
    }
    // The value buffer of the record, or null; never creates.
    uint8_t* FindValue(const char* extension, const char* value);
    // The buffer of the first record (in full-name order) whose value name is the name, or null.
    uint8_t* Find(const char* value);
    // The extension of that name when this carrier may hold it, else null.
    CDDE_ObjExt* FindExtension(const char* name);
    // Extensions available to this carrier (0 when its class chain names a class that has none).
    int NumExtensions();
    // Records held (0 without a store).
    int NumRecords() const;
    // Destroys every record.
    void Clear();

    // The store, or null before the first operation that needed one.
    CDDE_RecordStore* GetRecordStore() const { return m_store.get(); }
    // The store, made through the installed service when missing; null (reported on the debugger
    // output, naming the operation) without a service.
    CDDE_RecordStore* AcquireRecordStore(const char* operation = "AcquireRecordStore");
    // Destroys the store with every record and the binding (the core's service, at shutdown).
    void ReleaseRecordStore() { m_store.reset(); }

private:
    std::unique_ptr<CDDE_RecordStore> m_store;
};

// Appends one class name for GetDDEClassNames → 1, or 0 when the array is full.
inline int AppendDDEClassName(const char** names, int* count, int capacity, const char* name)
{
    if (*count >= capacity)
        return 0;
    names[(*count)++] = name;
    return 1;
}
