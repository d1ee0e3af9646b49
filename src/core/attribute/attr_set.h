// CAttributeSet: a named tree of typed attributes (attribute.h) and named
// child sets, addressed by backslash paths ("Render core\Debug\max TMUs").
// The core's configuration is the root set "Core", read from and written to
// core.ini; scenes, scene objects and the render device keep sets of their
// own. A set writes itself to a token stream in the text or the binarized
// form and reads either back into a filled set, updating what the stream
// names and leaving the rest.
#pragma once

#include "core/attribute/attribute.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CIStream;
class COStream;

// The set's notification function, called by NotifySet as (argument, 0, 0).
using AttributeSetCallback = int (*)(uintptr_t argument, int32_t, int32_t);

class CAttributeSet : public CBaseObject {
public:
    // Deepest child level Read accepts: Write indents 4 blanks per level and asserts past 255.
    static constexpr int kMaxDepth = 63;

    // The name is copied; children inherit the owner.
    CAttributeSet(CBaseObject* owner, CAttributeSet* parent, const char* name, uint32_t value);
    ~CAttributeSet() override;
    CAttributeSet(const CAttributeSet&) = delete;
    CAttributeSet& operator=(const CAttributeSet&) = delete;

    // 44 + name length + 12 per listed attribute (+ 20 with a list) + the attributes + the children.
    virtual int32_t GetMemorySize() const;
    // Clear (this set keeps its own name), then copies of the other's attributes in its list order
    // (change callbacks kept, tags clear) and deep copies of its children → true.
    virtual bool CopyFrom(const CAttributeSet& other);
    // The name, or "" without one.
    virtual const char* GetName() const { return m_name.c_str(); }
    // Null or "" clears the name → true.
    virtual bool SetName(const char* name);
    // Reads the name and body of a set into this one (text or binarized, by the stream's form; the
    // stream's lexer is replaced for the duration) → false at the first token of a wrong kind, with
    // what was read so far applied. A record whose type or provider class differs from the stored
    // attribute is read, dropped and reported; child sets deeper than kMaxDepth are refused.
    virtual bool Read(CIStream* stream);
    // Writes the set at the indent (at most 255 blanks: assertion) → false when the stream refuses.
    virtual bool Write(COStream* stream, int indent);
    // Deletes every attribute, every child set and the name.
    virtual void Clear();
    // Calls the set's callback with (argument, 0, 0); 0 without one.
    virtual int NotifySet(uintptr_t argument);
    void SetNotifyCallback(AttributeSetCallback callback) { m_callback = callback; }
    // Appends this set's attributes in the order they were added.
    virtual void ListAttributes(std::vector<CAttribute*>& list) const;
    // Appends the child names in name order.
    virtual void ListSets(std::vector<std::string>& list) const;
    // ListAllAttributes of every child in name order, then this set's attributes.
    virtual void ListAllAttributes(std::vector<CAttribute*>& list) const;
    // The attribute's path below the root: enclosing set names, then its name, joined by "\".
    virtual void GetAttributePath(const CAttribute* attribute, std::string& out) const;
    // Without a backslash FindSet of the whole path; else the first part's child (which must exist:
    // assertion) continues with the rest.
    virtual CAttributeSet* FindSetByPath(const char* path);

    // Create or update the attribute at the path, creating the sets on the way → true, and the
    // address of value 1 through out when given. False, with nothing changed, when the attribute
    // exists with another type (or, for the enumerations, another provider class), or when the path
    // names a set with an empty name or nests deeper than kMaxDepth. An update replaces value 1 (ints
    // and floats also their range); a text is copied.
    virtual bool AddInt(const char* path, int32_t value, int32_t minimum, int32_t maximum, int32_t** out = nullptr);
    virtual bool AddFloat(const char* path, float value, float minimum, float maximum, float** out = nullptr);
    virtual bool AddString(const char* path, const char* text, char*** out = nullptr);
    virtual bool AddColor(const char* path, uint32_t argb, uint32_t** out = nullptr);
    virtual bool AddEnum(const char* path, const char* provider, int32_t index, int32_t** out = nullptr);
    virtual bool AddStrEnum(const char* path, const char* provider, const char* text, char*** out = nullptr);
    virtual bool AddBool(const char* path, int32_t value, int32_t** out = nullptr);

