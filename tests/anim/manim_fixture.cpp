/*
 * Turns graph text into a CMAnimCtx for the tests and gathers what the console recorded. Read
 * passes the text, plain or through Binarize, from a memory source to Init, on the engine that
 * SetUp made. MustRead adds the check for success, and TakeLines drains the messages.
 */
#include "manim_fixture.h"

#include "anim/manim_kinds.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <regex>
#include <sstream>

namespace manim_test {

std::string Binarize(const std::string& text, CTextLexer* lexer)
{
    COStreamMem out;
    out.SetMode(1, lexer ? lexer : &g_TextLexer);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(out.Printf("%s\n", line.c_str())) << line;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    // Copied by length, so zero bytes among the tokens survive and the result outlives the local
    // stream.
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

std::string MaskLineNumbers(const std::string& messages)
{
    // Any whole number alone in parentheses is masked, not just line numbers: "(12)" and "(-1)"
    // both become "(N)".
    return std::regex_replace(std::regex_replace(messages, std::regex("on line -?[0-9]+"), "on line N"),
                              std::regex("\\(-?[0-9]+\\)"), "(N)");
}

void ManimTest::SetUp()
{
    KernelCoreTest::SetUp();
    RegisterTestMAnimKinds();
    m_engine = std::make_unique<CEngineCore>();
    ASSERT_TRUE(RegisterMAnimGraphKinds(m_engine.get()));
    TakeLines();  // the constructor's report of a missing user list
}

void ManimTest::TearDown()
{
    // The engine was made after the base set-up, so it goes before the base tear-down.
    m_engine.reset();
    KernelCoreTest::TearDown();
}

std::unique_ptr<CMAnimCtx> ManimTest::Read(const std::string& text, int* result, bool binarized)
{
    const std::string bytes = binarized ? Binarize(text) : text;
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("test.manim", &source, nullptr, binarized);
    // The lexer has to match the form of the bytes, so both follow the same flag.
    stream.PushLexer(binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    auto ctx = std::make_unique<CMAnimCtx>(m_engine.get());
    *result = ctx->Init(&stream);
    stream.PopLexer();
    return ctx;
}

std::unique_ptr<CMAnimCtx> ManimTest::MustRead(const std::string& text)
{
    int result = 0;
    auto ctx = Read(text, &result);
    // TakeLines runs only when the check fails; after a good read the messages are still there for
    // the test.
    EXPECT_EQ(result, 1) << TakeLines();
    return ctx;
}

CTestMAnimNode* ManimTest::TestNode(CMAnimCtx& ctx, const char* name)
{
    // Also null when the node is of another kind.
    return dynamic_cast<CTestMAnimNode*>(ctx.FindNode(name));
}

std::string ManimTest::TakeLines()
{
    std::string all;
    for (const auto& line : m_console.m_lines)
        all += line.second + "\n";
    m_console.m_lines.clear();
    return all;
}

} // namespace manim_test
