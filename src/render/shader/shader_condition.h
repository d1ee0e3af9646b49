// Conditions of shader-script "IF" blocks: integer expressions over named
// values, decided once while the script is read. Operators, loosest first and
// each left-associative: "|" (bitwise or), "&" (bitwise and), "=" (1 when
// equal, else 0), "<" and ">" (1 when true, else 0); operands are INTEGERs,
// names (IDENTIFIER, or a STRING where it is not the operand after an
// operator) and parenthesised conditions, nested at most kMaxNesting deep.
// Names are looked up by LookupShaderSymbol.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CAttributeSet;
class CIStream;
struct CToken;

// The symbol sources of a read: attribute sets searched in order (the shader cache passes the
// scene's, the core's and the render device's). The sets stay the caller's.
using ShaderSymbolSources = std::vector<CAttributeSet*>;

// "version" (letter case ignored) is 2; otherwise the first source whose attribute of that name
// (a backslash path names nested sets) is an aINT or aBOOL gives its value → true. Not found →
// false.
bool LookupShaderSymbol(const char* name, int32_t* value, const ShaderSymbolSources& sources);

// Reads one condition from the stream's current lexer and evaluates it. Messages go to its own
// outputs: "%s: Syntax error" and "%s: undefined identifier \"%s\"" (with
// "ShaderOperParser::AnalysePrimaryExpr():"); an operand missing after an operator or a missing
// ")" fails without a message of its own. The token that ends the condition is pushed back.
class ShaderOperParser : public CBaseObject {
public:
    static constexpr int kMaxNesting = 64;

    ShaderOperParser(CIStream* stream, const ShaderSymbolSources& sources) : m_stream(stream), m_sources(sources) {}

    // → true with the value; false after a failure.
    bool ParseFile(int32_t* value);

private:
    // One level of the grammar (1 "|", 2 "&", 3 "=", 4 "<" ">", 5 operands); after_operator: the
    // level's first operand follows an operator.
    bool ParseLevel(int level, bool after_operator, int32_t* value);
    bool AnalysePrimaryExpr(bool after_operator, int32_t* value);
    // Gives the token back to the lexer (which then owns its text).
    void PushBack(CToken& token);

    CIStream* m_stream;
    const ShaderSymbolSources& m_sources;
    int m_depth = 0;
};
