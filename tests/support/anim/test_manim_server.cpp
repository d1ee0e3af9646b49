/*
 * Serves graphs parsed from registered texts and shares each parsed graph among its users. Load
 * looks for a live graph first and parses the text only when there is none; Release deletes the
 * graph with its last reference. A text replaced through SetText therefore shows only after the
 * old graph is fully released.
 */
#include "support/anim/test_manim_server.h"

#include "anim/manim_ctx.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <cctype>

CTextMAnimServer::~CTextMAnimServer()
{
    // Graphs still referenced are deleted too, so pointers from Load end with the server.
    for (auto& entry : m_graphs)
        delete entry.second.ctx;
}

std::string CTextMAnimServer::Key(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

void CTextMAnimServer::SetText(const std::string& name, const std::string& text) { m_texts[Key(name)] = text; }

CMAnimCtx* CTextMAnimServer::Load(const char* name, int, int)
{
    const std::string key = Key(name ? name : "");
    auto graph = m_graphs.find(key);
    if (graph != m_graphs.end()) {
        ++graph->second.refs;
        return graph->second.ctx;
    }
    auto text = m_texts.find(key);
    if (text == m_texts.end())
        return nullptr;
    CSourceMem source;
    source.SetData(text->second.data(), text->second.size());
    CIStream stream;
    stream.OpenSource(name, &source, nullptr, 0);
    stream.PushLexer(&g_TextLexer);
    auto* ctx = new CMAnimCtx(m_core);
    ctx->SetName(name);
    const int read = ctx->Init(&stream);
    stream.PopLexer();
    // Counts attempts that reach Init, failed ones included; a Load answered from m_graphs adds
    // nothing.
    ++m_loads;
    if (!read) {
        delete ctx;
        return nullptr;
    }
    m_graphs[key] = {ctx, 1};
    return ctx;
}

int CTextMAnimServer::Release(CMAnimCtx* ctx)
{
    for (auto it = m_graphs.begin(); it != m_graphs.end(); ++it) {
        if (it->second.ctx != ctx)
            continue;
        if (--it->second.refs == 0) {
            // The loop returns straight after the erase, so the invalidated iterator is not
            // advanced.
            delete ctx;
            m_graphs.erase(it);
        }
        return 1;
    }
    return 0;
}

int32_t CTextMAnimServer::Refs(const std::string& name) const
{
    auto graph = m_graphs.find(Key(name));
    return graph == m_graphs.end() ? 0 : graph->second.refs;
}
