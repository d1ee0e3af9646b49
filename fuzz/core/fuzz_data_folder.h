// The data folder of one fuzz process: made once under the temporary folder
// with one fixed file in it, removed at exit. The path text is never freed,
// so that the exit handler can still read it.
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

// The folder (named from the prefix); the first call makes it and writes the fixed text to the
// relative path inside it. Without a temporary folder the process cannot fuzz: it aborts.
inline const std::string& FuzzDataFolder(const char* prefix, const char* fixed_path, const char* fixed_text)
{
    std::string*& folder = FuzzDataFolderSlot();
    if (folder)
        return *folder;
    std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(templ.data()))
        std::abort();
    folder = new std::string(templ);
    const std::filesystem::path fixed = std::filesystem::path(templ) / fixed_path;
    std::filesystem::create_directories(fixed.parent_path());
    std::ofstream(fixed, std::ios::binary) << fixed_text;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(*FuzzDataFolderSlot(), ec);
    });
    return *folder;
}
