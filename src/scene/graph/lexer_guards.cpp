/*
 * Builds the one shared brace lexer on the first call.
 */
#include "scene/graph/lexer_guards.h"

CTextLexer& BraceTextLexer()
{
    static CTextLexer lexer(CTextLexer::BASIC);
    return lexer;
}
