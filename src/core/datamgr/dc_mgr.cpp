/*
 * Keeps container templates in m_templates and shared library containers in m_cache. The
 * constructor parses the template files; CreateFromTemplate then looks a template up, has the core
 * make its object and adds the extensions. AcquireDC goes through LoadDC only when the cache has
 * no entry, and a successful AcquireDC is to be matched by one ReleaseDC. Containers from
 * CreateFromTemplate and LoadDC are not put in the cache by those methods and belong to the
 * caller.
 */
#include "core/datamgr/dc_mgr.h"

#include "core/datamgr/data_container.h"
#include "core/dde/dde_server.h"
#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/text_lexer.h"
#include "foundation/os/dir.h"
#include "foundation/os/ui.h"

#include <strings.h>

#include <algorithm>

namespace {

std::string LibraryPath(const char* name) { return std::string(CDCMgr::kLibraryFolder) + "\\" + (name ? name : ""); }

// The next token's text when it is a STRING or an IDENTIFIER.
bool NextWord(CIStream* stream, std::string& out, int* kind)
{
    CToken token = stream->NextToken();
    *kind = token.kind;
    const bool ok = token.HasText();
    if (ok)
        out = token.text;
    token.Clear();
    return ok;
}

} // namespace

bool CDCMgr::t_nocase_less::operator()(const std::string& a, const std::string& b) const
{
    // Makes "Lamp" and "lamp" one cache entry. m_templates uses the default comparison, so
    // template names stay case-sensitive.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// m_core is set before LoadTemplates runs, which needs its root folder, streams and extension
// server. The virtual call made here reaches CDCMgr's own version even when a derived class
// overrides it.
CDCMgr::CDCMgr(CEngineCore* core) : m_core(core) { LoadTemplates(); }

CDCMgr::~CDCMgr()
{
    for (const auto& [name, dc] : m_cache)
        Log("DC \"%s\" ref_cnt %d", dc->name.GetTextOrEmpty(), dc->ref_cnt);
}

int CDCMgr::LoadTemplates()
{
    std::vector<std::string> names;
    ListDirectory(JoinRootPath(m_core->GetRootDir(), kTemplateFolder).c_str(), kTemplatePattern, 0, names);
    // A name defined in two files keeps the later definition, so sorting makes the winner
    // independent of the order in which the folder is listed.
    std::sort(names.begin(), names.end());
    int errors = 0;
    for (const std::string& name : names) {
        // A file that fails does not stop the others. Undefined extensions and redefinitions are
        // reported where they occur and do not add to this count.
        if (!ProcessFile((std::string(kTemplateFolder) + "\\" + name).c_str())) {
            Error("Error processing \"%s\"", name.c_str());
            ++errors;
        }
    }
    Log("%d \"*.dc_def\" files processed, %d error(s)", int(names.size()), errors);
    if (errors)
        InfoBox("Found %d error(s) while parsing *.dc_def files.", errors);
    return 1;
}

int CDCMgr::ProcessFile(const char* path)
{
    std::unique_ptr<CIStream> stream = m_core->CreateIStream(path, 0, 0);
    if (!stream)
        return 0;
    stream->PushLexer(&g_TextLexer);
    const char* stream_name = stream->GetName() ? stream->GetName() : "";
    auto syntax_error = [&] {
        Error("Syntax error in \"%s\" on line %d", stream_name, stream->GetLine());
        return 0;
    };
    CDDE_Server* server = m_core->GetDDEServer();
    for (;;) {
        std::string name;
        int kind = 0;
        // The end of the file is accepted only here, between templates; inside the braces it is a
        // syntax error like any other unexpected token.
        if (!NextWord(stream.get(), name, &kind))
            return kind == TK_EOF ? 1 : syntax_error();
        CToken brace = stream->NextToken();
        brace.Clear();
        if (brace.kind != TK_LBRACE)
            return syntax_error();
        auto templ = std::make_unique<t_template>();
        templ->name = name.c_str();
        for (;;) {
            std::string key, value;
            if (!NextWord(stream.get(), key, &kind)) {
                if (kind == TK_RBRACE)
                    break;
                return syntax_error();
            }
            if (!NextWord(stream.get(), value, &kind))
                return syntax_error();
            if (strcasecmp(key.c_str(), "factory") == 0) {
                templ->factory = value.c_str();
            } else if (strcasecmp(key.c_str(), "dde_ext") == 0) {
                // Without a server every extension counts as undefined. The template is kept, only
                // without that extension.
                if (server && server->FindExtension(value.c_str())) {
                    templ->extensions.emplace_back(value.c_str());
                } else {
                    char text[1024];
                    snprintf(text, sizeof(text),
                             "CGameItemManager::ProcessFile(): GI-template \"%s\" is using undefined extension \"%s\"",
                             name.c_str(), value.c_str());
                    Error("%s", text);
                    InfoBoxText(text);
                }
            } else {
                return syntax_error();
            }
        }
        AddTemplate(std::move(templ), stream_name);
    }
}

void CDCMgr::AddTemplate(std::unique_ptr<t_template> templ, const char* stream_name)
{
    // operator[] creates an empty slot for a new name, so a filled slot means a redefinition.
    // Replacing deletes the old template, and pointers FindTemplate gave out for it stop being
    // valid.
    std::unique_ptr<t_template>& slot = m_templates[templ->name.GetTextOrEmpty()];
    if (slot)
        Error("Redefinition of GI_template \"%s\" in \"%s\"", templ->name.GetTextOrEmpty(), stream_name);
    slot = std::move(templ);
}

const CDCMgr::t_template* CDCMgr::FindTemplate(const char* name) const
{
    auto found = m_templates.find(name ? name : "");
    return found == m_templates.end() ? nullptr : found->second.get();
}

int CDCMgr::GetTemplateNames(std::vector<std::string>& names)
{
    for (const auto& [name, templ] : m_templates)
        names.push_back(name);
    return 1;
}

CDataContainer* CDCMgr::CreateFromTemplate(const char* name)
{
    const t_template* templ = FindTemplate(name);
    if (!templ)
        return nullptr;
    CFactoryObject* made = m_core->CreateObject(templ->factory.GetText());
    auto* container = dynamic_cast<CDataContainer*>(made);
    if (!container) {
        delete made;
        return nullptr;
    }
    for (const CSharedStr& ext : templ->extensions)
        container->AddExtensionName(ext.GetText());
    // Called for its effect of binding the extensions, which happens once, so it has to follow the
    // last AddExtensionName.
    container->GetDDEInterface()->NumExtensions();
    return container;
}

CDataContainer* CDCMgr::LoadDC(const char* name)
{
    std::unique_ptr<CIStream> stream = m_core->CreateIStream(LibraryPath(name).c_str(), 1, 0);
    if (!stream)
        return nullptr;
    stream->PushLexer(&g_BinLexer);
    // Has to come before Read: the records block is read only above format version 10, and
    // kLibraryVersion is 15.
    stream->PushVersion(kLibraryVersion);
    CToken factory = stream->NextToken();
    CFactoryObject* made = factory.kind == TK_STRING ? m_core->CreateObject(factory.text) : nullptr;
    factory.Clear();
    std::unique_ptr<CDataContainer> container(dynamic_cast<CDataContainer*>(made));
    if (!container) {
        delete made;
        return nullptr;
    }
    return container->Read(stream.get()) ? container.release() : nullptr;
}

CDataContainer* CDCMgr::AcquireDC(const char* name)
{
    if (!name)
        return nullptr;
    auto found = m_cache.find(name);
    if (found != m_cache.end()) {
        ++found->second->ref_cnt;
        return found->second->object.get();
    }
    CDataContainer* loaded = LoadDC(name);
    if (!loaded)
        return nullptr;
    // ReleaseDC finds the entry through the object's own name, so that name must match the cache
    // key and must not change while the container is shared.
    loaded->SetName(name);
    m_cache[name] = std::make_unique<t_dc>(t_dc{CSharedStr(name), std::unique_ptr<CDataContainer>(loaded), 1});
    return loaded;
}

int CDCMgr::ReleaseDC(CDataContainer* object)
{
    const char* name = object ? object->GetName() : nullptr;
    auto found = m_cache.find(name ? name : "");
    // The pointer comparison turns away a private container that merely carries the name of a
    // cached one.
    if (found == m_cache.end() || found->second->object.get() != object)
        return 0;
    // Erasing deletes the container, so pointers to it are dead after the last release.
    if (--found->second->ref_cnt == 0)
        m_cache.erase(found);
    return 1;
}

int CDCMgr::GetRefCount(const char* name) const
{
    auto found = m_cache.find(name ? name : "");
    return found == m_cache.end() ? 0 : found->second->ref_cnt;
}

int CDCMgr::SaveDC(const char* name, CDataContainer* object)
{
    // Checked before the stream is created, so a refused save does not touch the library file.
    // LoadDC needs this name as the first token to know what to make.
    const char* factory = object ? object->GetFactoryName() : nullptr;
    if (!factory) {
        Error("CDCMgr::SaveDC: \"%s\" was made by no factory and could not be loaded again", name ? name : "");
        return 0;
    }
    std::unique_ptr<COStream> stream = m_core->CreateOStream(LibraryPath(name).c_str(), 0);
    if (!stream)
        return 0;
    stream->PushLexer(&g_TextLexer);
    const int result = stream->WriteString(factory) ? object->Write(stream.get()) : 0;
    stream->Close();
    return result;
}
