// The input script of a test run: a table of good and bad lines, and the
// scripted input system playing a script frame by frame (key events with
// their characters, typed text with Shift, buttons, cursor and mouse
// movement, the wheel, quit).
#include "game/startup/input_script.h"
#include "game/startup/scripted_input.h"
#include "platform/input/dinput_keys.h"

#include "foundation/fs_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The error pointer also states the expectation: without it the script must be read, with it the
// script must be refused and the reason is handed back. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::vector<t_script_input> Read(const char* text, std::string* error = nullptr)
{
    std::vector<t_script_input> events;
    std::string reason;
    const bool ok = ReadInputScript(text, &events, &reason);
    if (error)
        *error = ok ? "" : reason;
    EXPECT_EQ(ok, error == nullptr) << text << ": " << reason;
    return events;
}

TEST(InputScript, EveryEventKindReadsWithItsFrame)
{
    const std::vector<t_script_input> events = Read(
        "# the menu\n"
        "\n"
        "at 10 cursor 512 300   // comment\n"
        "+0 button 1000 down\n"
        "+2 button 1000 UP\n"
        "at 40 key 41 down\n"
        "+1 key 41 up\n"
        "+1 type \"say \\\"hi\\\"\"\n"
        "at 45 mouse -5 7\n"
        "+1 wheel -2\n"
        "+2 quit\n");
    ASSERT_EQ(events.size(), 9u);
    // "at" sets the frame and "+" adds to the frame of the event before: 10, then +0 is 10 and +2
    // is 12. For keys and buttons, a is the code and b is 1 for down and 0 for up; the wheel uses
    // a alone. The upper-case UP reads the same as up.
    struct t_expect {
        int32_t frame, kind, a, b, line;
    } expected[] = {
        {10, SCRIPT_INPUT_CURSOR, 512, 300, 3}, {10, SCRIPT_INPUT_BUTTON, 1000, 1, 4},
        {12, SCRIPT_INPUT_BUTTON, 1000, 0, 5},  {40, SCRIPT_INPUT_KEY, 41, 1, 6},
        {41, SCRIPT_INPUT_KEY, 41, 0, 7},       {42, SCRIPT_INPUT_TYPE, 0, 0, 8},
        {45, SCRIPT_INPUT_MOUSE, -5, 7, 9},     {46, SCRIPT_INPUT_WHEEL, -2, 0, 10},
        {48, SCRIPT_INPUT_QUIT, 0, 0, 11},
    };
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].frame, expected[i].frame);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].a, expected[i].a);
        EXPECT_EQ(events[i].b, expected[i].b);
        EXPECT_EQ(events[i].line, expected[i].line);
    }
    // The escaped quotes arrive as plain quotes in the text, and the outer pair is removed.
    EXPECT_EQ(events[5].text, "say \"hi\"");
}

