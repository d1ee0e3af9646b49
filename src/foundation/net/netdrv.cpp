/*
 * Implements blocking outgoing TCP connections and a listener that serves its clients one after
 * another. PrepareListener opens the sockets and sets the shared state, then ListenLoop runs on a
 * new thread or on the caller's, accepting a client and passing its bytes to the callback through
 * ServeClient. Both wait in WaitReadable, which also watches a wake pipe, so StopListening can end
 * them at any wait. The sockets and the callback are released only after the loop has ended, and a
 * new listener can start only after that release.
 */
#include "foundation/net/netdrv.h"

#include "foundation/net/net_errors.h"
#include "foundation/net/net_settings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

constexpr const char* c_connect_label = "CNetDrv::EstablishConnection():";
constexpr const char* c_listen_label = "CNetDrv::Listen():";
constexpr const char* c_send_label = "CNetDrv::Send():";
constexpr const char* c_receive_label = "CNetDrv::Receive():";
constexpr const char* c_worker_label = "ListenThreadWorker()";

// Error number of a failed host-name lookup (host not found).
constexpr int c_host_not_found = 11001;

// Highest TCP port number; a larger one would wrap in the 16-bit port field.
constexpr int c_highest_port = 65535;

// Longest wait for a listener loop running on another caller's thread.
constexpr int c_in_place_stop_wait_ms = 10000;

void CloseSocket(int& socket)
{
    // Resetting the variable to -1 makes a repeated call harmless and marks the socket as closed
    // for the code that tests it.
    if (socket >= 0)
        close(socket);
    socket = -1;
}

}  // namespace

CNetDrv::CNetDrv() = default;

CNetDrv::~CNetDrv()
{
    // The loop uses this object's members, so it has to end before they are destroyed.
    StopListening();
}

CNetDrv::t_connection* CNetDrv::EstablishConnection(const char* host, int port)
{
    if (!host) {
        Error("%s: cannot resolve host address : %s", c_connect_label,
                    NetErrorText(c_host_not_found));
        return nullptr;
    }
    if (port < 1 || port > c_highest_port) {
        Error("%s: error: %s", c_connect_label, NetErrorText(NetErrorCodeFromErrno(EINVAL)));
        return nullptr;
    }
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        Error("%s: error: %s", c_connect_label, NetCurrentErrorText());
        return nullptr;
    }

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address is used as given; only names are looked up.
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // The hints ask for IPv4 results only, which is what makes the cast to sockaddr_in below
        // valid. The first address is copied out before the list is freed.
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
            Error("%s: cannot resolve host address : %s", c_connect_label,
                        NetErrorText(c_host_not_found));
            CloseSocket(sock);
            return nullptr;
        }
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }

    if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // The error text is fetched before CloseSocket, because close may change errno.
        Error("%s: connection failed : %s", c_connect_label, NetCurrentErrorText());
        CloseSocket(sock);
        return nullptr;
    }
    return new t_connection{sock, port};
}

void CNetDrv::CloseConnection(t_connection* connection)
{
    if (!connection)
        return;
    CloseSocket(connection->socket);
    delete connection;
}

int CNetDrv::Send(t_connection* connection, const void* data, int length)
{
    if (!connection || length < 0 || (length > 0 && !data)) {
        Error("%s: error: %s", c_send_label, NetErrorText(NetErrorCodeFromErrno(EINVAL)));
        return 0;
    }
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    // The kernel may take only part of the data: if 4 of 10 bytes go out, the next round sends 6
    // from offset 4. On failure some bytes may already have been sent, and the caller is not told
    // how many. A length of 0 succeeds without a send call.
    while (sent < length) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error; without it,
        // SIGPIPE would by default end the process.
        ssize_t n = send(connection->socket, bytes + sent, static_cast<size_t>(length - sent),
                         MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Error("%s: error: %s", c_send_label, NetCurrentErrorText());
            return 0;
        }
        sent += static_cast<int>(n);
    }
    return 1;
}

