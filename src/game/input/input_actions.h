// CInputActions: the action map. It holds a table of bindings, each an action
// code with up to two input codes and an optional axis condition; every frame
// (Update) it evaluates them against the input system's state and queues a
// press or release record for each binding whose state changed. Dispatch
// hands the queued records to the game, oldest first. Action codes mean
// nothing here: the game-play layer gives them their meaning.
#pragma once

#include "foundation/object/base_object.h"
#include "game/input/input_records.h"
#include "foundation/common/node_pool.h"

#include <cstdint>
#include <memory>

class CInputSystem;

// What Dispatch hands a queued record to.
class IInputActionHandler {
public:
    virtual ~IInputActionHandler() = default;
    // One queued press or release; the record lives until the call returns.
    virtual void OnAction(const t_input_action* record) = 0;
};

class CInputActions : public CBaseObject {
public:
    // Most records the queue holds; a further one drops the oldest.
    static constexpr int kMaxQueued = 1023;

    // Reads the input system (not owned; never null, a null one is a broken expectation).
    explicit CInputActions(CInputSystem* input);
    // Frees the table and gives the queued nodes back to the pool.
    ~CInputActions() override;
    CInputActions(const CInputActions&) = delete;
    CInputActions& operator=(const CInputActions&) = delete;

    // Replaces the bindings by a copy of count records (none for count <= 0), computes their
    // priorities, sorts them by ascending priority and forgets the previous mouse sample → 1.
    virtual int SetActions(const t_input_action* records, int count);
    // Samples mouse and joystick, evaluates every binding and queues presses and releases stamped
    // with time → 1.
    virtual int Update(float time);
    // Hands every queued record, oldest first, to on_press (pressed 1) or on_release (pressed 0);
    // a null handler skips its records. The queue is empty afterwards → 1.
    virtual int Dispatch(IInputActionHandler* on_press, IInputActionHandler* on_release);
    // The screen size that cursor sources divide by (default 1024 by 768); sides of 0 or below leave
    // it as it was.
    virtual void SetScreenSize(float width, float height);
    // The wheel reading of the last sample.
    virtual int32_t GetWheelReading();
    // 1 when the binding holds now (its value is updated for a wheel condition), else 0.
    virtual int IsActionActive(t_input_action* record);

    // The bindings in their sorted order.
    const t_input_action* GetActions() const { return m_actions.get(); }
    int GetActionCount() const { return m_action_count; }
    int GetQueuedCount() const { return m_queued; }
    // Cursor and wheel movement against the previous sample (0 at the first sample).
    void GetMouseDeltas(int32_t* dx, int32_t* dy, int32_t* dwheel) const;

private:
    struct t_node {
        t_input_action record;
        t_node* newer;
        t_node* older;
    };

    int IsInputDown(int32_t code);
    int AxisHolds(t_input_action* record);
    float AxisValue(int32_t source);
    void SampleMouse();
    void Queue(const t_input_action& binding, uint8_t pressed, float time);
    t_node* TakeOldest();

    CInputSystem* m_input;
    std::unique_ptr<t_input_action[]> m_actions;
    int m_action_count = 0;

    bool m_have_sample = false;
    int32_t m_prev_x = 0, m_prev_y = 0, m_prev_wheel = 0;
    int32_t m_buttons = 0;
    int32_t m_dx = 0, m_dy = 0, m_dwheel = 0;
    float m_cursor_x = 0.0f, m_cursor_y = 0.0f;  // normalised
    int32_t m_joy_axes[3] = {}, m_joy_rotations[3] = {};

    float m_inv_width = 1.0f / 1024.0f, m_inv_height = 1.0f / 768.0f;

    CSharedNodePool<t_node> m_pool;
    t_node* m_oldest = nullptr;
    t_node* m_newest = nullptr;
    int m_queued = 0;
};
