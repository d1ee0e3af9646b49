/*
 * Evaluates the integer conditions of shader scripts while reading them, without building a tree.
 * ParseFile enters ParseLevel at the loosest operator; each level calls the next tighter one for
 * its operands, down to AnalysePrimaryExpr, which reads numbers, looks up names and starts again
 * at level 1 for a parenthesis. Tokens come from the stream's current lexer, and an operator met
 * at the wrong level is pushed back for an outer level to read.
 */
#include "render/shader/shader_condition.h"

#include "core/attribute/attr_set.h"
#include "core/attribute/attribute.h"
#include "foundation/io/istream.h"
#include "render/shader/shader_lexer.h"

#include <strings.h>

namespace {

constexpr const char* kPrimary = "ShaderOperParser::AnalysePrimaryExpr():";

// The level of an operator token, 0 for other tokens.
int OperatorLevel(int code)
{
    switch (code) {
    case ST_OR: return 1;
    case ST_AND: return 2;
    case ST_EQUAL: return 3;
    case ST_LESS:
    case ST_GREATER: return 4;
    default: return 0;
    }
}

int32_t Apply(int code, int32_t left, int32_t right)
{
    // Both operands are already evaluated, and "|" and "&" work on bits: 4 & 2 gives 0 although
    // both sides are non-zero.
    switch (code) {
    case ST_OR: return left | right;
    case ST_AND: return left & right;
    case ST_EQUAL: return left == right;
    case ST_LESS: return left < right;
    default: return left > right;
    }
}

} // namespace

bool LookupShaderSymbol(const char* name, int32_t* value, const ShaderSymbolSources& sources)
{
    if (strcasecmp(name, "version") == 0) {
        *value = 2;
        return true;
    }
    for (const CAttributeSet* set : sources) {
        // A null set or an attribute of another type does not end the search; the next source is
        // tried.
        const CAttribute* attribute = set ? set->FindAttributeByPath(name) : nullptr;
        if (attribute && (attribute->m_type == aINT || attribute->m_type == aBOOL)) {
            *value = attribute->m_value[0].i;
            return true;
        }
    }
    return false;
}

bool ShaderOperParser::ParseFile(int32_t* value)
{
    m_depth = 0;
    return ParseLevel(1, false, value);
}

void ShaderOperParser::PushBack(CToken& token)
{
    m_stream->GetLexer()->UngetToken(token);
    token = CToken();
}

bool ShaderOperParser::ParseLevel(int level, bool after_operator, int32_t* value)
{
    if (level == 5)
        return AnalysePrimaryExpr(after_operator, value);
    int32_t left = 0;
    if (!ParseLevel(level + 1, after_operator, &left))
        return false;
    for (;;) {
        CToken token = m_stream->NextToken();
        // For 1 | 2 & 3, level 2 reads 1 and pushes "|" back; level 1 takes it, level 2 then turns
        // 2 & 3 into 2, and the result is 3.
        if (OperatorLevel(token.kind) != level) {
            PushBack(token);
            break;
        }
        int32_t right = 0;
        if (!ParseLevel(level + 1, true, &right))
            return false;
        left = Apply(token.kind, left, right);
    }
    *value = left;
    return true;
}

bool ShaderOperParser::AnalysePrimaryExpr(bool after_operator, int32_t* value)
{
    CToken token = m_stream->NextToken();
    const int code = token.kind;
    // A string is refused right after an operator but accepted again inside parentheses, where
    // after_operator starts as false.
    if (after_operator && code != ST_INTEGER && code != ST_IDENTIFIER && code != ST_LPAREN) {
        token.Clear();
        return false;
    }
    if (code == ST_INTEGER) {
        *value = token.value.i;
        return true;
    }
    if (code == ST_IDENTIFIER || code == ST_STRING) {
        const bool found = LookupShaderSymbol(token.text, value, m_sources);
        if (!found)
            Error("%s: undefined identifier \"%s\"", kPrimary, token.text);
        token.Clear();
        return found;
    }
    if (code != ST_LPAREN) {
        token.Clear();
        Error("%s: Syntax error", kPrimary);
        return false;
    }
    if (m_depth >= kMaxNesting) {
        Error("%s: conditions nested deeper than %d", kPrimary, kMaxNesting);
        return false;
    }
    ++m_depth;
    const bool read = ParseLevel(1, false, value);
    --m_depth;
    if (!read)
        return false;
    CToken close = m_stream->NextToken();
    close.Clear();
    return close.kind == ST_RPAREN;
}
