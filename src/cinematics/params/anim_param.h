// CAnimatableParam: one key track of an animation controller: a named, typed
// list of keys on the sequence's time axis, evaluated at a time into item 0
// of an n-tuple that the controller writes to its target. Every track class
// derives from it and is made by its factory name (anim_param_kinds.h), which
// GetFactoryName answers for every object of the class, however it was made.
// The name is the property_id of the entity-definition property the track was
// built from; the property info points at that property's value pairs (owned
// by the definition, null for a track made by factory alone). A track owns
// its keys; its controller owns it. Main thread only.
//
// Keys are addressed by their exact time: every operation that takes a time
// finds the first key whose time is not less than it and accepts it only when
// the times compare equal. Bit 0 of a key's flags is the editor's selection:
// never written to a record; the other bits are kept as read.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <vector>

class CCIDValuePair;
class CIStream;
class CNTuple;
class COStream;

class CAnimatableParam : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kKeySelected = 0x1;

    CAnimatableParam() = default;
    CAnimatableParam(const CAnimatableParam&) = delete;
    CAnimatableParam& operator=(const CAnimatableParam&) = delete;

    // 1. Removes every key, then reads a key track → 1; 0 at the first token of an unexpected kind
    // (the keys read before it stay, sorted).
    virtual int Init(CIStream* stream) = 0;
    // 2. The key track, flags without bit 0 → 1 when the stream took every token. (Hides the base
    // object's member serialisation, which tracks do not use.)
    virtual int Write(COStream* stream) = 0;
    // 3. A new track of the same class with a copy of every key (flags included), the name, the
    // UI widget text and the property info.
    virtual CAnimatableParam* Clone() const = 0;
    // 4. The property's value pairs, or null.
    virtual CCIDValuePair* GetPropertyInfo() const { return m_property_info; }
    // 5.
    virtual int GetNumKeys() const = 0;
    // 6. The time of the key at the index (a valid index; -1 for any other).
    virtual float GetKeyTime(int index) const = 0;
    // 7. A key of the class's default value and flags 0 at its sorted place unless one has exactly
    // this time → 1; 0 only for a time that is not finite.
    virtual int AddKey(float time) = 0;
    // 8. Removes the key at exactly this time → 1; 0 when there is none.
    virtual int DeleteKey(float time) = 0;
    // 9. Sets (on ≠ 0) or clears bit 0 of the key at exactly this time → 1; 0 when there is none.
    virtual int SelectKey(float time, int on) = 0;
    // 10. Bit 0 of the key at exactly this time into *selected → 1; 0 (untouched) when there is none.
    virtual int IsKeySelected(float time, int* selected) const = 0;
    // 11. Appends, in key order, the time of every key with tmin <= time <= tmax (only selected
    // ones when asked); the list is not cleared first → 1.
    virtual int GetKeyTimes(float tmin, float tmax, std::vector<float>& times, int selected_only) const = 0;
    // 12. 1 when a key has exactly this time.
    virtual int HasKey(float time) const;
    // 13. SelectKey(t, on) for every key time t in [tmin, tmax].
    virtual void SelectKeys(float tmin, float tmax, int on);
    // 14. The track's value at the time into item 0 of out (a transform track: see its class) → 1;
    // 0 when the track has no key (a scalar track's item 0 then receives its empty value) or out
    // has no item.
    virtual int GetValue(float time, CNTuple& out) = 0;
    // 15. Item 0 of in as the class's value type into the key at exactly this time → 1; 0 when there
    // is no such key or the item is of another type.
    virtual int SetKeyValue(float time, const CNTuple& in) = 0;
    // 16.
    virtual void DeleteAllKeys() = 0;
    // 17, 18. The time of the first or the last key, -1 without keys.
    virtual float GetStartTime() const = 0;
    virtual float GetEndTime() const = 0;
    // 19, 20. The name (null: none) → 1; the name text or null.
    virtual int SetName(const char* name);
    virtual const char* GetName() const { return m_name.GetText(); }
    // 21, 22. The UI widget text (null clears it) → 1; the text or null.
    virtual int SetUIWidget(const char* text);
    virtual const char* GetUIWidget() const { return m_ui_widget.GetText(); }
    // 23. Clears every selection → 1.
    virtual int DeselectAllKeys();
    // 24. Removes every selected key → 1.
    virtual int DeleteSelectedKeys();
    // 25.
    virtual int GetNumSelectedKeys() const;

    // The property the track was built from (not owned; null for none).
    void SetPropertyInfo(CCIDValuePair* info) { m_property_info = info; }

protected:
    // Name, UI widget text and property info into the copy.
    void CopyDescriptionTo(CAnimatableParam* copy) const;

private:
    CSharedStr m_name;
    CSharedStr m_ui_widget;
    CCIDValuePair* m_property_info = nullptr;
};