    // Sets the attribute's tag once → true; false without the attribute, and a second setting asserts.
    virtual bool SetTag(const char* path, uint32_t tag);
    // Installs the change callback that Read runs → true; false without the attribute.
    virtual bool SetCallback(const char* path, AttributeChangeCallback callback, uintptr_t data);
    // The attribute at the path, or null (also when a set on the way is missing).
    virtual CAttribute* FindAttributeByPath(const char* path) const;
    // The address of value 1 (int32_t*, float*, uint32_t* or char** by type), stable while the
    // attribute lives; null without the attribute.
    virtual void* GetValueAddress(const char* path) const;

    // Typed getters by path; 0 (null) without an attribute of a matching type. The three number
    // getters read any of aINT, aFLOAT and aBOOL (a float toward zero, saturating, as an int).
    virtual int32_t GetInt(const char* path) const;
    virtual float GetFloat(const char* path) const;
    virtual int32_t GetBool(const char* path) const;     // as GetInt
    virtual uint32_t GetColor(const char* path) const;   // aCOLOR
    virtual int32_t GetEnum(const char* path) const;     // aENUM index
    virtual const char* GetString(const char* path) const;  // aSTRING or aSTRENUM text (owned by the set)

    // The path holds exactly one text item, an attribute path; item 0 of value receives value 1
    // (int for aINT, aCOLOR, aENUM; float; text for aSTRING, aSTRENUM; bool) → true.
    virtual bool GetValue(const CNTuple& path, CNTuple& value) const;
    // A configuration path that ends on the set reads through GetValue.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override { return GetValue(path, value); }

    // Logs the set: its name, "{", the children, one line per attribute in name order, "}".
    virtual void Dump();
    // The attribute or child of exactly that name, or null.
    virtual CAttribute* FindAttribute(const char* name) const;
    virtual CAttributeSet* FindSet(const char* name) const;

    CBaseObject* GetOwner() const { return m_owner; }
    CAttributeSet* GetParent() const { return m_parent; }
    uint32_t GetValueWord() const { return m_value; }

    // Sets alive in the program.
    static int32_t GetLiveCount() { return s_live_count; }

private:
    // The child of that name, created when missing.
    CAttributeSet* ObtainSet(const std::string& name);
    // Shared body of the Add family → the attribute's value 1, or null when refused.
    t_attr_word* AddValue(const char* path, int32_t type, const t_attr_values& values);
    // Value 1 of the attribute at the path when it has one of the types (a bit per type code), else null.
    const t_attr_word* FindValue(const char* path, uint32_t type_mask) const;
    // A new attribute at the end of the list.
    CAttribute* NewAttribute(const std::string& name, int32_t type);
    // Attributes and children, not the name.
    void ClearContents();

    // Reading and writing (attr_set_stream.cpp).
    bool ReadBody(CIStream* stream, int depth);
    bool ReadRecord(CIStream* stream);
    bool WriteBody(COStream* stream, int indent);
    bool WriteAttribute(COStream* stream, const char* prefix, const CAttribute& attribute);

    CBaseObject* m_owner;
    CAttributeSet* m_parent;
    uint32_t m_value;
    AttributeSetCallback m_callback = nullptr;
    std::string m_name;
    std::map<std::string, std::unique_ptr<CAttributeSet>> m_children;
    std::map<std::string, std::unique_ptr<CAttribute>> m_attributes;
    std::vector<CAttribute*> m_list;

    static int32_t s_live_count;
};
