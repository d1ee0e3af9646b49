#include "core/materials/ai_material_mgr.h"

#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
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
    CNameList names;
    CMultiFileSystem* files = m_core->GetFileSystem();
    if (!files || !files->FindFiles(kPattern, names, 0))
        return 0;
    int errors = 0;
    for (const std::string& name : names) {
        // Archive matches come with their folder; loose files of the data folder as bare names.
        const std::string upper = UpperCase(name);
        const std::string path = upper.find(kFolder) == std::string::npos ? std::string(kFolder) + "\\" + name : upper;
        if (!ParseFile(path.c_str())) {
            Error("%s : error processing \"%s\"", GetRTTI()->GetName(), path.c_str());
            ++errors;
        }
    }
    Log("%d material definition file(s) loaded, %d error(s)", int(names.size()), errors);
    return 1;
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
    for (;;) {
        CToken token = stream->NextToken();
        if (token.kind == TK_EOF)
            return 1;
        if (!token.HasText()) {
            token.Clear();
            Error("%s: syntax error in \"%s\" on %d", who, path, stream->GetLine());
            return 0;
        }
        const std::string name = token.text;
        token.Clear();
        if (chatty)
            Log("Loading ai-material \"%s\"", name.c_str());
        auto found = m_materials.find(name);
        if (found != m_materials.end()) {
            Error("%s: redefinition of material \"%s\" in %s on line %d", who, name.c_str(), path, stream->GetLine());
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
    }
}

CAIMaterial* CAIMaterialMgr::FindMaterial(const char* name)
{
    auto found = name ? m_materials.find(name) : m_materials.end();
    return found == m_materials.end() ? nullptr : found->second.get();
}

void CAIMaterialMgr::ReloadDecals()
{
    for (auto& [name, material] : m_materials)
        material->LoadDecals(*m_core);
}
