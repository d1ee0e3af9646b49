// The generated header: a C mirror of every template as packed structures,
// enums and bit masks, with the extension and value names as defines.
#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_server.h"
#include "core/dde/dde_typedef.h"
#include "foundation/common/path_text.h"
#include "foundation/io/ostream.h"

#include <cctype>
#include <string>

namespace {

// The mask of a 1-based bit number: bit 1 is 0x00000001.
uint32_t BitMask(uint8_t bit) { return 1u << ((uint32_t(bit) - 1u) & 31u); }

// "<template>_<bit name>" with the bit name reduced to letters, digits and
// "_" (spaces become "_"), upper-cased, at most 511 characters.
std::string BitItemName(const char* template_name, const char* bit_name)
{
    // With the template "flags", the bit "door open!" becomes "FLAGS_DOOR_OPEN". Other characters
    // are dropped and not replaced, so "a-b" and "ab" give the same item name.
    std::string name = std::string(template_name) + "_";
    // The cast to uint8_t in this loop keeps characters above 127 from reaching isalnum as
    // negative values, which it does not accept.
    for (const char* p = bit_name; *p; ++p) {
        if (*p == ' ')
            name += '_';
        else if (isalnum(uint8_t(*p)) || *p == '_')
            name += *p;
    }
    if (name.size() > 511)
        name.resize(511);
    return UpperCase(name);
}

void WriteEnum(COStream& out, const CDDE_TypeDef& def)
{
    out.Printf("enum %s\n", def.GetDefName());
    out.Printf("{\n");
    for (size_t i = 0; i < def.m_enumerators.size(); ++i) {
        const CDDE_TypeDef::t_enumerator& e = def.m_enumerators[i];
        out.Printf(i + 1 < def.m_enumerators.size() ? "\t%s = %d,\n" : "\t%s = %d\n", e.name.GetTextOrEmpty(), e.value);
    }
    out.Printf("};\n");
}

void WriteBitEnum(COStream& out, const CDDE_TypeDef& def)
{
    out.Printf("enum %s\n", def.GetDefName());
    out.Printf("{\n");
    for (size_t i = 0; i < def.m_bits.size(); ++i) {
        const CDDE_TypeDef::t_bit& b = def.m_bits[i];
        // C enumerators share one scope, so the template name in front keeps equal bit names of
        // different templates apart. Bit 4 is written as 0x00000008.
        std::string item = BitItemName(def.GetDefName(), b.name.GetTextOrEmpty());
        out.Printf(i + 1 < def.m_bits.size() ? "\t%s = 0x%08X,\n" : "\t%s = 0x%08X\n", item.c_str(), BitMask(b.bit));
    }
    out.Printf("};\n");
}

} // namespace

// Writes one template as a C structure whose members follow the layout's field order. Without a
// layout the size comes from the type definition and the body stays empty.
void CDDE_Server::WriteStruct(COStream& out, const CDDE_TypeDef& def)
{
    const CDDE_Layout* layout = def.m_layout.get();
    int size = layout ? layout->GetSize() : int(def.GetSize());
    out.Printf("// %d bytes\n", size);
    out.Printf("struct %s\n", def.GetDefName());
    out.Printf("{\n");
    for (int i = 0; layout && i < layout->NumFields(); ++i) {
        const CDDE_Layout::t_field* f = layout->GetField(i);
        const char* field_name = f->name.GetTextOrEmpty();
        // The offset is only a comment: the member's real place follows from the members before it
        // and from the pack(1) that WriteHeader emits ahead of the structures.
        out.Printf("\t// offset %d, size %d\n", f->offset, f->size);
        switch (f->type) {
        case DDE_ARRAY:
            out.Printf("\t#pragma error DDE arrays currently NOT supported\n");
            break;
        case DDE_ID_VALUES:
            // The set is owned through a pointer; the union states the slot's width.
            out.Printf("\tunion\n");
            out.Printf("\t{\n");
            out.Printf("\t\t%s\t\t\t*%s;\n", f->def->GetCTypeName(), field_name);
            out.Printf("\t\tUINT8\t\t\tpad[%d];\n", kDDEIdValuesSize);
            out.Printf("\t};\n");
            break;
        case DDE_BITARRAY8:
        case DDE_BITARRAY16:
        case DDE_BITARRAY32:
            out.Printf("\t// bitarray\n");
            // The field is written as one member of its C type; the bit names come from the
            // referenced template and appear as comments only, none when there is no reference.
            if (f->def->m_ref) {
                for (const CDDE_TypeDef::t_bit& b : f->def->m_ref->m_bits)
                    out.Printf("\t//\t%s 0x%08x\n", b.name.GetTextOrEmpty(), BitMask(b.bit));
            }
            out.Printf("\t%s\t\t\t%s;\n", f->def->GetCTypeName(), field_name);
            break;
        default:
            out.Printf("\t%s\t\t\t%s;\n", f->def->GetCTypeName(), field_name);
            break;
        }
        out.Printf("\n");
    }
    out.Printf("};\n");
    // Takes the same size as the comment above the structure, which ties the C compiler's packed
    // size to the one the server works with.
    out.Printf("CASSERT(sizeof(%s) == %d)\n", def.GetDefName(), size);
}

int CDDE_Server::WriteHeader(const char* path)
{
    COStream out;
    if (!out.Open(path, 0, nullptr))
        return 0;
    out.Printf("#ifndef __GENERATED_DDE_INTERFACE_H__\n");
    out.Printf("#define __GENERATED_DDE_INTERFACE_H__\n");
    out.Printf("#include \"COMMON\\assert.h\"\n");
    out.Printf("#include \"COMMON\\c_value_pair.h\"\n");
    out.Printf("\n\n\n// extension IDs\n");
    for (auto& [name, ext] : m_extensions) {
        // An extension "light" gives DDE_EXT_ID_LIGHT with the text "light". Names are only
        // upper-cased here, not filtered as in BitItemName, so they have to consist of identifier
        // characters already.
        out.Printf("#define DDE_EXT_ID_%s\t\t\t\t\"%s\"\n", UpperCase(name).c_str(), name.c_str());
        for (int i = 0; i < ext->NumValues(); ++i) {
            const char* value = ext->GetValue(i)->name.GetTextOrEmpty();
            out.Printf("#define DDE_EXT_RECID_%s\t\t\t\t\"%s\"\n", UpperCase(value).c_str(), value);
        }
    }
    // Without packing the compiler could put padding between members, and the sizes and offsets
    // written by WriteStruct would not hold.
    out.Printf("\n\n#pragma pack(1)\n\n");
    out.Printf("\n\n\n");
    out.Printf("// forwards\n");
    out.Printf("\n\n\n");
    // The forward declarations let a structure point to one that is defined further down. Bit
    // masks get none.
    for (auto& [name, def] : m_templates) {
        if (def->m_type == DDE_STRUCT)
            out.Printf("struct %s;\n", name.c_str());
        else if (def->m_type == DDE_ENUM)
            out.Printf("enum %s;\n", name.c_str());
    }
    out.Printf("\n\n\n");
    for (auto& [name, def] : m_templates) {
        // Every type other than structure and enum ends up in WriteBitEnum, so a new kind of
        // template needs a branch of its own.
        if (def->m_type == DDE_STRUCT)
            WriteStruct(out, *def);
        else if (def->m_type == DDE_ENUM)
            WriteEnum(out, *def);
        else
            WriteBitEnum(out, *def);
        out.Printf("\n");
    }
    out.Printf("\n\n#pragma pack()\n");
    out.Printf("#endif // __GENERATED_DDE_INTERFACE_H__\n");
    out.Close();
    return 1;
}
