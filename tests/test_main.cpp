// Entry of every test program: sets up the process as the program's own
// start-up would, then runs the GoogleTest cases. The user folder of the
// process is a temporary folder of its own (removed at the end), so that
// nothing a test writes there (profiles, saves) reaches the real one; a test
// that needs another still scopes the variables itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-user-XXXXXX").string();
    const char* user = mkdtemp(pattern.data());
    if (user) {
        setenv("XDG_DATA_HOME", user, 1);
        unsetenv("HOMEDRIVE");
    }
    const int result = RUN_ALL_TESTS();
    if (user) {
        std::error_code ignored;
        std::filesystem::remove_all(user, ignored);
    }
    return result;
}
