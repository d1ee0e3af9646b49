/*
 * Drives CInputActions through a fake input system and checks which bindings hold, and which press
 * and release records come out. The fixture's tests share one path: they set raw state in m_input,
 * call Update to sample it and queue the changes, then call Dispatch to empty the queue into
 * recording handlers. Input state stays as set until a test changes it, so each step builds on the
 * one before. Binding conditions are also tested alone through IsActionActive, which needs an
 * Update first. The default table is checked both as data and by playing keys against it.
 */
#include "game/input/default_bindings.h"
#include "game/input/input_actions.h"
#include "platform/input/dinput_keys.h"
#include "test_input_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Stores each record by value, so a test can read the fields after Dispatch has returned, in the
// order in which they were handed over.
class CRecordingHandler : public IInputActionHandler {
public:
    std::vector<t_input_action> m_records;
    void OnAction(const t_input_action* record) override { m_records.push_back(*record); }
};

// Fills the eight fields that describe a binding and leaves the run-time ones, such as value and
// priority, to the type's own initialisation. With the defaults, source 0 and test 0 mean that
// only the input codes decide.
t_input_action Binding(int32_t action, int32_t input1, int32_t input2 = 0, int32_t source = 0, int32_t test = 0,
                       float threshold = 0.0f, float range_min = 0.0f, float range_max = 0.0f)
{
    t_input_action a;
    a.action = action;
    a.input1 = input1;
    a.input2 = input2;
    a.axis_source = source;
    a.axis_test = test;
    a.threshold = threshold;
    a.range_min = range_min;
    a.range_max = range_max;
    return a;
}

class CInputActionsTest : public ::testing::Test {
protected:
    CTestInputSystem m_input;
    // Keeps a pointer to m_input, so it has to be declared after it: members are built in
    // declaration order and destroyed in reverse.
    CInputActions m_actions{&m_input};
    CRecordingHandler m_presses, m_releases;

    void LoadDefaults()
    {
        int count = 0;
        const t_input_action* table = GetDefaultBindings(&count);
        m_actions.SetActions(table, count);
    }

    // The state persists over later steps until the same key is set again; a test that wants a
    // release has to ask for it.
    void Key(int scan, bool down) { m_input.m_keys[scan] = down ? 0x80 : 0; }

    // One evaluation, then the action codes pressed and released in it.
    void Step(float time = 0.0f)
    {
        // Cleared first, so that after a step the handlers hold the changes of that one evaluation
        // and not those of earlier steps.
        m_presses.m_records.clear();
        m_releases.m_records.clear();
        m_actions.Update(time);
        m_actions.Dispatch(&m_presses, &m_releases);
    }
    // A multiset ignores the order of the records but still counts them, so an action reported
    // twice fails the comparison.
    static std::multiset<int32_t> Codes(const CRecordingHandler& handler)
    {
        std::multiset<int32_t> codes;
        for (const t_input_action& a : handler.m_records)
            codes.insert(a.action);
        return codes;
    }
};

}  // namespace

