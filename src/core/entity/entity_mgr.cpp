/*
 * Loads entity definitions from text files into a name map, then serves lookups, spawns scene
 * objects from them and writes HTML help about them. Init feeds each listed file to ParseFile,
 * which fills m_defs, and in editor mode goes on to WriteHelpPages; until a file is parsed,
 * lookups find nothing. SpawnObject takes its definition from the same map and hands the new
 * object to the scene. The map owns the definitions, so the pointers that FindDef and ListDefs
 * give out are borrowed.
 */
#include "core/entity/entity_mgr.h"

#include "core/entity/entity.h"
#include "core/entity/html_writer.h"
#include "core/server/engine_core.h"
#include "core/streams/definition_files.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/os/dir.h"
#include "foundation/os/ui.h"

#include <cstdio>

CRTTI CEntityMgr::ms_rtti("CEntityMgr", sizeof(CEntityMgr), &CBaseObject::ms_rtti);

namespace {

// Most numbers SpawnObject tries for a free name.
constexpr int kMaxSpawnNames = 100000;

const char* ValueOrNull(CCIDValuePair& block, const char* key)
{
    const char* value = nullptr;
    return block.Get(key, &value, nullptr) ? value : nullptr;
}

// "<id><separator><help or "no info available">" of every declaration that has the id key (and,
// when given, has / has not the marker key).
std::vector<std::string> HelpItems(const std::vector<std::unique_ptr<CCIDValuePair>>& decls, const char* id_key,
                                   const char* format, const char* marker = nullptr, bool with_marker = false)
{
    std::vector<std::string> items;
    for (const auto& decl : decls) {
        const char* id = ValueOrNull(*decl, id_key);
        // With a marker given, one list of declarations splits in two: false keeps those that lack
        // the key, true those that have it. WriteHelpPages uses this to part events from messages.
        if (!id || (marker && (decl->Has(marker) != 0) != with_marker))
            continue;
        const char* help = ValueOrNull(*decl, "help");
        char line[4096];
        // A line over 4095 characters is cut off here.
        std::snprintf(line, sizeof(line), format, id, help ? help : "no info available");
        items.emplace_back(line);
    }
    return items;
}

// A heading with the count, the list and a rule, when there are items.
void HelpSection(CHtmlWriter& page, const char* title, const std::vector<std::string>& items)
{
    if (items.empty())
        return;
    page.Heading(2, std::string(title) + " (" + std::to_string(items.size()) + " registered)");
    page.List(items);
    page.Rule();
}

}  // namespace

CEntityMgr::CEntityMgr(CEngineCore* core) : m_core(core) {}

CEntityMgr::~CEntityMgr() = default;

int CEntityMgr::Init()
{
    const int errors = ParseDefinitionFiles(m_core->GetFileSystem(), kFolder, kPattern, *this, "entity definition",
                                            [this](const char* path) { return ParseFile(path); });
    // Only a negative result, when the files cannot be listed, fails Init; with 3 errors it shows
    // the message box and still returns 1.
    if (errors < 0)
        return 0;
    if (errors > 0)
        InfoBox("Found %d error(s) while parsing entity definition files.", errors);
    int32_t editor_mode = 0;
    if (m_core->GetScriptVar(CSV_EDITOR_MODE).GetInt(&editor_mode) && editor_mode != 0) {
        const std::string folder = m_core->GetUserDir() + "\\HELP\\ENTITIES\\";
        if (!DirExists(folder.c_str()) && !MakeDirRecursive(folder.c_str()))
            Error("cannot create directory \"%s\"", folder.c_str());
        else
            WriteHelpPages(folder);
    }
    return 1;
}

int CEntityMgr::ParseFile(const char* path)
{
    std::unique_ptr<CIStream> stream = m_core->CreateIStream(path, 0, 0);
    if (!stream)
        return 0;
    stream->PushLexer(&g_TextLexer);
    const char* who = GetRTTI()->GetName();
    return ReadNamedEntries(stream.get(), *this, who, path, [&](const std::string& name, int line) {
        auto found = m_defs.find(name);
        if (found != m_defs.end()) {
            // The old entry has to go before the emplace below can store the new one under the
            // same name. Erasing deletes the definition, so a pointer FindDef gave out for it must
            // not be kept across a parse.
            Error("%s: redefinition of entity \"%s\" in %s on line %d", who, name.c_str(), path, line);
            m_defs.erase(found);
        }
        auto def = std::make_unique<CEntityDef>();
        if (!def->ReadBody(stream.get(), path))
            return 0;
        def->SetName(name.c_str());
        m_defs.emplace(name, std::move(def));
        return 1;
    });
}

