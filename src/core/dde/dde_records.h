// The records of one carrier of data-extension values: its binding to the
// extension set of its class chain, its records sorted by full name
// ("extension.value", byte order) with their value buffers, the records block
// of the stream form, and member access by configuration path. Made by the
// record service that the core installs for CDDE_Interface; every message
// goes to the service's message object (the core), except the two
// "unregistred" ones, which the data-extension server prints.
#pragma once

#include "core/dde/dde_layout.h"
#include "foundation/object/dde_interface.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <vector>

class CBaseObject;
class CDDE_ExtSet;
class CDDE_RecordService;
class CDDE_Server;

class CDDE_Records : public CDDE_RecordStore {
public:
    struct t_record {
        CSharedStr full_name;  // extension name, dot, value name
        uint16_t value_at;     // where the value name starts in full_name
        CDDE_ObjExt* ext;
        uint8_t* buffer;       // owned; made and destroyed by the extension

        const char* ValueName() const { return full_name.GetText() + value_at; }
    };

    // Longest full name of a record.
    static constexpr int kMaxFullName = 255;
    // Most class names a carrier's chain may give.
    static constexpr int kMaxClassNames = 128;

    CDDE_Records(CDDE_Interface& carrier, CDDE_RecordService& service);
    // Destroys every record, releases the extension set and leaves the service's list.
    ~CDDE_Records() override;
    CDDE_Records(const CDDE_Records&) = delete;
    CDDE_Records& operator=(const CDDE_Records&) = delete;

    uint8_t* GetNodeData(const char* extension, const char* value, int32_t* size = nullptr) override;
    uint8_t* FindValue(const char* extension, const char* value) override;
    uint8_t* Find(const char* value) override;
    CDDE_ObjExt* FindExtension(const char* name) override;
    int NumExtensions() override;
    int NumRecords() override { return int(m_records.size()); }
    int Write(COStream* stream) override;
    int Read(CIStream* stream) override;
    int CopyTo(CDDE_Interface& destination) override;
    int ReadCVar(const CNTuple& path, CNTuple::t_item& result) override;
    int WriteCVar(const CNTuple& path, const CNTuple::t_item& value) override;
    void Clear() override;

    // Binds the carrier to the extension set of its class chain, once → 1; 0 (tried again next
    // time) when the chain names a class that has no extension or overflows kMaxClassNames.
    int ResolveBinding();
    // The key of the bound set; 0 without one.
    uint32_t GetSetKey() const { return m_set ? m_key : 0; }
    const std::vector<t_record>& GetRecords() const { return m_records; }
    CDDE_Interface& GetCarrier() { return m_carrier; }

    // One value in the records block's form: "{", the field count, each field's name, type code
    // and value, "}" → 1, or 0 when a value-pair set fails to write.
    int SerializeVarBlock(COStream* stream, const CDDE_Layout& layout, const uint8_t* buffer);
    // Reads one value block into the buffer → 1, or 0 on a token of the wrong kind.
    int InitializeVarBlock(CIStream* stream, const CDDE_Layout& layout, uint8_t* buffer);
    // Skips one stored field value of the type code → 1, or 0 when it is not there.
    static int SkipVarValue(CIStream* stream, int type);
    // Walks the member names from path item first through the layout (into referenced structs)
    // → the field the walk ends on, with its offset added to *offset; null when an item is missing
    // or unknown, or the walk ends on a struct.
    static const CDDE_Layout::t_field* ResolveMemberPath(const CNTuple& path, const CDDE_Layout* layout, int first,
                                                         int* offset);

private:
    // The record of the full name, or null.
    t_record* FindRecord(const char* full_name);
    // The record of the extension and value, made with its defaults when missing (reported when
    // the extension or value is not available), or null.
    t_record* NodeRecord(const char* extension, const char* value);
    // Formats "extension.value" into the buffer → its length, or -1 (reported when asked) when
    // longer than kMaxFullName.
    int FormatFullName(const char* extension, const char* value, char* out, bool report);
    // Inserts the record at its sorted place.
    void AddRecord(const char* full_name, int value_at, CDDE_ObjExt* ext, uint8_t* buffer);
    // The layout of the record's value.
    static const CDDE_Layout* LayoutOf(const t_record& record);
    // The field a cvar path ("extension", "value", members...) names, with *slot set to its bytes
    // in the record (made with its defaults when missing); null when any step fails.
    const CDDE_Layout::t_field* PathField(const CNTuple& path, uint8_t** slot);
    // Reads one field of the layout's type into its slot → 1, or 0 on a token of the wrong kind.
    int ReadField(CIStream* stream, const CDDE_Layout::t_field& field, uint8_t* slot);
    // Reads one record (full name and value block) of a records block → 1 or 0.
    int ReadRecord(CIStream* stream);

    CDDE_Interface& m_carrier;
    CDDE_RecordService& m_service;
    enum EBinding { UNRESOLVED, NONE, BOUND } m_binding = UNRESOLVED;
    CDDE_ExtSet* m_set = nullptr;
    uint32_t m_key = 0;
    std::vector<t_record> m_records;
};

// The core's record service: makes the stores of every carrier over one data-extension server
// and knows them all, so that shutdown can take them down before the server goes.
class CDDE_RecordService : public IDDE_RecordService {
public:
    // Messages go to the message object (the core's Error), except the "unregistred" ones (the server's).
    CDDE_RecordService(CDDE_Server& server, CBaseObject& messages) : m_server(server), m_messages(messages) {}
    // Releases every store still alive.
    ~CDDE_RecordService() override { ReleaseAll(); }
    CDDE_RecordService(const CDDE_RecordService&) = delete;
    CDDE_RecordService& operator=(const CDDE_RecordService&) = delete;

    std::unique_ptr<CDDE_RecordStore> CreateStore(CDDE_Interface& carrier) override;
    // Destroys the store of every carrier (their records go; carriers make new ones on demand).
    void ReleaseAll();
    int NumStores() const { return int(m_stores.size()); }

    CDDE_Server& GetServer() { return m_server; }
    CBaseObject& Messages() { return m_messages; }

private:
    friend class CDDE_Records;

    CDDE_Server& m_server;
    CBaseObject& m_messages;
    std::vector<CDDE_Records*> m_stores;
};
