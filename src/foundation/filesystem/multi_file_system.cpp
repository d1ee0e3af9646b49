/*
 * Makes several file systems answer as one: a local one over the root folder, asked first, and a
 * list of mounted ones, asked in mount order. Open wraps the handle it gets together with the file
 * system that gave it, and later calls on that handle go straight to that owner without a new
 * search. An owner must therefore stay alive until the handles opened through it are closed;
 * Shutdown and Unmount do not look for open ones.
 */
#include "foundation/filesystem/multi_file_system.h"

#include "foundation/filesystem/local_file_system.h"
#include "foundation/perf/perf_monitor.h"

namespace {

// A layered handle: the inner handle and the file system that opened it.
struct t_multi_file : t_fs_file {
    FSHandle inner = nullptr;
    // Borrowed from m_primary or m_mounted. It is needed because an inner handle has a layout
    // known only to the file system that made it.
    CFileSystem* owner = nullptr;
};

t_multi_file* MultiFile(FSHandle handle) { return static_cast<t_multi_file*>(handle); }

} // namespace

CRTTI CMultiFileSystem::ms_rtti("CMultiFileSystem", sizeof(CMultiFileSystem), &CFileSystem::ms_rtti);

int CMultiFileSystem::Init(const char* root)
{
    m_primary = std::make_unique<CLocalFileSystem>(m_owner);
    if (!m_primary->Init(root)) {
        // Without a primary the other methods still work, on the mounted file systems alone.
        m_primary.reset();
        return 0;
    }
    return 1;
}

void CMultiFileSystem::Shutdown()
{
    m_mounted.clear();
    m_primary.reset();
}

const char* CMultiFileSystem::GetName()
{
    return m_primary ? m_primary->GetName() : "MultiFileSystem";
}

FSHandle CMultiFileSystem::Open(const char* path, const char* mode)
{
    CV_PERF_MONITOR("CMultiFileSystem_Open", "IO");
    CFileSystem* owner = nullptr;
    FSHandle inner = m_primary ? m_primary->Open(path, mode) : nullptr;
    if (inner) {
        owner = m_primary.get();
    } else {
        for (auto& fs : m_mounted) {
            if ((inner = fs->Open(path, mode)) != nullptr) {
                owner = fs.get();
                break;
            }
        }
    }
    if (!inner)
        return nullptr;
    auto handle = new t_multi_file;
    handle->inner = inner;
    handle->owner = owner;
    return handle;
}

int CMultiFileSystem::Rename(const char* from, const char* to)
{
    // The first holder's result is final: if its rename fails, a later file system with the same
    // name is not tried.
    if (m_primary && m_primary->FileExists(from))
        return m_primary->Rename(from, to);
    for (auto& fs : m_mounted) {
        if (fs->FileExists(from))
            return fs->Rename(from, to);
    }
    return 0;
}

int CMultiFileSystem::FileExists(const char* path)
{
    CV_PERF_MONITOR("CMultiFileSystem_FileExists", "IO");
    if (m_primary && m_primary->FileExists(path))
        return 1;
    for (auto& fs : m_mounted) {
        if (fs->FileExists(path))
            return 1;
    }
    return 0;
}

int CMultiFileSystem::Close(FSHandle file)
{
    if (!file)
        return 1;
    // The inner handle is closed first, since the wrapper holds the only pointers to it and to its
    // owner.
    int result = MultiFile(file)->owner->Close(MultiFile(file)->inner);
    delete MultiFile(file);
    return result;
}

long CMultiFileSystem::Tell(FSHandle file)
{
    return file ? MultiFile(file)->owner->Tell(MultiFile(file)->inner) : -1;
}

long CMultiFileSystem::Size(FSHandle file)
{
    return file ? MultiFile(file)->owner->Size(MultiFile(file)->inner) : -1;
}

int CMultiFileSystem::Seek(FSHandle file, long offset, int origin)
{
    return file ? MultiFile(file)->owner->Seek(MultiFile(file)->inner, offset, origin) : -1;
}

int CMultiFileSystem::Rewind(FSHandle file)
{
    return file ? MultiFile(file)->owner->Rewind(MultiFile(file)->inner) : 0;
}

size_t CMultiFileSystem::Read(void* buffer, size_t size, size_t count, FSHandle file)
{
    return file ? MultiFile(file)->owner->Read(buffer, size, count, MultiFile(file)->inner) : 0;
}

size_t CMultiFileSystem::Write(const void* data, size_t size, size_t count, FSHandle file)
{
    return file ? MultiFile(file)->owner->Write(data, size, count, MultiFile(file)->inner) : 0;
}

int CMultiFileSystem::WriteTime(FSHandle file, int64_t* time)
{
    return file ? MultiFile(file)->owner->WriteTime(MultiFile(file)->inner, time) : 0;
}

int CMultiFileSystem::IsBinary(FSHandle file)
{
    if (!file)
        return 0;
    return MultiFile(file)->owner->IsBinary(MultiFile(file)->inner);
}

int CMultiFileSystem::FindFiles(const char* pattern, CNameList& list, int with_dir)
{
    // Matches are appended without removing duplicates, so a name held by two file systems is
    // listed twice. A mounted file system that returns 0 ends the search, and matches already
    // added stay in the list.
    for (auto& fs : m_mounted) {
        if (!fs->FindFiles(pattern, list, with_dir))
            return 0;
    }
    return m_primary ? m_primary->FindFiles(pattern, list, with_dir) : 1;
}

void CMultiFileSystem::Mount(CFileSystem* fs)
{
    // The new list entry deletes the pointer in the end, so the same file system must not be
    // mounted twice.
    m_mounted.emplace_back(fs);
}

int CMultiFileSystem::Unmount(CFileSystem* fs)
{
    for (auto it = m_mounted.begin(); it != m_mounted.end(); ++it) {
        if (it->get() == fs) {
            // Gives up ownership before the erase, which would otherwise delete the file system
            // the caller is taking back.
            it->release();
            m_mounted.erase(it);
            return 1;
        }
    }
    return 0;
}
