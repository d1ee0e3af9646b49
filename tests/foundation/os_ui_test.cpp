#include "foundation/memory/small_block_allocator.h"
#include "foundation/object/base_object.h"
#include "foundation/os/heap_dump.h"
#include "foundation/os/ui.h"
#include "foundation/platform_services.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Headless services with a main window of a fixed rectangle and a record of
// the waits and pumps.
class CScriptedServices : public CHeadlessPlatformServices {
public:
    int GetWindowRect(CPlatformWindow*, t_platform_rect* rect) override
    {
        if (!m_has_window)
            return 0;
        *rect = m_window;
        return 1;
    }
    void WaitMessage() override { m_calls += "wait "; }
    void PumpMessages(CPlatformWindow*) override { m_calls += "pump "; }

    bool m_has_window = true;
    t_platform_rect m_window = {0, 0, 800, 600};
    std::string m_calls;
};

class OsUi : public testing::Test {
protected:
    void SetUp() override { SetPlatformServices(&m_services); }
    void TearDown() override
    {
        SetCursorLock(CURSOR_UNLOCK);
        SetPlatformServices(nullptr);
    }
    CScriptedServices m_services;
};
}  // namespace

TEST_F(OsUi, BoxesFormatAndAnswer)
{
    EXPECT_EQ(InfoBox("%d files in %s", 3, "DATA"), 1);
    EXPECT_EQ(m_services.m_shown.back(), "3 files in DATA");
    EXPECT_EQ(InfoBoxTextW(u"Gr\u00fc\u00dfe \U0001F600"), 1);
    EXPECT_EQ(m_services.m_shown.back(), "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80");
    m_services.m_scripted_answers = {1, 0, 2};
    EXPECT_EQ(QuestionBox("Quit %s?", "now"), 1);
    EXPECT_EQ(QuestionBox("Again?"), 0);
    EXPECT_EQ(QuestionBox("Cancelled?"), 0);  // anything but Yes
    std::string long_text(3000, 'x');
    InfoBox("%s", long_text.c_str());
    EXPECT_EQ(m_services.m_shown.back().size(), 1023u);
}

TEST_F(OsUi, PumpWaitWaitsForOneEventFirst)
{
    PumpMessagesWait(nullptr);
    PumpMessages(nullptr);
    EXPECT_EQ(m_services.m_calls, "wait pump pump ");
}

TEST_F(OsUi, WaitCursorIsCounted)
{
    SetWaitCursor(1);
    SetWaitCursor(1);
    SetWaitCursor(0);
    EXPECT_EQ(m_services.m_cursor_shape, CURSOR_SHAPE_WAIT);
    SetWaitCursor(0);
    EXPECT_EQ(m_services.m_cursor_shape, CURSOR_SHAPE_ARROW);
}

TEST_F(OsUi, CursorLockClipsToTheWindowOrItsCentre)
{
    SetCursorLock(CURSOR_LOCK_MAIN_WINDOW_CENTER);
    EXPECT_TRUE(m_services.m_cursor_clipped);
    EXPECT_EQ(m_services.m_clip_rect.left, 399);
    EXPECT_EQ(m_services.m_clip_rect.top, 299);
    EXPECT_EQ(m_services.m_clip_rect.right, 401);
    EXPECT_EQ(m_services.m_clip_rect.bottom, 301);
    EXPECT_EQ(GetCursorLock(), CURSOR_LOCK_MAIN_WINDOW_CENTER);

    SetCursorLock(CURSOR_LOCK_MAIN_WINDOW_RECT);
    EXPECT_EQ(m_services.m_clip_rect.right, 800);
    SetCursorLock(7);
    EXPECT_EQ(GetCursorLock(), CURSOR_LOCK_MAIN_WINDOW_RECT);
    EXPECT_TRUE(m_services.m_cursor_clipped);
    SetCursorLock(CURSOR_UNLOCK);
    EXPECT_FALSE(m_services.m_cursor_clipped);

    m_services.m_has_window = false;
    SetCursorLock(CURSOR_LOCK_MAIN_WINDOW_RECT);
    EXPECT_FALSE(m_services.m_cursor_clipped);
}

TEST(OsAccessibility, KeepsItsBookkeeping)
{
    AllowAccessibilityShortcutKeys(0);
    EXPECT_EQ(AccessibilityShortcutKeysAllowed(), 0);
    AllowAccessibilityShortcutKeys(1);
    EXPECT_EQ(AccessibilityShortcutKeysAllowed(), 1);
}

namespace {
// Keeps what HeapDump logs; its buffer is reserved up front, so logging takes
// no block from the small-block allocator.
class CHeapDumpLog : public CBaseObject {
public:
    CHeapDumpLog() { m_text.reserve(8192); }
    void Log(const char* format, ...) override
    {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_line_breaks += std::strchr(line, '\n') != nullptr;
        m_text += line;
        m_text += '\n';
    }
    // The count of the histogram line of that relation and bound, -1 when missing.
    int Count(const char* relation, int bound) const
    {
        std::string key = std::string(" block(s) ") + relation + " " + std::to_string(bound) + " bytes";
        size_t at = m_text.find(key);
        if (at == std::string::npos)
            return -1;
        size_t start = m_text.rfind('\n', at);
        return std::atoi(m_text.c_str() + (start == std::string::npos ? 0 : start + 1));
    }
    std::string m_text;   // the lines, each followed by a line break
    int m_line_breaks = 0;  // lines logged with a line break of their own
};
}  // namespace

TEST(OsHeapDump, CountsTheAllocatorsBlocksInUseBySizeClass)
{
    CHeapDumpLog before;
    HeapDump(before);
    // A free block only a little larger than a request is granted whole, so
    // a payload may exceed the request by what earlier tests left behind; the
    // sizes keep well inside their classes: two under 1024, one under 2048,
    // one under 4096.
    void* blocks[] = {g_allocator.Alloc(800), g_allocator.Alloc(900), g_allocator.Alloc(1500),
                      g_allocator.Alloc(3000)};
    CHeapDumpLog after;
    HeapDump(after);
    for (void* block : blocks)
        g_allocator.Free(block);

    EXPECT_EQ(after.m_text.rfind("------ Heap dump ------\n--- allocated blocks histogram ---\n", 0), 0u);
    EXPECT_EQ(after.m_line_breaks, 0);
    EXPECT_NE(after.m_text.find("\n0 block(s) <= 8 bytes, taking 0 kB, avg size 0.000\n"), std::string::npos);
    EXPECT_NE(after.m_text.find("\n0 block(s) <= 16 bytes, taking 0 kB, avg size 0.000\n"), std::string::npos);
    EXPECT_GE(after.Count(">", 262144), 0);
    EXPECT_NE(after.m_text.find(" heap blocks, taking "), std::string::npos);
    EXPECT_EQ(after.Count("<=", 1024), before.Count("<=", 1024) + 2);
    EXPECT_EQ(after.Count("<=", 2048), before.Count("<=", 2048) + 1);
    EXPECT_EQ(after.Count("<=", 4096), before.Count("<=", 4096) + 1);
    EXPECT_EQ(after.Count("<=", 512), before.Count("<=", 512));
}
