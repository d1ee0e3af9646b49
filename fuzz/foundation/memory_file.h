// Fuzz input as a file: an anonymous in-memory file reached by its path.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CMemoryFile {
public:
    CMemoryFile(const uint8_t* data, size_t size) : m_fd(memfd_create("fuzz", 0))
    {
        size_t done = 0;
        while (m_fd >= 0 && done < size) {
            ssize_t n = write(m_fd, data + done, size - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }
    ~CMemoryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};
