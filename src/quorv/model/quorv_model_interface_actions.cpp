// CQuorvModelInterface: playback of the timed actions of a physics script.
#include "quorv/model/quorv_model_interface.h"

#include <bit>
#include <cstring>

namespace {

// The second word of an item holds its time as raw float bits, so it is reinterpreted and not
// converted: the word 0x3F800000 reads as 1.0.
float ItemTime(const CQuorvModelInterface::t_action_item& item)
{
    return std::bit_cast<float>(item.words[1]);
}

// Runs one item on the interface's joints (an index outside the list does nothing); 0 for a stop.
int RunActionItem(CQuorvModelInterface& iface, CQuorvModelInterface::t_action& action,
                  const CQuorvModelInterface::t_action_item& item)
{
    const int32_t* w = item.words;
    // The lookup runs before the kind is known. For a goto item this word holds float bits and not
    // a joint index, which is harmless because that case never touches the joint.
    CQuorvModelInterface::CPhJointF* joint = iface.GetJoint(w[2]);
    switch (w[0]) {
    case CQuorvModelInterface::ACTION_MOTOR:
        if (joint) {
            const PHYSICS::CPhJointMotor motor{std::bit_cast<float>(w[4]), std::bit_cast<float>(w[5]),
                                               std::bit_cast<float>(w[6]), 0};
            joint->SetMotor(w[3], 1, motor);
        }
        return 1;
    case CQuorvModelInterface::ACTION_MOTOR_OFF:
        if (joint)
            joint->SetMotor(w[3], 0, {});
        return 1;
    case CQuorvModelInterface::ACTION_STOP:
        // A negative time marks an action as idle, and the 0 returned here tells AdvanceActions to
        // leave it that way.
        action.time = -1.0f;
        return 0;
    case CQuorvModelInterface::ACTION_GOTO:
        action.time = std::bit_cast<float>(w[2]);
        return 1;
    case CQuorvModelInterface::ACTION_BREAK:
        if (joint)
            joint->Break();
        return 1;
    default:
        return 1;
    }
}

} // namespace

// Every action is reset to idle before the match is started, so at most one runs after this call.
// An unknown or null name therefore still stops whatever was playing, and returns 0. With
// duplicate names the first in the list wins.
int CQuorvModelInterface::StartAction(const char* name)
{
    t_action* found = nullptr;
    for (t_action* action = m_actions.head; action; action = action->next) {
        action->time = -1.0f;
        if (!found && name && std::strcmp(action->name.GetTextOrEmpty(), name) == 0)
            found = action;
    }
    if (!found)
        return 0;
    WakeAll();
    found->time = 0.0f;
    return 1;
}

int CQuorvModelInterface::StopAction(const char* name)
{
    for (t_action* action = m_actions.head; action; action = action->next) {
        if (name && std::strcmp(action->name.GetTextOrEmpty(), name) == 0) {
            action->time = -1.0f;
            return 1;
        }
    }
    return 0;
}

void CQuorvModelInterface::AdvanceActions(float dt)
{
    for (t_action* action = m_actions.head; action; action = action->next) {
        if (action->time < 0.0f)
            continue;
        const t_action_item* item = action->items.head;
        bool stopped = false;
        for (; item; item = item->next) {
            const float t = ItemTime(*item);
            // Each step covers the half-open span from time up to, but not including, time + dt.
            // With time 0.5 and dt 0.25, an item at 0.5 runs now and one at 0.75 waits for the
            // next step, so an item on the border is not run twice.
            if (t < action->time)
                continue;
            // Breaking here relies on the list being sorted by ascending time, since the items
            // behind this one are not looked at.
            if (t >= action->time + dt)
                break;
            if (!RunActionItem(*this, *action, *item)) {
                stopped = true;
                break;
            }
        }
        // The stop item has already set the time to -1, so the code below must not add dt to it.
        if (stopped)
            continue;
        action->time += dt;
        // A remaining item means there is still something to wait for, so the bodies are kept
        // awake for it.
        if (item)
            WakeAll();
        else
            action->time = -1.0f;
    }
}
