/*
 * Turns the data-extension definition files into linked templates and extensions, and shares
 * extension sets between users of the same class chain. Parsed definitions are registered by name
 * in two maps, where a later one replaces an earlier one of the same name. Link then stores raw
 * pointers between templates, so replacing or removing one after that leaves pointers to a deleted
 * object. Extension sets are built on demand, keyed by a CRC of the class names, and live as long
 * as their reference count is above zero.
 */
#include "core/dde/dde_server.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_typedef.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/file_system.h"
#include "foundation/os/ui.h"
#include "foundation/strings/crc32.h"

#include <algorithm>
#include <cstdio>

struct CDDE_Server::t_set_entry {
    std::unique_ptr<CDDE_ExtSet> set;
    int refs = 0;
};

CDDE_Server::CDDE_Server(CFileSystem* fs) : m_fs(fs) {}

// Defaulted here because deleting through the unique_ptr members needs the complete types, which
// the header only declares. Members go in reverse order: sets, then extensions, then templates.
CDDE_Server::~CDDE_Server() = default;

int CDDE_Server::LoadDefinitions(const char* pattern)
{
    m_error_count = 0;
    CNameList names;
    if (!m_fs || !pattern || !m_fs->FindFiles(pattern, names, 0))
        return 0;
    for (const std::string& name : names) {
        // Archive matches come with their folder; loose files of the data folder as bare names.
        std::string upper = UpperCase(name);
        // A name holding the folder in any letter case is used whole in upper case; any other gets
        // the folder in front, so "items.dde" becomes "DATA\DDE\items.dde".
        std::string path = upper.find("DATA\\DDE") == std::string::npos ? "DATA\\DDE\\" + name : upper;
        if (!ParseFile(path.c_str())) {
            Error("%s : error processing \"%s\"", GetServerName(), path.c_str());
            ++m_error_count;
        }
    }
    Log("%d DDE definition file(s) loaded, %d error(s)", int(names.size()), m_error_count);
    if (m_error_count) {
        char text[256];
        snprintf(text, sizeof(text),
                 "Found %d error(s) while parsing DDE definition files.\nContinuing is not recommended.\n",
                 m_error_count);
        Log("%s", text);
        InfoBoxText(text);
    }
    return 1;
}

int CDDE_Server::Link()
{
    // Failures are summed instead of stopping at the first, so one run reports every unresolved
    // name. Sizing has to wait for this pass because it follows the m_ref pointers set here.
    int failures = 0;
    for (auto& [name, def] : m_templates)
        failures += !def->Link(this);
    if (failures)
        return 0;
    // Shared by all the calls below, so a template used by several others is sized once.
    std::map<CDDE_TypeDef*, t_visit> visits;
    for (auto& [name, def] : m_templates)
        failures += CheckTemplateSize(def.get(), visits, 0) < 0;
    if (failures)
        return 0;
    // Layouts are built only after every template has passed the size check, and before the
    // extensions are linked.
    for (auto& [name, def] : m_templates) {
        def->m_layout = std::make_unique<CDDE_Layout>();
        def->m_layout->Build(def.get());
    }
    for (auto& [name, ext] : m_extensions)
        failures += !ext->Link(this);
    return failures == 0;
}

// Walks the contained templates depth first and sizes each one after its parts. If A holds an
// array of B, and B holds only an INT32, B returns 0 and A returns 1. A failure returns -1, which
// every containing struct passes on.
int CDDE_Server::CheckTemplateSize(CDDE_TypeDef* def, std::map<CDDE_TypeDef*, t_visit>& visits, int depth)
{
    t_visit& visit = visits[def];
    // A finished template answers from its stored result, including -1, so its error is not
    // printed again for each user.
    if (visit.state == 2)
        return visit.nesting;
    // State 1 means the walk has come back to a struct whose members are still being visited. With
    // A holding B and B holding A, the second arrival at A ends here instead of recursing forever.
    if (visit.state == 1) {
        Error("%s: link error: %s contains itself", GetServerName(), def->GetDefName());
        return -1;
    }
    if (def->m_type != DDE_STRUCT) {
        visit = {2, 0};
        return 0;
    }
    // Value buffers are initialised, copied and destroyed by recursion over nested structs: bounded here.
    if (depth >= kDDEMaxNesting) {
        Error("%s: link error: %s nests structs deeper than %d levels", GetServerName(), def->GetDefName(),
              kDDEMaxNesting);
        return -1;
    }
    visit.state = 1;
    int nesting = 0;
    for (auto& member : def->m_members) {
        // Bitarray members also have a reference, but their size comes from their own width, so
        // they are not followed.
        bool contains = member->m_type == DDE_STRUCT_REF || member->m_type == DDE_ENUM_REF || member->m_type == DDE_ARRAY;
        if (!contains || !member->m_ref)
            continue;
        int inner = CheckTemplateSize(member->m_ref, visits, depth + 1);
        // One failed member fixes the result at -1, yet the remaining members are still visited so
        // that their own errors are reported.
        if (inner < 0 || nesting < 0) {
            nesting = -1;
            continue;
        }
        nesting = std::max(nesting, inner + 1);
    }
    visits[def] = {2, nesting};
    if (nesting < 0)
        return -1;
    // The depth test above misses structs that were finished earlier and answered from visits; the
    // nesting added up from the members catches those chains.
    if (nesting >= kDDEMaxNesting) {
        Error("%s: link error: %s nests structs deeper than %d levels", GetServerName(), def->GetDefName(),
              kDDEMaxNesting);
        return visits[def].nesting = -1;
    }
    // The templates it contains are sized already: summing the members is linear.
    def->m_cached_size = def->GetSize();
    // GetSize stops at one above the limit, so this comparison holds however large the real sum
    // is.
    if (def->m_cached_size > kDDEMaxValueSize) {
        Error("%s: link error: %s is larger than %d bytes", GetServerName(), def->GetDefName(), int(kDDEMaxValueSize));
        return visits[def].nesting = -1;
    }
    return nesting;
}

