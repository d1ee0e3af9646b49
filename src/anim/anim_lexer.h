// The animation token vocabulary of sequence files (.anim, .anim_bin), skeleton
// blocks and sequencer blocks: the foundation's text and binarized lexers
// configured with two keywords and the braces. One process-wide instance of
// each serves every reader and writer (main thread only).
#pragma once

#include "foundation/io/bin_lexer.h"
#include "foundation/io/text_lexer.h"

class CIStream;
class COStream;

// Kinds of the animation vocabulary; 1-5 are the common literals.
enum EAnimTokenKind : int {
    ANIM_TK_ANIM_SEQUENCE = 6,
    ANIM_TK_SKELETON = 7,
    ANIM_TK_BLANK = 8,
    ANIM_TK_LBRACE = 9,
    ANIM_TK_RBRACE = 10,
};

// The text form: keywords "ANIM_SEQUENCE" and "SKELETON" in any letter case.
class CAnimSeqLexer : public CTextLexer {
public:
    CAnimSeqLexer();
    const char* GetKindName(int kind) override;
};

// The binarized form: a kind byte above 10 ends the stream.
class CAnimSeqLexerBinary : public CBinLexer {
public:
    CAnimSeqLexerBinary() : CBinLexer(ANIM_TK_RBRACE) {}
    const char* GetKindName(int kind) override;
};

extern CAnimSeqLexer g_AnimSeqLexer;
extern CAnimSeqLexerBinary g_AnimSeqLexerBinary;

// Pushes the lexer of the stream's form in its constructor and pops it in its destructor.
class CAnimLexerScope {
public:
    explicit CAnimLexerScope(CIStream* stream);
    explicit CAnimLexerScope(COStream* stream);
    ~CAnimLexerScope();
    CAnimLexerScope(const CAnimLexerScope&) = delete;
    CAnimLexerScope& operator=(const CAnimLexerScope&) = delete;

private:
    CIStream* m_in = nullptr;
    COStream* m_out = nullptr;
};

// Consumes tokens up to the "}" that closes a block whose "{" was just read → true; false when
// the stream ends first.
bool SkipAnimBlock(CIStream* stream);
