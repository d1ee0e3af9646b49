/*
 * A cache of animation graphs with a reference count per name. The first Load of a name opens and
 * parses its stream, later ones return the same pointer, and the Release that brings the count to
 * zero deletes the graph. Each successful Load therefore needs one Release.
 */
#include "anim/manim_ctx.h"

#include "core/server/engine_core.h"
#include "core/translator/resource_translator.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"

#include <algorithm>

CRTTI CMAnimServer::ms_rtti("CMAnimServer", sizeof(CMAnimServer), &CScriptObject::ms_rtti);

namespace {

CBaseObject* ConstructManimServer(CEngineCore* core, CBaseObject*) { return new CMAnimServer(core); }

[[maybe_unused]] const int g_manim_server_registered = AddCoreConstructor("manim_server", ConstructManimServer);

} // namespace

CMAnimServer::CMAnimServer(CEngineCore* core) : CScriptObject(1), m_core(core)
{
    m_bone_lfoot_id.BindString("bone_lfoot_id", this, "Bip01 L Foot");
    m_bone_rfoot_id.BindString("bone_rfoot_id", this, "Bip01 R Foot");
    SetScript(kConfigScript);
}

CMAnimServer::~CMAnimServer() { m_graphs.clear(); }

void* CMAnimServer::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CMAnimServerIface>(this, crc, code);
}

CMAnimCtx* CMAnimServer::Load(const char* name, int in_folder, int translate)
{
    if (!name)
        return nullptr;
    // The key is the name as passed, not the path built below, and the flags take no part in the
    // lookup: a loaded name is returned whatever in_folder and translate say now.
    auto found = m_graphs.find(name);
    if (found != m_graphs.end()) {
        ++found->second.ref_count;
        return found->second.ctx;
    }
    const std::string path = in_folder ? std::string(kFolder) + "\\" + name : std::string(name);
    // When no translator is available, a translated load falls back to the plain text stream.
    CResourceTranslator* translator = translate ? m_core->GetResourceTranslator() : nullptr;
    std::unique_ptr<CIStream> stream = translator ? translator->Translate(path.c_str(), 0)
                                                  : m_core->CreateIStreamText(path.c_str());
    if (!stream)
        return nullptr;
    Log("Loading meta-animation \"%s\"", path.c_str());
    // The lexers are shared globals lent to the stream for the parse; the pop below runs before
    // the stream is destroyed, also when reading failed.
    stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    auto ctx = std::make_unique<CMAnimCtx>(m_core);
    const int read = ctx->Init(stream.get());
    stream->PopLexer();
    stream.reset();
    // A graph that failed to read dies with ctx and never enters the map, so the next Load of the
    // name tries again.
    if (!read)
        return nullptr;
    ctx->SetName(name);
    CMAnimCtx* graph = ctx.release();
    m_graphs.emplace(name, t_graph{graph, 1});
    return graph;
}

int CMAnimServer::Release(CMAnimCtx* ctx)
{
    // Found by address, so that a graph that is gone (or never was the server's) is not read.
    auto found = std::find_if(m_graphs.begin(), m_graphs.end(),
                              [ctx](const auto& entry) { return ctx && entry.second.ctx == ctx; });
    if (found == m_graphs.end())
        return 0;
    if (--found->second.ref_count <= 0) {
        m_graphs.erase(found);
        delete ctx;
    }
    return 1;
}

void CMAnimServer::Dump()
{
    Log("--------- Loaded meta-animations  ---------");
    for (const auto& [name, graph] : m_graphs)
        Log("%s , ref_cnt = %d", name.c_str(), graph.ref_count);
    Log("%d total meta-animation(s) loaded", int(m_graphs.size()));
}
