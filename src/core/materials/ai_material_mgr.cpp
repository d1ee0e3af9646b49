/*
 * Fills a map of AI materials from text definition files and hands out borrowed pointers into it.
 * Load has ParseFile run on the listed files, and its entry callback stores a material only once
 * its block has been read. Decal shaders are taken and given back through the core, so each path
 * that drops a stored material releases its decals first.
 */
#include "core/materials/ai_material_mgr.h"

#include "core/server/engine_core.h"
#include "core/streams/definition_files.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"

#include <string>

CAIMaterialMgr::CAIMaterialMgr(CEngineCore* core) : m_core(core) {}

CAIMaterialMgr::~CAIMaterialMgr()
{
    for (auto& [name, material] : m_materials)
        material->ReleaseDecals(*m_core);
}

int CAIMaterialMgr::Load()
{
    // Any answer from zero up counts as success, so a folder without files is no failure.
    return ParseDefinitionFiles(m_core->GetFileSystem(), kFolder, kPattern, *this, "material definition",
                                [this](const char* path) { return ParseFile(path); }) >= 0;
}

int CAIMaterialMgr::ParseFile(const char* path)
{
    std::unique_ptr<CIStream> stream = m_core->CreateIStream(path, 0, 0);
    if (!stream)
        return 0;
    stream->PushLexer(&g_TextLexer);
    const char* who = GetRTTI()->GetName();
    int32_t verbose = 0;
    const bool chatty = m_core->GetScriptVar(CSV_VERBOSE).GetInt(&verbose) && verbose;
    return ReadNamedEntries(stream.get(), *this, who, path, [&](const std::string& name, int line) {
        if (chatty)
            Log("Loading ai-material \"%s\"", name.c_str());
        // The later definition wins. The earlier one has to leave the map first, since emplace
        // below would not replace an existing key.
        auto found = m_materials.find(name);
        if (found != m_materials.end()) {
            Error("%s: redefinition of material \"%s\" in %s on line %d", who, name.c_str(), path, line);
            found->second->ReleaseDecals(*m_core);
            m_materials.erase(found);
        }
        auto material = std::make_unique<CAIMaterial>();
        if (!material->Read(stream.get()))
            return 0;
        if (m_core->GetRenderDevice())
            material->LoadDecals(*m_core);
        material->m_name = name.c_str();
        m_materials.emplace(name, std::move(material));
        return 1;
    });
}

CAIMaterial* CAIMaterialMgr::FindMaterial(const char* name)
{
    // A null name takes the same way out as an unknown one.
    auto found = name ? m_materials.find(name) : m_materials.end();
    return found == m_materials.end() ? nullptr : found->second.get();
}

void CAIMaterialMgr::ReloadDecals()
{
    for (auto& [name, material] : m_materials)
        material->LoadDecals(*m_core);
}