// Asks about one binding at a time, without loading a table. Every case gets its own input system
// and CInputActions, so no key, axis or cursor position leaks into the next one.
TEST_F(CInputActionsTest, BindingTestFollowsInputCodesAndAxisConditions)
{
    struct t_case {
        const char* name;
        t_input_action binding;
        std::function<void(CTestInputSystem&)> setup;
        int expected;
    };
    auto none = [](CTestInputSystem&) {};
    // The inner lambda captures by value because it runs after this call has returned and its
    // parameters are gone. It also sets m_has_joystick, without which the axis cases are expected
    // to fail.
    auto joystick = [](int32_t x, int32_t y, int32_t rz) {
        return [=](CTestInputSystem& in) {
            in.m_has_joystick = true;
            in.m_axes[0] = x;
            in.m_axes[1] = y;
            in.m_rotations[2] = rz;
        };
    };
    // Inputs and axis condition must all hold. The mouse masks are 1 for left and 4 for middle, so
    // mask 4 must not count as right; joystick code 3015 matches 0x8000, which is 1 shifted left
    // by 15. The range case passes at exactly 10, so the upper bound is included. The cursor cases
    // fit a default screen of 1024 by 768: 512 / 1024 = 0.5 and 768 / 768 = 1.
    const t_case cases[] = {
        {"no input, no axis", Binding(1, 0), none, 0},
        {"code 255 with its byte set", Binding(1, 255), [](CTestInputSystem& in) { in.m_keys[255] = 0x80; }, 0},
        {"code 1003 with every button", Binding(1, 1003), [](CTestInputSystem& in) { in.m_buttons = 7; }, 0},
        {"key 254", Binding(1, 254), [](CTestInputSystem& in) { in.m_keys[254] = 1; }, 1},
        {"left button", Binding(1, INPUT_CODE_MOUSE_LEFT), [](CTestInputSystem& in) { in.m_buttons = 1; }, 1},
        {"middle button is bit 4", Binding(1, INPUT_CODE_MOUSE_MIDDLE), [](CTestInputSystem& in) { in.m_buttons = 4; }, 1},
        {"right button is bit 2", Binding(1, INPUT_CODE_MOUSE_RIGHT), [](CTestInputSystem& in) { in.m_buttons = 4; }, 0},
        {"joystick button 15", Binding(1, 3015),
         [](CTestInputSystem& in) { in.m_has_joystick = true; in.m_joy_buttons = 0x8000; }, 1},
        {"joystick buttons without a joystick", Binding(1, 3000), [](CTestInputSystem& in) { in.m_joy_buttons = 1; }, 0},
        {"one of two keys down", Binding(1, DIK_A, DIK_B), [](CTestInputSystem& in) { in.m_keys[DIK_A] = 0x80; }, 0},
        {"axis only: Y <= -500", Binding(1, 0, 0, AXIS_SOURCE_JOY_Y, AXIS_TEST_AT_MOST, -500), joystick(0, -600, 0), 1},
        {"axis only: Y <= -500 at -400", Binding(1, 0, 0, AXIS_SOURCE_JOY_Y, AXIS_TEST_AT_MOST, -500), joystick(0, -400, 0), 0},
        {"axis without a joystick", Binding(1, 0, 0, AXIS_SOURCE_JOY_Y, AXIS_TEST_AT_MOST, -500), none, 0},
        {"Rz >= 300", Binding(1, 0, 0, AXIS_SOURCE_JOY_RZ, AXIS_TEST_AT_LEAST, 300), joystick(0, 0, 300), 1},
        {"X in range", Binding(1, 0, 0, AXIS_SOURCE_JOY_X, AXIS_TEST_RANGE, 0, -10, 10), joystick(10, 0, 0), 1},
        {"X below range", Binding(1, 0, 0, AXIS_SOURCE_JOY_X, AXIS_TEST_RANGE, 0, -10, 10), joystick(-11, 0, 0), 0},
        {"X negative", Binding(1, 0, 0, AXIS_SOURCE_JOY_X, AXIS_TEST_NEGATIVE), joystick(-1, 0, 0), 1},
        {"unknown test kind", Binding(1, 0, 0, AXIS_SOURCE_JOY_X, 6), joystick(-1, 0, 0), 0},
        {"source 0 never holds", Binding(1, 0, 0, AXIS_SOURCE_NONE, AXIS_TEST_AT_MOST, 10), none, 0},
        {"source 10 always holds", Binding(1, 0, 0, AXIS_SOURCE_ALWAYS, 6), none, 1},
        {"key and axis", Binding(1, DIK_A, 0, AXIS_SOURCE_JOY_X, AXIS_TEST_POSITIVE),
         [](CTestInputSystem& in) { in.m_keys[DIK_A] = 0x80; in.m_has_joystick = true; in.m_axes[0] = 1; }, 1},
        {"cursor x at the middle", Binding(1, 0, 0, AXIS_SOURCE_CURSOR_X, AXIS_TEST_RANGE, 0, 0.49f, 0.51f),
         [](CTestInputSystem& in) { in.m_cursor_x = 512; }, 1},
        {"cursor y at the bottom", Binding(1, 0, 0, AXIS_SOURCE_CURSOR_Y, AXIS_TEST_AT_LEAST, 1.0f),
         [](CTestInputSystem& in) { in.m_cursor_y = 768; }, 1},
    };
    for (const t_case& c : cases) {
        CTestInputSystem input;
        c.setup(input);
        CInputActions actions(&input);
        actions.Update(0.0f);  // samples mouse and joystick
        // The call gets the address of a copy, which leaves the const case table untouched.
        t_input_action binding = c.binding;
        EXPECT_EQ(actions.IsActionActive(&binding), c.expected) << c.name;
    }
}

TEST_F(CInputActionsTest, CursorSourcesDivideByTheScreenSize)
{
    // With the width of 800 the cursor is at 400 / 800 = 0.5, inside 0.49 to 0.51. With a width of
    // 1024 it would be about 0.39 and the check would fail. The second call has a zero width,
    // which must not replace the 800 as a divisor.
    m_input.m_cursor_x = 400;
    m_actions.SetScreenSize(800.0f, 600.0f);
    m_actions.SetScreenSize(0.0f, 600.0f);  // ignored
    m_actions.Update(0.0f);
    t_input_action half = Binding(1, 0, 0, AXIS_SOURCE_CURSOR_X, AXIS_TEST_RANGE, 0, 0.49f, 0.51f);
    EXPECT_EQ(m_actions.IsActionActive(&half), 1);
}

