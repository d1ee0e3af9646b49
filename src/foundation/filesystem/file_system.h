// The file-system interface: every data file of the engine is opened by name
// through one of these. Implementations: a folder of the disk
// (CLocalFileSystem), one ZIP archive (CZIPFileSystem) and the layered file
// system that combines them (CMultiFileSystem).
#pragma once
#include "foundation/object/base_object.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

class ICoreDataPaths;

// A list of owned names with its count, appended at its end.
using CNameList = std::list<std::string>;

// An open file: each file system makes its own kind of record.
struct t_fs_file {
    virtual ~t_fs_file() = default;
};
using FSHandle = t_fs_file*;

class CFileSystem : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    explicit CFileSystem(ICoreDataPaths* owner) : m_owner(owner) {}
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;
    virtual ~CFileSystem() = default;

    // Root folder (local, layered) or archive path (archive) → 1 or 0.
    virtual int Init(const char* root) = 0;
    // Releases what Init made.
    virtual void Shutdown() = 0;
    // The root folder, the archive path or "MultiFileSystem".
    virtual const char* GetName() = 0;
    // 1 for an archive file system.
    virtual int IsArchive() = 0;
    // Path and C-library open mode → handle, or null.
    virtual FSHandle Open(const char* path, const char* mode) = 0;
    // 1 when the path names a file.
    virtual int FileExists(const char* path) = 0;
    // Closes and frees the handle → 1.
    virtual int Close(FSHandle file) = 0;
    // Byte position, or -1.
    virtual long Tell(FSHandle file) = 0;
    // Length in bytes, or -1.
    virtual long Size(FSHandle file) = 0;
    // Origin 0 start, 1 current, 2 end → 1 on success, 0 otherwise (also for another origin).
    virtual int Seek(FSHandle file, long offset, int origin) = 0;
    // Back to the first byte → 1 on success.
    virtual int Rewind(FSHandle file) = 0;
    // Number of whole elements read.
    virtual size_t Read(void* buffer, size_t size, size_t count, FSHandle file) = 0;
    // Number of whole elements written (0 where writing is not possible).
    virtual size_t Write(const void* data, size_t size, size_t count, FSHandle file) = 0;
    // 1 when the bytes come as stored (no text translation).
    virtual int IsBinary(FSHandle file) = 0;
    // Appends the names of the files matching the pattern → 1 or 0.
    virtual int FindFiles(const char* pattern, CNameList& list, int with_dir) = 0;
    // Renames a file, replacing the target → 1; 0 where the file system cannot (the default).
    virtual int Rename(const char* /*from*/, const char* /*to*/) { return 0; }
    // The open file's last-write time on disk (nanoseconds since 1970) → 1; 0 where the file
    // system keeps none (the default: archive members have no disk time).
    virtual int WriteTime(FSHandle /*file*/, int64_t* /*time*/) { return 0; }

    ICoreDataPaths* GetOwner() const { return m_owner; }

protected:
    ICoreDataPaths* m_owner;
};
