// Shared strings: each distinct text exists once in the global table with a
// reference count and its two name CRCs, so names compare by identity or CRC.
// The table lives from the first handle's construction to the last handle's
// destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class CBaseObject;

// One distinct text of the table.
struct t_shared_str_entry {
    std::string text;          // the table's own copy
    uint32_t crc_nocase = 0;   // NameCrc of the text
    uint32_t crc = 0;          // Crc32 of the text
    int32_t length = 0;        // bytes
    int32_t ref_cnt = 0;       // handles and other holders
};

// Global text-to-entry table (exact, case-sensitive keys; djb2 hash over signed bytes).
class CSharedStrTab {
public:
    CSharedStrTab();
    ~CSharedStrTab();
    CSharedStrTab(const CSharedStrTab&) = delete;
    CSharedStrTab& operator=(const CSharedStrTab&) = delete;

    // Finds the entry of an equal text and counts one more reference, or adds it with count 1.
    t_shared_str_entry* Insert(const char* text);
    // Drops one reference of the equal text's entry (freed at 0); false when the text is absent.
    bool Remove(const char* text);
    // Logs "\"%s\" - ref_cnt %d" for every entry, in table order, through the object's Log.
    void Dump(CBaseObject& out) const;
    // Number of entries.
    size_t Count() const { return m_entries.size(); }
    size_t BucketCount() const { return m_entries.bucket_count(); }

    // The table's hash of a text: h = 5381, h = h * 33 + (signed byte), 32-bit wrap-around.
    struct t_hash {
        size_t operator()(std::string_view text) const;
    };

private:
    std::unordered_map<std::string_view, std::unique_ptr<t_shared_str_entry>, t_hash> m_entries;
};

// The global table, or null while no handle exists.
extern CSharedStrTab* g_shared_str_tab;

// Handle to a shared text; empty (null entry) for the empty string.
class CSharedStr {
public:
    CSharedStr();
    CSharedStr(const char* text);  // NOLINT: implicit like the assignment from text
    CSharedStr(const CSharedStr& other);
    ~CSharedStr();

    CSharedStr& operator=(const CSharedStr& other);
    CSharedStr& operator=(const char* text);

    // The shared text, or null for an empty handle.
    const char* GetText() const { return m_entry ? m_entry->text.c_str() : nullptr; }
    // The shared text, or "" for an empty handle.
    const char* GetTextOrEmpty() const { return m_entry ? m_entry->text.c_str() : ""; }
    int32_t GetLength() const { return m_entry ? m_entry->length : 0; }
    uint32_t GetCrc() const { return m_entry ? m_entry->crc : 0; }
    uint32_t GetCrcNoCase() const { return m_entry ? m_entry->crc_nocase : 0; }
    bool IsEmpty() const { return m_entry == nullptr; }
    const t_shared_str_entry* GetEntry() const { return m_entry; }

    // Same entry (identity), i.e. equal texts.
    bool operator==(const CSharedStr& other) const { return m_entry == other.m_entry; }
    // Equal case-insensitive CRCs.
    bool EqualsNoCase(const CSharedStr& other) const { return GetCrcNoCase() == other.GetCrcNoCase(); }

private:
    void Release();
    t_shared_str_entry* m_entry = nullptr;
};

// Number of entries in the table, 0 when there is no table.
size_t SharedStrCount();

// Dumps the table through the object's Log when the table exists.
void DumpSharedStrings(CBaseObject& out);