TEST_F(CInputActionsTest, SetActionsSortsByPriorityAndTheFirstUpdateHasNoDeltas)
{
    // The bindings mix one or two inputs with and without an axis. The check below reads only the
    // sorted sequence of priorities, with 2 occurring twice; it does not tie a priority to an
    // action code.
    const t_input_action table[] = {
        Binding(1, DIK_A, DIK_B, AXIS_SOURCE_JOY_X, AXIS_TEST_POSITIVE),
        Binding(2, DIK_A, DIK_B),
        Binding(3, 0),
        Binding(4, 0, DIK_C),
        Binding(5, DIK_A, 0, AXIS_SOURCE_WHEEL, AXIS_TEST_POSITIVE),
    };
    m_actions.SetActions(table, 5);
    ASSERT_EQ(m_actions.GetActionCount(), 5);
    const int expected_priorities[] = {0, 1, 2, 2, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_actions.GetActions()[i].priority, expected_priorities[i]) << i;

    // A wheel binding: the first update after SetActions compares with nothing.
    const t_input_action wheel = Binding(7, 0, 0, AXIS_SOURCE_WHEEL, AXIS_TEST_POSITIVE);
    // This update gives the object earlier readings to compare with. If SetActions kept them, the
    // next update would see a wheel delta of 600 - 240 = 360 and a cursor delta of 20, and the
    // wheel binding would fire.
    m_input.m_wheel = 240;
    m_input.m_cursor_x = 50;
    m_actions.Update(0.0f);
    m_input.m_wheel = 600;
    m_input.m_cursor_x = 70;
    m_actions.SetActions(&wheel, 1);
    Step();
    // Starting at -1 shows that the zeros read below were really written by GetMouseDeltas.
    int32_t dx = -1, dy = -1, dwheel = -1;
    m_actions.GetMouseDeltas(&dx, &dy, &dwheel);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dwheel, 0);
    EXPECT_TRUE(m_presses.m_records.empty());
    // The absolute reading is kept even though the delta was 0, and it is what the next update
    // subtracts.
    EXPECT_EQ(m_actions.GetWheelReading(), 600);

    // 720 - 600 = 120. That delta is expected both in the dispatched record and in the binding's
    // own entry.
    m_input.m_wheel = 720;
    Step();
    ASSERT_EQ(m_presses.m_records.size(), 1u);
    EXPECT_EQ(m_presses.m_records[0].value, 120.0f);
    EXPECT_EQ(m_actions.GetActions()[0].value, 120.0f);
    Step();  // no movement: released, and the value goes back to 0
    ASSERT_EQ(m_releases.m_records.size(), 1u);
    EXPECT_EQ(m_actions.GetActions()[0].value, 0.0f);

    // A null table with a count of 0 is a valid way to unload the bindings, and Update must still
    // succeed afterwards.
    m_actions.SetActions(nullptr, 0);
    EXPECT_EQ(m_actions.GetActionCount(), 0);
    EXPECT_EQ(m_actions.Update(0.0f), 1);
}

TEST_F(CInputActionsTest, DefaultTableHoldsTheFortyFourBindings)
{
    int count = 0;
    const t_input_action* table = GetDefaultBindings(&count);
    ASSERT_EQ(count, 44);
    struct t_row {
        int index;
        int32_t action, input1, input2, source, test;
        float threshold;
    };
    // Samples rows by their index, so the order of the table matters too: a binding inserted in
    // front moves the later rows and fails here.
    const t_row rows[] = {
        {0, 150, DIK_A, 0, 0, 0, 0},          {5, 191, 0, 0, 5, 1, -500},
        {7, 192, 0, 0, 5, 2, 500},            {9, 193, 0, 0, 4, 1, -500},
        {13, 200, 0, DIK_LSHIFT, 0, 0, 0},    {14, 201, DIK_SPACE, DIK_A, 0, 0, 0},
        {23, 870, DIK_6, 0, 0, 0, 0},         {26, 2000, 1000, 0, 0, 0, 0},
        {29, 2011, 1001, 0, 0, 0, 0},         {33, 2030, DIK_LCONTROL, 0, 0, 0, 0},
        {41, 10003, 1001, 0, 0, 0, 0},        {43, 10005, DIK_F1, 0, 0, 0, 0},
    };
    for (const t_row& r : rows) {
        const t_input_action& a = table[r.index];
        EXPECT_EQ(a.action, r.action) << r.index;
        EXPECT_EQ(a.input1, r.input1) << r.index;
        EXPECT_EQ(a.input2, r.input2) << r.index;
        EXPECT_EQ(a.axis_source, r.source) << r.index;
        EXPECT_EQ(a.axis_test, r.test) << r.index;
        EXPECT_EQ(a.threshold, r.threshold) << r.index;
    }
    // Goes over the whole table, including the rows not sampled above: no default uses a range,
    // and the run-time fields start at zero.
    for (int i = 0; i < count; ++i) {
        const t_input_action& a = table[i];
        EXPECT_TRUE(a.range_min == 0 && a.range_max == 0 && a.value == 0 && a.priority == 0 && a.active == 0 &&
                    a.pressed == 0 && a.time == 0 && a.time2 == 0)
            << i;
    }
}

