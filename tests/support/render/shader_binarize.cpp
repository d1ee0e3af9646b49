/*
 * Lexes a script held in memory and appends one record per token to a byte string: the kind byte,
 * then a payload whose size depends on the kind. The loop ends at the first ST_EOF, which is not
 * written.
 */
#include "support/render/shader_binarize.h"

#include "foundation/io/byte_order.h"
#include "foundation/io/source_mem.h"
#include "render/shader/shader_lexer.h"

#include <cstring>

std::string BinarizeShaderScript(const std::string& text)
{
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CShaderLexer lexer;
    lexer.SetSource(&source);
    std::string bytes;
    for (CToken token = lexer.NextToken(); token.kind != ST_EOF; token = lexer.NextToken()) {
        bytes += char(token.kind);
        uint8_t payload[8];
        switch (token.kind) {
        case ST_INTEGER:
            StoreU32(payload, uint32_t(token.value.i));
            bytes.append(reinterpret_cast<char*>(payload), 4);
            break;
        case ST_REAL:
            StoreF32(payload, float(token.value.d));
            bytes.append(reinterpret_cast<char*>(payload), 4);
            break;
        case ST_STRING:
        case ST_IDENTIFIER: {
            // The length goes first and no terminator follows, so the identifier abc takes six
            // bytes: kind, 3, 0, then its letters.
            const size_t length = strlen(token.text);
            StoreU16(payload, uint16_t(length));
            bytes.append(reinterpret_cast<char*>(payload), 2);
            bytes.append(token.text, length);
            break;
        }
        // The kind byte alone is the whole record of these tokens.
        default:
            break;
        }
        token.Clear();
    }
    // The source lives in this stack frame, so the lexer lets go of it before either is destroyed.
    lexer.SetSource(nullptr);
    return bytes;
}
