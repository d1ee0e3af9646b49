#include "foundation/filesystem/local_file_system.h"

#include "foundation/common/path_text.h"
#include "foundation/core_imports.h"
#include "foundation/filesystem/host_file.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct t_local_file : t_fs_file {
    CHostFile file;
};

CHostFile& File(FSHandle handle) { return static_cast<t_local_file*>(handle)->file; }

// Only a host path names a place outside the root; an engine path that starts
// with a backslash has no drive and lies under the root like any other.
bool IsHostAbsolute(const char* path) { return path[0] == '/'; }

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(HostPath(path.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CRTTI CLocalFileSystem::ms_rtti("CLocalFileSystem", sizeof(CLocalFileSystem), &CFileSystem::ms_rtti);

int CLocalFileSystem::Init(const char* root)
{
    m_root = root ? root : "";
    m_root_upper = UpperCase(m_root);
    m_root_key = NormalizePath(m_root);
    return IsFolder(m_root.empty() ? "." : m_root) ? 1 : 0;
}

void CLocalFileSystem::Shutdown()
{
    m_root.clear();
    m_root_upper.clear();
    m_root_key.clear();
}

std::string CLocalFileSystem::UnderRoot(const char* path) const
{
    std::string joined = m_root;
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\')
        joined += '/';
    return joined + path;
}

std::string CLocalFileSystem::DiskPath(const char* path) const
{
    const bool holds_root = !m_root_key.empty() && NormalizePath(path).find(m_root_key) != std::string::npos;
    return IsHostAbsolute(path) || IsWindowsDrivePath(path) || holds_root ? std::string(path) : UnderRoot(path);
}

int CLocalFileSystem::Rename(const char* from, const char* to)
{
    if (!from || !to || IsWindowsDrivePath(from) || IsWindowsDrivePath(to))
        return 0;
    return std::rename(HostPath(DiskPath(from).c_str()).c_str(), HostPath(DiskPath(to).c_str()).c_str()) == 0;
}

FSHandle CLocalFileSystem::Open(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    auto handle = std::make_unique<t_local_file>();
    // A host-absolute path plays the part of a drive path: it is opened as
    // given (a Windows drive path is not found). A path that already holds
    // the root is used as it is; any other goes under the root. The path
    // keeps its given case: only the disk look-up ignores letter case.
    bool names_drive = IsHostAbsolute(path) || IsWindowsDrivePath(path);
    if (handle->file.Open(DiskPath(path), mode))
        return handle.release();
    if (names_drive)
        return nullptr;
    const char* alternate = m_owner ? m_owner->GetAlternateDataPath() : nullptr;
    if (!alternate || !*alternate || !handle->file.Open(std::string(alternate) + "\\" + path, mode))
        return nullptr;
    return handle.release();
}

int CLocalFileSystem::FileExists(const char* path)
{
    FSHandle file = Open(path, "rb");
    if (!file)
        return 0;
    Close(file);
    return 1;
}

int CLocalFileSystem::Close(FSHandle file)
{
    delete static_cast<t_local_file*>(file);
    return 1;
}

long CLocalFileSystem::Tell(FSHandle file)
{
    return file ? File(file).Tell() : -1;
}

long CLocalFileSystem::Size(FSHandle file)
{
    return file ? File(file).Size() : -1;
}

int CLocalFileSystem::Seek(FSHandle file, long offset, int origin)
{
    return file && File(file).Seek(offset, origin) ? 1 : 0;
}

int CLocalFileSystem::WriteTime(FSHandle file, int64_t* time)
{
    if (!file || !File(file).IsOpen())
        return 0;
    *time = File(file).WriteTime();
    return 1;
}

int CLocalFileSystem::Rewind(FSHandle file)
{
    return Seek(file, 0, 0);
}

size_t CLocalFileSystem::Read(void* buffer, size_t size, size_t count, FSHandle file)
{
    return file ? File(file).Read(buffer, size, count) : 0;
}

size_t CLocalFileSystem::Write(const void* data, size_t size, size_t count, FSHandle file)
{
    return file ? File(file).Write(data, size, count) : 0;
}

int CLocalFileSystem::IsBinary(FSHandle file)
{
    return file && File(file).IsBinary() ? 1 : 0;
}

int CLocalFileSystem::FindFiles(const char* pattern, CNameList& list, int with_dir)
{
    if (!pattern)
        return 0;
    std::string full = UnderRoot(pattern);
    size_t cut = full.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string(".") : full.substr(0, cut);
    std::vector<std::string> names;
    ListDirectory(folder.c_str(), full.c_str() + (cut + 1), with_dir, names);
    // In name order, as the data's original platform listed them.
    std::sort(names.begin(), names.end());
    list.insert(list.end(), names.begin(), names.end());
    return 1;
}
