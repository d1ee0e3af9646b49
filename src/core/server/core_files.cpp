// The core's file services: whole files and handles on the layered file
// system, file times, searches and deletion on the disk, and token streams.
#include "core/server/engine_core.h"
#include "core/streams/stream_helpers.h"
#include "foundation/common/path_text.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"

#include <algorithm>
#include <cstdio>

namespace {

// Reads the first character at once, so the caller has to rule out null, as DiskCandidates does.
bool IsDiskAbsolute(const char* path) { return path[0] == '/' || path[0] == '\\' || IsWindowsDrivePath(path); }

// The file time (100-ns steps since 1601) of a disk time in nanoseconds since 1970.
uint64_t FileTimeOf(t_file_time nanoseconds) { return uint64_t(nanoseconds / 100) + kFileTimeUnixEpoch; }

} // namespace

// Returns a buffer the caller owns, without a terminator after the data. Both outputs are zeroed
// first, so every failure leaves them at 0. An empty file succeeds with size 0 and a buffer that
// is not null, so the pointer and not the size tells success from failure.
std::unique_ptr<uint8_t[]> CEngineCore::LoadFile(const char* name, int32_t* size, uint64_t* file_time)
{
    static const char* const kWho = "CEngineCore::LoadFile():";
    if (size)
        *size = 0;
    if (file_time)
        *file_time = 0;
    FSHandle file = m_file_system && name ? m_file_system->Open(name, "rb") : nullptr;
    if (!file) {
        Error("%s: %s file not found", kWho, name ? name : "");
        return nullptr;
    }
    // A negative length leaves the buffer null. That case is reported below together with a short
    // read, after the handle has been closed.
    const long length = m_file_system->Size(file);
    // The read fills the buffer: it is not cleared first.
    std::unique_ptr<uint8_t[]> buffer = length >= 0 ? std::make_unique_for_overwrite<uint8_t[]>(size_t(length)) : nullptr;
    const size_t read = length > 0 ? m_file_system->Read(buffer.get(), 1, size_t(length), file) : 0;
    int64_t written = 0;
    // A time that cannot be read does not fail the load; it only leaves the file time at 0.
    if (file_time && !m_file_system->WriteTime(file, &written))
        written = 0;
    m_file_system->Close(file);
    if (!buffer || read != size_t(length)) {
        Error("%s: %s read %zu of %ld bytes", kWho, name, read, length);
        return nullptr;
    }
    if (size)
        *size = int32_t(length);
    // Zero is kept as "no time": FileTimeOf would turn it into the start of 1970, which looks like
    // a real time.
    if (file_time)
        *file_time = written ? FileTimeOf(written) : 0;
    return buffer;
}

t_fs_file* CEngineCore::FsOpen(const char* name, const char* mode)
{
    return m_file_system && name ? m_file_system->Open(name, mode) : nullptr;
}

void CEngineCore::FsClose(t_fs_file* file)
{
    if (m_file_system && file)
        m_file_system->Close(file);
}

int32_t CEngineCore::FsRead(t_fs_file* file, void* buffer, int32_t size)
{
    // -1 means there is no file system. A size of zero or less gives 0 without touching the handle
    // or the buffer.
    if (!m_file_system)
        return -1;
    return size > 0 ? int32_t(m_file_system->Read(buffer, 1, size_t(size), file)) : 0;
}

int32_t CEngineCore::FsSize(t_fs_file* file) { return m_file_system ? int32_t(m_file_system->Size(file)) : -1; }

int CEngineCore::GetFileTime(const char* path, uint64_t* time)
{
    t_file_time nanoseconds = 0;
    if (!GetFileWriteTime(path, &nanoseconds)) {
        *time = 0;
        return 0;
    }
    *time = FileTimeOf(nanoseconds);
    return 1;
}

// Lists the places to look, in order of preference. An absolute path stands alone; a relative one
// is tried under the root folder and then, if one is set, under the alternate data path. Null
// gives an empty list, so the loops of the callers end in 0.
std::vector<std::string> CEngineCore::DiskCandidates(const char* path)
{
    std::vector<std::string> candidates;
    if (!path)
        return candidates;
    if (IsDiskAbsolute(path)) {
        candidates.emplace_back(path);
        return candidates;
    }
    candidates.push_back(JoinRootPath(m_root_dir, path));
    if (*GetAlternateDataPath())
        candidates.push_back(JoinRootPath(GetAlternateDataPath(), path));
    return candidates;
}

int CEngineCore::FindFile(const char* path, int64_t* time)
{
    for (const std::string& candidate : DiskCandidates(path)) {
        const t_path_parts parts = SplitPath(candidate);
        std::vector<std::string> found;
        ListDirectory((parts.drive + parts.dir).c_str(), (parts.name + parts.ext).c_str(), 1, found);
        // Sorting makes the choice independent of the order in which the directory lists its
        // entries: the first name wins.
        std::sort(found.begin(), found.end());
        t_file_time nanoseconds = 0;
        // An empty listing or an unreadable time moves on to the next candidate. The time is cut
        // to whole seconds, so 1,500,000,000 ns gives 1; it is not written when the answer is 0.
        if (!found.empty() && GetFileWriteTime(found.front().c_str(), &nanoseconds)) {
            *time = nanoseconds / 1000000000;
            return 1;
        }
    }
    return 0;
}

// The path does not go through DiskCandidates, so the alternate data path is not tried.
int CEngineCore::DeleteFile(const char* path) { return path && std::remove(HostPath(path).c_str()) == 0 ? 1 : 0; }

std::unique_ptr<CIStream> CEngineCore::CreateIStream(const char* name, int binary, int compressed)
{
    // Only an uncompressed stream reads through the layered file system, so a compressed one can
    // be opened without it.
    if (!name || (!compressed && !m_file_system))
        return nullptr;
    auto stream = std::make_unique<CIStream>();
    if (!stream->Open(name, nullptr, compressed ? nullptr : m_file_system, binary, compressed))
        return nullptr;
    return stream;
}

std::unique_ptr<COStream> CEngineCore::CreateOStream(const char* name, int compressed)
{
    return compressed ? OpenOStreamCompressed(name) : OpenOStreamBinary(name);
}

std::unique_ptr<COStream> CEngineCore::CreateTextOStream(const char* name) { return OpenOStreamText(name); }

// The time stays in nanoseconds since 1970, unlike that of CEngineCore::GetFileTime (100-ns steps
// since 1601) and of FindFile (whole seconds).
int CCoreScriptLink::GetFileTime(const char* path, int64_t* time)
{
    for (const std::string& candidate : m_core.DiskCandidates(path)) {
        if (GetFileWriteTime(candidate.c_str(), time))
            return 1;
    }
    return 0;
}