TEST_F(CInputActionsTest, CombinationsOutrankTheKeysTheyHold)
{
    LoadDefaults();
    Key(DIK_SPACE, true);
    Key(DIK_A, true);
    Step(1.0f);
    // Action 150 is bound to A alone and 201 to Space with A. Both are expected, so holding the
    // pair does not silence the plain A binding.
    EXPECT_EQ(Codes(m_presses), (std::multiset<int32_t>{150, 193, 197, 201}));
    for (const t_input_action& a : m_presses.m_records) {
        EXPECT_EQ(a.pressed, 1);
        EXPECT_EQ(a.time, 1.0f);
        EXPECT_EQ(a.time2, 1.0f);
    }

    // Space and A stay down, but only 202 is reported: a held binding gives no second press, just
    // the change.
    Key(DIK_D, true);
    Step(2.0f);
    EXPECT_EQ(Codes(m_presses), (std::multiset<int32_t>{202}));
    Key(DIK_D, false);
    Step(3.0f);
    EXPECT_TRUE(m_presses.m_records.empty());
    EXPECT_EQ(Codes(m_releases), (std::multiset<int32_t>{202}));
    EXPECT_EQ(m_releases.m_records[0].pressed, 0);

    // Both keys go up in one step, and the release set has to match the four actions pressed in
    // the first step.
    Key(DIK_SPACE, false);
    Key(DIK_A, false);
    Step(4.0f);
    EXPECT_EQ(Codes(m_releases), (std::multiset<int32_t>{150, 193, 197, 201}));

    // Left Shift is bound as the second input alone.
    Key(DIK_LSHIFT, true);
    Step(5.0f);
    EXPECT_EQ(Codes(m_presses), (std::multiset<int32_t>{200}));
}

TEST_F(CInputActionsTest, DispatchHandsRecordsOldestFirstAndSkipsANullHandler)
{
    const t_input_action binding = Binding(42, DIK_A);
    m_actions.SetActions(&binding, 1);
    // The key is down for odd i and up for even i, which queues a press at time 1, a release at 2
    // and a press at 3.
    for (int i = 1; i <= 3; ++i) {
        Key(DIK_A, i % 2 == 1);
        m_actions.Update(float(i));
    }
    EXPECT_EQ(m_actions.GetQueuedCount(), 3);
    CRecordingHandler presses;
    // The release has no handler here, yet it leaves the queue like the others, as the count of 0
    // below shows.
    EXPECT_EQ(m_actions.Dispatch(&presses, nullptr), 1);
    ASSERT_EQ(presses.m_records.size(), 2u);
    EXPECT_EQ(presses.m_records[0].time, 1.0f);
    EXPECT_EQ(presses.m_records[1].time, 3.0f);
    EXPECT_EQ(m_actions.GetQueuedCount(), 0);

    // The queue keeps the newest 1023 records.
    for (int i = 4; i <= 4 + 1023; ++i) {
        Key(DIK_A, i % 2 == 1);
        m_actions.Update(float(i));
    }
    // The loop runs from 4 to 1027, which makes 1024 changes because the key was left down at 3.
    // One record too many arrives, so the one with time 4 is dropped and the queue starts at 5.
    EXPECT_EQ(m_actions.GetQueuedCount(), 1023);
    CRecordingHandler all;
    // One handler takes both kinds, so presses and releases land in a single list in queue order.
    m_actions.Dispatch(&all, &all);
    ASSERT_EQ(all.m_records.size(), 1023u);
    EXPECT_EQ(all.m_records.front().time, 5.0f);
    EXPECT_EQ(all.m_records.back().time, 1027.0f);
}

TEST_F(CInputActionsTest, FlushEventsEmptiesTheQueue)
{
    // Two events are queued so that a flush removing just one would leave something for PopEvent
    // to return.
    m_input.PushChar('a');
    m_input.PushChar('b');
    m_input.FlushEvents();
    t_input_event event;
    EXPECT_EQ(m_input.PopEvent(&event, 1), 0);
}
