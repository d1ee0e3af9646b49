/*
 * Turns text into arrays of values and values back into text. Both parsers run ReadValueTokens,
 * which walks the tokens, counts the slots and copies words into the caller's buffer, while each
 * supplies a store function that knows its own slot type. The stored strings point into that
 * buffer, so it must live as long as the values. FormatScriptValues goes the other way with a loop
 * of its own.
 */
#include "script/expr/value_texts.h"

#include "foundation/io/text_lexer.h"
#include "foundation/io/text_token_reader.h"
#include "foundation/kernel/assert.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Copies the text with its zero into the buffer at *used → the copy, or null when it does not fit.
char* CopyIntoBuffer(const char* text, char* buffer, size_t buffer_size, size_t* used)
{
    // The terminator is counted, so abc takes 4 bytes and an 8-byte buffer holds exactly two such
    // words.
    const size_t length = std::strlen(text) + 1;
    if (*used + length > buffer_size)
        return nullptr;
    char* copy = buffer + *used;
    std::memcpy(copy, text, length);
    *used += length;
    return copy;
}

// The token loop both readers share: store(token, slot) fills slot `*count` from a value token.
template <typename NextToken, typename Store>
int ReadValueTokens(NextToken next, int32_t max_count, int32_t* count, char* buffer, size_t buffer_size, Store store)
{
    size_t used = 0;
    *count = 0;
    for (;;) {
        CToken token = next();
        if (token.kind == TK_EOF)
            return 1;
        const bool value = token.kind == TK_INTEGER || token.kind == TK_REAL || token.HasText();
        if (!value) {
            token.Clear();
            continue;
        }
        // The limit is tested only when another value arrives, so punctuation after the last
        // allowed value does no harm. On failure *count still tells how many slots were filled.
        if (*count >= max_count) {
            token.Clear();
            return 0;
        }
        const char* text = nullptr;
        // Asks store first whether the word needs the buffer. A word it can store without a copy,
        // such as true in ParseScriptValues, uses no buffer space, and the call below simply
        // stores it again.
        if (token.HasText() && !store(token, *count, nullptr)) {
            text = CopyIntoBuffer(token.text ? token.text : "", buffer, buffer_size, &used);
            if (!text) {
                token.Clear();
                return 0;
            }
        }
        store(token, *count, text);
        ++*count;
        token.Clear();
    }
}

}  // namespace

int ParseScriptValues(const char* text, CScriptValue* values, int32_t max_count, char* buffer, size_t buffer_size,
                      int32_t* count)
{
    CTextTokenReader reader(text, &g_TextLexer);
    // Called first with a null copy to ask whether a word needs the buffer (false: it does).
    auto store = [values](const CToken& token, int32_t slot, const char* copy) {
        CScriptValue& value = values[slot];
        if (token.kind == TK_INTEGER) {
            value.type = SV_INT;
            value.value.i = token.value.i;
        } else if (token.kind == TK_REAL) {
            value.type = SV_FLOAT;
            value.value.f = RealToFloat(token.value.d);
        } else if (token.text && (!strcasecmp(token.text, "true") || !strcasecmp(token.text, "false"))) {
            value.type = SV_BOOL;
            value.value.i = !strcasecmp(token.text, "true") ? 1 : 0;
        } else {
            if (!copy)
                return false;
            value.type = SV_STRING;
            value.value.s = copy;
        }
        return true;
    };
    return ReadValueTokens([&reader] { return reader.Next(); }, max_count, count, buffer, buffer_size, store);
}

int ParseValueItems(CLexer* lexer, CNTuple::t_item* items, int32_t max_count, char* buffer, size_t buffer_size,
                    int32_t* count)
{
    auto store = [items](const CToken& token, int32_t slot, const char* copy) {
        // The slot is overwritten without a Clear, so the items passed in must own nothing.
        CNTuple::t_item& item = items[slot];
        if (token.kind == TK_INTEGER) {
            item.tag = CNTuple::TAG_INT;
            item.value.i = token.value.i;
        } else if (token.kind == TK_REAL) {
            item.tag = CNTuple::TAG_FLOAT;
            item.value.f = RealToFloat(token.value.d);
        } else {
            if (!copy)
                return false;
            item.tag = CNTuple::TAG_STRING;
            item.value.s = copy;
        }
        return true;
    };
    return ReadValueTokens([lexer] { return lexer->NextToken(); }, max_count, count, buffer, buffer_size, store);
}

int FormatScriptValues(const CScriptValue* values, int32_t count, char* buffer, size_t buffer_size)
{
    if (buffer_size < 2048) {
        AssertFailed("kernel/script/expr_eval", __LINE__);
        return 0;
    }
    size_t used = 0;
    buffer[0] = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CScriptValue& value = values[i];
        int written;
        char* at = buffer + used;
        const size_t room = buffer_size - used;
        switch (value.type) {
        case SV_STRING: written = std::snprintf(at, room, "\"%s\" ", value.value.s ? value.value.s : ""); break;
        case SV_FLOAT: written = std::snprintf(at, room, "%f ", double(value.value.f)); break;
        // A bool is written as a number, so ParseScriptValues reads it back as an int.
        case SV_BOOL:
        case SV_INT: written = std::snprintf(at, room, "%d ", value.value.i); break;
        default: return 0;
        }
        // snprintf returns the length the full text needs without its terminator, so a result
        // equal to room is already cut off: 1234 with its space needs 6 bytes, and with 5 left the
        // call fails.
        if (written < 0 || size_t(written) >= room)
            return 0;
        used += size_t(written);
    }
    return 1;
}
