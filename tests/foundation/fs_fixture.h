// Test fixtures for the file systems: a temporary folder that is removed
// afterwards, files written into it and ZIP archives made by Python's zipfile.
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fixture {

// A fresh folder under the system's temporary folder; removed with its contents.
class TempDir {
public:
    TempDir()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-XXXXXX").string();
        m_path = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }
    // The folder with a trailing '/', as a root folder is given.
    std::string Root() const { return m_path + "/"; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

private:
    std::string m_path;
};

// Writes the bytes to a host path, creating its folders.
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One archive member: its stored name, its bytes and the method
// ("stored", "deflated" or "bzip2").
struct t_member {
    std::string name, data, method = "deflated";
};

// Makes a ZIP archive at the host path with Python's zipfile. True on success.
inline bool MakeZip(const std::string& archive, const std::vector<t_member>& members)
{
    std::string list = archive + ".members";
    {
        // name, method and byte count on one line, then the bytes.
        std::ofstream out(list, std::ios::binary);
        for (const t_member& m : members)
            out << m.name << '\n' << m.method << '\n' << m.data.size() << '\n' << m.data;
    }
    static const char* kScript =
        "import sys, zipfile\n"
        "methods = {'stored': zipfile.ZIP_STORED, 'deflated': zipfile.ZIP_DEFLATED, 'bzip2': zipfile.ZIP_BZIP2}\n"
        "src = open(sys.argv[2], 'rb')\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    while True:\n"
        "        name = src.readline()\n"
        "        if not name: break\n"
        "        method = src.readline().strip().decode()\n"
        "        size = int(src.readline())\n"
        "        info = zipfile.ZipInfo(name[:-1].decode())\n"
        "        info.compress_type = methods[method]\n"
        "        z.writestr(info, src.read(size))\n";
    std::vector<std::string> args = {"python3", "-c", kScript, archive, list};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    waitpid(pid, &status, 0);
    std::remove(list.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace fixture