TEST(InputScript, ABadLineMakesTheWholeScriptBadAndIsNamed)
{
    // Each reason is the start of the expected message, so an entry may stop early once the line
    // number and the rule are clear. The last entry would need frame 2147483647 + 1, which does
    // not fit in an int32_t, and must be refused instead of wrapping round.
    const struct {
        const char* text;
        const char* reason;
    } kCases[] = {
        {"key 41 down\n", "line 1: a line starts with \"at <frame>\" or \"+<frames>\""},
        {"at 5 key 41 down\n5 key 41 up\n", "line 2: a line starts with"},
        {"at -1 quit\n", "line 1: \"at\" takes a frame number"},
        {"at +3 quit\n", "line 1: \"at\" takes a frame number"},
        {"at 9 quit\nat 8 quit\n", "line 2: frame 8 is before frame 9 of the line above"},
        {"+-2 quit\n", "line 1: a line starts with"},
        {"at 1 key 0 down\n", "line 1: \"key\" takes a scan code (1-255)"},
        {"at 1 key 256 down\n", "line 1: \"key\" takes a scan code"},
        {"at 1 key 41 pressed\n", "line 1: \"key\" takes"},
        {"at 1 key 41\n", "line 1: \"key\" takes"},
        {"at 1 button 999 down\n", "line 1: \"button\" takes 1000, 1001 or 1002"},
        {"at 1 button 1003 up\n", "line 1: \"button\" takes"},
        {"at 1 cursor 10\n", "line 1: \"cursor\" and \"mouse\" take two integers"},
        {"at 1 mouse 1.5 2\n", "line 1: \"cursor\" and \"mouse\" take two integers"},
        {"at 1 type quit\n", "line 1: \"type\" takes a text in double quotes"},
        {"at 1 type \"\"\n", "line 1: \"type\" takes a text"},
        {"at 1 type \"\xC3\xA9\"\n", "line 1: no key types the character"},
        {"at 1 type \"open\n", "line 1: the lexer cannot read it"},
        {"at 1 wheel 0\n", "line 1: \"wheel\" takes a number of notches other than 0"},
        {"at 1 jump\n", "line 1: the event is none of key, button, cursor, mouse, wheel, type and quit"},
        {"at 1 quit now\n", "line 1: more follows the event"},
        {"at 1 key 41 down up\n", "line 1: more follows the event"},
        {"+2147483647 quit\n+1 quit\n", "line 2: \"+\" takes a count of frames"},
    };
    for (const auto& entry : kCases) {
        std::string error;
        const std::vector<t_script_input> events = Read(entry.text, &error);
        // Some entries have a good first line, such as "at 5 key 41 down". Its event must not
        // survive either, so that a caller never plays half a script.
        EXPECT_TRUE(events.empty()) << entry.text;
        // Compares only as many characters as the expected reason has; a message shorter than that
        // fails as well.
        EXPECT_EQ(error.compare(0, std::strlen(entry.reason), entry.reason), 0) << entry.text << " -> " << error;
    }
}

TEST(InputScript, AFileThatCannotBeReadIsReported)
{
    fixture::TempDir root;
    std::vector<t_script_input> events;
    std::string error;
    EXPECT_FALSE(ReadInputScriptFile((root / "missing.txt").c_str(), &events, &error));
    EXPECT_EQ(error, "the file cannot be read");
    // The line ends in a carriage return and a line feed, which must not count as extra text after
    // quit.
    fixture::WriteFile(root / "play.txt", "at 3 quit\r\n");
    // The vector and the error string are the ones used in the failed read above. An ASSERT stops
    // the test here, because events[0] below needs the one event.
    ASSERT_TRUE(ReadInputScriptFile((root / "play.txt").c_str(), &events, &error)) << error;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame, 3);
}