CEntityDef* CEntityMgr::FindDef(const char* name) const
{
    auto found = name ? m_defs.find(name) : m_defs.end();
    return found == m_defs.end() ? nullptr : found->second.get();
}

void CEntityMgr::ListDefs(std::vector<CEntityDef*>& list) const
{
    for (const auto& [name, def] : m_defs)
        list.push_back(def.get());
}

CBaseObject* CEntityMgr::SpawnObject(const char* def_name, CBaseObject* scene)
{
    CEntityDef* def = FindDef(def_name);
    auto* scene_iface = QueryCoreIface<CSceneIface>(scene);
    // An unknown definition ends up as a null class id, so the single test below covers it as well
    // as a definition without a class.
    const char* class_id = def ? def->GetClassId() : nullptr;
    if (!scene_iface || !class_id)
        return nullptr;
    CBaseObject* object = scene_iface->CreateObject(class_id);
    auto* object_iface = QueryCoreIface<CSceneObjectIface>(object);
    if (!object_iface || !object_iface->SetEntity(def)) {
        // Until AddNewObject the object belongs to this method, so each failure deletes it; if
        // CreateObject returned null, the delete does nothing.
        delete object;
        return nullptr;
    }
    // Numbers are tried from 0 up: with Door_0 and Door_1 taken, a definition named Door gives
    // Door_2, and a gap left by a removed object is filled again. After Door_99999 the search
    // gives up.
    for (int n = 0; n < kMaxSpawnNames; ++n) {
        const std::string name = std::string(def->GetName()) + "_" + std::to_string(n);
        if (!scene_iface->FindObjectByName(name.c_str())) {
            scene_iface->AddNewObject(object, name.c_str());
            return object;
        }
    }
    delete object;
    return nullptr;
}

int CEntityMgr::WriteHelpPages(const std::string& folder)
{
    int failed = 0;
    for (const auto& [name, def] : m_defs) {
        const std::string path = folder + def->GetName() + "_doc.htm";
        CHtmlWriter page;
        if (!page.Open(path.c_str())) {
            Error("cannot create file \"%s\"", path.c_str());
            // A page that cannot be opened is counted and skipped, so the other definitions still
            // get their turn.
            ++failed;
            continue;
        }
        page.Heading(1, std::string("Entity ") + def->GetName());
        const std::pair<const char*, const char*> classes[] = {{"C++ class : ", def->GetClassId()},
                                                               {"Game class : ", def->GetGameClassId()},
                                                               {"Virtual game class : ", def->GetVirtualGameClassId()}};
        for (const auto& [title, value] : classes) {
            if (value)
                page.Heading(3, std::string(title) + value);
        }
        if (const char* script = def->GetScript())
            page.Link(std::string(m_core->GetRootDir()) + "\\DATA\\SCRIPTS\\" + script, std::string("Script : ") + script);
        page.Rule();
        // Unlike HelpSection, this heading is written even for zero properties. Its number counts
        // every declaration, including those that HelpItems leaves out for want of a property_id.
        page.Heading(2, "Properties (" + std::to_string(def->GetPropertyDecls().size()) + " registered)");
        const std::vector<std::string> properties =
            HelpItems(def->GetPropertyDecls(), "property_id", "Property \"%s\"\t... %s");
        if (!properties.empty())
            page.List(properties);
        page.Rule();
        HelpSection(page, "Events", HelpItems(def->GetEventDecls(), "event_id", "%s ... %s", "event_uncatchable", false));
        HelpSection(page, "Messages", HelpItems(def->GetEventDecls(), "event_id", "%s ... %s", "event_uncatchable", true));
        HelpSection(page, "Commands", HelpItems(def->GetCommandDecls(), "cmd_id", "%s ... %s"));
    }
    return failed;
}
