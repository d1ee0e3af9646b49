/*
 * Pure text work on paths and wildcards, with no access to the file system. Both slash forms count
 * as separators when a path is split, and NormalizePath brings a path to upper case with
 * backslashes so that plain comparison and hashing ignore those differences.
 */
#include "foundation/common/path_text.h"

namespace {

// Changes only a to z, whatever the locale; other bytes pass through.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

} // namespace

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Upper(c);
    return out;
}

std::string NormalizePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    char prev = 0;
    for (char c : path) {
        bool sep = c == '\\' || c == '/';
        // Compares with the previous input character, not the converted one: a//b becomes A\B.
        if (!(sep && c == prev))
            out += sep ? '\\' : Upper(c);
        prev = c;
    }
    return out;
}

bool WildcardMatch(const char* pattern, const char* text)
{
    // Iterative matcher with back-tracking to the last star only: linear in
    // practice and never recursive, whatever the pattern.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star) {
            // On a mismatch the last star takes one more character and matching restarts after it.
            // For *ab on aab, the star first takes nothing, b fails against the second a, then the
            // star takes one a and the rest matches.
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest, so a* accepts a.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

bool IsWindowsDrivePath(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

t_path_parts SplitPath(std::string_view path)
{
    t_path_parts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    // The last separator stays with the folder, so drive, dir, name and ext joined give the input
    // again: C:\d\f.txt splits into C:, \d\, f and .txt.
    size_t cut = path.find_last_of("\\/");
    if (cut != std::string_view::npos) {
        parts.dir = std::string(path.substr(0, cut + 1));
        path.remove_prefix(cut + 1);
    }
    // Searched after the folder is cut off, so a dot in a folder name does not count. A name such
    // as .cfg is all extension and leaves the name empty.
    size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        parts.ext = std::string(path.substr(dot));
        path = path.substr(0, dot);
    }
    parts.name = std::string(path);
    return parts;
}

std::string ReplaceExtension(std::string_view path, const char* extension)
{
    // SplitPath's parts without making them: the extension starts at the last dot of the file name.
    const size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    const size_t cut = path.find_last_of("\\/");
    // A separator inside the two drive characters is not a folder end, just as SplitPath removes
    // the drive before it looks for one.
    const size_t name = cut != std::string_view::npos && cut >= drive ? cut + 1 : drive;
    const size_t dot = path.rfind('.');
    // For a.b\file the dot lies before the name, so nothing is cut and .txt gives a.b\file.txt.
    std::string out(path.substr(0, dot != std::string_view::npos && dot >= name ? dot : path.size()));
    // The extension must not be null, and it brings its own dot.
    out += extension;
    return out;
}
