// CMemoryFileSystem: a read-only file system of byte strings kept in memory,
// for fuzz targets and benchmarks that hand data to readers without touching
// the disk. Mounted into a CMultiFileSystem (Mount) it serves every reader
// that goes through the core's file system. Names match without regard to
// letter case or separator style, as in an archive.
#pragma once

#include "foundation/filesystem/file_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

class CMemoryFileSystem : public CFileSystem {
public:
    CMemoryFileSystem() : CFileSystem(nullptr) {}

    // Puts the bytes under the path (replacing what was there); open handles keep their copy.
    void SetFile(const std::string& path, std::string bytes) { m_files[Key(path)] = std::move(bytes); }

    int Init(const char*) override { return 1; }
    void Shutdown() override { m_files.clear(); }
    const char* GetName() override { return "MemoryFileSystem"; }
    int IsArchive() override { return 1; }
    FSHandle Open(const char* path, const char* mode) override
    {
        // Read-only: a mode that would write finds nothing.
        const bool reads = mode && !std::strpbrk(mode, "wa+");
        auto found = path && reads ? m_files.find(Key(path)) : m_files.end();
        return found == m_files.end() ? nullptr : new t_file(found->second);
    }
    int FileExists(const char* path) override { return path && m_files.count(Key(path)) ? 1 : 0; }
    int Close(FSHandle file) override
    {
        delete file;
        return 1;
    }
    long Tell(FSHandle file) override { return file ? long(Of(file).position) : -1; }
    long Size(FSHandle file) override { return file ? long(Of(file).bytes.size()) : -1; }
    int Seek(FSHandle file, long offset, int origin) override
    {
        if (!file || origin < 0 || origin > 2)
            return 0;
        t_file& f = Of(file);
        const long base = origin == 0 ? 0 : origin == 1 ? long(f.position) : long(f.bytes.size());
        if (offset < -base || base + offset > long(f.bytes.size()))
            return 0;
        f.position = size_t(base + offset);
        return 1;
    }
    int Rewind(FSHandle file) override { return Seek(file, 0, 0); }
    size_t Read(void* buffer, size_t size, size_t count, FSHandle file) override
    {
        if (!file || size == 0)
            return 0;
        t_file& f = Of(file);
        const size_t items = std::min(count, (f.bytes.size() - f.position) / size);
        std::memcpy(buffer, f.bytes.data() + f.position, items * size);
        f.position += items * size;
        return items;
    }
    size_t Write(const void*, size_t, size_t, FSHandle) override { return 0; }
    int IsBinary(FSHandle) override { return 1; }
    // Lists nothing: readers here open their files by name.
    int FindFiles(const char*, CNameList&, int) override { return 1; }

private:
    struct t_file : t_fs_file {
        explicit t_file(std::string data) : bytes(std::move(data)) {}
        std::string bytes;
        size_t position = 0;
    };

    static t_file& Of(FSHandle file) { return *static_cast<t_file*>(file); }
    static std::string Key(std::string path)
    {
        for (char& c : path)
            c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
        return path;
    }

    std::map<std::string, std::string> m_files;
};
