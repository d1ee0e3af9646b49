/*
 * Tests CLineEditor as a one-line text field: editing by scan codes and characters, the length
 * limit, copying the text out, and drawing it. Input goes in through OnKey, where a call carries
 * either a character with scan code 0 or a scan code with kNoChar. Text, length and cursor are
 * then read back directly. Drawing goes to a recording layer whose fixed glyph width makes the
 * cursor position easy to calculate.
 */
#include "game/editor/line_editor.h"
#include "game/game_imports.h"
#include "platform/input/dinput_keys.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A 2-D layer that records what is printed; every glyph is as wide as the size.
class CRecordingPrint : public IGFX2DPrint {
public:
    // One call of PrintWithShadow after formatting; the two size arguments are not kept.
    struct t_print {
        std::string text;
        float x, y;
        uint32_t colour, shadow;
    };
    std::vector<t_print> m_prints;
    std::vector<std::string> m_measured;

    void PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float, float, const char* format,
                         ...) override
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        // Expands the format for real, so text that was passed as the format itself would come out
        // changed if it held a percent sign.
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_prints.push_back({text, x, y, colour, shadow});
    }
    float TextWidth(float size, const char* text) override
    {
        // Keeps the measured string, which shows what part of the line the cursor offset was taken
        // from.
        m_measured.push_back(text);
        return size * float(std::strlen(text));
    }
};

// Types the text as character events.
void Type(CLineEditor& editor, const char* text)
{
    for (const char* c = text; *c; ++c)
        editor.OnKey(0, static_cast<unsigned char>(*c));
}

void Press(CLineEditor& editor, int scan)
{
    editor.OnKey(scan, CLineEditor::kNoChar);
}

}  // namespace

TEST(LineEditor, KeysEditAroundTheCursor)
{
    struct t_step {
        int scan;        // 0: type the text
        const char* text;
    };
    struct t_case {
        const char* name;
        std::vector<t_step> steps;
        const char* expected;
        int cursor;
    };
    // Each case starts with an empty editor. For "Backspace in the middle", abc leaves the cursor
    // at 3, Left moves it to 2, and Backspace removes the b in front of it, giving "ac" with the
    // cursor at 1. The back quote and control characters are dropped without moving the cursor.
    const t_case cases[] = {
        {"Home inserts in front", {{0, "ab"}, {DIK_HOME, ""}, {0, "c"}}, "cab", 1},
        {"Backspace at 0", {{0, "ab"}, {DIK_HOME, ""}, {DIK_BACK, ""}}, "ab", 0},
        {"Delete at the end", {{0, "ab"}, {DIK_DELETE, ""}}, "ab", 2},
        {"Backspace in the middle", {{0, "abc"}, {DIK_LEFT, ""}, {DIK_BACK, ""}}, "ac", 1},
        {"Delete in the middle", {{0, "abc"}, {DIK_HOME, ""}, {DIK_RIGHT, ""}, {DIK_DELETE, ""}}, "ac", 1},
        {"Left stops at 0", {{0, "a"}, {DIK_LEFT, ""}, {DIK_LEFT, ""}, {0, "b"}}, "ba", 1},
        {"Right stops at the end", {{0, "a"}, {DIK_RIGHT, ""}, {0, "b"}}, "ab", 2},
        {"End after Home", {{0, "ab"}, {DIK_HOME, ""}, {DIK_END, ""}, {0, "c"}}, "abc", 3},
        {"back quote and control characters", {{0, "a`\t\x1f\r b"}}, "a b", 3},
        {"a typed %d stays", {{0, "%d%s"}}, "%d%s", 4},
    };
    for (const t_case& c : cases) {
        CLineEditor editor;
        for (const t_step& step : c.steps) {
            if (step.scan)
                Press(editor, step.scan);
            else
                Type(editor, step.text);
        }
        EXPECT_STREQ(editor.GetText(), c.expected) << c.name;
        EXPECT_EQ(editor.GetCursor(), c.cursor) << c.name;
    }
}

