#include "foundation/os/heap_dump.h"
#include "foundation/os/ui.h"
#include "foundation/platform_services.h"

#include <gtest/gtest.h>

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

TEST(OsHeapDump, SortsBlocksIntoSizeClasses)
{
    SetHeapBlockWalker([](t_heap_block_visitor visit, void* context) {
        for (size_t size : {size_t(8), size_t(9), size_t(16), size_t(262144), size_t(300000)})
            visit(size, context);
    });
    testing::internal::CaptureStderr();
    HeapDump();
    std::string text = testing::internal::GetCapturedStderr();
    SetHeapBlockWalker(nullptr);
    EXPECT_NE(text.find("------ Heap dump ------\n--- allocated blocks histogram ---\n"), std::string::npos);
    EXPECT_NE(text.find("1 block(s) <= 8 bytes, taking 0 kB, avg size 8.000"), std::string::npos);
    EXPECT_NE(text.find("2 block(s) <= 16 bytes, taking 0 kB, avg size 12.500"), std::string::npos);
    EXPECT_NE(text.find("0 block(s) <= 32 bytes, taking 0 kB, avg size 0.000"), std::string::npos);
    EXPECT_NE(text.find("1 block(s) <= 262144 bytes, taking 256 kB"), std::string::npos);
    EXPECT_NE(text.find("1 block(s) > 262144 bytes, taking 292 kB"), std::string::npos);
    EXPECT_NE(text.find(" heap blocks, taking "), std::string::npos);
}
