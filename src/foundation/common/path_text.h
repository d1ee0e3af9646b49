// Path texts in the engine's own form: backslash separators, letter case
// ignored. Normalising, splitting and wildcard matching of such texts.
#pragma once
#include <string>
#include <string_view>

// Upper-case copy in which '/' becomes '\' and a separator that repeats the
// one before it (the same character in the source) is dropped.
std::string NormalizePath(std::string_view path);

// Upper-case copy of a text (a-z only).
std::string UpperCase(std::string_view text);

// True when the whole text matches the pattern: '*' matches any run of
// characters, '?' any one character. Letter case counts.
bool WildcardMatch(const char* pattern, const char* text);

// True for a Windows drive path ("C:..."), which names nothing on this host.
bool IsWindowsDrivePath(std::string_view path);

// The parts of a path: drive ("C:"), folder (with its trailing separator),
// file name and extension (with its dot). Either separator splits.
struct t_path_parts {
    std::string drive, dir, name, ext;
};
t_path_parts SplitPath(std::string_view path);

// The path with its extension (if any) replaced by the given one (with its dot).
std::string ReplaceExtension(std::string_view path, const char* extension);
