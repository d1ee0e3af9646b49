// The data folder of one fuzz process: made once, removed at exit. The inputs
// of the definition targets are written into it as files, so it is made on
// the system's memory-backed file system (/dev/shm) when there is one, else
// under the temporary folder. The path text is never freed, so that the exit
// handler can still read it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

inline std::string*& FuzzDataFolderSlot()
{
    static std::string* folder = nullptr;
    return folder;
}

// The folder (named from the prefix), made on the first call. Without a place for it the process
// cannot fuzz: it aborts.
inline const std::string& FuzzDataFolder(const char* prefix)
{
    std::string*& folder = FuzzDataFolderSlot();
    if (folder)
        return *folder;
    std::error_code ec;
    std::string made;
    for (const std::filesystem::path& parent : {std::filesystem::path("/dev/shm"), std::filesystem::temp_directory_path(ec)}) {
        std::string templ = (parent / (std::string(prefix) + "-XXXXXX")).string();
        if (!parent.empty() && mkdtemp(templ.data())) {
            made = templ;
            break;
        }
    }
    if (made.empty())
        std::abort();
    folder = new std::string(made);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*FuzzDataFolderSlot(), ignored);
    });
    return *folder;
}

// Writes the bytes to the path relative to the folder, making its parent folders.
inline void WriteFuzzFile(const std::string& folder, const char* relative_path, const void* bytes, size_t size)
{
    const std::filesystem::path file = std::filesystem::path(folder) / relative_path;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(bytes), std::streamsize(size));
}

// The folder, with the fixed text written to the relative path when it is made.
inline const std::string& FuzzDataFolder(const char* prefix, const char* fixed_path, const char* fixed_text)
{
    const bool made = FuzzDataFolderSlot() != nullptr;
    const std::string& folder = FuzzDataFolder(prefix);
    if (!made)
        WriteFuzzFile(folder, fixed_path, fixed_text, std::char_traits<char>::length(fixed_text));
    return folder;
}
