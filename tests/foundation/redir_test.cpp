/*
 * Checks how a command line is split into arguments and how CRedir runs a program and passes on
 * its output. Open starts the child, a reader hands its text to OnOutput, and Wait must come
 * before the collected chunks are read. Close stops the reader, after which the object can be
 * opened again. The tests start real programs such as printf, sh and ls.
 */
#include "foundation/os/command_line.h"
#include "foundation/os/redir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {
// Collects the chunks and errors; the main thread reads them after Wait.
class CCollector : public CRedir {
public:
    // Closing here stops the reader while the vectors and overrides still exist; in the base
    // destructor it would be too late.
    ~CCollector() override { Close(); }
    void OnOutput(const char* text) override { m_chunks.emplace_back(text); }
    void OnError(const char* text) override { m_errors.emplace_back(text); }

    std::vector<std::string> m_chunks;
    std::vector<std::string> m_errors;
};
}  // namespace

TEST(CommandLine, SplitsLikeTheToolsExpect)
{
    // Backslashes are special only before a quote: a\\b keeps both, \" gives a plain quote, and a
    // doubled one before a closing quote gives one. An empty pair of quotes is still an argument.
    const struct {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"tool  a\tb", {"tool", "a", "b"}},
        {"\"C:\\Program Files\\t.exe\" \"x y\"", {"C:\\Program Files\\t.exe", "x y"}},
        {"t a\\\\b \\\"q\\\" \"e\\\\\"", {"t", "a\\\\b", "\"q\"", "e\\"}},
        {"t \"\" x", {"t", "", "x"}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Redir, OutputArrivesInChunksOfAtMost255Bytes)
{
    CCollector redir;
    ASSERT_EQ(redir.Open("printf %01000d 0"), 1);
    EXPECT_EQ(redir.Wait(), 1);
    redir.Close();
    std::string all;
    for (const std::string& chunk : redir.m_chunks) {
        EXPECT_LE(chunk.size(), 255u);
        all += chunk;
    }
    EXPECT_EQ(all, std::string(1000, '0'));
    // printf pads the 0 to 1000 digits, and 1000 bytes at 255 a chunk need at least four.
    EXPECT_GE(redir.m_chunks.size(), 4u);
    EXPECT_TRUE(redir.m_errors.empty());
}

TEST(Redir, ErrorOutputAndSilentChildren)
{
    CCollector redir;
    ASSERT_EQ(redir.Open("sh -c \"echo to-stderr 1>&2\""), 1);
    redir.Wait();
    std::string all;
    for (const std::string& chunk : redir.m_chunks)
        all += chunk;
    // The child's standard error arrives through OnOutput; OnError is for failures of the
    // redirection itself.
    EXPECT_EQ(all, "to-stderr\n");

    CCollector quiet;
    ASSERT_EQ(quiet.Open("true"), 1);
    EXPECT_EQ(quiet.Wait(), 1);
    EXPECT_TRUE(quiet.m_chunks.empty());
}

TEST(Redir, MissingProgramIsReported)
{
    CCollector redir;
    EXPECT_EQ(redir.Open("no-such-program-of-corvane --flag"), 0);
    ASSERT_EQ(redir.m_errors.size(), 1u);
    // 2 is ENOENT, no such file.
    EXPECT_EQ(redir.m_errors[0], "Redirect console error: 2\r\n");
    EXPECT_EQ(redir.Open(""), 0);
    redir.Close();
    redir.Close();
}

TEST(Redir, CloseDoesNotWaitForASilentChild)
{
    CCollector redir;
    ASSERT_EQ(redir.Open("sleep 30"), 1);
    auto start = std::chrono::steady_clock::now();
    redir.Close();
    // The child sleeps on; only the reader had to stop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(redir.m_errors.empty());
    ASSERT_EQ(redir.Open("printf again"), 1);  // reusable after closing
    redir.Wait();
    ASSERT_EQ(redir.m_chunks.size(), 1u);
    EXPECT_EQ(redir.m_chunks[0], "again");
}

TEST(Redir, ChildGetsOnlyItsStandardStreams)
{
    int null_fd = open("/dev/null", O_RDONLY);
    // F_DUPFD picks the lowest free descriptor from 40 up and leaves close-on-exec off, so a plain
    // fork and exec would pass it on.
    int leaked = fcntl(null_fd, F_DUPFD, 40);  // inheritable on purpose, above the child's own
    close(null_fd);
    ASSERT_GE(leaked, 40);
    CCollector redir;
    ASSERT_EQ(redir.Open("ls /proc/self/fd"), 1);
    redir.Wait();
    close(leaked);
    std::string all;
    for (const std::string& chunk : redir.m_chunks)
        all += chunk;
    EXPECT_EQ(all.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << all;
    // rfind from position 0 tests the start of the text. ls may list a further descriptor, the one
    // it reads the folder with.
    EXPECT_EQ(all.rfind("0\n1\n2\n", 0), 0u) << all;
}
