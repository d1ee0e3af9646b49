#include "foundation/filesystem/zip_file_system.h"

#include "foundation/common/path_text.h"
#include "foundation/os/host_path.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"

#include <zzip/zzip.h>

#include <sys/stat.h>

#include <memory>

namespace {

struct t_zip_file : t_fs_file {
    ZZIP_FILE* file = nullptr;
    const CZIPFileSystem::t_member* member = nullptr;
};

t_zip_file* ZipFile(FSHandle handle) { return static_cast<t_zip_file*>(handle); }

bool IsHostFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Upper case, every run of separators written as one '/'.
std::string KeyOf(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        bool sep = c == '\\' || c == '/';
        if (sep && !key.empty() && key.back() == '/')
            continue;
        key += sep ? '/' : c;
    }
    return UpperCase(key);
}

} // namespace

CRTTI CZIPFileSystem::ms_rtti("CZIPFileSystem", sizeof(CZIPFileSystem), &CFileSystem::ms_rtti);

void CZIPFileSystem::t_timing::Add(double seconds)
{
    ++count;
    sum += seconds;
    if (seconds < min)
        min = seconds;
    if (seconds > max)
        max = seconds;
}

void CZIPFileSystem::t_timing::Log(CBaseObject& out, const char* what) const
{
    if (count > 0)
        out.Log("%s(): %.5f min, %.5f max, %.5f avg, %d samples", what, min, max, sum / count, count);
}

CZIPFileSystem::CZIPFileSystem(ICoreDataPaths* owner, const char* root)
    : CFileSystem(owner), m_root_upper(UpperCase(root ? root : ""))
{
}

CZIPFileSystem::~CZIPFileSystem()
{
    if (m_dir) {
        Log("ZIP filesystem \"%s\" perf stats:", m_path.c_str());
        m_open_time.Log(*this, "Open");
        m_seek_time.Log(*this, "Seek");
        m_tell_time.Log(*this, "Tell");
    }
    Shutdown();
}

int CZIPFileSystem::Init(const char* archive)
{
    Shutdown();
    std::string name = archive ? archive : "";
    // zziplib looks for the path as given and then with ".dat" appended;
    // the look-up that ignores letter case happens here first. A Windows
    // drive path names nothing on this host.
    std::string host;
    if (!IsWindowsDrivePath(name)) {
        host = HostPath(name.c_str());
        std::string with_ext = HostPath((name + ".dat").c_str());
        if (!IsHostFile(host) && IsHostFile(with_ext))
            host = with_ext;
    }
    static zzip_strings_t extensions[] = {".dat", nullptr};
    zzip_error_t error = ZZIP_NO_ERROR;
    m_dir = zzip_dir_open_ext_io(host.c_str(), &error, extensions, nullptr);
    if (!m_dir) {
        Error("Cannot open \"%s\" : %s", name.c_str(), zzip_strerror(error));
        return 0;
    }
    m_members.clear();
    zzip_rewinddir(m_dir);
    ZZIP_DIRENT entry;
    while (zzip_dir_read(m_dir, &entry)) {
        if (!entry.d_name)
            continue;
        t_member& member = m_members[KeyOf(entry.d_name)];
        member.size = uint32_t(entry.st_size);
        member.packed_size = uint32_t(entry.d_csize);
        member.stored_name = entry.d_name;
    }
    m_path = name;
    return 1;
}

void CZIPFileSystem::Shutdown()
{
    if (m_dir)
        zzip_dir_close(m_dir);
    m_dir = nullptr;
    m_members.clear();
}

std::string CZIPFileSystem::MemberKey(const char* path) const
{
    std::string upper = UpperCase(path);
    const std::string& root = m_root_upper;
    std::string_view rest = upper;
    if (!root.empty() && rest.substr(0, root.size()) == root) {
        rest.remove_prefix(root.size());
        if (root.back() != '\\' && root.back() != '/' && !rest.empty())
            rest.remove_prefix(1);
    }
    return KeyOf(rest);
}

FSHandle CZIPFileSystem::Open(const char* path, const char* /*mode*/)
{
    CV_PERF_MONITOR("CZIPFileSystem_Open", "IO");
    if (!m_dir || !path)
        return nullptr;
    double start = GetTimeSec();
    auto it = m_members.find(MemberKey(path));
    if (it == m_members.end())
        return nullptr;
    // zziplib opens only stored and deflated members.
    ZZIP_FILE* file = zzip_file_open(m_dir, it->second.stored_name.c_str(), ZZIP_CASELESS);
    if (!file)
        return nullptr;
    auto handle = new t_zip_file;
    handle->file = file;
    handle->member = &it->second;
    m_open_time.Add(GetTimeSec() - start);
    return handle;
}

int CZIPFileSystem::FileExists(const char* path)
{
    CV_PERF_MONITOR("CZIPFileSystem_FileExists", "IO");
    return path && m_members.count(MemberKey(path)) ? 1 : 0;
}

int CZIPFileSystem::Close(FSHandle file)
{
    if (!file)
        return 0;
    zzip_file_close(ZipFile(file)->file);
    delete ZipFile(file);
    return 1;
}

long CZIPFileSystem::Tell(FSHandle file)
{
    if (!file)
        return -1;
    double start = GetTimeSec();
    long pos = long(zzip_tell(ZipFile(file)->file));
    m_tell_time.Add(GetTimeSec() - start);
    return pos;
}

long CZIPFileSystem::Size(FSHandle file)
{
    return file ? long(ZipFile(file)->member->size) : -1;
}

int CZIPFileSystem::Seek(FSHandle file, long offset, int origin)
{
    static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file || origin < 0 || origin > 2)
        return 0;
    double start = GetTimeSec();
    bool ok = zzip_seek(ZipFile(file)->file, offset, kOrigins[origin]) >= 0;
    m_seek_time.Add(GetTimeSec() - start);
    return ok ? 1 : 0;
}

int CZIPFileSystem::Rewind(FSHandle file)
{
    if (!file)
        return -1;
    return zzip_rewind(ZipFile(file)->file) >= 0 ? 1 : 0;
}

size_t CZIPFileSystem::Read(void* buffer, size_t size, size_t count, FSHandle file)
{
    if (!file || size == 0 || count > size_t(-1) / 2 / size)
        return 0;
    // zzip_fread turns a read error (-1) into a huge element count: read
    // through zzip_read and give whole elements, 0 on an error.
    zzip_ssize_t got = zzip_read(ZipFile(file)->file, buffer, size * count);
    return got > 0 ? size_t(got) / size : 0;
}

int CZIPFileSystem::FindFiles(const char* pattern, CNameList& list, int /*with_dir*/)
{
    if (!pattern)
        return 0;
    std::string wanted = NormalizePath(pattern);
    std::string folder = UpperCase(SplitPath(wanted).dir);
    for (const auto& [key, member] : m_members) {
        std::string path = NormalizePath(key);
        if (UpperCase(SplitPath(path).dir) == folder && WildcardMatch(wanted.c_str(), path.c_str()))
            list.push_back(path);
    }
    return 1;
}