void CDDE_Server::DumpTemplates()
{
    Log("--------- DDE templates ---------");
    for (auto& [name, def] : m_templates)
        def->Dump(*this);
}

void CDDE_Server::DumpExtensions()
{
    Log("--------- DDE extensions ---------");
    for (auto& [name, ext] : m_extensions)
        ext->Dump(*this);
}

CDDE_TypeDef* CDDE_Server::FindTemplate(const char* name) const
{
    auto found = m_templates.find(name ? name : "");
    return found == m_templates.end() ? nullptr : found->second.get();
}

CDDE_ObjExt* CDDE_Server::FindExtension(const char* name) const
{
    auto found = m_extensions.find(name ? name : "");
    return found == m_extensions.end() ? nullptr : found->second.get();
}

void CDDE_Server::AddTemplate(std::unique_ptr<CDDE_TypeDef> def)
{
    std::string name = def->GetDefName() ? def->GetDefName() : "";
    m_templates[name] = std::move(def);
}

int CDDE_Server::RemoveTemplate(const char* name) { return int(m_templates.erase(name ? name : "")); }

void CDDE_Server::AddExtension(std::unique_ptr<CDDE_ObjExt> ext)
{
    std::string name = ext->GetName() ? ext->GetName() : "";
    m_extensions[name] = std::move(ext);
}

int CDDE_Server::RemoveExtension(const char* name) { return int(m_extensions.erase(name ? name : "")); }

// The old definition is deleted before the new one is added, so the last one parsed wins.
void CDDE_Server::RegisterTemplate(std::unique_ptr<CDDE_TypeDef> def)
{
    if (FindTemplate(def->GetDefName())) {
        const char* kind = def->m_type == DDE_STRUCT ? "STRUCT" : def->m_type == DDE_ENUM ? "ENUM" : "BITARRAY";
        Error("%s: %s %s redefinition", GetServerName(), kind, def->GetDefName());
        RemoveTemplate(def->GetDefName());
    }
    AddTemplate(std::move(def));
}

void CDDE_Server::RegisterExtension(std::unique_ptr<CDDE_ObjExt> ext)
{
    if (FindExtension(ext->GetName())) {
        Error("%s: redefinition of %s extension", GetServerName(), ext->GetName());
        RemoveExtension(ext->GetName());
    }
    AddExtension(std::move(ext));
}

// The first call for a chain stores its set with one reference and later calls add one each; every
// success needs its own ReleaseExtSet. On failure the key is left unwritten and nothing is stored,
// so the next call tries to build again.
int CDDE_Server::AcquireExtSet(const char* const* class_names, int count, uint32_t* key)
{
    uint32_t crc = Crc32Strings(class_names, count);
    auto found = m_sets.find(crc);
    if (found != m_sets.end()) {
        ++found->second.refs;
        *key = crc;
        return 1;
    }
    auto set = std::make_unique<CDDE_ExtSet>();
    if (!set->Build(class_names, count, this))
        return 0;
    m_sets[crc] = t_set_entry{std::move(set), 1};
    *key = crc;
    return 1;
}

CDDE_ExtSet* CDDE_Server::GetExtSet(uint32_t key) const
{
    auto found = m_sets.find(key);
    return found == m_sets.end() ? nullptr : found->second.set.get();
}

// Dropping the last reference deletes the set, and pointers obtained from GetExtSet die with it.
int CDDE_Server::ReleaseExtSet(uint32_t key)
{
    auto found = m_sets.find(key);
    if (found == m_sets.end())
        return 0;
    if (--found->second.refs == 0)
        m_sets.erase(found);
    return 1;
}

int CDDE_Server::GetExtSetRefs(uint32_t key) const
{
    auto found = m_sets.find(key);
    return found == m_sets.end() ? 0 : found->second.refs;
}
