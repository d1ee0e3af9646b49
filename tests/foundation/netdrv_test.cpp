/*
 * Drives a network driver over real loopback sockets, with one object acting as listener and as
 * client. The listener passes received bytes to a callback on a thread other than the test's,
 * which collects them under a mutex; the tests wait for the expected bytes before they check
 * anything. A listener must be started before its port is asked for, since port 0 leaves the
 * choice to the system. The remaining tests cover error texts, refused ports, failed connections
 * and stopping.
 */
#include "foundation/net/net_errors.h"
#include "foundation/net/net_settings.h"
#include "foundation/net/netdrv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Gathers what the listener hands to its callback.
struct t_received {
    // Guards both containers below: the listening thread appends while the test thread reads.
    std::mutex lock;
    std::condition_variable changed;
    std::string bytes;
    // The size of each delivery, in order of arrival; their sum is the length of the collected
    // bytes.
    std::vector<int> chunks;

    // Static, so that it fits a plain function pointer; the object travels through the user
    // pointer given to Listen.
    static int Callback(const void* data, int count, const sockaddr_in* peer, void* user)
    {
        EXPECT_NE(peer, nullptr);
        auto* self = static_cast<t_received*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // The explicit count keeps zero bytes, which the burst test sends and a C string append
        // would stop at.
        self->bytes.append(static_cast<const char*>(data), static_cast<size_t>(count));
        self->chunks.push_back(count);
        self->changed.notify_all();
        return 1;
    }

    // Waits (at most 5 s) until the received bytes satisfy the predicate.
    template <class Pred>
    bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is checked under the lock before the first sleep, so bytes that came
        // before the call are not missed. At the timeout its last result is returned.
        return changed.wait_for(guard, 5s, [&] { return pred(bytes); });
    }

    std::string Bytes()
    {
        // Copies under the lock, so callers compare without holding it.
        std::lock_guard<std::mutex> guard(lock);
        return bytes;
    }
};

class NetDrvTest : public testing::Test {
protected:
    // The address is set by a free function and outlives the driver, so a test that changes it
    // would otherwise affect the next one.
    void TearDown() override { SetNetListenAddress("127.0.0.1"); }

    int StartListener()
    {
        // Port 0 takes any free port, so runs do not collide; the real number is read back
        // afterwards. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_EQ(m_driver.Listen(0, 0, &t_received::Callback, &m_received), 1);
        return m_driver.GetListenPort();
    }

    CNetDrv::t_connection* Connect(int port)
    {
        return m_driver.EstablishConnection("127.0.0.1", port);
    }

    CNetDrv m_driver;
    t_received m_received;
};

TEST(NetErrors, TextsFollowTheErrorTable)
{
    CNetDrv driver;
    EXPECT_STREQ(driver.GetErrorText(10000), "Unknown");
    EXPECT_STREQ(driver.GetErrorText(10038), "The descriptor is not a socket. ");
    const int codes[] = {10004, 10014, 10022, 10035, 10036, 10038, 10040, 10045,
                         10050, 10052, 10054, 10056, 10058, 10060, 10093};
    for (int code : codes) {
        std::string text = driver.GetErrorText(code);
        ASSERT_NE(text, "Unknown") << code;
        EXPECT_EQ(text.back(), ' ') << code;
    }
    // Host errno values reach the texts through their socket error numbers.
    struct {
        int error;
        int code;
    } const mapped[] = {{ECONNRESET, 10054}, {EINTR, 10004}, {ENOTSOCK, 10038},
                        {EAGAIN, 10035},     {ETIMEDOUT, 10060}, {ENOENT, 10000}};
    // ENOENT has no socket counterpart and ends up at 10000, the number whose text is "Unknown".
    for (const auto& m : mapped)
        EXPECT_EQ(NetErrorCodeFromErrno(m.error), m.code) << m.error;
    // Set directly before the call, because any library call in between could overwrite errno. The
    // comparison covers the 29 characters of the prefix and ignores the rest of the text.
    errno = ECONNRESET;
    EXPECT_EQ(std::strncmp(NetCurrentErrorText(), "The virtual circuit was reset", 29), 0);
}

