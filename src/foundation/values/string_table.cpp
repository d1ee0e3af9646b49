/*
 * Loads localised texts from files into a table searched by key, and keeps a separate list of user
 * profile names. Load detects the encoding from the first bytes, ReadRecords takes four lines per
 * record through CLineReader, and ParseAnnotations splits the fourth into name and value pairs.
 * The paths loaded are remembered so that Reload can rebuild the table. Problems in a file's
 * content are logged and counted in m_error_count, while the records read before them stay in the
 * table.
 */
#include "foundation/values/string_table.h"

#include "foundation/io/istream.h"
#include "foundation/os/host_path.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

CRTTI CStringTable::ms_rtti("CStringTable", sizeof(CStringTable), &CBaseObject::ms_rtti);

namespace {

enum EEncoding { ENC_LE, ENC_BE, ENC_BYTES };

const size_t kLineLimit = 2048;
const size_t kAnnotationPartLimit = 1023;

enum ELineEnd { LINE_DONE, LINE_AT_END, LINE_EMPTY_END };

// Reads the lines of a string-table file in one of its three encodings.
class CLineReader {
public:
    CLineReader(CSource* source, int encoding) : m_source(source), m_encoding(encoding) {}

    // One line into out (at most 2048 characters kept; the rest of a longer line is dropped):
    // LINE_DONE at its carriage return, LINE_AT_END when the input ended after some characters,
    // LINE_EMPTY_END when it ended before any.
    ELineEnd ReadLine(std::u16string& out)
    {
        out.clear();
        bool any = false;
        for (;;) {
            int unit = NextUnit();
            if (unit < 0)
                return any ? LINE_AT_END : LINE_EMPTY_END;
            any = true;
            if (unit == 13) {
                SkipLineFeed();
                return LINE_DONE;
            }
            // Zero bytes are dropped so that 16-bit text without a signature still reads as
            // characters: 41 00 gives just "A".
            if (m_encoding == ENC_BYTES && unit == 0)
                continue;
            if (out.size() < kLineLimit)
                out += char16_t(unit);
        }
    }

private:
    // A 16-bit unit (a byte without a signature), or -1 at the end (also inside a unit).
    int NextUnit()
    {
        // A unit that SkipLineFeed read too far comes first; -1 means that none is waiting.
        if (m_pending >= 0) {
            int unit = m_pending;
            m_pending = -1;
            return unit;
        }
        int a = m_source->GetCh();
        if (a < 0 || m_encoding == ENC_BYTES)
            return a;
        int b = m_source->GetCh();
        if (b < 0)
            return -1;
        return m_encoding == ENC_LE ? (a | (b << 8)) : ((a << 8) | b);
    }

    // After a carriage return: the line feed (16-bit forms), or "any byte, 10, any byte" (bytes).
    void SkipLineFeed()
    {
        // Covers both forms of line end: in 0D 00 0A 00 the three bytes after the 0D are consumed;
        // in 0D 0A 41 the 0A is taken as the "any byte" and the 41 is kept as the next line's
        // first character.
        if (m_encoding == ENC_BYTES) {
            if (m_source->GetCh() < 0)
                return;
            int lf = m_source->GetCh();
            if (lf == 10)
                m_source->GetCh();
            else
                m_pending = lf;
            return;
        }
        int unit = NextUnit();
        if (unit != 10)
            m_pending = unit;
    }

    CSource* m_source;
    int m_encoding;
    int m_pending = -1;
};

// The low bytes of the units: keys, second fields and annotations are 8-bit.
std::string Narrow(const std::u16string& line)
{
    std::string out;
    out.reserve(line.size());
    // Characters above 255 lose their high byte: U+0141 becomes "A" (0x41).
    for (char16_t c : line)
        out += char(c & 255);
    return out;
}

} // namespace