int CNetDrv::Receive(t_connection* connection, void* buffer, int size, int* count)
{
    if (!connection || !buffer || size < 0 || !count) {
        Error("%s: error: %s", c_receive_label, NetErrorText(NetErrorCodeFromErrno(EINVAL)));
        return 0;
    }
    ssize_t n;
    do {
        // Returns whatever has arrived, which may be less than size; a caller expecting a fixed
        // amount has to call again. Only an interrupted call is repeated here.
        n = recv(connection->socket, buffer, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        Error("%s: error: %s", c_receive_label, NetCurrentErrorText());
        return 0;
    }
    *count = static_cast<int>(n);
    return 1;
}

const char* CNetDrv::GetHostName()
{
    static char name[256];
    if (gethostname(name, sizeof(name)) != 0)
        return nullptr;
    // A name cut to the buffer's size may come back without a terminator, so one is forced.
    name[sizeof(name) - 1] = 0;
    return name;
}

const char* CNetDrv::GetHostAddress()
{
    static char text[INET_ADDRSTRLEN];
    const char* name = GetHostName();
    if (!name)
        return nullptr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return nullptr;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return inet_ntop(AF_INET, &address, text, sizeof(text));
}

int CNetDrv::PrepareListener(int port, t_receive_callback callback, void* user)
{
    // A previous listener is ended first. Its socket is still open afterwards if the stop came
    // from its own callback or timed out; starting over it would replace state the old loop still
    // uses, so the call is refused.
    StopListening();
    if (m_listen_socket >= 0) {
        Error("%s: error: %s", c_listen_label, "the listener is still stopping");
        return 0;
    }
    if (port < 0 || port > c_highest_port) {
        Error("%s: error: %s", c_listen_label, NetErrorText(NetErrorCodeFromErrno(EINVAL)));
        return 0;
    }

    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        Error("%s: error: %s", c_listen_label, NetCurrentErrorText());
        return 0;
    }
    int reuse = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT, so a
    // restart need not wait for them.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));

    char local[64];
    GetNetListenAddress(local, sizeof(local));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, local, &address.sin_addr) != 1) {
        Error("%s: error: %s (listen address \"%s\")", c_listen_label,
                    NetErrorText(NetErrorCodeFromErrno(EINVAL)), local);
        CloseSocket(sock);
        return 0;
    }
    // The socket listens before Listen returns, so a client may connect at once;
    // it is non-blocking so that a connection gone before accept never blocks the loop.
    if (bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(sock, SOMAXCONN) != 0 || fcntl(sock, F_SETFL, O_NONBLOCK) != 0 ||
        pipe2(m_wake_pipe, O_CLOEXEC) != 0) {
        // The pipe is created last, so whichever call failed, no pipe ends are open and only the
        // socket needs closing.
        Error("%s: error: %s", c_listen_label, NetCurrentErrorText());
        CloseSocket(sock);
        return 0;
    }

    m_listen_socket = sock;
    m_callback = callback;
    m_user = user;
    // Both flags are set before the loop starts. Setting them inside the loop could overwrite a
    // stop request that arrived first.
    m_running.store(1);
    m_worker_finished.store(0);
    return 1;
}

int CNetDrv::Listen(int, int port, t_receive_callback callback, void* user)
{
    if (!PrepareListener(port, callback, user))
        return 0;
    m_thread = std::thread([this] { ListenLoop(); });
    return 1;
}

int CNetDrv::ListenInPlace(int, int port, t_receive_callback callback, void* user)
{
    if (!PrepareListener(port, callback, user))
        return 0;
    // When accept fails, the loop returns with the socket still open; StopListening, called
    // directly, by the destructor or by the next start, closes it.
    ListenLoop();
    return 1;
}