TEST_F(NetDrvTest, BurstArrivesInBoundedChunks)
{
    int port = StartListener();
    ASSERT_GT(port, 0);
    std::string burst(40000, 0);
    // Multiplying by 7 gives a row of 256 distinct bytes, and i / 256 shifts each row by one: byte
    // 0 is 0, byte 256 is 1. Swapped or lost rows therefore show up in the comparison.
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<char>(i * 7 + i / 256);

    CNetDrv::t_connection* connection = Connect(port);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(m_driver.Send(connection, burst.data(), static_cast<int>(burst.size())), 1);
    // Closed before the wait: what was already sent must still arrive in full.
    m_driver.CloseConnection(connection);

    ASSERT_TRUE(m_received.WaitFor([](const std::string& b) { return b.size() >= 40000; }));
    EXPECT_EQ(m_received.Bytes(), burst);
    std::lock_guard<std::mutex> guard(m_received.lock);
    // Two chunks of 16384 carry only 32768 bytes, so 40000 need at least three; the stream may be
    // cut into more.
    EXPECT_GE(m_received.chunks.size(), 3u);
    for (int chunk : m_received.chunks)
        EXPECT_LE(chunk, m_driver.GetMaxChunk());
    EXPECT_EQ(m_driver.GetMaxChunk(), 16384);
}

TEST_F(NetDrvTest, SecondClientWaitsItsTurn)
{
    int port = StartListener();
    CNetDrv::t_connection* first = Connect(port);
    // Connecting and sending succeed although the listener is busy with the first client; the
    // system queues the connection and its bytes meanwhile.
    CNetDrv::t_connection* second = Connect(port);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_driver.Send(first, "first;", 6), 1);
    EXPECT_EQ(m_driver.Send(second, "second;", 7), 1);

    ASSERT_TRUE(m_received.WaitFor([](const std::string& b) { return b == "first;"; }));
    // Gives a listener that served both clients at once the time to deliver "second;". Without the
    // pause the next check would pass too early to prove anything.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_received.Bytes(), "first;");

    // Closing the first connection ends its turn, and only then are the queued bytes of the second
    // delivered.
    m_driver.CloseConnection(first);
    EXPECT_TRUE(m_received.WaitFor([](const std::string& b) { return b == "first;second;"; }));
    m_driver.CloseConnection(second);
}

TEST_F(NetDrvTest, StoppingReturnsPromptly)
{
    // Idle listener, then one waiting on a client that neither sends nor leaves.
    StartListener();
    EXPECT_EQ(m_driver.StopListening(), 1);
    EXPECT_FALSE(m_driver.IsListening());

    int port = StartListener();
    CNetDrv::t_connection* silent = Connect(port);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(m_driver.Send(silent, "x", 1), 1);
    // Once "x" has arrived, the listener is known to have accepted the client, so the stop below
    // meets it in the middle of a connection.
    ASSERT_TRUE(m_received.WaitFor([](const std::string& b) { return b == "x"; }));

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_driver.StopListening(), 1);
    // The client is still open here, so the stop cannot have waited for it to leave.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(m_driver.GetListenPort(), 0);
    m_driver.CloseConnection(silent);
}

TEST_F(NetDrvTest, ListenInPlaceRunsOnTheCallersThreadUntilStopped)
{
    // Written by the loop thread and read only after join; -1 would mean that the call never gave
    // a result.
    int result = -1;
    std::thread loop([&] { result = m_driver.ListenInPlace(0, 0, &t_received::Callback, &m_received); });
    // ListenInPlace holds its thread until stopped, so the start can only be polled: 500 rounds of
    // 10 ms, about 5 s at most.
    for (int i = 0; i < 500 && !m_driver.IsListening(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(m_driver.IsListening());

    CNetDrv::t_connection* connection = Connect(m_driver.GetListenPort());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(m_driver.Send(connection, "in place", 8), 1);
    EXPECT_TRUE(m_received.WaitFor([](const std::string& b) { return b == "in place"; }));

    EXPECT_EQ(m_driver.StopListening(), 1);
    loop.join();
    EXPECT_EQ(result, 1);
    m_driver.CloseConnection(connection);
}

TEST_F(NetDrvTest, DottedAddressWithoutReverseNameConnects)
{
    // Any 127.x address reaches this machine; this one has no reverse name.
    const char* address = "127.33.44.55";
    sockaddr_in probe{};
    probe.sin_family = AF_INET;
    inet_pton(AF_INET, address, &probe.sin_addr);
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes the lookup fail instead of returning the digits, so 0 means a real name
    // exists and the case cannot be tried on this machine.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&probe), sizeof(probe), name, sizeof(name),
                    nullptr, 0, NI_NAMEREQD) == 0)
        GTEST_SKIP() << address << " has a reverse name here: " << name;

    // Must come before Listen, which would otherwise bind to the default address and leave this
    // one unreachable.
    SetNetListenAddress(address);
    int port = StartListener();
    CNetDrv::t_connection* connection = m_driver.EstablishConnection(address, port);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->port, port);
    EXPECT_EQ(m_driver.Send(connection, "ok", 2), 1);
    EXPECT_TRUE(m_received.WaitFor([](const std::string& b) { return b == "ok"; }));
    m_driver.CloseConnection(connection);
}

