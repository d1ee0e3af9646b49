/*
 * Holds commands by pointer and parses the parameters of one command at a time into a shared array
 * of slots. The typed accessors go through Slot, which parses on demand and reuses the slots while
 * the same index is asked for. Moving to another command overwrites them, so an edit made with
 * SetParamString is lost unless Dump writes it into the command's text first.
 */
#include "foundation/cmdlist/cmd_list.h"

#include "foundation/io/text_lexer.h"
#include "foundation/io/text_token_reader.h"
#include "foundation/math/float_to_int.h"
#include "foundation/strings/crc32.h"

#include <cstdio>
#include <string>

CCmdList::CCmdList(const char* owner_name, const char* name)
{
    if (owner_name)
        m_owner_name = owner_name;
    if (name)
        m_name = name;
}

const char* CCmdList::GetCommandName(int32_t index) const
{
    return HasCommand(index) ? m_commands[size_t(index)]->name.GetText() : nullptr;
}

int CCmdList::GetCommand(int32_t index, const char** name, uint32_t* hash, const char** params,
                         const char** extra) const
{
    if (!HasCommand(index))
        return 0;
    const t_cmd_record* command = m_commands[size_t(index)];
    if (name)
        *name = command->name.GetText();
    // A command without a name gets hash 0 instead of passing null to NameCrc.
    if (hash)
        *hash = command->name.GetText() ? NameCrc(command->name.GetText()) : 0;
    if (params)
        *params = command->params.GetText();
    if (extra)
        *extra = command->extra.GetText();
    return 1;
}

int CCmdList::ParseParams(int32_t index)
{
    // The slots are about to change: until this parse succeeds no command counts as parsed.
    m_parsed_index = -1;
    m_param_count = 0;
    if (!HasCommand(index))
        return 0;
    const char* text = m_commands[size_t(index)]->params.GetText();
    // A command without parameter text is a successful parse with no slots, so it is cached like
    // the others.
    if (!text) {
        m_parsed_index = index;
        return 1;
    }
    CTextTokenReader reader(text, &g_TextLexer);
    for (;;) {
        CToken token = reader.Next();
        if (token.kind == TK_EOF) {
            m_parsed_index = index;
            return 1;
        }
        const bool value = token.kind == TK_INTEGER || token.kind == TK_REAL || token.HasText();
        // A 17th value fails the whole parse. The slots already filled stay behind, but the parsed
        // index is still -1, so the accessors refuse them and the next request parses again.
        if (!value || m_param_count >= kMaxParams) {
            token.Clear();
            return 0;
        }
        // A number leaves the text of an earlier parse in its slot. Readers must therefore check
        // the type before they use the text or the number.
        t_param& slot = m_param[m_param_count++];
        if (token.kind == TK_INTEGER) {
            slot.type = PT_INT;
            slot.value.i = token.value.i;
        } else if (token.kind == TK_REAL) {
            slot.type = PT_FLOAT;
            slot.value.f = RealToFloat(token.value.d);
        } else {
            slot.type = PT_STRING;
            slot.text = token.text;
        }
        token.Clear();
    }
}

CCmdList::t_param* CCmdList::Slot(int32_t index, int32_t slot)
{
    // The parse has to come first, because it may replace m_param_count, which the range test then
    // uses.
    if (!EnsureParsed(index) || slot < 0 || slot >= m_param_count)
        return nullptr;
    return &m_param[slot];
}

int32_t CCmdList::GetParamCount(int32_t index) { return EnsureParsed(index) ? m_param_count : 0; }

int CCmdList::GetParamString(int32_t index, int32_t slot, const char** text)
{
    t_param* param = Slot(index, slot);
    if (!param || param->type != PT_STRING)
        return 0;
    *text = param->text.GetText();
    return 1;
}

int CCmdList::GetParamInt(int32_t index, int32_t slot, int32_t* value)
{
    t_param* param = Slot(index, slot);
    if (!param || param->type == PT_STRING)
        return 0;
    *value = param->type == PT_INT ? param->value.i : TruncToInt32(param->value.f);
    return 1;
}

int CCmdList::GetParamFloat(int32_t index, int32_t slot, float* value)
{
    t_param* param = Slot(index, slot);
    if (!param || param->type == PT_STRING)
        return 0;
    *value = param->type == PT_FLOAT ? param->value.f : float(param->value.i);
    return 1;
}

int CCmdList::SetParamString(int32_t index, int32_t slot, const char* text)
{
    t_param* param = Slot(index, slot);
    if (!param)
        return 0;
    param->type = PT_STRING;
    // Only the slot changes here; the command's own text stays as it was until Dump.
    param->text = text ? CSharedStr(text) : CSharedStr();
    return 1;
}

namespace {

// A string slot as it reads back: bare when the lexer gives the same single word, else quoted
// with the quote and the backslash escaped.
std::string StringParamText(const char* text)
{
    // An empty text or one with a space has to be quoted, or the next parse would see no value or
    // several.
    if (ReadsAsSingleWord(text, &g_TextLexer))
        return text;
    std::string quoted = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        // The text a"b is written as "a\"b", so the inner quote does not end the string early.
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    return quoted + '"';
}

}  // namespace

void CCmdList::Dump(int32_t index)
{
    if (!EnsureParsed(index))
        return;
    // With no slots this single space becomes the command's text; otherwise the first value
    // replaces it.
    std::string text = " ";
    for (int32_t i = 0; i < m_param_count; ++i) {
        const t_param& param = m_param[i];
        std::string value;
        if (param.type == PT_STRING) {
            value = StringParamText(param.text.GetText());
        } else {
            char number[64];
            // 1.23456 is written as 1.235. The slot keeps the full value, so the rounded one shows
            // only after the command is parsed again.
            if (param.type == PT_FLOAT)
                std::snprintf(number, sizeof(number), "%.3f", double(param.value.f));
            else
                std::snprintf(number, sizeof(number), "%d", param.value.i);
            value = number;
        }
        text = i == 0 ? value : text + " " + value;
    }
    // Changes the producer's record itself, so everyone who points to that record sees the new
    // text. The slots still count as parsed.
    m_commands[size_t(index)]->params = text.c_str();
}
