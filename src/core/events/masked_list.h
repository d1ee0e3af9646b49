// Masked notifications: objects that carry a notification mask and are told
// of a value whenever NotifyMasked is called with a mask that shares a bit
// with theirs. The core keeps one list, walked from the oldest registration
// to the newest; a listener may remove itself or any other during the walk.
#pragma once

#include <cstdint>

class CMaskedNotifyList;

// One registration in the list.
struct t_masked_node {
    class CMaskedListener* listener;
    t_masked_node* next;
    t_masked_node* prev;
    CMaskedNotifyList* list;
};

// Base of an object that receives masked notifications.
class CMaskedListener {
public:
    CMaskedListener() = default;
    CMaskedListener(const CMaskedListener&) = delete;
    CMaskedListener& operator=(const CMaskedListener&) = delete;
    // A listener still registered leaves its list.
    virtual ~CMaskedListener();

    // Called for a notification whose mask shares a bit with m_notify_mask.
    virtual void OnMaskedNotify(uint32_t value) = 0;

    uint32_t m_notify_mask = 0;
    t_masked_node* m_masked_node = nullptr;  // null while not registered
};

class CMaskedNotifyList {
public:
    CMaskedNotifyList() = default;
    CMaskedNotifyList(const CMaskedNotifyList&) = delete;
    CMaskedNotifyList& operator=(const CMaskedNotifyList&) = delete;
    ~CMaskedNotifyList() { Clear(); }

    // Appends the listener → 1; one already registered is an internal error (assertion, 0).
    int Add(CMaskedListener* listener);
    // Unlinks and frees its node and clears its node pointer → 1; one not registered is an internal
    // error (assertion, 0). A walk standing on the node goes on with the node after it.
    int Remove(CMaskedListener* listener);
    // OnMaskedNotify(value) of every listener whose mask shares a bit with the mask, oldest first.
    void Notify(uint32_t mask, uint32_t value);
    // Removes every listener.
    void Clear();
    int32_t GetCount() const { return m_count; }

private:
    // A walk in progress (walks nest when a listener notifies again).
    struct t_walk {
        t_masked_node* cursor;
        bool advanced;  // the cursor's node went and the cursor already stands on its successor
        t_walk* outer;
    };

    t_masked_node* m_head = nullptr;
    t_masked_node* m_tail = nullptr;
    int32_t m_count = 0;
    t_walk* m_walks = nullptr;
};
