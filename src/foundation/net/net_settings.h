// Settings of the network driver that the core fills in from its
// configuration at start-up.
#pragma once

// Name of the configuration value that holds the listener's local address.
inline constexpr const char* c_net_listen_address_setting = "Network\\listen address";

// The local IPv4 address the listener binds to: "127.0.0.1" (this machine
// only) unless the configuration names another, e.g. "0.0.0.0" for every
// address. Only listeners started after the change use it.
void SetNetListenAddress(const char* address);

// The address set last, or the default "127.0.0.1"; the text is copied.
void GetNetListenAddress(char* out, unsigned size);
