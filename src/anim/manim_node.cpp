/*
 * Reads a node's block from the stream and turns the result into the tables used later. ReadBlock
 * drives the parse: it takes "id" itself, offers other fields to the node kind's own reader, and
 * falls back to InitInputs. Link then derives the flags, the OnTime list and the command track
 * from the stored annotations and func records, so it has to run after reading. The graph walks
 * recurse through GetSource; collecting keeps a set of visited nodes, which also ends cycles.
 */
#include "anim/manim_node.h"

#include "anim/manim_command_track.h"
#include "anim/manim_ctx.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/strings/crc32.h"
#include "foundation/values/value_pair.h"

#include <algorithm>
#include <strings.h>
#include <unordered_set>

CRTTI CMAnimNode::ms_rtti("CMAnimNode", sizeof(CMAnimNode), &CBaseObject::ms_rtti);

namespace {

int Collect(CMAnimNode* node, std::vector<CMAnimNode*>& list, std::unordered_set<const CMAnimNode*>& seen)
{
    if (!node)
        return 0;
    // A node met before counts as success, so a shared source does not stop the walk.
    if (!seen.insert(node).second)
        return 1;
    if (node->HasRuntimeContext())
        list.push_back(node);
    for (int i = 0; i < node->GetSourceCount(); ++i) {
        if (!Collect(node->GetSource(i), list, seen))
            return 0;
    }
    return 1;
}

} // namespace

void CMAnimNode::t_foot_state::AddScaled(const t_foot_state& source, float weight)
{
    // Adds to what is already there, so a blend starts from a zeroed state: left times 0.2 and 0.6
    // with weights 0.25 and 0.75 sum to 0.5.
    left += weight * source.left;
    right += weight * source.right;
    extra[0] += weight * source.extra[0];
    extra[1] += weight * source.extra[1];
    duration += weight * source.duration;
}

CMAnimNode::CMAnimNode() = default;

CMAnimNode::~CMAnimNode() = default;

// ---- virtual operations of the base ----

int CMAnimNode::InitInputs(const char* name, CIStream* stream)
{
    if (strcasecmp(name, "time_input") == 0) {
        std::string input;
        if (!ReadManimName(stream, &input)) {
            ReportSyntaxError(stream);
            return 0;
        }
        // The input is looked up at once, not in Link. An undefined name is logged but still
        // counts as read, so the node goes on without a time input.
        m_time_input = m_ctx ? m_ctx->FindInput(input.c_str()) : nullptr;
        if (!m_time_input)
            Error("%s: Init(): \"%s\"(%d) undefined input \"%s\"", GetRTTI()->GetName(), ManimStreamName(stream),
                  stream->GetLine(), input.c_str());
        return 1;
    }
    if (strcasecmp(name, "annotations") == 0) {
        // A second "annotations" field reads into the same object.
        if (!m_annotations)
            m_annotations = std::make_unique<CCIDValuePair>();
        if (!m_annotations->ReadPairs(stream)) {
            ReportSyntaxError(stream);
            return 0;
        }
        return 1;
    }
    return 0;
}

int CMAnimNode::Link(CMAnimLinkTarget*)
{
    // Flags, OnTime list and command track are rebuilt from the stored fields, so linking again
    // does not add to earlier results.
    m_node_flags = 0;
    if (m_annotations && m_annotations->Has("disable_wrld_IK"))
        m_node_flags |= kDisableWorldIK;
    if (!m_funcs.empty()) {
        m_on_time.clear();
        for (const auto& func : m_funcs) {
            const char* name = func->m_name.GetText();
            if (!name || strcasecmp(name, "OnTime") != 0 || func->m_values.empty())
                continue;
            const t_func::t_value& first = func->m_values.front();
            // The first number is the time, whether written as integer or real. The pointer stays
            // good when m_funcs grows, because each record is a separate allocation.
            m_on_time.push_back({first.type == 0 ? float(first.i) : first.f, func.get()});
        }
        // A stable sort keeps records with equal times in file order.
        std::stable_sort(m_on_time.begin(), m_on_time.end(),
                         [](const t_on_time& a, const t_on_time& b) { return a.time < b.time; });
    }
    m_commands.reset();
    if (CCIDValuePair* commands = m_annotations ? m_annotations->FindChild("commands") : nullptr) {
        m_commands = std::make_unique<CMAnimCommandTrack>();
        m_commands->Init(commands, m_ctx ? m_ctx->GetName() : "");
    }
    return 1;
}

int CMAnimNode::GetFootState(const void*, CMAnimEvalCtx*, t_foot_state*) { return 0; }

float CMAnimNode::GetAnnotationTime(const char* name) const
{
    for (int i = 0; i < GetSourceCount(); ++i) {
        const CMAnimNode* source = GetSource(i);
        const float time = source ? source->GetAnnotationTime(name) : -1.0f;
        // 0 is a valid time, so only negative answers, including that of a null source, pass on to
        // the next source.
        if (time >= 0.0f)
            return time;
    }
    return -1.0f;
}

