/*
 * Resolves host names to numeric addresses with getaddrinfo and getnameinfo, and learns the
 * outcome of a pending connection from poll and SO_ERROR.
 */
#include "platform/network.h"

#include "platform/error_text.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace tz::platform {

namespace {

bool IsConnectionError(int error) {
    return error == ECONNREFUSED || error == ECONNRESET || error == ENETUNREACH || error == EHOSTUNREACH ||
           error == ETIMEDOUT || error == EADDRNOTAVAIL;
}

}  // namespace

std::vector<HostAddress> HostAddresses(const std::string& host, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        // EAI_SYSTEM means that the reason is in errno; the other codes have their texts in
        // gai_strerror.
        error = rc == EAI_SYSTEM ? ErrnoText(errno) : ::gai_strerror(rc);
        return {};
    }
    std::vector<HostAddress> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
            addresses.push_back({text, a->ai_family == AF_INET6});
        }
    }
    ::freeaddrinfo(found);
    return addresses;
}

bool ConnectionSettled(int socket, int timeoutMs, int errorMet, std::string& failure) {
    failure.clear();
    pollfd wait{socket, POLLOUT, 0};
    if (::poll(&wait, 1, timeoutMs) <= 0) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call would not find the same error again.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = 0;
    }
    // Over TLS the library may have taken the socket's error for itself already.
    if (error == 0 && (wait.revents & (POLLHUP | POLLERR)) != 0) {
        // `errorMet` counts only when it names a failed connection. EINPROGRESS, which a
        // non-blocking connect leaves, would explain nothing, so ECONNRESET is told instead.
        error = IsConnectionError(errorMet) ? errorMet : ECONNRESET;
    }
    if (error != 0) {
        failure = ErrnoText(error);
    }
    return true;
}

}  // namespace tz::platform
