/*
 * Turns device state into press and release records and delivers them to handlers. SetActions
 * copies, ranks and sorts the bindings; Update takes a sample, compares each binding with its
 * active flag and queues a record on a change; Dispatch drains the queue. Queue nodes come from
 * m_pool and have to go back to it. Keys and joystick buttons are read live from the input system,
 * whereas mouse buttons and axes come from the last sample, so IsActionActive called between
 * updates mixes the two.
 */
#include "game/input/input_actions.h"

#include "foundation/kernel/assert.h"
#include "game/input/input_system.h"

#include <utility>

namespace {

// Ascending priority; an in-place quicksort around the middle record (equal priorities keep no
// particular order). Recurses into the smaller part only.
void SortByPriority(t_input_action* records, int lo, int hi)
{
    // The loop carries on with the larger part. The recursive call gets at most half of the range,
    // which keeps the stack depth logarithmic even for unlucky pivots.
    while (lo < hi) {
        // The priority is copied because the swaps below may move the middle record.
        int pivot = records[lo + (hi - lo) / 2].priority;
        int i = lo, j = hi;
        while (i <= j) {
            while (records[i].priority < pivot)
                ++i;
            while (records[j].priority > pivot)
                --j;
            // Records equal to the pivot are swapped too; both indices then move on, so the loop
            // cannot stall on equal priorities.
            if (i <= j)
                std::swap(records[i++], records[j--]);
        }
        if (j - lo < hi - i) {
            SortByPriority(records, lo, j);
            lo = i;
        } else {
            SortByPriority(records, i, hi);
            hi = j;
        }
    }
}

}  // namespace

CInputActions::CInputActions(CInputSystem* input) : m_input(input)
{
    CV_ASSERT(input);
}

CInputActions::~CInputActions()
{
    while (t_node* node = TakeOldest())
        m_pool->Free(node);
}

int CInputActions::SetActions(const t_input_action* records, int count)
{
    // The old table is released before the copy, so records must not point into it. Records
    // already queued are copies and stay valid.
    m_actions.reset();
    m_action_count = 0;
    if (records && count > 0) {
        m_actions = std::make_unique<t_input_action[]>(count);
        m_action_count = count;
        for (int i = 0; i < count; ++i) {
            t_input_action& a = m_actions[i];
            a = records[i];
            // Ranges from 0 to 3: two keys give 2, a lone joystick axis gives 1, two keys with an
            // axis test give 3.
            a.priority = uint8_t((a.input1 != 0) + (a.input2 != 0) + (a.axis_test != 0));
        }
        if (count > 1)
            SortByPriority(m_actions.get(), 0, count - 1);
    }
    m_have_sample = false;
    return 1;
}

int CInputActions::IsInputDown(int32_t code)
{
    if (code >= 1 && code <= INPUT_CODE_KEY_LAST)
        return m_input->GetKey(code) != 0;
    switch (code) {
    // The codes run left, middle, right, but the button bits run left 1, right 2, middle 4.
    case INPUT_CODE_MOUSE_LEFT: return (m_buttons & 1) != 0;
    case INPUT_CODE_MOUSE_RIGHT: return (m_buttons & 2) != 0;
    case INPUT_CODE_MOUSE_MIDDLE: return (m_buttons & 4) != 0;
    default: break;
    }
    if (code >= INPUT_CODE_JOY_BUTTON0 && code <= INPUT_CODE_JOY_BUTTON_LAST)
        return m_input->GetJoyButton(code - INPUT_CODE_JOY_BUTTON0) != 0;
    return 0;
}

float CInputActions::AxisValue(int32_t source)
{
    switch (source) {
    case AXIS_SOURCE_CURSOR_X: return m_cursor_x;
    case AXIS_SOURCE_CURSOR_Y: return m_cursor_y;
    case AXIS_SOURCE_WHEEL: return float(m_dwheel);
    case AXIS_SOURCE_JOY_X:
    case AXIS_SOURCE_JOY_Y:
    case AXIS_SOURCE_JOY_Z: return float(m_joy_axes[source - AXIS_SOURCE_JOY_X]);
    // Expects a source from 7 to 9; AxisHolds filters out 0 and below and 10 and above, so the
    // index stays within 0 to 2.
    default: return float(m_joy_rotations[source - AXIS_SOURCE_JOY_RX]);
    }
}

int CInputActions::AxisHolds(t_input_action* record)
{
    int32_t source = record->axis_source;
    if (source <= AXIS_SOURCE_NONE)
        return 0;
    // Returns before the kind of test is looked at, so any non-zero test holds with such a source.
    if (source >= AXIS_SOURCE_ALWAYS)
        return 1;
    float value = AxisValue(source);
    int holds = 0;
    switch (record->axis_test) {
    case AXIS_TEST_AT_MOST: holds = value <= record->threshold; break;
    case AXIS_TEST_AT_LEAST: holds = value >= record->threshold; break;
    case AXIS_TEST_RANGE: holds = record->range_min <= value && value <= record->range_max; break;
    case AXIS_TEST_POSITIVE: holds = value > 0.0f; break;
    case AXIS_TEST_NEGATIVE: holds = value < 0.0f; break;
    default: break;
    }
    // Update queues a copy of the binding after this, so a press carries the wheel movement and a
    // release carries 0.
    if (source == AXIS_SOURCE_WHEEL)
        record->value = holds ? value : 0.0f;
    return holds;
}

