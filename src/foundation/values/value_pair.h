// Value-pair sets: small keyed records of texts (name → value and comment)
// with nested child sets, read and written in the token-stream form. Entry
// names are case-sensitive; children are found without regard to case.
#pragma once
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CIStream;
class COStream;

// Holds the reading routine of the value-pair sets.
class CCIDValuePairBase : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Reads the text form from the stream's current lexer → 1 or 0.
    virtual int ReadPairs(CIStream* stream) = 0;
};

class CCIDValuePair : public CCIDValuePairBase {
    CV_DECLARE_RTTI()

public:
    struct t_entry {
        CSharedStr name;
        CSharedStr value;    // may be empty
        CSharedStr comment;  // may be empty
        std::unique_ptr<CBaseObject> object;  // owned slot, deleted with the entry
    };
    using t_map = std::map<std::string, t_entry>;
    // An iteration cursor over the entries in name order.
    struct t_iter {
        t_map::iterator at;
    };

    CCIDValuePair() = default;
    ~CCIDValuePair() override { Clear(); }
    CCIDValuePair(const CCIDValuePair&) = delete;
    CCIDValuePair& operator=(const CCIDValuePair&) = delete;

    virtual const char* GetName() { return m_name.GetText(); }
    // Deletes every entry, every child and the child vector.
    virtual void Clear();
    // "{" entries, "(" name ")" and child sets "}" → 1; 0 on a syntax error (reported) or a first token
    // other than "{" (silently). An empty input is an empty set. Children are sorted by name afterwards.
    int ReadPairs(CIStream* stream) override;
    // "{", each entry's name, value and comment as strings in name order, "}" → 1 or 0.
    virtual int WritePairs(COStream* stream);
    // A new set with a copy of the entries (not the children).
    virtual CCIDValuePair* Clone();
    // Clears the other set and sets every entry into it.
    virtual void CopyTo(CCIDValuePair* other);
    virtual int GetCount() { return int(m_entries.size()); }
    virtual int Has(const char* name);
    // The entry's value and comment (null when empty) → 1, or 0 without such an entry.
    virtual int Get(const char* name, const char** value, const char** comment);
    virtual int Remove(const char* name);
    // Replaces or makes the entry; value and comment may be null.
    virtual t_entry* Set(const char* name, const char* value, const char* comment);
    virtual int RemoveEntry(t_entry* entry);
    virtual int GetChildCount() { return m_children ? int(m_children->size()) : 0; }
    virtual CCIDValuePair* GetChild(int index);
    // The first child whose name equals the text, letter case ignored.
    virtual CCIDValuePair* FindChild(const char* name);

    virtual t_iter* IterCreate() { return new t_iter{m_entries.end()}; }
    virtual void IterDelete(t_iter* iter) { delete iter; }
    virtual void IterBegin(t_iter* iter) { iter->at = m_entries.begin(); }
    virtual void IterNext(t_iter* iter) { ++iter->at; }
    virtual int IterAtEnd(t_iter* iter) { return iter->at == m_entries.end(); }
    virtual t_entry* IterEntry(t_iter* iter) { return &iter->at->second; }
    virtual int IterGet(t_iter* iter, const char** name, const char** value, const char** comment);
    virtual int IterFloat(t_iter* iter, float* out, const char** comment);
    virtual int IterInt(t_iter* iter, int32_t* out, const char** comment);
    virtual int IterString(t_iter* iter, const char** out, const char** comment);

    virtual void SetName(const char* name) { m_name = name; }
    // Appends the child; the set owns it from then on → 1.
    virtual int AddChild(CCIDValuePair* child);

    // Typed getters: 1 only when the entry exists, has a value and the whole value converts.
    int GetFloat(const char* name, float* out, const char** comment = nullptr);
    int GetInt(const char* name, int32_t* out, const char** comment = nullptr);
    int GetString(const char* name, const char** out, const char** comment = nullptr);
    // 1 when the entry holds a true value: a non-zero integer or "true" (letter case ignored).
    int GetFlag(const char* name);

    // A path step: the child named by a text item 0 (letter case ignored), 1 consumed; else the base answer.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // By path: a single text item naming an entry. Read gives an integer, else a float, else the text;
    // write takes an integer, a float or a text.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;

    // The whole text as an integer in base 0 (unsigned beyond the signed range) / as a float.
    static bool ConvertInt(const char* text, int32_t* out);
    static bool ConvertFloat(const char* text, float* out);

private:
    t_entry* Find(const char* name);
    // Reads the entries up to the closing brace → 1, or 0 on a syntax error.
    int ReadBody(CIStream* stream);
    void SortChildren();

    // Deepest nesting of child sets that ReadPairs accepts (each level is one call deeper).
    static const int kMaxReadDepth = 256;

    CSharedStr m_name;
    int m_read_depth = 0;  // nesting level of the set being read
    t_map m_entries;
    std::unique_ptr<std::vector<CCIDValuePair*>> m_children;
};
