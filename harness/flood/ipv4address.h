// SPDX-License-Identifier: MIT
#ifndef IPV4ADDRESS_H
#define IPV4ADDRESS_H

// The one place where the plain POSIX senders and receivers (the flood,
// the bare baseline receiver and the benchmark's sender) spell out an IPv4
// socket address. Plain C++ and POSIX only, so that the baseline can use it
// and still carry no toolkit.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>

// host and port in host byte order, e.g. INADDR_LOOPBACK and 45454.
inline sockaddr_in ipv4Address(std::uint32_t host, std::uint16_t port)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host);
    return address;
}

#endif // IPV4ADDRESS_H
