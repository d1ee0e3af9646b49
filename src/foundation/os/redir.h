// CRedir: runs a program as a child process with its standard input and
// output on pipes, and hands everything it writes to OnOutput from a reader
// thread of its own while it runs. The usual sequence is Open, Wait, Close,
// then use what the handlers collected. Closing never terminates the child.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>

class CRedir {
public:
    CRedir() = default;
    CRedir(const CRedir&) = delete;
    CRedir& operator=(const CRedir&) = delete;
    // Closes. A subclass whose handlers use its own members calls Close in its
    // own destructor, so that the reader has ended before they go.
    virtual ~CRedir();

    // A chunk of the child's output (at most 255 bytes, zero-terminated), on
    // the reader thread; by default written to the debugger output.
    virtual void OnOutput(const char* text);
    // An error text, on the reader thread or in Open; the same default.
    virtual void OnError(const char* text);
    // Closes, then starts the program of the command line (split into
    // arguments, never through a shell) and its reader; 1 on success, else 0
    // after "Redirect console error: %x\r\n" with the system error code.
    virtual int Open(const char* command_line);
    // Stops and joins the reader (from the reader itself: only releases the
    // pipes) and releases the child without waiting for it. Idle: nothing.
    virtual void Close();
    // Waits until the reader has ended (child ended and drained, or stopped); 1.
    virtual int Wait();
    // Writing to the child's input is not supported: asserts and returns 0.
    virtual int Write(const char* text);

    // How long the reader waits for output before checking the child again, in ms.
    int m_wait_ms = 100;

private:
    void ReaderMain();
    // Passes what the pipe holds to OnOutput: 1 while the pipe is open, 0 when
    // the child has closed it, -1 on a read error.
    int ReadStep();
    // True when the child has ended (it is then reaped).
    bool ChildEnded();
    void ReleaseChild();
    void ClosePipes();

    std::thread m_thread;
    std::mutex m_reader_mutex;
    std::condition_variable m_reader_ended;
    bool m_reader_done = false;
    int m_wake[2] = {-1, -1};  // the owner writes one byte to stop the reader
    int m_stdin_write = -1;
    int m_stdout_read = -1;
    pid_t m_child = 0;
};
