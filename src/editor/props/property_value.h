// The editor's handle on one editable value: its kind, a few shared texts and
// an opaque accessor, with typed getters and setters. Reading and writing the
// value is left to SetValue and GetValue, which a binding subclass supplies
// (the property list binds each value to the member it edits); the value
// travels as item 0 of an n-tuple.
//
// Ownership: the accessor and the user data belong to the caller; the texts
// are shared strings the value releases.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <string>

class CNTuple;

class CPropertyValueBase : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Kind codes (2, 3, 9 and 10 are not used).
    enum EKind : int32_t {
        KIND_INT = 0,
        KIND_FLOAT = 1,
        KIND_STRING = 4,
        KIND_STRING_PICKER = 5,
        KIND_BOOL = 6,
        KIND_COLOR = 7,
        KIND_ENUM = 8,
        KIND_STR_SET = 11,
        KIND_BASE = 12,
    };

    // Null texts leave the shared strings empty.
    CPropertyValueBase(const char* name, const char* text_b);
    ~CPropertyValueBase() override = default;
    CPropertyValueBase(const CPropertyValueBase&) = delete;
    CPropertyValueBase& operator=(const CPropertyValueBase&) = delete;

    virtual void* GetUserData() { return m_user_data; }
    virtual void SetUserData(void* data) { m_user_data = data; }
    // Text getters answer the text or null; setters take a text (null clears), keep the string
    // when the pointer already held is given again, and answer 1.
    virtual const char* GetName() { return m_name.GetText(); }
    virtual int SetName(const char* text) { return AssignText(m_name, text); }
    virtual const char* GetTextD() { return m_text_d.GetText(); }
    virtual int SetTextD(const char* text) { return AssignText(m_text_d, text); }
    virtual const char* GetTextB() { return m_text_b.GetText(); }
    virtual int SetTextB(const char* text) { return AssignText(m_text_b, text); }
    virtual const char* GetTextC() { return m_text_c.GetText(); }
    virtual int SetTextC(const char* text) { return AssignText(m_text_c, text); }
    // Writes item 0 of the list into the bound value / reads the bound value into item 0 → 1 on
    // success.
    virtual int SetValue(CNTuple& value) = 0;
    virtual int GetValue(CNTuple& value) = 0;
    virtual void SetAccessor(void* accessor) { m_accessor = accessor; }
    virtual void* GetAccessor() { return m_accessor; }
    // Called after every typed setter.
    virtual void OnValueChanged() {}
    virtual int32_t GetKind() { return m_kind; }
    // Typed getters: item 0 of GetValue when it succeeds and reads as the type, else "", 0, 0.0
    // or false. GetString's text lives in the value until its next GetString.
    virtual const char* GetString();
    virtual int32_t GetInt();
    virtual float GetFloat();
    virtual bool GetBool();
    virtual int32_t GetColor();
    // Typed setters: nothing in the base; each kind stores its own type through SetValue and
    // then calls OnValueChanged.
    virtual void SetEnum(int32_t spare, int32_t value);
    virtual void SetColor(int32_t value);
    virtual void SetBool(bool value);
    virtual void SetFloat(float value);
    virtual void SetInt(int32_t value);
    virtual void SetString(const char* text);

protected:
    // The kind-specific setters' common path: item 0 tagged and filled by the kind, SetValue,
    // OnValueChanged.
    void StoreInt(int32_t value);
    void StoreFloat(float value);
    void StoreBool(bool value);
    void StoreText(const char* text);
    template <typename Fill>
    void StoreItem(Fill fill);

    int32_t m_kind = KIND_BASE;

private:
    static int AssignText(CSharedStr& target, const char* text);

    CSharedStr m_name;
    CSharedStr m_text_b;
    CSharedStr m_text_c;
    CSharedStr m_text_d;
    void* m_accessor = nullptr;   // not owned
    void* m_user_data = nullptr;  // not owned
    std::string m_read_text;      // GetString's answer
};
