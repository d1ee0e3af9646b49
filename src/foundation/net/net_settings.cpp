/*
 * Keeps one listen address for the whole process behind a mutex, so threads can set and copy it
 * concurrently; null restores the default, and long text is cut to the caller's buffer.
 */
#include "foundation/net/net_settings.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_net_settings_lock;
std::string g_net_listen_address = "127.0.0.1";

}  // namespace

void SetNetListenAddress(const char* address)
{
    std::lock_guard<std::mutex> lock(g_net_settings_lock);
    g_net_listen_address = address ? address : "127.0.0.1";
}

void GetNetListenAddress(char* out, unsigned size)
{
    std::lock_guard<std::mutex> lock(g_net_settings_lock);
    std::snprintf(out, size, "%s", g_net_listen_address.c_str());
}
