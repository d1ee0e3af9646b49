#include "foundation/os/host_path.h"

#include <strings.h>

#include <dirent.h>
#include <sys/stat.h>

namespace {
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals name ignoring letter case, or name.
std::string MatchComponent(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return name;
    std::string best;
    while (struct dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0 && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    closedir(dir);
    return best.empty() ? name : best;
}
}  // namespace

std::string HostPath(const char* path)
{
    std::string out;
    if (!path)
        return out;
    const char* p = path;
    if (IsSeparator(*p)) {
        out = "/";
        while (IsSeparator(*p))
            ++p;
    }
    bool resolving = true;  // false once a component does not exist
    while (*p) {
        const char* end = p;
        while (*end && !IsSeparator(*end))
            ++end;
        std::string name(p, end);
        std::string folder = out;
        if (!folder.empty() && folder.back() == '/' && folder.size() > 1)
            folder.pop_back();
        if (resolving && name != "." && name != "..") {
            std::string exact = out + name;
            if (!Exists(exact))
                name = MatchComponent(folder, name);
            resolving = Exists(out + name);
        }
        out += name;
        if (*end)
            out += '/';
        p = end;
        while (IsSeparator(*p))
            ++p;
    }
    return out;
}

std::string HostPathNoTrailing(const char* path)
{
    std::string out = HostPath(path);
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}
