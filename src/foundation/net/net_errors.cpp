/*
 * Translates host errno values to classic socket error numbers, and those numbers to message
 * texts, by searching two constant tables from the front. The two steps are independent: a number
 * can come out of the first table and have no entry in the second. NetCurrentErrorText chains both
 * for the calling thread's errno.
 */
#include "foundation/net/net_errors.h"

#include <cerrno>

namespace {

struct t_errno_code {
    int error;
    int code;
};

// Several errno values may share one number: EINPROGRESS and EALREADY both give 10036, so the
// translation cannot be reversed. Some numbers here have no text below; ECONNREFUSED gives 10061,
// which NetErrorText turns into "Unknown".
constexpr t_errno_code c_errno_codes[] = {
    {EINTR, 10004},        {EFAULT, 10014},       {EINVAL, 10022},
    {EAGAIN, 10035},       {EINPROGRESS, 10036},  {EALREADY, 10036},
    {ENOTSOCK, 10038},     {EBADF, 10038},        {EMSGSIZE, 10040},
    {EOPNOTSUPP, 10045},   {ENETDOWN, 10050},     {ENETRESET, 10052},
    {ECONNRESET, 10054},   {EISCONN, 10056},      {ESHUTDOWN, 10058},
    {EPIPE, 10058},        {ETIMEDOUT, 10060},    {EACCES, 10013},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051},
    {ECONNABORTED, 10053}, {ENOBUFS, 10055},      {ENOTCONN, 10057},
    {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
};

struct t_code_text {
    int code;
    const char* text;
};

// Each text ends in a space, which ends up in messages formatted with it. No errno value leads to
// 10093; its text is found only by asking for that number directly.
constexpr t_code_text c_code_texts[] = {
    {10004, "The (blocking) call was canceled through WSACancelBlockingCall. "},
    {10014, "The buf or from parameters are not part of the user address space, or the fromlen "
            "parameter is too small to accommodate the peer address. "},
    {10022, "The socket has not been bound with bind, or an unknown flag was specified, or MSG_OOB "
            "was specified for a socket with SO_OOBINLINE enabled, or (for byte stream-style "
            "sockets only) len was zero or negative. "},
    {10035, "The socket is marked as nonblocking and the recvfrom operation would block. "},
    {10036, "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still "
            "processing a callback function. "},
    {10038, "The descriptor is not a socket. "},
    {10040, "The message was too large to fit into the specified buffer and was truncated. "},
    {10045, "MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, "
            "out-of-band data is not supported in the communication domain associated with this "
            "socket, or the socket is unidirectional and supports only send operations. "},
    {10050, "The network subsystem has failed. "},
    {10052, "The connection has been broken due to the \"keep-alive\" activity detecting a failure "
            "while the operation was in progress. "},
    {10054, "The virtual circuit was reset by the remote side executing a \"hard\" or \"abortive\" "
            "close. The application should close the socket as it is no longer usable. On a UDP "
            "datagram socket this error would indicate that a previous send operation resulted "
            "in an ICMP \"Port Unreachable\" message. "},
    {10056, "The socket is connected. This function is not permitted with a connected socket, "
            "whether the socket is connection-oriented or connectionless. "},
    {10058, "The socket has been shut down; it is not possible to recvfrom on a socket after "
            "shutdown has been invoked with how set to SD_RECEIVE or SD_BOTH. "},
    {10060, "The connection has been dropped, because of a network failure or because the system "
            "on the other end went down without notice. "},
    {10093, "A successful WSAStartup must occur before using this function. "},
};

}  // namespace

int NetErrorCodeFromErrno(int error)
{
    for (const t_errno_code& entry : c_errno_codes)
        if (entry.error == error)
            return entry.code;
    // This fallback must stay out of the text table, so that an unmapped errno value is shown as
    // "Unknown".
    return 10000;
}

const char* NetErrorText(int code)
{
    for (const t_code_text& entry : c_code_texts)
        if (entry.code == code)
            return entry.text;
    return "Unknown";
}

const char* NetCurrentErrorText()
{
    // Other library calls may change errno, so this must run right after the failed call, before
    // any cleanup such as closing the socket.
    return NetErrorText(NetErrorCodeFromErrno(errno));
}