TEST(LineEditor, KeyPressesWithoutACharacterAndWideCharactersAndTheLimit)
{
    CLineEditor editor;
    editor.OnKey(DIK_A, CLineEditor::kNoChar);
    EXPECT_EQ(editor.GetLength(), 0);
    editor.OnKey(0, 0x20AC);   // the euro sign, 0x80 in windows-1252
    editor.OnKey(0, 0x4E00);   // none there
    // A character with a windows-1252 code is stored as that single byte; one without becomes a
    // question mark and still takes a place.
    EXPECT_STREQ(editor.GetText(), "\x80?");

    editor.Clear();
    // One character more than the limit of 510: the last is ignored and the cursor stays at the
    // end. SetText below cuts a longer text at the same limit.
    std::string long_text(511, 'x');
    Type(editor, long_text.c_str());
    EXPECT_EQ(editor.GetLength(), 510);
    EXPECT_EQ(editor.GetCursor(), 510);

    editor.SetText(std::string(600, 'y').c_str());
    EXPECT_EQ(editor.GetLength(), 510);
    EXPECT_EQ(editor.GetCursor(), 510);
    editor.SetText(nullptr);
    EXPECT_STREQ(editor.GetText(), "");
}

TEST(LineEditor, CopyTextNeedsRoomForTheTerminator)
{
    CLineEditor editor;
    editor.SetText("abc");
    char buffer[8];
    // The filler shows which bytes a call wrote.
    std::memset(buffer, '#', sizeof(buffer));
    // Three characters need four bytes with the terminator. A copy that does not fit fails as a
    // whole and leaves the buffer alone, instead of cutting the text.
    EXPECT_EQ(editor.CopyText(buffer, 3), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(editor.CopyText(buffer, 0), 0);
    EXPECT_EQ(editor.CopyText(buffer, 4), 1);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(editor.CopyText(buffer, 8), 1);
    // This byte still held the filler after the copy with size 4, so a 0 here shows that the rest
    // of the buffer is cleared too.
    EXPECT_EQ(buffer[7], 0);
}

TEST(LineEditor, DrawShowsTheTailAndBlinksTheCursor)
{
    CLineEditor editor;
    editor.SetText("abcdef");
    // Moves the cursor from 6 to 5, so the underscore is expected at 10 + 5 * 12 = 70 and not
    // behind the last letter.
    editor.OnKey(DIK_LEFT, CLineEditor::kNoChar);

    struct t_case {
        float time;
        bool cursor;
    };
    for (const t_case& c : {t_case{0.3f, true}, t_case{0.5f, false}, t_case{0.85f, true}, t_case{2.1f, false}}) {
        CRecordingPrint gfx;
        editor.Draw(&gfx, 10.0f, 20.0f, 12.0f, 14.0f, 0, 256, c.time);
        // The text is printed at every time; the cursor is a second print that comes after it and
        // is left out while blinked off.
        ASSERT_EQ(gfx.m_prints.size(), c.cursor ? 2u : 1u) << c.time;
        EXPECT_EQ(gfx.m_prints[0].text, "abcdef");
        EXPECT_EQ(gfx.m_prints[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(gfx.m_prints[0].shadow, 0xFF202020u);
        if (c.cursor) {
            EXPECT_EQ(gfx.m_prints[1].text, "_");
            EXPECT_EQ(gfx.m_prints[1].x, 10.0f + 5 * 12.0f);
            EXPECT_EQ(gfx.m_prints[1].y, 20.0f);
            EXPECT_EQ(gfx.m_prints[1].shadow, 0xFF202020u);
        }
    }

    // Longer than n: the last n characters; the cursor measures the line's first ones (at most n).
    CRecordingPrint gfx;
    editor.SetText("%d and more");
    // With n = 4, the last four of the eleven characters are shown. The cursor is at 11, but the
    // measured part is capped at four and taken from the start of the line, hence "%d a".
    editor.Draw(&gfx, 0.0f, 0.0f, 10.0f, 10.0f, 0, 4, 0.0f);
    ASSERT_EQ(gfx.m_prints.size(), 2u);
    EXPECT_EQ(gfx.m_prints[0].text, "more");
    EXPECT_EQ(gfx.m_measured, std::vector<std::string>{"%d a"});
    gfx.m_prints.clear();
    // A percent sign typed by the user has to reach the screen unchanged, though the print call
    // takes a format.
    editor.SetText("%d");
    editor.Draw(&gfx, 0.0f, 0.0f, 10.0f, 10.0f, 0, 256, 0.0f);
    EXPECT_EQ(gfx.m_prints[0].text, "%d");
}
