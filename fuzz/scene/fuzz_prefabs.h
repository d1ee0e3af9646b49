// What the scene's fuzz targets share of prefabs: the placeholder prefab (a
// plain helper) written into a fuzz process's data folder, so that every
// prefab the fuzzed bytes name falls back to it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

inline constexpr char kFuzzPlaceholderPrefab[] =
    "15 \"helper\" 26 0 4 2 \"CHelperObject\" 0 \"CSceneObject\" 0 \"CLayerObject\" 0 \"CBaseObject\" 0 "
    "\"CSerializableObject\" 0 \"CFactoryObject\" 0 \"default_layer\" \"PREFAB_NOT_LOADED\" 0 0 0 0 0 "
    "1 0 0 0 0 1 0 0 0 0 1 0 0 0\n";

// Writes the placeholder to DATA/PREFABS/SYSTEM/PREFAB_NOT_LOADED.DEF of the folder.
inline void WriteFuzzPlaceholderPrefab(const std::string& folder)
{
    const std::filesystem::path file = std::filesystem::path(folder) / "DATA/PREFABS/SYSTEM/PREFAB_NOT_LOADED.DEF";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << kFuzzPlaceholderPrefab;
}
