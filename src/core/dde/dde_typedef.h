// A data-extension definition: one per template (struct, enum or bitarray
// type declared in a definition file) and one per struct member. Templates
// own their members and, once linked, their layout.
#pragma once
#include "core/dde/dde_types.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <memory>
#include <vector>

class CDDE_Layout;
class CDDE_Server;

class CDDE_TypeDef : public CBaseObject {
public:
    struct t_enumerator {
        CSharedStr name;
        int32_t value;
    };
    struct t_bit {
        CSharedStr name;
        uint8_t bit;  // 1-based bit number
    };

    CDDE_TypeDef();
    ~CDDE_TypeDef() override;
    CDDE_TypeDef(const CDDE_TypeDef&) = delete;
    CDDE_TypeDef& operator=(const CDDE_TypeDef&) = delete;

    const char* GetDefName() const { return m_name.GetText(); }
    // Size of a value of this definition: the type's size, a struct's members
    // summed, a reference's template, an array's count times its element.
    // Saturates above kDDEMaxValueSize; a linked, acyclic definition is required.
    int64_t GetSize() const;
    // -1 when not an ARRAY; 0 without a count; else the count (0 with a message when not a number).
    int NumArrayItems() const;
    // The type the generated header declares (a reference's template name).
    const char* GetCTypeName() const;
    // Resolves referenced template names (a STRUCT its members) → 1, or 0 with a message per unknown name.
    int Link(CDDE_Server* server);
    // Prints the definition through the output object's Log, one line per item.
    void Dump(CBaseObject& out) const;

    CSharedStr m_name;
    int32_t m_type = DDE_UNKNOWN;
    // Numeric data as the bit pattern of the member's width (INT8 -1 is 0xFF):
    // minimum, maximum and default; COLOR, BOOL and bitarrays keep only the default.
    uint32_t m_min = 0;
    uint32_t m_max = 0;
    uint32_t m_default = 0;
    std::vector<std::unique_ptr<CDDE_TypeDef>> m_members;  // STRUCT
    std::vector<t_enumerator> m_enumerators;              // ENUM
    std::vector<t_bit> m_bits;                            // BITARRAY_NFO
    CSharedStr m_count_text;                              // ARRAY
    int32_t m_element_type = DDE_UNKNOWN;                 // ARRAY of a plain type
    CSharedStr m_ref_name;        // STRUCT_REF, ENUM_REF, BITARRAY8/16/32; ARRAY's element template
    CDDE_TypeDef* m_ref = nullptr;  // resolved by Link
    CSharedStr m_default_text;    // STRING's default text, ENUM_REF's default enumerator (never applied)
    std::unique_ptr<CDDE_Layout> m_layout;  // templates, built by CDDE_Server::Link
    int64_t m_cached_size = -1;   // templates: size computed once while linking
};
