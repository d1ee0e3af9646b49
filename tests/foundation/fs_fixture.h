// Test fixtures for the file systems: a temporary folder that is removed
// afterwards, files written into it and ZIP archives.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Makes a ZIP archive at the host path (tests/support/foundation/zip_writer.cpp,
// in the foundation_test_support library). True on success.
bool MakeZip(const std::string& archive, const std::vector<t_member>& members);

} // namespace fixture
