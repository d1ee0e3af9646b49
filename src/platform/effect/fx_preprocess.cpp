/*
 * Runs an effect's text through glslang's preprocessor, or takes the result of an earlier run from
 * the text cache. PreprocessEffect turns the caller's macros into a preamble and looks under a key
 * made from the source, its name and that preamble. The key does not cover the includes, so
 * IncludesUnchanged opens the recorded ones again and compares their hashes. On a miss,
 * CFxIncluder serves glslang's requests from the caller's handler and records each file it opens,
 * and this record is stored with the text for the next check.
 */
#include "platform/effect/fx_preprocess.h"

#include <glslang/Public/ResourceLimits.h>

#include <algorithm>
#include <cctype>
#include <deque>

#include "foundation/kernel/debug_output.h"
#include "platform/effect/fx_compiler.h"
#include "platform/effect/fx_disk_cache.h"
#include "platform/effect/fx_glslang.h"

namespace {

// Hands glslang the caller's files and keeps track of the chain of open
// includes, so that a cycle or a chain too deep ends in an error.
class CFxIncluder final : public glslang::TShader::Includer {
public:
    CFxIncluder(ID3DXInclude* include, const char* main_name) : m_include(include), m_chain{{main_name, nullptr}} {}

    // "name" looks locally and then with the system's files; glslang asks
    // again for the system's after a local failure, which answers the same.
    IncludeResult* includeLocal(const char* name, const char*, size_t depth) override
    {
        IncludeResult* result = Open(D3DXINC_LOCAL, name, depth);
        // An empty headerName marks a failed result. The name is remembered so that includeSystem
        // can recognise the repeated request.
        m_local_failure = result->headerName.empty() ? name : "";
        return result;
    }
    IncludeResult* includeSystem(const char* name, const char*, size_t depth) override
    {
        if (!m_local_failure.empty() && m_local_failure == name) {
            // Cleared after one use, so that a later system include of the same name does reach
            // the handler.
            m_local_failure.clear();
            return Failure(m_messages.back());
        }
        return Open(D3DXINC_SYSTEM, name, depth);
    }
    void releaseInclude(IncludeResult* result) override
    {
        // Failure results carry a null userData, so Close is called just for buffers the handler
        // gave out.
        if (result && result->userData)
            m_include->Close(result->userData);
        delete result;
    }
    // Every include opened, in order, for the text cache.
    const std::vector<t_fx_cached_include>& Opened() const { return m_opened; }

private:
    struct t_open {
        std::string name;
        const void* data;
    };

    // glslang takes an empty header name as a failed include and the data as its message. The
    // result points into m_messages, which is a deque because adding to its end leaves earlier
    // strings in place; a vector could move them.
    IncludeResult* Failure(const std::string& message)
    {
        m_messages.push_back(message);
        return new IncludeResult("", m_messages.back().data(), m_messages.back().size(), nullptr);
    }

    IncludeResult* Open(D3DXINCLUDE_TYPE type, const char* name, size_t depth)
    {
        // An include in the main text has depth 1, so the cut leaves the including file last in
        // the chain. With the main text, a.h and b.h in it, a request at depth 2 drops b.h and has
        // a.h as its parent. Finished files are gone before the cycle test, so including one file
        // twice in a row is no cycle.
        m_chain.resize(std::min(depth, m_chain.size()));
        if (depth > kFxMaxIncludeDepth)
            return Failure("includes nest more than " + std::to_string(kFxMaxIncludeDepth) + " deep");
        if (std::any_of(m_chain.begin(), m_chain.end(), [&](const t_open& open) { return open.name == name; }))
            return Failure("include cycle: '" + std::string(name) + "' includes itself");
        const void* data = nullptr;
        UINT bytes = 0;
        if (!m_include || FAILED(m_include->Open(type, name, m_chain.back().data, &data, &bytes)) || !data)
            return Failure("cannot open include file '" + std::string(name) + "'");
        m_chain.push_back({name, data});
        // Type, depth and name are what IncludesUnchanged needs to repeat this Open under the same
        // parent.
        m_opened.push_back({uint32_t(type), uint32_t(depth), name,
                            FxHash(std::string_view(static_cast<const char*>(data), bytes))});
        return new IncludeResult(name, static_cast<const char*>(data), bytes, const_cast<void*>(data));
    }

