// The file system over one folder of the disk. Engine paths are put under
// the root folder and matched to the disk without regard to letter case
// (host_path.h); text modes read CR LF as LF.
#pragma once
#include "foundation/filesystem/file_system.h"

class CLocalFileSystem : public CFileSystem {
    CV_DECLARE_RTTI()

public:
    explicit CLocalFileSystem(ICoreDataPaths* owner) : CFileSystem(owner) {}

    // Keeps the root (a host folder, normally with its trailing separator)
    // and its upper-cased form; 1 when the folder exists.
    int Init(const char* root) override;
    void Shutdown() override;
    // The upper-cased root.
    const char* GetName() override { return m_root_upper.c_str(); }
    int IsArchive() override { return 0; }
    FSHandle Open(const char* path, const char* mode) override;
    int FileExists(const char* path) override;
    int Close(FSHandle file) override;
    long Tell(FSHandle file) override;
    long Size(FSHandle file) override;
    int Seek(FSHandle file, long offset, int origin) override;
    int Rewind(FSHandle file) override;
    size_t Read(void* buffer, size_t size, size_t count, FSHandle file) override;
    size_t Write(const void* data, size_t size, size_t count, FSHandle file) override;
    int IsBinary(FSHandle file) override;
    // Files (not folders) of the root matching the pattern; with `with_dir`
    // each name carries the root and the pattern's folder in front.
    int FindFiles(const char* pattern, CNameList& list, int with_dir) override;
    // Both names under the root (host-absolute names as given), the target replaced.
    int Rename(const char* from, const char* to) override;
    // The time the file had when it was opened.
    int WriteTime(FSHandle file, int64_t* time) override;

private:
    // The disk path of an engine path: host-absolute and root-holding paths as given, others under
    // the root.
    std::string DiskPath(const char* path) const;
    // The root joined with a path, with one separator between them.
    std::string UnderRoot(const char* path) const;

    std::string m_root;       // as given: the disk is never asked for its upper-cased form
    std::string m_root_upper; // shown by GetName
    std::string m_root_key;   // normalised, looked for in paths
};
