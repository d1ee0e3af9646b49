// CAnimKeyBinding: the accessor of one key property value in the editor's
// property list. It ties the value to one track of one controller at the time
// of the key being edited: reading gives the track's value at that time,
// writing sets that key's value. Until the editor sets a key time (-1 at
// first) both fail. The property value owns its binding; the owner,
// controller, track and list are borrowed for the binding's life (the edit
// view rebuilds the list whenever they change). Main thread only.
#pragma once

class CAnimatableBase;
class CAnimatableParam;
class CBaseObject;
class CNTuple;
class IKeyPropertyValue;
class IPropertyList;

class CAnimKeyBinding {
public:
    // Bound to (owner, controller, track) in the list, key time -1, no value yet.
    CAnimKeyBinding(CBaseObject* owner, CAnimatableBase* controller, CAnimatableParam* param, IPropertyList* list);
    CAnimKeyBinding(const CAnimKeyBinding&) = delete;
    CAnimKeyBinding& operator=(const CAnimKeyBinding&) = delete;

    // The track's value at the key time into item 0 → the track's answer; 0 (value untouched) while
    // the key time is negative.
    int ReadValue(CNTuple& value);
    // Item 0 as the value of the key at the key time → the track's answer; 0 while the key time is
    // negative.
    int WriteValue(const CNTuple& value);
    void SetKeyTime(float time) { m_key_time = time; }
    float GetKeyTime() const { return m_key_time; }

    CBaseObject* GetOwner() const { return m_owner; }
    CAnimatableBase* GetController() const { return m_controller; }
    CAnimatableParam* GetParam() const { return m_param; }
    // The value that owns the binding (null until the list made it).
    IKeyPropertyValue* GetPropertyValue() const { return m_value; }
    void SetPropertyValue(IKeyPropertyValue* value) { m_value = value; }

    // The value's two change notifications, passed on to the list with the value.
    void NotifyChanging();
    void NotifyChanged();

private:
    CBaseObject* m_owner;
    CAnimatableBase* m_controller;
    CAnimatableParam* m_param;
    IPropertyList* m_list;
    IKeyPropertyValue* m_value = nullptr;
    float m_key_time = -1.0f;
};
