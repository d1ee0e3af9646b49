#include "foundation/filesystem/local_file_system.h"

#include "foundation/common/path_text.h"
#include "foundation/core_imports.h"
#include "foundation/filesystem/host_file.h"
#include "foundation/filesystem/host_path.h"

#include <memory>

namespace {

struct t_local_file : t_fs_file {
    CHostFile file;
};

CHostFile& File(FSHandle handle) { return static_cast<t_local_file*>(handle)->file; }

bool IsHostAbsolute(const char* path) { return path[0] == '/' || path[0] == '\\'; }

} // namespace

CRTTI CLocalFileSystem::ms_rtti("CLocalFileSystem", sizeof(CLocalFileSystem), &CFileSystem::ms_rtti);

int CLocalFileSystem::Init(const char* root)
{
    m_root = root ? root : "";
    m_root_upper = UpperCase(m_root);
    return IsHostFolder(MapHostPath(m_root.empty() ? "." : m_root)) ? 1 : 0;
}

void CLocalFileSystem::Shutdown()
{
    m_root.clear();
    m_root_upper.clear();
}

std::string CLocalFileSystem::UnderRoot(const char* path) const
{
    std::string joined = m_root;
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\')
        joined += '/';
    return joined + path;
}

FSHandle CLocalFileSystem::Open(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    auto handle = std::make_unique<t_local_file>();
    // A host-absolute path plays the part of a drive path: it is opened as
    // given. A path that already holds the root is used as it is; any other
    // goes under the root.
    bool as_given = IsHostAbsolute(path) || IsWindowsDrivePath(path) ||
                    (!m_root.empty() && NormalizePath(path).find(NormalizePath(m_root)) != std::string::npos);
    if (!handle->file.Open(as_given ? std::string(path) : UnderRoot(path), mode)) {
        if (as_given && (IsHostAbsolute(path) || IsWindowsDrivePath(path)))
            return nullptr;
        const char* alternate = m_owner ? m_owner->GetAlternateDataPath() : nullptr;
        if (!alternate || !*alternate)
            return nullptr;
        std::string other = std::string(alternate) + "\\" + path;
        if (!handle->file.Open(other, mode))
            return nullptr;
    }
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
    std::string folder = full.substr(0, cut + 1);
    std::string mask = UpperCase(full.substr(cut + 1));
    std::vector<std::string> names;
    ListHostFolder(MapHostPath(folder), names);
    for (const std::string& name : names) {
        if (WildcardMatch(mask.c_str(), UpperCase(name).c_str()))
            list.push_back(with_dir ? folder + name : name);
    }
    return 1;
}
