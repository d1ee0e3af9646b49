/*
 * Spawns a child with its standard streams on pipes and passes its output on in chunks from one
 * reader thread. Open sets up the pipes and the child before it starts the reader, which from then
 * on has m_child and the pipe ends to itself until the owner has joined it. Close runs on both
 * sides, told apart by t_reader_of: the reader calls it as it ends, the owner to signal, join and
 * clear what is left. Children still running then go to a process-wide list that later Open and
 * Close calls reap.
 */
#include "foundation/os/redir.h"

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "foundation/os/command_line.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
const int kChunkSize = 255;
const int kStopTimeoutMs = 5000;

// The CRedir whose reader runs on this thread, if any.
thread_local const CRedir* t_reader_of = nullptr;

// Children that were still running when their CRedir closed; reaped later.
std::mutex g_pending_mutex;
std::vector<pid_t> g_pending_children;

void ReapPendingChildren()
{
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    for (size_t i = 0; i < g_pending_children.size();) {
        // 0 means the child still runs; its pid (just reaped) or -1 (nothing to wait for) takes it
        // off the list. The last entry fills the gap and i stays put, so that the moved entry is
        // checked too.
        pid_t reaped = waitpid(g_pending_children[i], nullptr, WNOHANG);
        if (reaped == 0) {
            ++i;
        } else {
            g_pending_children[i] = g_pending_children.back();
            g_pending_children.pop_back();
        }
    }
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}
}  // namespace

CRedir::~CRedir()
{
    Close();
}

void CRedir::OnOutput(const char* text)
{
    // The "%s" keeps percent signs in the child's output from being read as conversions.
    DebugPrintf("%s", text);
}

void CRedir::OnError(const char* text)
{
    DebugPrintf("%s", text);
}

int CRedir::Write(const char*)
{
    CV_ASSERT(!"writing to a child's input is not supported");
    return 0;
}

int CRedir::Open(const char* command_line)
{
    Close();
    ReapPendingChildren();

    int error = 0;
    int out_pipe[2] = {-1, -1};
    int in_pipe[2] = {-1, -1};
    std::vector<std::string> args = SplitCommandLine(command_line);
    if (args.empty())
        error = EINVAL;
    if (!error && (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0 ||
                   pipe2(m_wake, O_CLOEXEC) != 0))
        error = errno;
    if (!error) {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 clears close-on-exec on the copies, so streams 0 to 2 survive the exec although the
        // pipes were made with O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
        // The child gets its three standard streams and no other descriptor of ours.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t child = 0;
        error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (!error)
            m_child = child;
    }
    // The child holds its own copies of its ends.
    CloseFd(out_pipe[1]);
    CloseFd(in_pipe[0]);
    // Stored even after a failure, so that the Close below releases them.
    m_stdout_read = out_pipe[0];
    m_stdin_write = in_pipe[1];

    if (!error) {
        m_reader_done = false;
        try {
            m_thread = std::thread(&CRedir::ReaderMain, this);
        } catch (const std::system_error& failure) {
            error = failure.code().value();
        }
    }
    if (!error)
        return 1;

    char text[64];
    // An empty command line gives EINVAL, 22 on Linux, which prints as 16 in hexadecimal.
    std::snprintf(text, sizeof(text), "Redirect console error: %x\r\n", static_cast<unsigned>(error));
    OnError(text);
    Close();
    // Set last, because OnError and Close may change errno.
    errno = error;
    return 0;
}

void CRedir::Close()
{
    bool from_reader = t_reader_of == this;
    if (!from_reader && m_thread.joinable()) {
        char stop = 1;
        // The reader polls m_wake[0] and stops once the byte is there, without draining the output
        // pipe.
        if (write(m_wake[1], &stop, 1) != 1)
            DebugPrintf("CRedir::Close: cannot signal the reader\n");
        std::unique_lock<std::mutex> lock(m_reader_mutex);
        if (!m_reader_ended.wait_for(lock, std::chrono::milliseconds(kStopTimeoutMs),
                                     [this] { return m_reader_done; })) {
            // Unlocked first, as the reader needs this mutex to set m_reader_done and could not
            // finish while OnError runs.
            lock.unlock();
            // A thread is never terminated from outside: report it and wait on.
            OnError("The redir thread is dead\r\n");
        }
    }
    if (!from_reader && m_thread.joinable())
        m_thread.join();
    ClosePipes();
    ReleaseChild();
    // The reader leaves the wake pipe open because the owner may be about to write to it; the
    // owner closes it after the join.
    if (!from_reader) {
        CloseFd(m_wake[0]);
        CloseFd(m_wake[1]);
        ReapPendingChildren();
    }
}

int CRedir::Wait()
{
    // A thread cannot join itself, so a handler calling this on the reader thread gets its answer
    // at once.
    if (t_reader_of != this && m_thread.joinable())
        m_thread.join();
    return 1;
}

void CRedir::ClosePipes()
{
    CloseFd(m_stdout_read);
    CloseFd(m_stdin_write);
}

void CRedir::ReleaseChild()
{
    if (m_child > 0 && waitpid(m_child, nullptr, WNOHANG) == 0) {
        std::lock_guard<std::mutex> lock(g_pending_mutex);
        g_pending_children.push_back(m_child);
    }
    m_child = 0;
}

bool CRedir::ChildEnded()
{
    if (m_child <= 0)
        return true;
    if (waitpid(m_child, nullptr, WNOHANG) == 0)
        return false;
    // The system may reuse a reaped pid, so it must not be waited for again.
    m_child = 0;
    return true;
}

int CRedir::ReadStep()
{
    for (;;) {
        int available = 0;
        if (ioctl(m_stdout_read, FIONREAD, &available) != 0)
            break;
        // No bytes can mean a quiet child or a closed pipe; a hang-up without POLLIN marks the
        // closed one.
        if (available <= 0) {
            pollfd hang_up = {m_stdout_read, POLLIN, 0};
            if (poll(&hang_up, 1, 0) > 0 && !(hang_up.revents & POLLIN) &&
                (hang_up.revents & (POLLHUP | POLLERR)))
                return 0;
            return 1;
        }
        char chunk[kChunkSize + 1];
        // 600 waiting bytes arrive as chunks of 255, 255 and 90; the spare byte of chunk holds the
        // terminator.
        ssize_t got = read(m_stdout_read, chunk, available < kChunkSize ? available : kChunkSize);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        chunk[got] = 0;
        OnOutput(chunk);
    }
    OnError("Read stdout pipe error\r\n");
    return -1;
}

void CRedir::ReaderMain()
{
    t_reader_of = this;
    int state = ReadStep();
    while (state == 1) {
        pollfd waits[2] = {{m_stdout_read, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(waits, 2, m_wait_ms) < 0 && errno != EINTR)
            break;
        if (waits[1].revents)
            break;
        // The child may have written between the last read and its end, hence one more pass.
        // Stopping here also ends the reader when a grandchild still holds the pipe open.
        if (ChildEnded()) {
            ReadStep();
            break;
        }
        state = ReadStep();
    }
    Close();
    t_reader_of = nullptr;
    // Set after Close, so that an owner woken by it finds the reader's clean-up done.
    std::lock_guard<std::mutex> lock(m_reader_mutex);
    m_reader_done = true;
    m_reader_ended.notify_all();
}
