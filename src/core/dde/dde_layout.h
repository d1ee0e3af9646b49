// How a value of one template sits in a packed value buffer: its fields in
// order with offsets and sizes, and the operations that initialise, copy and
// destroy a value buffer field by field.
#pragma once
#include "core/dde/dde_types.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <string>
#include <vector>

class CDDE_TypeDef;
class CCIDValuePair;

class CDDE_Layout : public CBaseObject {
public:
    struct t_field {
        CSharedStr name;
        CDDE_TypeDef* def;
        int32_t type;
        uint16_t offset;
        uint16_t size;
    };

    // Lays out the template: one field per struct member, or one field of the
    // template's own code for an enum or bitarray template. The template must
    // be linked and no larger than kDDEMaxValueSize.
    void Build(CDDE_TypeDef* def);

    CDDE_TypeDef* GetTemplate() const { return m_def; }
    int GetSize() const { return m_size; }
    int NumFields() const { return int(m_fields.size()); }
    const t_field* GetField(int index) const;
    // The field of that name (case-sensitive; a later field of the same name wins), or null.
    const t_field* FindField(const char* name) const;

    // Writes every field's initial content into the buffer (GetSize bytes).
    void InitInstance(uint8_t* buffer) const;
    // Copies an initialised source into an initialised destination of this layout.
    void CopyInstance(const uint8_t* source, uint8_t* destination) const;
    // Releases what the fields own; the buffer itself stays the caller's.
    void DestroyInstance(uint8_t* buffer) const;

private:
    void Collect(CDDE_TypeDef* def);

    CDDE_TypeDef* m_def = nullptr;
    int m_size = 0;
    std::vector<t_field> m_fields;
    std::map<std::string, size_t> m_by_name;
};

// Field slots of a value buffer, which may sit at any byte offset: they are
// read and written as bytes.
// The text of a STRING slot (an empty handle for an empty text), as a new handle.
CSharedStr DDEGetString(const uint8_t* slot);
// Replaces the text of an initialised STRING slot.
void DDESetString(uint8_t* slot, const char* text);
// The value-pair set an ID_VALUES slot owns.
CCIDValuePair* DDEGetIdValues(const uint8_t* slot);