bool CStringTable::t_nocase_less::operator()(const std::string& a, const std::string& b) const
{
    // Keys that differ only in case, such as "Ok" and "OK", compare as equal.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

size_t CStringTable::GetMemoryUsage()
{
    size_t bytes = 56;
    for (auto& [key, entry] : m_entries) {
        bytes += entry->text.size() + size_t(entry->key.GetLength());
        for (auto& [name, value] : entry->annotations)
            bytes += name.size() + value.size();
    }
    return bytes;
}

// Answers 0 when the file can't be opened or its signature is broken. A bad record further on
// still gives 1 and shows only in the log and in m_error_count.
int CStringTable::Load(const char* path)
{
    CIStream stream;
    if (!path || !stream.Open(path, nullptr, m_fs, 1, 0))
        return 0;
    // Remembered before the content is checked, so Reload tries this file again even if its
    // signature is rejected now.
    m_paths.push_back(path);
    CSource* source = stream.GetSource();
    int first = source->GetCh();
    int encoding = ENC_BYTES;
    if (first == 0xFF || first == 0xFE) {
        int second = source->GetCh();
        // The signature bytes differ only in their lowest bit: FF must be followed by FE (low byte
        // first), FE by FF (high byte first).
        if (second != (first ^ 1)) {
            Error("error loading string-table \"%s\"", path);
            ++m_error_count;
            return 0;
        }
        encoding = first == 0xFF ? ENC_LE : ENC_BE;
    } else if (first >= 0) {
        // Without a signature the first byte already belongs to the first key, so it is put back.
        source->UngetCh(first);
    }
    int loaded = ReadRecords(source, encoding, path);
    Log("%d l-strings loaded from \"%s\"", loaded, path);
    return 1;
}

int CStringTable::ReadRecords(CSource* source, int encoding, const char* path)
{
    CLineReader reader(source, encoding);
    int loaded = 0;
    std::u16string key_line, second, text, annotations;
    for (int records = 0;; ++records) {
        // A key line without a carriage return ends the file quietly; a record that breaks off in
        // its second or third line is an error.
        if (reader.ReadLine(key_line) != LINE_DONE)
            return loaded;
        if (reader.ReadLine(second) != LINE_DONE || reader.ReadLine(text) != LINE_DONE) {
            Error("Bad record in string table at line %d", records);
            ++m_error_count;
            return loaded;
        }
        std::string key = Narrow(key_line);
        // The last annotation line may lack its carriage return, so the end is noted here and
        // acted on only after the record is stored.
        ELineEnd end = reader.ReadLine(annotations);
        // The first record with a key wins: later ones, from this file or another, are read past
        // and their annotations are not parsed.
        if (m_entries.find(key) == m_entries.end()) {
            auto entry = std::make_unique<t_entry>();
            entry->key = key.c_str();
            entry->text = text;
            t_entry& added = *entry;
            m_entries.emplace(key, std::move(entry));
            ++loaded;
            // The entry is already in the table at this point, so it keeps its text and the pairs
            // parsed so far even when this fails.
            if (!ParseAnnotations(Narrow(annotations), added)) {
                Error("Bad annotations in \"%s\" at line %d, rec \"%s\"", path, records, key.c_str());
                ++m_error_count;
                return loaded;
            }
        }
        if (end != LINE_DONE)
            return loaded;
    }
}

// Parses "{name,value},{name,value}". For "{a,b},{c,d}" the first pass stores a = b and leaves at
// on the comma at 5; the next starts at the brace at 6. A value may contain commas, since it runs
// to the closing brace, and a repeated name keeps its last value. An empty line is valid.
bool CStringTable::ParseAnnotations(const std::string& line, t_entry& entry)
{
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] != '{') {
            Error("{ expected");
            return false;
        }
        size_t comma = line.find(',', at + 1);
        size_t key_end = comma == std::string::npos ? line.size() : comma;
        if (key_end - (at + 1) > kAnnotationPartLimit) {
            Error("Annotation key is too long");
            return false;
        }
        std::string key = line.substr(at + 1, key_end - (at + 1));
        size_t value_start = key_end < line.size() ? key_end + 1 : key_end;
        size_t close = line.find('}', value_start);
        // Without a closing brace the value runs to the end of the line.
        size_t value_end = close == std::string::npos ? line.size() : close;
        if (value_end - value_start > kAnnotationPartLimit) {
            Error("Buffer with annotation string is too long");
            return false;
        }
        entry.annotations[key] = line.substr(value_start, value_end - value_start);
        at = value_end + 1;
        // Anything but a comma after the closing brace ends the parse successfully, and the rest
        // of the line is ignored.
        if (at >= line.size() || line[at] != ',')
            break;
        ++at;
    }
    return true;
}