// Every queued event as a line: "down 41 '`'", "char 'q'", "button+ 1", "move 10 20 5 5".
std::vector<std::string> Drain(CScriptedInput& input)
{
    std::vector<std::string> lines;
    t_input_event event;
    char line[64];
    // Popping removes the event, so a second Drain without an Update in between finds nothing, and
    // each check sees only what its own samples queued.
    while (input.PopEvent(&event, 1)) {
        switch (event.type) {
        case INPUT_EVENT_KEY_DOWN:
        case INPUT_EVENT_KEY_UP:
            // w[0] is the scan code and w[1] the character. The signed cast prints a key without a
            // character, such as Shift, as -1.
            std::snprintf(line, sizeof(line), "%s %u %d", event.type == INPUT_EVENT_KEY_DOWN ? "down" : "up",
                          event.w[0], int32_t(event.w[1]));
            break;
        case INPUT_EVENT_CHAR:
            std::snprintf(line, sizeof(line), "char %c", char(event.w[1]));
            break;
        case INPUT_EVENT_BUTTON_DOWN:
        case INPUT_EVENT_BUTTON_UP:
            // Button events carry the button's mask value in w[7], so code 1000 shows as 1 and
            // code 1002 as 2.
            std::snprintf(line, sizeof(line), "button%c %u", event.type == INPUT_EVENT_BUTTON_DOWN ? '+' : '-',
                          event.w[7]);
            break;
        case INPUT_EVENT_MOUSE_MOVE:
            // Floats 0 and 1 are the cursor position, 4 and 5 the movement that led to it.
            std::snprintf(line, sizeof(line), "move %g %g %g %g", event.GetFloat(0), event.GetFloat(1),
                          event.GetFloat(4), event.GetFloat(5));
            break;
        case INPUT_EVENT_WHEEL:
            std::snprintf(line, sizeof(line), "wheel %d", int32_t(event.w[7]));
            break;
        default:
            // An event type not handled above still gives a line, so it breaks the comparison
            // instead of going unnoticed.
            std::snprintf(line, sizeof(line), "type %d", event.type);
        }
        lines.emplace_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

TEST(ScriptedInput, EachSamplePlaysTheLinesUpToTheFrameAsThePlatformWouldQueueThem)
{
    // With the relative steps added up, the lines fall on these frames: cursor and first button on
    // 1, its release on 2, the second button, mouse and wheel on 3, the text and key 28 on 5, the
    // key's release on 6 and quit on 7.
    CScriptedInput input(Read("at 1 cursor 100 50\n"
                              "+0 button 1000 down\n"
                              "+1 button 1000 up\n"
                              "+1 button 1002 down\n"
                              "+0 mouse 5 -5\n"
                              "+0 wheel -1\n"
                              "at 5 type \"Q!\"\n"
                              "+0 key 28 down\n"
                              "+1 key 28 up\n"
                              "+1 quit\n"));
    // Nothing while inactive, nor before its frame.
    input.SetFrame(1);
    // This sample must not use up the lines of frame 1: they are expected in full once the input
    // is active and that frame comes round again.
    input.Update();
    EXPECT_TRUE(Drain(input).empty());
    input.SetActive(1);
    input.SetFrame(0);
    input.Update();
    EXPECT_TRUE(Drain(input).empty());

    input.SetFrame(1);
    input.Update();
    // The cursor starts at 0, 0, so setting it to 100, 50 also reports a movement of 100, 50.
    EXPECT_EQ(Drain(input), (Lines{"move 100 50 100 50", "button+ 1"}));
    int32_t x, y, dx, dy, wheel, buttons;
    input.GetMouse(&x, &y, &dx, &dy, &wheel, &buttons);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(buttons, 1);

    // A sample that plays several frames at once plays them in order; the movement is the
    // sample's own.
    input.SetFrame(4);
    input.Update();
    EXPECT_EQ(Drain(input), (Lines{"button- 1", "button+ 2", "move 105 45 5 -5", "wheel -1"}));
    input.GetMouse(&x, &y, &dx, &dy, &wheel, &buttons);
    EXPECT_EQ(dx, 5);
    EXPECT_EQ(dy, -5);
    EXPECT_EQ(buttons, 2);
    // A second sample on the same frame has no line left to play, so the movement falls back to 0
    // instead of being reported twice.
    input.Update();
    input.GetMouse(&x, &y, &dx, &dy, &wheel, &buttons);
    EXPECT_EQ(dx, 0);

    // Typed text: key down with its character, the character, key up; Shift around '!' and 'Q'.
    input.SetFrame(5);
    input.Update();
    // Shift is 42 and is pressed and released anew for each of the two characters. The key line
    // for 28 brings its character 13 inside the key event, but no separate character event as
    // typed text does.
    EXPECT_EQ(Drain(input), (Lines{"down 42 -1", "down 16 81", "char Q", "up 16 81", "up 42 -1", "down 42 -1",
                                   "down 2 33", "char !", "up 2 33", "up 42 -1", "down 28 13"}));
    // Return is still held, since its release belongs to frame 6, while typing has already let go
    // of Shift.
    EXPECT_NE(input.GetKey(DIK_RETURN), 0);
    EXPECT_EQ(input.GetKey(DIK_LSHIFT), 0);
    EXPECT_FALSE(input.IsQuitPlayed());

    // Goes past frame 6 as well, so the release and the quit are played in one sample. Quit queues
    // no event; it shows only through IsQuitPlayed, and with no lines left the script is finished.
    input.SetFrame(7);
    input.Update();
    EXPECT_EQ(Drain(input), (Lines{"up 28 13"}));
    EXPECT_EQ(input.GetKey(DIK_RETURN), 0);
    EXPECT_TRUE(input.IsQuitPlayed());
    EXPECT_TRUE(input.IsFinished());
}

}  // namespace
