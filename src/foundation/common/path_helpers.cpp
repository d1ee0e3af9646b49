/*
 * Small file and path helpers, most of which cut a path with SplitPath and join the wanted parts
 * again. Opening a file goes through HostPath, while the others work on the text alone. PathHash
 * normalises both texts and leaves the hashing to NormalizedPathHash, which callers with
 * normalised texts can use directly.
 */
#include "foundation/common/path_helpers.h"

#include "foundation/common/path_text.h"
#include "foundation/os/dir.h"
#include "foundation/os/host_path.h"
#include "foundation/strings/crc32.h"

#include <cstring>

bool FileExists(const char* path)
{
    if (!path)
        return false;
    FILE* file = fopen(HostPath(path).c_str(), "rb");
    if (!file)
        return false;
    fclose(file);
    return true;
}

bool FileWriteU8(FILE* file, uint32_t value) { return fputc(int(value & 255), file) != EOF; }

// 0x1234 is written as 0x34, then 0x12; if the first byte fails, the second is not tried.
bool FileWriteU16(FILE* file, uint32_t value) { return FileWriteU8(file, value) && FileWriteU8(file, value >> 8); }

bool PathReplaceExt(char* path, size_t size, const char* ext)
{
    t_path_parts parts = SplitPath(path);
    // A null extension removes the old one.
    std::string result = parts.drive + parts.dir + parts.name + (ext ? ext : "");
    // The terminator needs a byte too: a result of 8 characters fits only from size 9 up.
    if (result.size() >= size)
        return false;
    memcpy(path, result.c_str(), result.size() + 1);
    return true;
}

std::string PathGetExt(const char* path) { return SplitPath(path).ext; }

std::string PathGetDir(const char* path)
{
    t_path_parts parts = SplitPath(path);
    return parts.drive + parts.dir;
}

std::string PathGetFileName(const char* path, bool with_ext)
{
    t_path_parts parts = SplitPath(path);
    return with_ext ? parts.name + parts.ext : parts.name;
}

std::string RelativeDir(const char* path, const char* base)
{
    std::string relative;
    if (!MakeRelativePath(path, base, relative))
        return std::string();
    return SplitPath(relative).dir;
}

uint32_t PathHash(const char* path, const char* pattern)
{
    return NormalizedPathHash(NormalizePath(path ? path : ""), NormalizePath(pattern ? pattern : ""));
}

uint32_t NormalizedPathHash(const std::string& full, std::string_view root)
{
    // find would report an empty root at position 0, so it is treated as not found and the name
    // and extension are hashed instead.
    size_t at = root.empty() ? std::string::npos : full.find(root);
    // For C:\GAME\DATA\TEXTURES\A.TGA and the root DATA\TEXTURES, the hashed text is
    // DATA\TEXTURES\A.TGA, wherever the game folder lies.
    if (at != std::string::npos)
        return NameCrc(full.c_str() + at);
    t_path_parts parts = SplitPath(full);
    return NameCrc(parts.name.c_str()) ^ NameCrc(parts.ext.c_str());
}
