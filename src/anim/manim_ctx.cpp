#include "anim/manim_ctx.h"

#include "anim/manim_input.h"
#include "anim/manim_kinds.h"
#include "anim/manim_node.h"
#include "anim/manim_tokens.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/perf/perf_monitor.h"

#include <algorithm>
#include <strings.h>

CRTTI CMAnimCtx::ms_rtti("CMAnimCtx", sizeof(CMAnimCtx), &CBaseObject::ms_rtti);

namespace {

// Graph names sort and compare with strcasecmp, which in the program's C locale folds letters to
// lower case: "_" and the other characters between "Z" and "a" sort before every letter.
bool NameLess(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) < 0; }

// The entry of that name in a sorted list, or the list's end.
template <typename TList>
auto FindEntry(TList& list, const char* name)
{
    if (!name || !*name)
        return list.end();
    auto at = std::lower_bound(list.begin(), list.end(), name,
                               [](const auto& entry, const char* key) { return NameLess(entry.name, key); });
    return at != list.end() && strcasecmp(at->name.c_str(), name) == 0 ? at : list.end();
}

// Lists the object under the name after the entries of equal or smaller names, which keeps the
// list sorted.
template <typename TList, typename T>
void Insert(TList& list, const char* name, T* object)
{
    const std::string key = name ? name : "";
    auto at = std::upper_bound(list.begin(), list.end(), key, [](const std::string& key, const auto& entry) {
        return strcasecmp(key.c_str(), entry.name.c_str()) < 0;
    });
    list.insert(at, {key, std::unique_ptr<T>(object)});
}

} // namespace

CMAnimCtx::CMAnimCtx(CEngineCore* core) : m_core(core) {}

CMAnimCtx::~CMAnimCtx() { Clear(); }

void CMAnimCtx::Clear()
{
    m_nodes.clear();
    m_inputs.clear();
}

int CMAnimCtx::Init(CIStream* stream)
{
    for (;;) {
        t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_EOF)) {
            m_linked = 0;
            return 1;
        }
        if (!token.IsName()) {
            Clear();
            return 0;
        }
        const char* kind = token.text.c_str();
        CFactoryObject* object = IsMAnimGraphKind(kind) ? m_core->CreateObject(kind) : nullptr;
        if (!object) {
            Error("%s: Init(): cannot create factory object \"%s\"", "CMAnimCtx", kind);
            Clear();
            return 0;
        }
        if (!ReadEntry(kind, object, stream)) {
            Clear();
            return 0;
        }
    }
}

int CMAnimCtx::ReadEntry(const char* kind, CFactoryObject* object, CIStream* stream)
{
    const CRTTI* rtti = object->GetRTTI();
    if (ListContains(rtti, &CMAnimNode::ms_rtti)) {
        std::unique_ptr<CMAnimNode> node(static_cast<CMAnimNode*>(object));
        node->m_ctx = this;
        if (!node->Init(stream))
            return 0;
        const char* name = node->m_id.GetText();
        Insert(m_nodes, name, node.release());
        return 1;
    }
    if (ListContains(rtti, &CMAnimInput::ms_rtti)) {
        std::unique_ptr<CMAnimInput> input(static_cast<CMAnimInput*>(object));
        input->m_ctx = this;
        if (!input->Init(stream))
            return 0;
        const char* name = input->GetName();
        Insert(m_inputs, name, input.release());
        return 1;
    }
    // A graph kind always makes a node or an input; a component that took a kind's factory name
    // first is refused like an unknown name.
    delete object;
    Error("%s: Init(): cannot create factory object \"%s\"", "CMAnimCtx", kind);
    return 0;
}

int CMAnimCtx::Link(CMAnimLinkTarget* target)
{
    if (m_linked)
        return 1;
    m_max_channels = 0;
    int result = 1;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        CMAnimNode& node = *m_nodes[i].object;
        if (!node.Link(target))
            result = 0;
        node.m_index = int32_t(i);
        m_max_channels = std::max(m_max_channels, int32_t(node.GetChannelCount()));
    }
    m_linked = 1;
    return result;
}

CMAnimNode* CMAnimCtx::FindNode(const char* name)
{
    CV_PERF_MONITOR("g_CMAnimCtxFindNode", "Animation");
    auto found = FindEntry(m_nodes, name);
    return found == m_nodes.end() ? nullptr : found->object.get();
}

int CMAnimCtx::FindNodeIndex(const char* name)
{
    auto found = FindEntry(m_nodes, name);
    return found == m_nodes.end() ? -1 : int(found - m_nodes.begin());
}

CMAnimInput* CMAnimCtx::FindInput(const char* name)
{
    auto found = FindEntry(m_inputs, name);
    return found == m_inputs.end() ? nullptr : found->object.get();
}

CMAnimNode* CMAnimCtx::GetNode(int index) const
{
    return index >= 0 && index < GetNodeCount() ? m_nodes[size_t(index)].object.get() : nullptr;
}

CMAnimInput* CMAnimCtx::GetInput(int index) const
{
    return index >= 0 && index < GetInputCount() ? m_inputs[size_t(index)].object.get() : nullptr;
}
