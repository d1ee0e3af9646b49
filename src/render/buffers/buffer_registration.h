// What an engine vertex or index buffer shares with its server: its entry in
// the server's list of registered (not managed) buffers, and the copy of its
// locked bytes that CopyOut hands out.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

// A server's list of buffers; the buffer keeps its place for removal.
template <typename TBuffer>
class TBufferList {
public:
    using iterator = typename std::list<TBuffer*>::iterator;
    iterator Add(TBuffer* buffer) { return m_buffers.insert(m_buffers.end(), buffer); }
    void Remove(iterator entry) { m_buffers.erase(entry); }
    int Count() const { return int(m_buffers.size()); }
    const std::list<TBuffer*>& Items() const { return m_buffers; }

private:
    std::list<TBuffer*> m_buffers;
};

// A buffer's registration with its server (null once the server is gone).
template <typename TServer, typename TBuffer>
class TBufferRegistration {
public:
    explicit TBufferRegistration(TServer* server) : m_server(server) {}
    // Joins the server's list once, unless the buffer is managed.
    void Join(TBuffer* buffer, bool managed)
    {
        if (!managed && m_server && !m_registered) {
            m_entry = m_server->List().Add(buffer);
            m_registered = true;
        }
    }
    void Leave()
    {
        if (m_registered && m_server)
            m_server->List().Remove(m_entry);
        m_registered = false;
    }
    // The server goes first: the buffer no longer leaves its list.
    void ForgetServer()
    {
        m_server = nullptr;
        m_registered = false;
    }

private:
    TServer* m_server;
    typename TBufferList<TBuffer>::iterator m_entry;
    bool m_registered = false;
};

// The locked bytes as a copy → 1; 0 with `out` empty when nothing is locked.
inline int CopyLockedBytes(const void* bits, int bytes, std::vector<uint8_t>* out)
{
    out->clear();
    if (!bits)
        return 0;
    const auto* first = static_cast<const uint8_t*>(bits);
    out->assign(first, first + bytes);
    return 1;
}