// Blocks without a timeout until the socket has something to report or the listener is being
// stopped; 1 means go on, 0 means stop. The wake byte is never read, so the pipe stays readable
// and later waits also end at once.
int CNetDrv::WaitReadable(int socket)
{
    pollfd fds[2] = {{socket, POLLIN, 0}, {m_wake_pipe[0], POLLIN, 0}};
    while (m_running.load()) {
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || fds[1].revents != 0)
            return 0;
        // Hang-ups and errors count as readable too, so that the following accept or recv reports
        // them.
        if (fds[0].revents != 0)
            return m_running.load();
    }
    return 0;
}

void CNetDrv::ListenLoop()
{
    while (m_running.load()) {
        if (!WaitReadable(m_listen_socket))
            break;
        sockaddr_in peer{};
        socklen_t size = sizeof(peer);
        int client = accept4(m_listen_socket, reinterpret_cast<sockaddr*>(&peer), &size,
                             SOCK_CLOEXEC);
        if (client < 0) {
            // The waiting connection may have vanished between poll and accept; these errors
            // concern that one attempt, so the loop waits again.
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
                continue;
            // StopListening shuts the socket down, which can make accept fail; that is a normal
            // end and is not logged.
            if (m_running.load())
                Error("%s: error: %s", c_worker_label, NetCurrentErrorText());
            break;
        }
        // Returns only when this client is finished or the listener stops, so other clients wait
        // in the listen queue meanwhile.
        ServeClient(client, peer);
        CloseSocket(client);
    }
    // Must stay the loop's last access to the object: once it reads 1, a waiting StopListening
    // closes the sockets.
    m_worker_finished.store(1);
}

void CNetDrv::ServeClient(int client, const sockaddr_in& peer)
{
    char buffer[c_max_chunk];
    // Chunks follow what recv delivers, not what the peer sent as a unit: 20000 bytes sent at once
    // need at least two callbacks, since the buffer holds 16384.
    while (WaitReadable(client)) {
        ssize_t n = recv(client, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (m_callback)
            m_callback(buffer, static_cast<int>(n), &peer, m_user);
    }
}

int CNetDrv::StopListening()
{
    if (m_listen_socket < 0)
        return 1;
    // The flag is cleared before the wake byte is written, so a loop woken by it already sees the
    // stop.
    m_running.store(0);
    if (m_wake_pipe[1] >= 0) {
        const char wake = 1;
        [[maybe_unused]] ssize_t written = write(m_wake_pipe[1], &wake, 1);
    }
    shutdown(m_listen_socket, SHUT_RDWR);

    if (m_thread.joinable()) {
        // Called from the callback itself: the loop ends when the callback returns.
        if (m_thread.get_id() == std::this_thread::get_id())
            return 1;
        m_thread.join();
    } else {
        // A loop run in place on another thread: it wakes at once unless its callback is busy.
        for (int waited = 0; !m_worker_finished.load(); waited += 10) {
            // After about 1000 sleeps of 10 ms the wait is given up. The sockets stay open because
            // the loop may still use them, and PrepareListener refuses to start until a later stop
            // succeeds.
            if (waited >= c_in_place_stop_wait_ms) {
                Error("%s: error: %s", c_worker_label, "the listener did not stop");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    CloseListener();
    return 1;
}

void CNetDrv::CloseListener()
{
    // Runs only after the loop has ended. The -1 left here is what StopListening and GetListenPort
    // read as "not listening".
    CloseSocket(m_listen_socket);
    CloseSocket(m_wake_pipe[0]);
    CloseSocket(m_wake_pipe[1]);
    m_callback = nullptr;
    m_user = nullptr;
}

int CNetDrv::GetListenPort() const
{
    if (m_listen_socket < 0)
        return 0;
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    // Asking the socket gives the real port even when the listener was started with port 0.
    if (getsockname(m_listen_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

const char* CNetDrv::GetErrorText(int code)
{
    return NetErrorText(code);
}
