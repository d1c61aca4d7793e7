#include "platform/network.h"

#include "platform/windows/wide_text.h"

// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace tz::platform {

// The MQTT library has started Windows Sockets (WSAStartup) before any of this is called.

std::vector<HostAddress> HostAddresses(const std::string& host, std::string& error) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    const std::wstring name = WideText(host);
    const int rc = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        error = WindowsErrorText(static_cast<unsigned long>(rc));
        return {};
    }
    std::vector<HostAddress> addresses;
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
        wchar_t text[NI_MAXHOST];
        if (::GetNameInfoW(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, NI_MAXHOST, nullptr, 0,
                           NI_NUMERICHOST) == 0) {
            addresses.push_back({Utf8Text(text), a->ai_family == AF_INET6});
        }
    }
    ::FreeAddrInfoW(found);
    return addresses;
}

bool ConnectionSettled(int socket, int timeoutMs, int /*errorMet*/, std::string& failure) {
    failure.clear();
    const auto handle = static_cast<SOCKET>(socket);
    // A connection that failed is told among the exceptions, one that was made among the writable.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(handle, &writable);
    FD_SET(handle, &failed);
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::select(0, nullptr, &writable, &failed, &wait) <= 0) {
        return false;
    }
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        error = 0;
    }
    if (error == 0 && FD_ISSET(handle, &failed)) {
        error = WSAECONNRESET;
    }
    if (error != 0) {
        failure = WindowsErrorText(static_cast<unsigned long>(error));
    }
    return true;
}

}  // namespace tz::platform