TEST_F(NetDrvTest, ListenerBindsToLoopbackByDefault)
{
    char address[64];
    GetNetListenAddress(address, sizeof(address));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_STREQ(c_net_listen_address_setting, "Network\\listen address");

    int port = StartListener();
    // Not reachable through another loopback address than the one bound.
    EXPECT_EQ(m_driver.EstablishConnection("127.0.0.2", port), nullptr);

    SetNetListenAddress("not an address");
    EXPECT_EQ(m_driver.Listen(0, 0, &t_received::Callback, &m_received), 0);
}

// Port numbers beyond the 16-bit field are refused, not wrapped (70000 would
// listen on 4464).
TEST_F(NetDrvTest, PortsOutsideTheirRangeAreRefused)
{
    const std::string invalid = m_driver.GetErrorText(10022);
    for (int port : {-1, 65536, 70000}) {
        // Captured anew for each port, so every refused call has to log the error itself.
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_driver.Listen(0, port, &t_received::Callback, &m_received), 0) << port;
        EXPECT_EQ(m_driver.GetListenPort(), 0) << port;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("CNetDrv::Listen():: error: " + invalid),
                  std::string::npos)
            << port;
    }
    // Port 0 is refused here although Listen accepts it: a listener can take any free port, a
    // client needs a definite one.
    for (int port : {0, -1, 65536, 70000}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(m_driver.EstablishConnection("127.0.0.1", port), nullptr) << port;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("CNetDrv::EstablishConnection():: error: " + invalid),
                  std::string::npos)
            << port;
    }
}

TEST_F(NetDrvTest, FailuresGiveNullOrZero)
{
    // A port nobody listens on any more refuses the connection.
    int port = StartListener();
    m_driver.StopListening();
    EXPECT_EQ(Connect(port), nullptr);
    EXPECT_EQ(m_driver.EstablishConnection(nullptr, port), nullptr);

    // The peer went away: receiving reports the close, sending eventually fails.
    port = StartListener();
    CNetDrv::t_connection* connection = Connect(port);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(m_driver.Send(connection, "x", 1), 1);
    ASSERT_TRUE(m_received.WaitFor([](const std::string& b) { return b == "x"; }));
    m_driver.StopListening();
    int count = -1;
    char buffer[16];
    // An orderly close counts as success with zero bytes. The count starts at -1, so the 0 must
    // have been written by the call.
    EXPECT_EQ(m_driver.Receive(connection, buffer, sizeof(buffer), &count), 1);
    EXPECT_EQ(count, 0);
    std::string block(65536, 'z');
    int sent = 1;
    // The first sends may succeed, since the system only buffers them before it learns that the
    // peer is gone. Up to 20 blocks of 65536 bytes are tried, and the loop ends at the first
    // failure.
    for (int i = 0; i < 20 && sent; ++i)
        sent = m_driver.Send(connection, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(sent, 0);
    m_driver.CloseConnection(connection);
    EXPECT_EQ(m_driver.Send(nullptr, "x", 1), 0);
}

TEST_F(NetDrvTest, HostNameIsKnown)
{
    const char* name = m_driver.GetHostName();
    ASSERT_NE(name, nullptr);
    EXPECT_GT(std::strlen(name), 0u);
}

}  // namespace
