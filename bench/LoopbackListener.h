#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

// A listening socket on 127.0.0.1 at a port of the system's choice, for the
// benchmarks' own page servers. Returns -1 when it cannot be had.
inline int ListenOnLoopback(uint16_t& port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// Listens on loopback and forks a page server that runs `serve(listener)`
// and never returns; the parent keeps only the port. Returns the server's
// pid, or -1 (with the reason on standard error) when either step fails.
// The server is forked before the caller makes any Qt object, so the child
// never runs Qt.
template <typename Serve> pid_t ForkLoopbackServer(uint16_t& port, Serve serve) {
    const int listener = ListenOnLoopback(port);
    if (listener < 0) {
        std::perror("listen");
        return -1;
    }
    const pid_t server = fork();
    if (server < 0) {
        std::perror("fork");
    } else if (server == 0) {
        serve(listener);
    }
    close(listener);
    return server;
}
