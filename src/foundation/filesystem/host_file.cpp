#include "foundation/filesystem/host_file.h"

#include "foundation/common/path_text.h"
#include "foundation/os/host_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

bool CHostFile::Open(std::string_view path, const char* mode)
{
    Close();
    if (IsWindowsDrivePath(path))
        return false;
    bool missing = false;
    const std::string host = HostPath(std::string(path).c_str(), &missing);
    // A read mode opens only an existing file: one known to be missing is not asked for.
    const bool reading = mode[0] == 'r';
    if (missing && reading)
        return false;
    m_binary = strchr(mode, 'b') != nullptr;
    m_read_only = reading && !strchr(mode, '+');
    struct stat st;
    if (m_read_only && m_binary) {
        const int fd = open(host.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        // A folder opens on this host, but is no file.
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            close(fd);
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            m_fd = fd;
            m_buffered_at = m_buffered_end = 0;
            m_offset = 0;
            m_at_end = m_failed = false;
        } else if (!(m_file = fdopen(fd, mode))) {
            close(fd);
            return false;
        }
    } else {
        m_file = fopen(host.c_str(), mode);
        if (!m_file)
            return false;
        if (fstat(fileno(m_file), &st) != 0 || S_ISDIR(st.st_mode)) {
            Close();
            return false;
        }
    }
    m_write_time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m_opened_size = m_read_only && S_ISREG(st.st_mode) ? long(st.st_size) : -1;
    // The stream's buffer is given here: the C library would ask for the file's block size again.
    if (m_file)
        setvbuf(m_file, Buffer(), _IOFBF, kBufferSize);
    return true;
}

char* CHostFile::Buffer()
{
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    return m_buffer.get();
}

bool CHostFile::Close()
{
    if (m_fd >= 0) {
        const bool closed = close(m_fd) == 0;
        m_fd = -1;
        return closed && !m_failed;
    }
    if (!m_file)
        return true;
    // A full disk shows only here: the buffered bytes are written when they are flushed.
    const bool flushed = !ferror(m_file) && fflush(m_file) == 0;
    const bool closed = fclose(m_file) == 0;
    m_file = nullptr;
    return flushed && closed;
}

size_t CHostFile::ReadText(unsigned char* out, size_t wanted)
{
    size_t got = 0;
    while (got < wanted) {
        size_t n = fread(out + got, 1, wanted - got, m_file);
        if (n == 0)
            break;
        // Drop every CR that comes right before an LF, in place.
        size_t end = got + n, w = got;
        for (size_t r = got; r < end; ++r) {
            if (out[r] == '\r') {
                int next = (r + 1 < end) ? out[r + 1] : fgetc(m_file);
                if (r + 1 >= end && next != EOF)
                    ungetc(next, m_file);
                if (next == '\n')
                    continue;
            }
            out[w++] = out[r];
        }
        got = w;
    }
    return got;
}

size_t CHostFile::ReadDescriptor(unsigned char* out, size_t wanted)
{
    size_t got = std::min(wanted, m_buffered_end - m_buffered_at);
    if (got) {
        memcpy(out, Buffer() + m_buffered_at, got);
        m_buffered_at += got;
    }
    while (got < wanted && !m_at_end) {
        // What is left of a read of at least the buffer's size goes straight to the caller; less fills the buffer.
        const size_t rest = wanted - got;
        const bool direct = rest >= kBufferSize;
        const ssize_t n = pread(m_fd, direct ? out + got : reinterpret_cast<unsigned char*>(Buffer()),
                                direct ? rest : kBufferSize, m_offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            (n < 0 ? m_failed : m_at_end) = true;
            break;
        }
        m_offset += long(n);
        if (direct) {
            got += size_t(n);
            continue;
        }
        m_buffered_end = size_t(n);
        m_buffered_at = std::min(m_buffered_end, rest);
        memcpy(out + got, Buffer(), m_buffered_at);
        got += m_buffered_at;
    }
    return got;
}

size_t CHostFile::Read(void* buffer, size_t size, size_t count)
{
    if (!IsOpen() || size == 0)
        return 0;
    if (m_fd >= 0)
        return ReadDescriptor(static_cast<unsigned char*>(buffer), size * count) / size;
    if (m_binary)
        return fread(buffer, size, count, m_file);
    return ReadText(static_cast<unsigned char*>(buffer), size * count) / size;
}

size_t CHostFile::Write(const void* data, size_t size, size_t count)
{
    if (m_fd >= 0) {
        // The file is open to read only: the write fails.
        m_failed = m_failed || (size && count);
        return 0;
    }
    return m_file ? fwrite(data, size, count, m_file) : 0;
}

long CHostFile::Tell()
{
    if (m_fd >= 0)
        return m_offset - long(m_buffered_end - m_buffered_at);
    return m_file ? ftell(m_file) : -1;
}

bool CHostFile::SeekDescriptor(long offset, int origin)
{
    long base = 0;
    if (origin == 1) {
        base = Tell();
    } else if (origin == 2) {
        struct stat st;
        if (fstat(m_fd, &st) != 0)
            return false;
        base = long(st.st_size);
    }
    // A position before the start is refused, and the position is kept.
    if (base + offset < 0)
        return false;
    m_offset = base + offset;
    m_buffered_at = m_buffered_end = 0;
    m_at_end = false;
    return true;
}

bool CHostFile::Seek(long offset, int origin)
{
    static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!IsOpen() || origin < 0 || origin > 2)
        return false;
    if (m_fd >= 0)
        return SeekDescriptor(offset, origin);
    return fseek(m_file, offset, kOrigins[origin]) == 0;
}

long CHostFile::Size()
{
    if (!IsOpen())
        return -1;
    // Nothing of a read-only file waits in the stream's buffer: the file's own length is the size.
    if (m_opened_size >= 0)
        return m_opened_size;
    long here = ftell(m_file);
    if (here < 0 || fseek(m_file, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(m_file);
    fseek(m_file, here, SEEK_SET);
    return size;
}