    ID3DXInclude* m_include;
    std::vector<t_open> m_chain;  // the main text, then each open include
    std::deque<std::string> m_messages;
    std::string m_local_failure;
    std::vector<t_fx_cached_include> m_opened;
};

// The name is pasted into a #define line, where something like F(x) would define a macro with an
// argument. Null and empty names fail the first test. The casts are there because the character
// functions do not accept negative values.
bool IsMacroName(const char* name)
{
    if (!name || !(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_'))
        return false;
    for (; *name; ++name)
        if (!std::isalnum(static_cast<unsigned char>(*name)) && *name != '_')
            return false;
    return true;
}

// Whether every include of a cached text gives the bytes it gave then, opened again as it was
// (the parent of each the one it was opened from); each is closed again.
bool IncludesUnchanged(ID3DXInclude* include, const std::vector<t_fx_cached_include>& includes)
{
    std::vector<const void*> chain = {nullptr}, opened;  // the main text, then each open include
    // Without a handler, a text that had includes cannot be checked and counts as changed.
    bool same = include || includes.empty();
    for (size_t i = 0; same && i < includes.size(); ++i) {
        const t_fx_cached_include& cached = includes[i];
        const void* data = nullptr;
        UINT bytes = 0;
        chain.resize(std::min<size_t>(cached.depth, chain.size()));
        // The depth test has to stand first: a depth of 0 has just emptied the chain, and
        // chain.back() needs an entry.
        same = cached.depth >= 1 && cached.depth <= kFxMaxIncludeDepth &&
               SUCCEEDED(include->Open(D3DXINCLUDE_TYPE(cached.type), cached.name.c_str(), chain.back(), &data,
                                       &bytes)) &&
               data;
        if (!same)
            break;
        // Noted before the hash is compared, so that a file whose bytes differ is closed as well.
        opened.push_back(data);
        chain.push_back(data);
        same = FxHash(std::string_view(static_cast<const char*>(data), bytes)) == cached.hash;
    }
    // Closing waits until here because an open buffer may be the parent handed to a later Open.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        include->Close(*it);
    return same;
}

}  // namespace

bool PreprocessEffect(const void* data, UINT size, const D3DXMACRO* defines, ID3DXInclude* include,
                      const char* main_name, std::string* text, std::string* errors)
{
    std::string preamble;
    for (const D3DXMACRO* macro = defines; macro && macro->Name; ++macro) {
        if (!IsMacroName(macro->Name)) {
            *errors = "error: '" + std::string(macro->Name) + "' cannot name a macro\n";
            return false;
        }
        std::string definition = macro->Definition ? macro->Definition : "";
        // A line break would end the #define early and leave the rest of the definition as source
        // text.
        std::replace(definition.begin(), definition.end(), '\n', ' ');
        preamble += "#define " + std::string(macro->Name) + " " + definition + "\n";
    }
    // A directive on the last line needs its line break.
    const std::string source = std::string(static_cast<const char*>(data), size) + "\n";
    const std::string key = "preprocess|" + std::to_string(FxHash(source)) + "|" + main_name + "|" + preamble;
    t_fx_cached_text cached;
    std::string entry;
    if (FxLoadCachedText(key, &cached, &entry)) {
        if (IncludesUnchanged(include, cached.includes)) {
            *text = std::move(cached.text);
            return true;
        }
        DebugPrintf("effect cache: stale entry %s: preprocessed again\n", entry.c_str());
    }
    // Set up after the cache look-up, so that a hit does not pay for it.
    FxInitGlslang();
    glslang::TShader shader(EShLangVertex);
    const char* strings[] = {source.c_str()};
    const int lengths[] = {int(source.size())};
    const char* names[] = {main_name};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    // glslang keeps the pointers and makes no copies, so source and preamble have to live until
    // preprocess returns.
    shader.setPreamble(preamble.c_str());
    FxSetUpShader(&shader, EShLangVertex);
    CFxIncluder includer(include, main_name);
    if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, FxGlslangMessages(), text, includer)) {
        *errors = FxGlslangErrors(shader.getInfoLog());
        return false;
    }
    // Reached on success alone, so a text with errors is preprocessed again and reports them each
    // time.
    FxStoreCachedText(key, {*text, includer.Opened()});
    return true;
}
