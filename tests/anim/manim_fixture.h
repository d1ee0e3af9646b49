// The graph tests' fixture: a started kernel whose console records every
// line, a constructed core (not started) with the graph kinds and the test
// node kind registered, and graphs read from text, as text or binarized.
#pragma once

#include "anim/manim_ctx.h"
#include "anim/manim_node.h"
#include "core/server/engine_core.h"
#include "foundation/test_core.h"
#include "support/anim/test_manim_kinds.h"

#include <memory>
#include <string>

class CTextLexer;

namespace manim_test {

// The text as a binarized token stream (lexed line by line with the lexer; null: the general text
// lexer).
std::string Binarize(const std::string& text, CTextLexer* lexer = nullptr);
// The messages with their line numbers ("on line 3", "(3)") as "N": a binarized stream's line
// counts the line-break bytes its tokens happen to hold.
std::string MaskLineNumbers(const std::string& messages);

class ManimTest : public KernelCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads the text (binarized first when asked) into a new graph; *result receives Init's answer.
    std::unique_ptr<CMAnimCtx> Read(const std::string& text, int* result, bool binarized = false);
    // A graph that must read.
    std::unique_ptr<CMAnimCtx> MustRead(const std::string& text);
    // The node of the graph as a test node (null when it is missing).
    static CTestMAnimNode* TestNode(CMAnimCtx& ctx, const char* name);
    // The recorded lines, each ended by a line break, then forgotten.
    std::string TakeLines();

    std::unique_ptr<CEngineCore> m_engine;
};

} // namespace manim_test
