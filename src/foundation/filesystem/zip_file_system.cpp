/*
 * Serves the members of a ZIP archive for reading, straight from a memory mapping of the archive.
 * Init maps the file and ReadMembers walks its central directory into m_members, whose keys are
 * the member names as KeyOf writes them; Open and FileExists turn an engine path into such a key
 * through MemberKey. An open handle joins a zziplib stream to its member record and a byte
 * position that Read and MoveTo keep in step with the stream. Records and streams point into the
 * mapping, so handles must be closed before Shutdown, or another Init, unmaps it.
 */
#include "foundation/filesystem/zip_file_system.h"

#include "foundation/common/path_text.h"
#include "foundation/os/host_path.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"

#include <zzip/mmapped.h>
#include <zzip/zzip.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

struct t_zip_file : t_fs_file {
    ZZIP_DISK_FILE* file = nullptr;
    // Points into m_members, so it holds only until that map is cleared.
    const CZIPFileSystem::t_member* member = nullptr;
    long position = 0;  // bytes read since the member's start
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
    // Example: "Data\Gui//a.txt" becomes "DATA/GUI/A.TXT". A leading separator is kept, as a
    // single '/'.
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

// The ZIP records the file system reads itself: little-endian fields at
// fixed offsets of the central-directory entry and of the local header.
constexpr uint32_t CENTRAL_MAGIC = 0x02014b50, LOCAL_MAGIC = 0x04034b50;
// These are the fixed parts only; the name and extra field follow them, and in the central
// directory a comment as well.
constexpr size_t CENTRAL_SIZE = 46, LOCAL_SIZE = 30;
constexpr size_t CENTRAL_METHOD = 10, CENTRAL_PACKED = 20, CENTRAL_SIZE_FIELD = 24, CENTRAL_NAME_LENGTH = 28,
                 CENTRAL_EXTRA_LENGTH = 30, CENTRAL_COMMENT_LENGTH = 32, CENTRAL_OFFSET = 42;
constexpr size_t LOCAL_PACKED = 18, LOCAL_SIZE_FIELD = 22, LOCAL_NAME_LENGTH = 26, LOCAL_EXTRA_LENGTH = 28;
constexpr uint32_t METHOD_STORED = 0;

// Read byte by byte, so neither alignment nor the host's byte order matters. The bytes 50 4B 01 02
// give 0x4B50 | 0x0201 << 16 = 0x02014B50, the central magic.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

const uint8_t* Bytes(const zzip_disk_entry* entry) { return reinterpret_cast<const uint8_t*>(entry); }

// Whether [at, at + length) lies inside the mapping.
bool Inside(const zzip_disk* disk, const uint8_t* at, uint64_t length)
{
    // Compares the length with the space left instead of forming at + length, which could pass the
    // end of the address range.
    return at >= disk->buffer && at <= disk->endbuf && length <= uint64_t(disk->endbuf - at);
}

// Whether the central-directory entry, with its name, extra field and comment, lies inside the mapping.
bool EntryInside(const zzip_disk* disk, const zzip_disk_entry* entry)
{
    const uint8_t* p = Bytes(entry);
    // The order matters: the three length fields may be read only once the fixed part is known to
    // lie inside.
    return Inside(disk, p, CENTRAL_SIZE) && U32(p) == CENTRAL_MAGIC &&
           Inside(disk, p, CENTRAL_SIZE + U16(p + CENTRAL_NAME_LENGTH) + U16(p + CENTRAL_EXTRA_LENGTH) +
                               U16(p + CENTRAL_COMMENT_LENGTH));
}

// Moves the handle to target, 0 to the member's size → false when it cannot.
// The member reads forwards only: going back opens it again, going forwards
// reads and drops the bytes in between.
bool MoveTo(zzip_disk* disk, t_zip_file* file, long target)
{
    if (target < 0 || target > long(file->member->size))
        return false;
    if (target < file->position) {
        // The new stream is opened before the old one is closed, so a failure leaves the handle
        // usable at its old position.
        ZZIP_DISK_FILE* again = zzip_disk_entry_fopen(disk, file->member->entry);
        if (!again)
            return false;
        zzip_disk_fclose(file->file);
        file->file = again;
        file->position = 0;
    }
    char scratch[4096];
    while (file->position < target) {
        // Going from 0 to 10000 takes reads of 4096, 4096 and 1808 bytes.
        size_t want = size_t(std::min<long>(target - file->position, long(sizeof(scratch))));
        size_t got = zzip_disk_fread(scratch, 1, want, file->file);
        if (got == 0 || got > want)
            return false;
        file->position += long(got);
    }
    return true;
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
    // The check also keeps the average from dividing by zero.
    if (count > 0)
        out.Log("%s(): %.5f min, %.5f max, %.5f avg, %d samples", what, min, max, sum / count, count);
}

CZIPFileSystem::CZIPFileSystem(ICoreDataPaths* owner, const char* root)
    : CFileSystem(owner), m_root_upper(UpperCase(root ? root : ""))
{
}

CZIPFileSystem::~CZIPFileSystem()
{
    // Must run before Shutdown, which clears m_disk, the sign that an archive is loaded.
    if (m_disk) {
        Log("ZIP filesystem \"%s\" perf stats:", m_path.c_str());
        m_open_time.Log(*this, "Open");
        m_seek_time.Log(*this, "Seek");
        m_tell_time.Log(*this, "Tell");
    }
    Shutdown();
}

namespace {

// Maps the archive read-only for zziplib's disk API. The mapping outlives its
// descriptor, which is closed at once (zziplib's own open keeps the
// descriptor for the life of the process and copies the archive into memory).
zzip_disk* MapArchive(const std::string& host)
{
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    void* bytes = MAP_FAILED;
    // An empty file is not mapped, because mmap refuses a length of zero; it ends as a failure
    // below.
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        bytes = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // close may change errno, which Init turns into the error message.
    const int saved = errno;
    close(fd);
    errno = saved;
    if (bytes == MAP_FAILED)
        return nullptr;
    zzip_disk* disk = zzip_disk_new();
    if (!disk || zzip_disk_init(disk, bytes, size_t(info.st_size)) != 0) {
        munmap(bytes, size_t(info.st_size));
        free(disk);
        return nullptr;
    }
    return disk;
}

void UnmapArchive(zzip_disk* disk)
{
    // The disk record holds the mapping's address and length, so it is freed last.
    munmap(disk->buffer, size_t(disk->endbuf - disk->buffer));
    free(disk);
}

}  // namespace

int CZIPFileSystem::Init(const char* archive)
{
    Shutdown();
    std::string name = archive ? archive : "";
    // The path as given, else with ".dat" appended, each looked up without
    // regard to letter case. A Windows drive path names nothing on this host.
    std::string host;
    if (!IsWindowsDrivePath(name)) {
        host = HostPath(name.c_str());
        std::string with_ext = HostPath((name + ".dat").c_str());
        // For "pak/gui", "pak/gui.dat" is taken only when the plain name is not a file. When
        // neither is one, host keeps the plain name and MapArchive is still tried on it.
        if (!IsHostFile(host) && IsHostFile(with_ext))
            host = with_ext;
    }
    // Drops any value left by the look-ups above; if it is still 0 after a failure, ZZIP_DIR_OPEN
    // is reported instead.
    errno = 0;
    m_disk = host.empty() ? nullptr : MapArchive(host);
    if (!m_disk) {
        Error("Cannot open \"%s\" : %s", name.c_str(), zzip_strerror(errno ? errno : ZZIP_DIR_OPEN));
        return 0;
    }
    // Set before ReadMembers, which names the archive in its log lines.
    m_path = name;
    if (!ReadMembers()) {
        Error("Cannot open \"%s\" : %s", name.c_str(), zzip_strerror(ZZIP_DIR_EDH_MISSING));
        Shutdown();
        m_path.clear();
        return 0;
    }
    return 1;
}

bool CZIPFileSystem::ReadMembers()
{
    m_members.clear();
    zzip_disk_entry* entry = zzip_disk_findfirst(m_disk);
    if (!entry)
        return false;
    // The walk ends at the first entry that does not fit in the mapping; the members found before
    // it stay usable.
    for (; entry && EntryInside(m_disk, entry); entry = zzip_disk_findnext(m_disk, entry)) {
        const uint8_t* p = Bytes(entry);
        t_member member;
        member.size = U32(p + CENTRAL_SIZE_FIELD);
        member.packed_size = U32(p + CENTRAL_PACKED);
        member.stored_name.assign(reinterpret_cast<const char*>(p + CENTRAL_SIZE), U16(p + CENTRAL_NAME_LENGTH));
        member.entry = entry;
        // The first entry with a key wins: after "A.txt", a later "a.TXT" is only logged.
        auto [it, added] = m_members.try_emplace(KeyOf(member.stored_name), member);
        if (!added)
            Log("ZIP filesystem \"%s\": member \"%s\" is shadowed by \"%s\"", m_path.c_str(),
                member.stored_name.c_str(), it->second.stored_name.c_str());
    }
    return true;
}

// Checks the offsets and sizes recorded in the archive against the mapping before zziplib follows
// them. With a local header at 100, a 9-byte name and no extra field, the data starts at 100 + 30
// + 9 = 139; 500 packed bytes then need an archive of at least 639 bytes.
bool CZIPFileSystem::DataInside(const t_member& member) const
{
    const uint8_t* entry = Bytes(member.entry);
    const uint64_t length = uint64_t(m_disk->endbuf - m_disk->buffer);
    // Kept in 64 bits so that the sums below cannot wrap.
    const uint64_t local_at = U32(entry + CENTRAL_OFFSET);
    if (local_at + LOCAL_SIZE > length)
        return false;
    const uint8_t* local = m_disk->buffer + local_at;
    if (U32(local) != LOCAL_MAGIC)
        return false;
    const uint64_t data_at = local_at + LOCAL_SIZE + U16(local + LOCAL_NAME_LENGTH) + U16(local + LOCAL_EXTRA_LENGTH);
    // The sizes of both records bound what zziplib reads (the local ones are
    // 0 when a data descriptor follows); a stored member is copied as it is.
    uint32_t packed = std::max(member.packed_size, U32(local + LOCAL_PACKED));
    if (U16(entry + CENTRAL_METHOD) == METHOD_STORED)
        packed = std::max({packed, member.size, U32(local + LOCAL_SIZE_FIELD)});
    return data_at + packed <= length;
}

void CZIPFileSystem::Shutdown()
{
    // The records point into the mapping, so they go before it does. Calling Shutdown again does
    // nothing more, which Init and the destructor rely on.
    m_members.clear();
    if (m_disk)
        UnmapArchive(m_disk);
    m_disk = nullptr;
}

// Strips the root from a path that starts with it, then applies KeyOf. With the root "D:\GAME",
// "d:\game\gui\a.txt" leaves "\GUI\A.TXT"; the root has no trailing separator, so one more
// character is dropped and the key is "GUI/A.TXT".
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

// The mode plays no part: Read hands out the member's bytes unchanged, without the CR LF
// translation of the local file system's text modes.
FSHandle CZIPFileSystem::Open(const char* path, const char* /*mode*/)
{
    CV_PERF_MONITOR("CZIPFileSystem_Open", "IO");
    if (!m_disk || !path)
        return nullptr;
    double start = GetTimeSec();
    auto it = m_members.find(MemberKey(path));
    // The data is checked at each open and not while listing, so one damaged member does not keep
    // the others from opening.
    if (it == m_members.end() || !DataInside(it->second))
        return nullptr;
    // zziplib opens only stored and deflated members.
    ZZIP_DISK_FILE* file = zzip_disk_entry_fopen(m_disk, it->second.entry);
    if (!file)
        return nullptr;
    auto handle = new t_zip_file;
    handle->file = file;
    handle->member = &it->second;
    // Failed opens have returned by now, so the statistics cover successful ones only.
    m_open_time.Add(GetTimeSec() - start);
    return handle;
}

int CZIPFileSystem::FileExists(const char* path)
{
    CV_PERF_MONITOR("CZIPFileSystem_FileExists", "IO");
    // Looks at the member list alone; a member found here can still fail to open when its data
    // does not fit in the archive.
    return path && m_members.count(MemberKey(path)) ? 1 : 0;
}

int CZIPFileSystem::Close(FSHandle file)
{
    if (!file)
        return 0;
    zzip_disk_fclose(ZipFile(file)->file);
    delete ZipFile(file);
    return 1;
}

long CZIPFileSystem::Tell(FSHandle file)
{
    if (!file)
        return -1;
    double start = GetTimeSec();
    long pos = ZipFile(file)->position;
    m_tell_time.Add(GetTimeSec() - start);
    return pos;
}

long CZIPFileSystem::Size(FSHandle file)
{
    return file ? long(ZipFile(file)->member->size) : -1;
}

int CZIPFileSystem::Seek(FSHandle file, long offset, int origin)
{
    if (!file || origin < 0 || origin > 2)
        return 0;
    double start = GetTimeSec();
    t_zip_file* zip = ZipFile(file);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end: in a
    // 1000-byte member, offset -100 with origin 2 gives 900. From position 950 that means opening
    // the member again and reading 900 bytes.
    long base = origin == 0 ? 0 : origin == 1 ? zip->position : long(zip->member->size);
    bool ok = MoveTo(m_disk, zip, base + offset);
    m_seek_time.Add(GetTimeSec() - start);
    return ok ? 1 : 0;
}

int CZIPFileSystem::Rewind(FSHandle file)
{
    if (!file)
        return -1;
    return MoveTo(m_disk, ZipFile(file), 0) ? 1 : 0;
}

size_t CZIPFileSystem::Read(void* buffer, size_t size, size_t count, FSHandle file)
{
    // The zero test comes first because size is a divisor in the next one, which keeps size *
    // count from overflowing.
    if (!file || size == 0 || count > size_t(-1) / 2 / size)
        return 0;
    t_zip_file* zip = ZipFile(file);
    size_t want = size * count;
    // Read as single bytes, so that position stays exact when the last item is cut short. With 10
    // bytes left, 3 items of 4 bytes advance it by 10 and return 2.
    size_t got = zzip_disk_fread(buffer, 1, want, zip->file);
    if (got > want)  // a damaged deflate stream
        return 0;
    zip->position += long(got);
    return got / size;
}

int CZIPFileSystem::FindFiles(const char* pattern, CNameList& list, int /*with_dir*/)
{
    if (!pattern)
        return 0;
    std::string wanted = NormalizePath(pattern);
    std::string folder = UpperCase(SplitPath(wanted).dir);
    // Comparing folders keeps a wildcard from reaching into sub-folders. The names added come from
    // the upper-cased keys and carry the member's folder, whatever with_dir says.
    for (const auto& [key, member] : m_members) {
        std::string path = NormalizePath(key);
        if (UpperCase(SplitPath(path).dir) == folder && WildcardMatch(wanted.c_str(), path.c_str()))
            list.push_back(path);
    }
    // Finding nothing is still a success; CMultiFileSystem::FindFiles would stop its search on a
    // 0.
    return 1;
}
