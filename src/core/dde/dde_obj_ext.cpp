/*
 * Stores an extension's values by name, resolves their type names to templates, and creates,
 * clones and destroys value buffers through the template's layout. The Add methods record names
 * only, so Link has to run before a value can be created. Buffer methods go from value name to
 * template to layout each time, so a buffer must be destroyed under a name that leads to the
 * layout it was created with. An extension set holds plain pointers to extensions found through
 * the server, plus a key computed from the class names.
 */
#include "core/dde/dde_obj_ext.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_server.h"
#include "core/dde/dde_typedef.h"
#include "foundation/kernel/assert.h"
#include "foundation/strings/crc32.h"

#include <new>

namespace {

// Null for an unresolved type as well as for a template without a layout; the buffer methods treat
// both as an unknown value.
const CDDE_Layout* LayoutOf(const CDDE_TypeDef* type) { return type ? type->m_layout.get() : nullptr; }

// Resolves one value's type name; reports an unknown one through the server.
bool ResolveValue(CDDE_ObjExt::t_value& value, CDDE_Server* server, const char* ext_name, const char* group_name)
{
    // Stored even when null, so linking again also drops a type that the server no longer finds.
    value.type = server->FindTemplate(value.type_name.GetTextOrEmpty());
    if (value.type)
        return true;
    if (group_name)
        server->Error("%s: \"%s\" extenstion [%s] cannot bound \"%s\"", server->GetServerName(), ext_name, group_name,
                      value.type_name.GetTextOrEmpty());
    else
        server->Error("%s: \"%s\" extenstion cannot bound \"%s\"", server->GetServerName(), ext_name,
                      value.type_name.GetTextOrEmpty());
    return false;
}

} // namespace

const CDDE_ObjExt::t_value* CDDE_ObjExt::FindValue(const char* name) const
{
    auto found = m_values.find(name ? name : "");
    return found == m_values.end() ? nullptr : found->second.get();
}

CDDE_TypeDef* CDDE_ObjExt::FindValueType(const char* name) const
{
    // An own value hides group values of the same name even while its type is unresolved; the
    // result is then null.
    if (const t_value* own = FindValue(name))
        return own->type;
    // The map runs in name order, so if groups "a" and "b" both hold the value, the one in "a" is
    // taken.
    for (const auto& [group_name, group] : m_groups) {
        auto found = group->values.find(name ? name : "");
        if (found != group->values.end())
            return found->second->type;
    }
    return nullptr;
}

const CDDE_ObjExt::t_group* CDDE_ObjExt::FindGroup(const char* name) const
{
    auto found = m_groups.find(name ? name : "");
    return found == m_groups.end() ? nullptr : found->second.get();
}

uint8_t* CDDE_ObjExt::CreateValue(const char* value_name) const
{
    const CDDE_Layout* layout = LayoutOf(FindValueType(value_name));
    if (!layout)
        return nullptr;
    // At least one byte, so that an empty template still gives a buffer of its own.
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(layout->GetSize()) + 1];
    if (!buffer) {
        AssertFailed("kernel/dde/dde_objext", __LINE__);
        return nullptr;
    }
    // The new bytes are indeterminate until this call, which puts live handles and sets into the
    // slots that CopyInstance and DestroyInstance expect.
    layout->InitInstance(buffer);
    return buffer;
}

uint8_t* CDDE_ObjExt::CloneValue(const char* value_name, const uint8_t* source) const
{
    uint8_t* buffer = CreateValue(value_name);
    // A buffer from CreateValue proves that the layout exists, so the second lookup needs no
    // check. With a null source the clone keeps the defaults.
    if (buffer && source)
        LayoutOf(FindValueType(value_name))->CopyInstance(source, buffer);
    return buffer;
}

int CDDE_ObjExt::DestroyValue(const char* value_name, uint8_t* buffer) const
{
    const CDDE_Layout* layout = LayoutOf(FindValueType(value_name));
    if (!layout)
        return 0;
    // A null buffer of a known value counts as destroyed. Otherwise the fields release what they
    // own before the memory goes.
    if (buffer) {
        layout->DestroyInstance(buffer);
        delete[] buffer;
    }
    return 1;
}

