#pragma once

// What publishing needs of the system's network interface beyond the MQTT library: the addresses of a
// broker's name, and the outcome of a connection under way on a socket the library opened.

#include <string>
#include <vector>

namespace tz::platform {

struct HostAddress {
    std::string numeric;  // "192.168.1.20", "fe80::1"
    bool ipv6 = false;
};

// Every address of `host` for a TCP connection, in the resolver's order; empty with `error` set when none.
[[nodiscard]] std::vector<HostAddress> HostAddresses(const std::string& host, std::string& error);

// Waits up to `timeoutMs` for the TCP connection under way on `socket`: true once it is settled, made or
// failed (then with `failure` in the system's words), false while it is still under way. `errorMet` is
// what the connect call left in errno, told when the socket reports a failure without its own error.
[[nodiscard]] bool ConnectionSettled(int socket, int timeoutMs, int errorMet, std::string& failure);

}  // namespace tz::platform
