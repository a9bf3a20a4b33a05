/*
 * Wraps the POSIX calls around one descriptor, used in the order Create, ConnectIp4, Send or Recv,
 * then Close. Failures leave their reason in errno, so GetError has to be read before another
 * system call replaces it.
 */
#include "net/ODSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// An earlier descriptor is overwritten without being closed, so call Close before creating again.
bool ODSocket::Create(int family, int type, int protocol) {
    const int fd = ::socket(family, type, protocol);
    if (fd < 0) return false;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        // close may change errno, so the fcntl failure is saved across it.
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    fd_ = fd;
    return true;
}

bool ODSocket::ConnectIp4(const char* address, unsigned short port) {
    sockaddr_in target;
    std::memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (!address || ::inet_pton(AF_INET, address, &target.sin_addr) != 1) {
        errno = EINVAL;
        return false;
    }
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
}

int ODSocket::Send(const char* data, int length, int flags) {
    int sent = 0;
    while (sent < length) {
        // Resumes after the accepted bytes: if 600 of 1000 go out, the next call offers 400 from
        // data + 600. Should that one block, 600 is returned and the caller keeps the rest.
        const ssize_t n = ::send(fd_, data + sent, static_cast<size_t>(length - sent), flags);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
        // A failure: report it unless some bytes already went out (the caller then learns of
        // it on its next call).
        return sent > 0 ? sent : -1;
    }
    return sent;
}

int ODSocket::Recv(char* data, int length, int flags) {
    return static_cast<int>(::recv(fd_, data, static_cast<size_t>(length), flags));
}

int ODSocket::Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    // Forgotten even when close fails, so a second Close returns 0 and cannot hit a reused
    // descriptor number.
    fd_ = -1;
    return result;
}

int ODSocket::GetError() {
    return errno;
}
