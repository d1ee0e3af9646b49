// Localised string tables: wide texts by LSTR key (letter case ignored),
// loaded from 16-bit text files of four-line records, with annotations per
// entry; and the list of player profile names read from users.ini.
// (Wide formatting for the tables' users is FormatW of strings/wide_text.h.)
#pragma once
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CFileSystem;
class CSource;

class CStringTable : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    struct t_nocase_less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct t_entry {
        CSharedStr key;
        std::u16string text;
        std::map<std::string, std::string> annotations;
    };

    // Files are opened through the file system when one is set, else from the disk.
    explicit CStringTable(CFileSystem* fs = nullptr) : m_fs(fs) {}
    CStringTable(const CStringTable&) = delete;
    CStringTable& operator=(const CStringTable&) = delete;

    // 56 plus each entry's text, key and annotation lengths.
    virtual size_t GetMemoryUsage();
    // Adds the records of a file (the first definition of a key wins) → 0 when the file cannot be
    // opened or its byte-order signature is broken; 1 otherwise, also after a broken record or
    // annotation (reported; loading stops there and GetErrorCount counts it).
    virtual int Load(const char* path);
    // Deletes every entry, forgets the loaded paths and the error count.
    virtual void Clear();
    // Writes FF FE and every character code the texts use, ascending, as 16-bit little-endian units → 1 or 0.
    virtual int GenerateCharset(const char* path);
    // The key's text; for a missing key "undefined LSTR" with the flag, else null; for a null key
    // "invalid LSTR key" with the flag, else null.
    virtual const char16_t* Lookup(const char* key, int flag);
    // The annotation's value, or null.
    virtual const char* GetAnnotation(const char* key, const char* annotation_key);
    // Appends every key in key order → 1.
    virtual int GetKeys(std::vector<std::string>& keys);
    // Clears and loads the same files again in the same order → 1.
    virtual int Reload();

    size_t GetCount() const { return m_entries.size(); }
    // Broken records, annotations and signatures met since the last Clear.
    int GetErrorCount() const { return m_error_count; }
    void SetFileSystem(CFileSystem* fs) { m_fs = fs; }

private:
    int ReadRecords(CSource* source, int encoding, const char* path);
    bool ParseAnnotations(const std::string& line, t_entry& entry);

    CFileSystem* m_fs;
    std::map<std::string, std::unique_ptr<t_entry>, t_nocase_less> m_entries;
    std::vector<std::string> m_paths;
    int m_error_count = 0;
};

// The user list: one global list of profile names.
// Reads one name per line (text mode, lines of up to 1023 characters) → 0 when the file cannot be opened.
int LoadUserProfiles(const char* path);
// The first name, or null for an empty list.
const char* GetFirstUserProfile();
// The names in file order.
const std::vector<std::string>& GetUserProfiles();
void ClearUserProfiles();
