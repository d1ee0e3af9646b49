/*
 * Sets up the token tables of the animation lexers and pushes the lexer that fits a stream.
 * CAnimLexerScope keeps that lexer pushed for its own lifetime, and SkipAnimBlock needs it there
 * to recognise the brace kinds.
 */
#include "anim/anim_lexer.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"

namespace {

// The blank is entered with the common blank kind, which the text lexer drops between tokens.
const CTextLexer::t_keyword kKeywords[] = {{"ANIM_SEQUENCE", ANIM_TK_ANIM_SEQUENCE}, {"SKELETON", ANIM_TK_SKELETON}};
const CTextLexer::t_separator kSeparators[] = {{' ', TK_BLANK}, {'{', ANIM_TK_LBRACE}, {'}', ANIM_TK_RBRACE}};
const CTextLexer::t_config kConfig = {kSeparators, 3, kKeywords, 2, ANIM_TK_RBRACE, false, false, false};

// Kinds up to TK_REALD get the shared names; the rest index kNames from ANIM_TK_ANIM_SEQUENCE, so
// kind 9 gives entry 3, "{". Kinds outside both ranges give null.
const char* AnimKindName(int kind)
{
    static const char* const kNames[] = {"ANIM_SEQUENCE", "SKELETON", " ", "{", "}"};
    if (kind >= 0 && kind <= TK_REALD)
        return TokenKindName(kind);
    return kind >= ANIM_TK_ANIM_SEQUENCE && kind <= ANIM_TK_RBRACE ? kNames[kind - ANIM_TK_ANIM_SEQUENCE] : nullptr;
}

} // namespace

CAnimSeqLexer g_AnimSeqLexer;
CAnimSeqLexerBinary g_AnimSeqLexerBinary;

CAnimSeqLexer::CAnimSeqLexer() : CTextLexer(kConfig, true) {}

const char* CAnimSeqLexer::GetKindName(int kind) { return AnimKindName(kind); }

const char* CAnimSeqLexerBinary::GetKindName(int kind) { return AnimKindName(kind); }

CAnimLexerScope::CAnimLexerScope(CIStream* stream) : m_in(stream)
{
    m_in->PushLexer(m_in->IsBinary() ? static_cast<CLexer*>(&g_AnimSeqLexerBinary) : &g_AnimSeqLexer);
}

// Output streams tokenise printed text with the text lexer in either form.
CAnimLexerScope::CAnimLexerScope(COStream* stream) : m_out(stream) { m_out->PushLexer(&g_AnimSeqLexer); }

CAnimLexerScope::~CAnimLexerScope()
{
    if (m_in)
        m_in->PopLexer();
    else
        m_out->PopLexer();
}

bool SkipAnimBlock(CIStream* stream)
{
    // Depth starts at 1 for the brace already read: "a { b } }" goes 1, 2, 1, 0 and stops right
    // after the last brace.
    for (int depth = 1; depth > 0;) {
        CToken token = stream->NextToken();
        const int kind = token.kind;
        token.Clear();
        if (kind == TK_EOF)
            return false;
        depth += kind == ANIM_TK_LBRACE ? 1 : kind == ANIM_TK_RBRACE ? -1 : 0;
    }
    return true;
}
