// Path helpers in the engine's own path form (backslashes, an optional drive,
// letter case ignored where names are compared), and the two small file
// writers of the common layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// True when the file can be opened for reading.
bool FileExists(const char* path);
// The low byte; the low then the high byte → true when written.
bool FileWriteU8(FILE* file, uint32_t value);
bool FileWriteU16(FILE* file, uint32_t value);

// Rewrites the path (a buffer of `size` bytes) as its drive, folder and file name followed by the text in
// place of the extension → false (path unchanged) when the result does not fit.
bool PathReplaceExt(char* path, size_t size, const char* ext);
// The extension with its dot; the drive and folder; the file name with or without its extension.
std::string PathGetExt(const char* path);
std::string PathGetDir(const char* path);
std::string PathGetFileName(const char* path, bool with_ext);
// The folder part of the path relative to the base; empty when the base does not occur.
std::string RelativeDir(const char* path, const char* base);
// The name hash of a path (the texture cache and packed material maps key files by it, with the
// pattern "DATA\\TEXTURES"): with both normalised, NameCrc of the path from the pattern's first
// occurrence to its end, else NameCrc of the file name without extension XOR NameCrc of the
// extension with its dot (the folder and drive do not count).
uint32_t PathHash(const char* path, const char* pattern);
// The same of a path and pattern already normalised (NormalizePath).
uint32_t NormalizedPathHash(const std::string& full, std::string_view root);