int CInputActions::IsActionActive(t_input_action* record)
{
    int set = 0, down = 0;
    for (int32_t code : {record->input1, record->input2}) {
        if (code != 0) {
            ++set;
            down += IsInputDown(code);
        }
    }
    // Every input that is set must be down; a record with one input needs one, a record with two
    // needs both.
    if (down != set)
        return 0;
    // Without an axis test at least one input is required, so an entirely empty binding never
    // holds.
    if (record->axis_test == AXIS_TEST_NONE)
        return set > 0;
    return AxisHolds(record);
}

void CInputActions::SampleMouse()
{
    int32_t x = 0, y = 0, dx = 0, dy = 0, wheel = 0, buttons = 0;
    m_input->GetMouse(&x, &y, &dx, &dy, &wheel, &buttons);
    // Movement is the difference between cursor positions; the dx and dy that GetMouse reports are
    // not used. The first sample has nothing to compare with and gives 0.
    if (m_have_sample) {
        m_dx = x - m_prev_x;
        m_dy = y - m_prev_y;
        m_dwheel = wheel - m_prev_wheel;
    } else {
        m_dx = m_dy = m_dwheel = 0;
    }
    m_prev_x = x;
    m_prev_y = y;
    m_prev_wheel = wheel;
    m_have_sample = true;
    // With the default width of 1024, a cursor x of 512 becomes 0.5.
    m_cursor_x = float(x) * m_inv_width;
    m_cursor_y = float(y) * m_inv_height;
    m_buttons = buttons;
}

int CInputActions::Update(float time)
{
    t_input_action* leader = nullptr;
    // The leader is the highest-priority binding still active from the previous update, chosen
    // before any flag changes.
    for (int i = 0; i < m_action_count; ++i) {
        t_input_action& a = m_actions[i];
        if (a.active && (!leader || a.priority > leader->priority))
            leader = &a;
    }

    SampleMouse();
    // Zeroed first because GetJoyAxes leaves the arrays untouched without a joystick; the axes
    // then read as 0.
    int32_t axes[3] = {}, rotations[3] = {};
    m_input->GetJoyAxes(axes, rotations);
    for (int i = 0; i < 3; ++i) {
        m_joy_axes[i] = axes[i];
        m_joy_rotations[i] = rotations[i];
    }

    for (int i = 0; i < m_action_count; ++i) {
        t_input_action& a = m_actions[i];
        int holds = IsActionActive(&a);
        if (holds && !a.active) {
            // The table is in ascending priority: bindings that start together all fire, one that
            // starts under a leader of higher priority does not.
            if (!leader || a.priority >= leader->priority) {
                // A binding held back keeps active at 0 and is tried again on each update. While
                // Space with A (priority 2) is active, W (priority 1) does not start; it still
                // waits in the update that releases the pair, as leader was picked before, and
                // starts in the next one if still down.
                a.active = 1;
                Queue(a, 1, time);
                leader = &a;
            }
        } else if (!holds && a.active) {
            a.active = 0;
            Queue(a, 0, time);
        }
    }
    return 1;
}

void CInputActions::Queue(const t_input_action& binding, uint8_t pressed, float time)
{
    // At the limit the oldest record is given up, so a handler may receive a release whose press
    // was dropped.
    if (m_queued >= kMaxQueued)
        m_pool->Free(TakeOldest());
    t_node* node = m_pool->Alloc();
    node->record = binding;
    node->record.pressed = pressed;
    node->record.time = time;
    node->record.time2 = time;
    node->older = m_newest;
    node->newer = nullptr;
    if (m_newest)
        m_newest->newer = node;
    else
        m_oldest = node;
    m_newest = node;
    ++m_queued;
}

// Unlinks the head and passes the node to the caller, who must return it to m_pool.
CInputActions::t_node* CInputActions::TakeOldest()
{
    t_node* node = m_oldest;
    if (!node)
        return nullptr;
    m_oldest = node->newer;
    if (m_oldest)
        m_oldest->older = nullptr;
    else
        m_newest = nullptr;
    --m_queued;
    return node;
}

int CInputActions::Dispatch(IInputActionHandler* on_press, IInputActionHandler* on_release)
{
    // Each record leaves the queue before its handler runs, so a handler may queue or dispatch again.
    while (t_node* node = TakeOldest()) {
        IInputActionHandler* handler = node->record.pressed == 1 ? on_press : on_release;
        if (handler)
            handler->OnAction(&node->record);
        m_pool->Free(node);
    }
    return 1;
}

void CInputActions::SetScreenSize(float width, float height)
{
    // Keeps the reciprocals finite by refusing a zero side.
    if (width <= 0.0f || height <= 0.0f)
        return;
    m_inv_width = 1.0f / width;
    m_inv_height = 1.0f / height;
}

int32_t CInputActions::GetWheelReading()
{
    return m_prev_wheel;
}

void CInputActions::GetMouseDeltas(int32_t* dx, int32_t* dy, int32_t* dwheel) const
{
    *dx = m_dx;
    *dy = m_dy;
    *dwheel = m_dwheel;
}