int CDDE_ObjExt::Link(CDDE_Server* server)
{
    int failures = 0;
    // The ordered lists point into the maps and are rebuilt from nothing, so linking twice does
    // not enter a value twice.
    m_ordered.clear();
    for (auto& [name, value] : m_values) {
        // A failure does not stop the loop, so one pass reports each unknown type. The unresolved
        // value is still listed, with a null type.
        failures += !ResolveValue(*value, server, GetName(), nullptr);
        m_ordered.push_back(value.get());
    }
    m_ordered_groups.clear();
    for (auto& [name, group] : m_groups) {
        group->ordered.clear();
        for (auto& [value_name, value] : group->values) {
            failures += !ResolveValue(*value, server, GetName(), group->name.GetTextOrEmpty());
            group->ordered.push_back(value.get());
        }
        m_ordered_groups.push_back(group.get());
    }
    return failures == 0;
}

void CDDE_ObjExt::Dump(CBaseObject& out) const
{
    out.Log("CDDE_ObjExt %s", m_name.GetTextOrEmpty());
    out.Log("{");
    // Walks the maps rather than the ordered lists, so it also prints an extension that has not
    // been linked.
    for (const auto& [name, value] : m_values)
        out.Log("%s %s;", value->type_name.GetTextOrEmpty(), value->name.GetTextOrEmpty());
    for (const auto& [name, group] : m_groups) {
        out.Log("[%s]", group->name.GetTextOrEmpty());
        out.Log("{");
        for (const auto& [value_name, value] : group->values)
            out.Log("%s %s;", value->type_name.GetTextOrEmpty(), value->name.GetTextOrEmpty());
        out.Log("}");
    }
    out.Log("}");
}

void CDDE_ObjExt::AddValue(const char* type_name, const char* value_name)
{
    // Replacing a value frees the old one, which m_ordered may still point to, so Link must run
    // again before values are read by index.
    m_values[value_name] = std::make_unique<t_value>(t_value{value_name, type_name, nullptr});
}

void CDDE_ObjExt::AddGroupValue(const char* group_name, const char* type_name, const char* value_name)
{
    // A reference to the map's slot: for a new group name it is an empty pointer, filled in place
    // below.
    std::unique_ptr<t_group>& group = m_groups[group_name];
    if (!group) {
        group = std::make_unique<t_group>();
        group->name = group_name;
    }
    group->values[value_name] = std::make_unique<t_value>(t_value{value_name, type_name, nullptr});
}

void CDDE_ObjExt::AddInterface(const char* first, const char* second)
{
    // Keyed by the second name: an entry with the same second name is replaced, while one first
    // name may occur in several entries.
    m_interfaces[second] = t_interface{first, second};
}

int CDDE_ExtSet::Build(const char* const* class_names, int count, CDDE_Server* server)
{
    Clear();
    for (int i = 0; i < count; ++i) {
        CDDE_ObjExt* ext = server->FindExtension(class_names[i]);
        if (!ext) {
            // All or nothing: extensions entered before the unknown name are dropped again.
            Clear();
            return 0;
        }
        // A class name given twice has one entry here but appears twice in m_ordered.
        m_by_name[ext->GetName()] = ext;
        m_ordered.push_back(ext);
    }
    // Computed from the names as passed in, and only once all of them were found, so a failed
    // build keeps the key 0 set by Clear.
    m_key = Crc32Strings(class_names, count);
    return 1;
}

CDDE_ObjExt* CDDE_ExtSet::FindExtension(const char* name) const
{
    auto found = m_by_name.find(name ? name : "");
    return found == m_by_name.end() ? nullptr : found->second;
}

void CDDE_ExtSet::Clear()
{
    // Only the pointers are dropped; the extensions themselves are not deleted.
    m_by_name.clear();
    m_ordered.clear();
    m_key = 0;
}
