#pragma once
// A small POSIX TCP socket wrapper: one descriptor, non-blocking once created.

class ODSocket {
public:
    /// Wraps a descriptor (-1: none). The wrapper does not close it by itself; see Close().
    explicit ODSocket(int fd = -1) : fd_(fd) {}
    ODSocket(const ODSocket&) = delete;
    ODSocket& operator=(const ODSocket&) = delete;

    /// Opens a socket and makes it non-blocking (and close-on-exec). True when a descriptor was
    /// obtained; a socket that could not be made non-blocking is closed again and reported as a
    /// failure, since a blocking socket would stall its caller.
    bool Create(int family, int type, int protocol = 0);

    /// Connects to `address`, a dotted IPv4 text (no name lookup), at `port`. True only when
    /// the connect call succeeds; a non-blocking connect still under way reports false with
    /// EINPROGRESS or EALREADY, and an address that does not parse reports false with EINVAL.
    bool ConnectIp4(const char* address, unsigned short port);

    /// Sends until every byte is out or the socket takes no more. Returns the count sent (below
    /// `length` when the socket would block), or -1 when the socket fails before any byte went
    /// out; errno then holds the failure.
    int Send(const char* data, int length, int flags = 0);

    /// One receive call, its result as it comes (-1 with errno on failure, 0 at end of stream).
    int Recv(char* data, int length, int flags = 0);

    /// Closes the descriptor and forgets it. Returns close()'s result, or 0 without one.
    int Close();

    /// The thread's last socket error number (errno).
    static int GetError();

    /// Sets the descriptor (closing nothing).
    ODSocket& operator=(int fd) {
        fd_ = fd;
        return *this;
    }
    /// The descriptor, -1 for none.
    operator int() const { return fd_; }

private:
    int fd_ = -1;
};
