// A disk file opened by engine path with a C-library open mode. Text modes
// (no 'b' in the mode) read CR LF as LF, as the data's original C library
// did; binary modes give the bytes as stored. Positions are byte offsets of
// the file as stored. A regular file opened to read in binary ("rb") is read
// through its descriptor with a buffer of its own, as a C stream would read
// it, except that a read of at least the buffer's size goes to the caller's
// memory in one system call (a whole file in one read); every other mode is
// a C stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

class CHostFile {
public:
    CHostFile() = default;
    CHostFile(const CHostFile&) = delete;
    CHostFile& operator=(const CHostFile&) = delete;
    ~CHostFile() { Close(); }

    // Maps the engine path to the disk (HostPath) and opens it. A Windows
    // drive path is not found, nor, for a read mode, a path that HostPath
    // knows to be missing. False when the file cannot be opened.
    bool Open(std::string_view path, const char* mode);
    // Flushes and closes → true when every byte written reached the file (no failed write,
    // flush or close); true when nothing was open.
    bool Close();
    bool IsOpen() const { return m_file != nullptr || m_fd >= 0; }
    // True when the mode was binary (holds a 'b').
    bool IsBinary() const { return m_binary; }

    // Whole elements read (text modes drop the CR of every CR LF).
    size_t Read(void* buffer, size_t size, size_t count);
    // Whole elements written, unchanged.
    size_t Write(const void* data, size_t size, size_t count);
    // Byte position, or -1.
    long Tell();
    // Origin 0 start, 1 current, 2 end; false for a failed seek or another origin.
    bool Seek(long offset, int origin);
    // Length in bytes, or -1; the position is kept. A read-only file answers the length it had
    // when it was opened.
    long Size();
    // The file's last-write time when it was opened (nanoseconds since 1970); 0 when nothing is open.
    int64_t WriteTime() const { return IsOpen() ? m_write_time : 0; }

private:
    size_t ReadText(unsigned char* out, size_t wanted);
    size_t ReadDescriptor(unsigned char* out, size_t wanted);
    bool SeekDescriptor(long offset, int origin);
    char* Buffer();

    static constexpr size_t kBufferSize = 4096;

    FILE* m_file = nullptr;            // a C stream, or
    int m_fd = -1;                     // a regular file read in binary through its descriptor
    std::unique_ptr<char[]> m_buffer;  // the stream's or the descriptor's buffer, kept for the next open
    // The descriptor's reading: the buffered bytes [m_buffered_at, m_buffered_end) end at file offset m_offset.
    size_t m_buffered_at = 0;
    size_t m_buffered_end = 0;
    long m_offset = 0;
    bool m_at_end = false;  // a read met the end: later reads give nothing until a seek, as a C stream's
    bool m_failed = false;  // a read failed or a write was tried: Close answers false, as for a C stream
    bool m_binary = false;
    bool m_read_only = false;  // opened with "r" or "rb"
    int64_t m_write_time = 0;  // of the open file, taken when it was opened
    long m_opened_size = -1;   // a read-only regular file's length when it was opened, else -1
};
