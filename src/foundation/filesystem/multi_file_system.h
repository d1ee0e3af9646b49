// The layered file system the core owns and hands to every reader: a local
// file system over the root folder first, then the mounted file systems
// (archives) in mount order. A loose file wins over an archive member, and
// the archive mounted first wins over later ones.
#pragma once
#include "foundation/filesystem/file_system.h"

#include <list>
#include <memory>

class CMultiFileSystem : public CFileSystem {
    CV_DECLARE_RTTI()

public:
    explicit CMultiFileSystem(ICoreDataPaths* owner) : CFileSystem(owner) {}
    ~CMultiFileSystem() override { Shutdown(); }

    // Creates the primary local file system over the root; 0 (and no
    // primary) when the root folder cannot be used.
    int Init(const char* root) override;
    // Deletes every mounted file system and the primary.
    void Shutdown() override;
    // The primary's root, or "MultiFileSystem" without a primary.
    const char* GetName() override;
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
    // Passed on; the handle must be open.
    int IsBinary(FSHandle file) override;
    // The mounted file systems' matches in mount order, then the primary's.
    int FindFiles(const char* pattern, CNameList& list, int with_dir) override;
    // The first file system (primary, then mounted) that holds the source renames it.
    int Rename(const char* from, const char* to) override;
    int WriteTime(FSHandle file, int64_t* time) override;

    using t_mounted = std::list<std::unique_ptr<CFileSystem>>;
    // Appends a file system to the mounted list; owned from then on.
    void Mount(CFileSystem* fs);
    // Takes a file system off the mounted list without deleting it (the
    // caller owns it again) → 1, or 0 when it was not mounted.
    int Unmount(CFileSystem* fs);
    const t_mounted& GetMounted() const { return m_mounted; }

private:
    std::unique_ptr<CFileSystem> m_primary;
    t_mounted m_mounted;
};