void CStringTable::Clear()
{
    m_entries.clear();
    m_paths.clear();
    m_error_count = 0;
}

// Writes each 16-bit unit used in the texts once, in ascending order and low byte first, behind
// the FF FE signature.
int CStringTable::GenerateCharset(const char* path)
{
    FILE* file = path ? fopen(HostPath(path).c_str(), "w+b") : nullptr;
    if (!file)
        return 0;
    Log("Generating character set \"%s\" from %d l-strings", path, int(m_entries.size()));
    std::vector<bool> used(65536);
    for (auto& [key, entry] : m_entries) {
        for (char16_t c : entry->text)
            used[c] = true;
    }
    std::vector<uint8_t> bytes = {0xFF, 0xFE};
    for (size_t code = 0; code < used.size(); ++code) {
        if (used[code]) {
            bytes.push_back(uint8_t(code));
            bytes.push_back(uint8_t(code >> 8));
        }
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // can also report buffered data that failed to reach the file.
    return (fclose(file) == 0 && ok) ? 1 : 0;
}

// A nonzero flag replaces null with a visible placeholder text. A found text belongs to its entry,
// so the pointer ends with Clear or Reload.
const char16_t* CStringTable::Lookup(const char* key, int flag)
{
    if (!key)
        return flag ? u"invalid LSTR key" : nullptr;
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return flag ? u"undefined LSTR" : nullptr;
    return found->second->text.c_str();
}

const char* CStringTable::GetAnnotation(const char* key, const char* annotation_key)
{
    if (!key || !annotation_key)
        return nullptr;
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    auto annotation = found->second->annotations.find(annotation_key);
    return annotation == found->second->annotations.end() ? nullptr : annotation->second.c_str();
}

int CStringTable::GetKeys(std::vector<std::string>& keys)
{
    // Appends to the caller's vector without clearing it.
    for (auto& [key, entry] : m_entries)
        keys.push_back(entry->key.GetTextOrEmpty());
    return 1;
}

int CStringTable::Reload()
{
    // A copy is needed because Clear empties m_paths and each Load fills it again. The order is
    // kept, since it decides which duplicate key wins.
    std::vector<std::string> paths = m_paths;
    Clear();
    for (const std::string& path : paths) {
        if (!Load(path.c_str()))
            Error("Error reloading \"%s\"", path.c_str());
    }
    return 1;
}

namespace {

std::vector<std::string>& UserList()
{
    static std::vector<std::string> list;
    return list;
}

} // namespace

int LoadUserProfiles(const char* path)
{
    FILE* file = path ? fopen(HostPath(path).c_str(), "rt") : nullptr;
    if (!file)
        return 0;
    // Cleared only after the file has opened, so a failed load keeps the old list.
    UserList().clear();
    char line[1024];
    // A line longer than 1023 characters arrives in pieces, each becoming its own entry; blank
    // lines are kept as empty names.
    while (fgets(line, sizeof(line), file)) {
        line[strcspn(line, "\r\n")] = 0;
        UserList().push_back(line);
    }
    fclose(file);
    return 1;
}

// The pointer holds only until the list is next loaded or cleared.
const char* GetFirstUserProfile() { return UserList().empty() ? nullptr : UserList().front().c_str(); }

const std::vector<std::string>& GetUserProfiles() { return UserList(); }

void ClearUserProfiles() { UserList().clear(); }
