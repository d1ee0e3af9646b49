// N-tuples: a view over an array of typed value items — configuration paths
// split at their dots, call arguments and results, values read from and
// written to reflected members, event parameters, interpreter values.
#pragma once

#include "foundation/rtti/rtti.h"

#include <cstdint>
#include <string>

class CBaseObject;
class CScriptValue;

class CNTuple {
public:
    // Item kinds.
    enum ETag : int32_t {
        TAG_EMPTY = 0,
        TAG_BOOL = 1,
        TAG_INT = 2,
        TAG_FLOAT = 3,
        TAG_STRING = 4,        // borrowed 8-bit text
        TAG_HANDLE = 5,        // object pointer
        TAG_NAME = 6,          // element of a member path (text not owned)
        TAG_CALL = 7,          // call element of a member path (function name, not owned)
        TAG_OWNED_STRING = 8,  // extra: buffer made with new char[] that the item owns
        TAG_CUSTOM = 9,        // owned custom value (a CBaseObject), deleted when cleared
    };

    // One value item. A 32-bit design stored pointers in its 32-bit value and
    // extra words; here both are pointer-wide, so an item is 24 bytes, not 12.
    struct t_item {
        int32_t tag = TAG_EMPTY;
        union {
            int32_t i;
            uint32_t u;
            float f;
            const char* s;
            void* p;
            CBaseObject* custom;
        } value{};
        void* extra = nullptr;

        t_item() = default;
        t_item(const t_item&) = delete;
        t_item& operator=(const t_item&) = delete;
        // Only owned kinds need Clear; the test keeps the many short-lived items of the script
        // interpreter cheap.
        ~t_item()
        {
            if (tag == TAG_OWNED_STRING || tag == TAG_CUSTOM)
                Clear();
        }

        // Frees what the item owns (tag 8 buffer, tag 9 value) and makes it empty.
        void Clear();
        // Copies src into dst: word for word, or with copy_strings a tag 4 text as a new StrDup copy.
        // Owned kinds (8, 9) cannot be copied (assertion).
        static void Copy(const t_item& src, t_item& dst, bool copy_strings);
    };

    // Most elements of a path, and longest element.
    static constexpr int kMaxPathElements = 32;
    static constexpr int kMaxPathElementLength = 255;

    CNTuple(t_item* items, int32_t count) : m_items(items), m_end(count), m_first(0) {}

    // Clears every item of an array made with new t_item[] (last to first) and frees it.
    static void Destroy(t_item* items) { delete[] items; }

    // Splits "a.b.c" into tag 4 items holding copies made with new char[]; null for an empty text, more than
    // 32 elements or an element longer than 255. The caller frees with DestroyPath.
    static CNTuple* FromPath(const char* path, t_item** out_items);
    // Frees the texts (FreeString), the array and the tuple that FromPath made.
    static void DestroyPath(CNTuple* tuple, t_item* items);

    // A new tuple over a copy of the whole array (every text copied); m_first 0. Caller frees
    // the texts with FreeString, the array with Destroy and the tuple with delete.
    CNTuple* Clone(t_item** out_items) const;

    // A tuple over a shared array of 32 empty items, for the duration of one operation.
    static CNTuple& GetScratch();

    int32_t GetSize() const { return m_end - m_first; }
    t_item* GetItem(int32_t i) const { return &m_items[m_first + i]; }

    // Member type code of the item's kind.
    int32_t GetItemType(int32_t i) const;
    // Typed reads: 1 and the value when the item's kind is accepted, else 0.
    int GetInt(int32_t i, int32_t* out) const;              // tags 2, 1
    int GetFloat(int32_t i, float* out) const;              // tag 3; tag 2 converted
    int GetBool(int32_t i, int32_t* out) const;             // tag 1
    int GetString(int32_t i, const char** out) const;       // tags 4, 6, 7
    int GetString(int32_t i, std::string* out) const;       // tags 4, 6, 7, copied
    // 1 when the item's text equals the text ignoring letter case.
    int IsString(int32_t i, const char* text) const;
    // Setters overwrite the item without clearing what it owned; return 1.
    int SetInt(int32_t i, int32_t value);
    int SetFloat(int32_t i, float value);
    int SetString(int32_t i, const char* text);
    int SetBool(int32_t i, int32_t value);
    int SetHandle(int32_t i, void* object);
    // Frees the text of a tag 4 item at the array index (the item keeps its tag); 0 for other tags.
    int FreeString(int32_t array_index);

    // Reads the member of the object part (object + base_offset) into item i; 0 when the member's
    // type cannot be read into an item, or from its accessor.
    int FromMember(int32_t i, const CRTTI::t_member_dscr* member, void* object, int32_t base_offset);
    // Writes item i into the member; 0 when the item's kind and the member's type do not match.
    int ToMember(int32_t i, const CRTTI::t_member_dscr* member, void* object, int32_t base_offset);

    // Script values (defined by the script library, which owns CScriptValue: only programs that
    // link it call these). ToScriptValues writes value i from view item i (tags 1-5 give kinds
    // 2, 3, 1, 0, 4; an empty item leaves its value) → 1; 0 when capacity is below the view's
    // size or at the first item of tag 6-9 (the values before it are written).
    int ToScriptValues(CScriptValue* values, int32_t capacity) const;
    // Sets view item i from value i (kinds 0-4 give tags 4, 3, 1, 2, 5 with the word) → 1; 0 and
    // nothing changed when count differs from the view's size. Other kinds are a broken
    // expectation (assertion).
    int FromScriptValues(const CScriptValue* values, int32_t count);

    t_item* m_items;   // not owned by the view
    int32_t m_end;     // items in the array
    int32_t m_first;   // first item of the view
};
