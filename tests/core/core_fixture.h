// Fixtures of the core tests: token streams in memory for attribute sets,
// and a kernel whose game console records every Error and Log line, with or
// without a constructed core.
#pragma once

#include "core/core.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/test_core.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace core_test {

// The set written at indent 0 in the form (1 binarized), as bytes.
inline std::string WriteSet(CAttributeSet& set, int binary)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    EXPECT_TRUE(set.Write(&out, 0));
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Reads the bytes in the form into the set → Read's result.
inline bool ReadSet(CAttributeSet& set, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("test.ini", &source, nullptr, binary);
    return set.Read(&stream);
}

// A started kernel whose console records the lines.
class LoggingTest : public KernelCoreTest {
protected:
    // The recorded lines of the colour (0: every line), joined by line breaks, then forgotten.
    std::string TakeLines(uint32_t colour = 0)
    {
        std::string all;
        for (const auto& line : m_console.m_lines) {
            if (!colour || line.first == colour)
                all += line.second + "\n";
        }
        m_console.m_lines.clear();
        return all;
    }
    std::string TakeErrors() { return TakeLines(kColourError); }
};

// A game interface whose console keeps every line.
class CTestGameIface : public CGameIface {
public:
    void ColoredPrintf(uint32_t, const char* format, ...) override
    {
        char text[8192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_lines.emplace_back(text);
    }
    float GetGameTime() override { return m_time; }
    float GetTime() override { return m_time; }
    int IsSimulationRunning() override { return m_running; }
    int ScheduleGameEvent(float, int32_t, CEventTarget*, const void*, uint32_t) override { return 0; }
    CBaseObject* GetUIMgr() override { return nullptr; }
    int WantsFrameChecks() override { return m_frame_checks; }

    std::vector<std::string> m_lines;
    float m_time = 0.0f;
    int m_running = 0;
    int m_frame_checks = 0;
};

// LoggingTest with a constructed core.
class CoreTest : public LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_engine = std::make_unique<CEngineCore>();
        TakeLines();  // the constructor's report of a missing user list
    }
    void TearDown() override
    {
        m_engine.reset();
        LoggingTest::TearDown();
    }

    std::unique_ptr<CEngineCore> m_engine;
};

} // namespace core_test