// ---- graph walks ----

int CMAnimNode::CollectRuntimeNodes(CMAnimNode* node, std::vector<CMAnimNode*>& list)
{
    // Nodes already in the list count as seen: they are not listed again, and their sources are
    // not walked from them.
    std::unordered_set<const CMAnimNode*> seen(list.begin(), list.end());
    return Collect(node, list, seen);
}

const std::vector<CMAnimNode*>* CMAnimNode::GetRuntimeNodes()
{
    // The flag is separate from the pointer because an empty result stays null and would otherwise
    // be collected on every call. The order is fixed by the first call, so m_index has to be set
    // before it.
    if (!m_runtime_nodes_built) {
        m_runtime_nodes_built = 1;
        auto list = std::make_unique<std::vector<CMAnimNode*>>();
        CollectRuntimeNodes(this, *list);
        std::stable_sort(list->begin(), list->end(),
                         [](const CMAnimNode* a, const CMAnimNode* b) { return a->m_index < b->m_index; });
        if (!list->empty())
            m_runtime_nodes = std::move(list);
    }
    return m_runtime_nodes.get();
}

// ---- reading ----

void CMAnimNode::ReportSyntaxError(CIStream* stream) { ReportManimSyntaxError(*this, stream); }

// For example, OnTime 0.5 { cmd notify step } gives the name "OnTime", one float value 0.5 and one
// target holding the checksum of "step".
int CMAnimNode::ReadFunc(CIStream* stream, t_func* record)
{
    std::string name;
    if (!ReadManimName(stream, &name))
        return 0;
    record->m_name = name.c_str();
    t_manim_token token = ReadManimToken(stream);
    // The loop ends on the first token that is not a number, which then has to be the opening
    // brace.
    for (; token.Is(TK_INTEGER) || token.Is(TK_REAL); token = ReadManimToken(stream)) {
        t_func::t_value value;
        value.type = token.Is(TK_INTEGER) ? 0 : 1;
        if (value.type == 0)
            value.i = token.integer;
        else
            value.f = token.number;
        record->m_values.push_back(value);
    }
    if (!token.Is(TK_LBRACE))
        return 0;
    for (;;) {
        token = ReadManimToken(stream);
        if (token.Is(TK_RBRACE))
            return 1;
        if (!token.IsWord("cmd"))
            return 0;
        token = ReadManimToken(stream);
        if (!token.Is(TK_IDENTIFIER) || !token.IsWord("notify"))
            return 0;
        token = ReadManimToken(stream);
        if (!token.Is(TK_IDENTIFIER))
            return 0;
        t_func::t_notify notify;
        notify.crc = Crc32(token.text.c_str());
        record->m_notify.push_back(notify);
    }
}

int CMAnimNode::ReadBlock(CIStream* stream, const t_field_reader& own_field)
{
    if (!ReadManimToken(stream).Is(TK_LBRACE)) {
        ReportSyntaxError(stream);
        return 0;
    }
    for (;;) {
        t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_RBRACE))
            return 1;
        if (!token.IsName()) {
            ReportSyntaxError(stream);
            return 0;
        }
        const char* field = token.text.c_str();
        // Taken before own_field is asked, so a node kind's reader never sees "id".
        if (strcasecmp(field, "id") == 0) {
            std::string id;
            if (!ReadManimName(stream, &id)) {
                ReportSyntaxError(stream);
                return 0;
            }
            m_id = id.c_str();
            continue;
        }
        // Without a reader of its own, a node kind sends the field straight to InitInputs. A 0
        // ends the block with no further message here, while -1 tries InitInputs.
        const int read = own_field ? own_field(field, stream) : -1;
        if (read == 0)
            return 0;
        if (read < 0 && !InitInputs(field, stream)) {
            Error("%s: Init(): \"%s\" unknown field \"%s\"", GetRTTI()->GetName(), ManimStreamName(stream), field);
            return 0;
        }
    }
}

int CMAnimNode::ReadTimingField(const char* name, CIStream* stream)
{
    float* time = strcasecmp(name, "t_fade_in") == 0    ? &m_t_fade_in
                  : strcasecmp(name, "t_fade_out") == 0 ? &m_t_fade_out
                  : strcasecmp(name, "t_period") == 0   ? &m_t_period
                                                        : nullptr;
    if (time) {
        if (ReadManimNumber(stream, time))
            return 1;
        ReportSyntaxError(stream);
        return 0;
    }
    if (strcasecmp(name, "func") != 0)
        return -1;
    // The record joins m_funcs only once it is read completely, so a failed read leaves the list
    // unchanged.
    auto record = std::make_unique<t_func>();
    if (!ReadFunc(stream, record.get()))
        return 0;
    m_funcs.push_back(std::move(record));
    return 1;
}
