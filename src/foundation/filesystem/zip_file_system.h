// The file system over one ZIP archive (".dat"), mapped into memory and read
// through zziplib's disk API. Members are found without regard to letter case
// or separator style: names that differ only in those share one key, and the
// first of them in the central directory is the member for every operation
// (the others are logged as shadowed at mounting). Each member keeps its
// directory entry, so opening costs the same in any size of archive. Stored
// and deflated members can be opened, members of any other method (or whose
// data lies outside the archive) are listed but not opened. Read-only;
// members come as stored.
#pragma once
#include "foundation/filesystem/file_system.h"

#include <cstdint>
#include <map>
#include <string>

struct zzip_disk;
struct zzip_disk_entry;

class CZIPFileSystem : public CFileSystem {
    CV_DECLARE_RTTI()

public:
    // `root` is the prefix that paths may carry in front of a member name
    // (the core passes its root folder).
    CZIPFileSystem(ICoreDataPaths* owner, const char* root);
    // Logs the timing statistics of a mounted archive and closes it.
    ~CZIPFileSystem() override;

    // Opens the archive (the path as given, else with ".dat" appended) and
    // reads its member table; reports why it could not and returns 0. Logs
    // each member that an earlier one of the same key shadows.
    int Init(const char* archive) override;
    void Shutdown() override;
    const char* GetName() override { return m_path.c_str(); }
    int IsArchive() override { return 1; }
    FSHandle Open(const char* path, const char* mode) override;
    // Answered from the member table.
    int FileExists(const char* path) override;
    int Close(FSHandle file) override;
    long Tell(FSHandle file) override;
    long Size(FSHandle file) override;
    int Seek(FSHandle file, long offset, int origin) override;
    int Rewind(FSHandle file) override;
    size_t Read(void* buffer, size_t size, size_t count, FSHandle file) override;
    size_t Write(const void*, size_t, size_t, FSHandle) override { return 0; }
    int IsBinary(FSHandle) override { return 1; }
    // Members in the pattern's folder whose path matches the whole pattern,
    // as normalised paths (upper case, backslashes); `with_dir` is not used.
    int FindFiles(const char* pattern, CNameList& list, int with_dir) override;
    // Number of members.
    int GetFileCount() const { return int(m_members.size()); }

    // A member: sizes, the name as stored and its central-directory entry
    // inside the mapped archive (which zziplib opens directly).
    struct t_member {
        uint32_t size = 0;
        uint32_t packed_size = 0;
        std::string stored_name;
        zzip_disk_entry* entry = nullptr;
    };
    // The member table, by key (upper case, '/' separators).
    const std::map<std::string, t_member>& GetMembers() const { return m_members; }

private:
    // Timing of one operation, in seconds.
    struct t_timing {
        int count = 0;
        double sum = 0, min = 1e9, max = -1e9;
        void Add(double seconds);
        void Log(CBaseObject& out, const char* what) const;
    };

    // The member-table key of a path: root prefix dropped, upper case,
    // separators as single '/'.
    std::string MemberKey(const char* path) const;
    // Fills the member table from the central directory → false when the
    // archive has none.
    bool ReadMembers();
    // Whether the member's local header and data lie inside the mapping, so
    // that zziplib can read it without leaving the archive.
    bool DataInside(const t_member& member) const;

    std::string m_root_upper; // the root prefix, upper-cased
    std::string m_path;
    zzip_disk* m_disk = nullptr;
    std::map<std::string, t_member> m_members;
    t_timing m_open_time, m_seek_time, m_tell_time;
};
