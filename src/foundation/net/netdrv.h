// CNetDrv: thin TCP layer. Opens outgoing connections by host name or dotted
// address, sends and receives raw bytes on them, and runs a listener that
// serves one client at a time and hands every received chunk (at most
// GetMaxChunk bytes) to a callback on the listener's thread.
#pragma once

#include "foundation/object/base_object.h"

#include <netinet/in.h>

#include <atomic>
#include <thread>

class CNetDrv : public CBaseObject {
public:
    // Outgoing connection; owned by the caller until CloseConnection.
    struct t_connection {
        int socket;
        int port;
    };

    // Receives a chunk of bytes from the client whose address accept filled in;
    // runs on the listener's thread. The result is ignored.
    typedef int (*t_receive_callback)(const void* data, int count, const sockaddr_in* peer,
                                      void* user);

    CNetDrv();
    ~CNetDrv() override;
    CNetDrv(const CNetDrv&) = delete;
    CNetDrv& operator=(const CNetDrv&) = delete;

    // Connects to host (name or dotted address) at port (1 to 65535); null on failure (logged).
    virtual t_connection* EstablishConnection(const char* host, int port);
    // Closes the socket and frees the handle (null is ignored).
    virtual void CloseConnection(t_connection* connection);
    // Sends the whole buffer; 1 on success, 0 when a send call fails (logged).
    virtual int Send(t_connection* connection, const void* data, int length);
    // One receive call: 1 with the count (0 when the peer closed), 0 on error.
    virtual int Receive(t_connection* connection, void* buffer, int size, int* count);
    // The machine's host name in a static buffer, or null.
    virtual const char* GetHostName();
    // Dotted text of the host name's first IPv4 address in a static buffer, or null.
    virtual const char* GetHostAddress();
    // Starts the listener on its own thread at port (1 to 65535, 0 picks a free one); 1 when started.
    virtual int Listen(int unused, int port, t_receive_callback callback, void* user);
    // Prepares like Listen but runs the listener on the calling thread until it
    // is stopped (from another thread) or accept fails; 1 then, 0 when preparing fails.
    virtual int ListenInPlace(int unused, int port, t_receive_callback callback, void* user);
    // Ends the listener, also while it waits on a silent client; returns 1.
    virtual int StopListening();
    // Largest chunk handed to the receive callback: 16384.
    virtual int GetMaxChunk() { return c_max_chunk; }
    // Text for a socket error number; "Unknown" for numbers without one.
    virtual const char* GetErrorText(int code);

    // Local port of the running listener, 0 when not listening.
    int GetListenPort() const;
    // True while a listener loop runs.
    bool IsListening() const { return m_running.load() != 0 && m_worker_finished.load() == 0; }

    static constexpr int c_max_chunk = 0x4000;

private:
    int PrepareListener(int port, t_receive_callback callback, void* user);
    void ListenLoop();
    void ServeClient(int client, const sockaddr_in& peer);
    int WaitReadable(int socket);
    void CloseListener();

    std::atomic<int> m_running{0};
    std::atomic<int> m_worker_finished{1};
    std::thread m_thread;
    int m_listen_socket = -1;
    int m_wake_pipe[2] = {-1, -1};
    t_receive_callback m_callback = nullptr;
    void* m_user = nullptr;
};
