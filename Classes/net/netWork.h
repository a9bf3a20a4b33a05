#pragma once
// The game's one connection to its account server.
//
// Frames, in both directions: a 4-byte big-endian length (body length + 2), a 2-byte
// big-endian message id, then the protobuf body. Requests are framed on the engine thread into
// the send queue; received frames wait in the receive queue until the engine thread's pump
// (UpdateTime) hands them to the listener registered for their id. Failures become one
// disconnect code, which the pump turns into disconnect() plus the disconnect callback.
//
// The socket side (the network thread with its connect, send, receive and cut steps) works
// through takeSendQueue(), queueReceived(), markConnected() and raiseDisconnectCode().

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace msg {
class msgReader;
class msgPocket;
}  // namespace msg

/// Receives the reader positioned at the protobuf body and the body length.
using NetPacketListener = std::function<void(msg::msgReader*, int)>;

/// Locks a mutex for the life of the object.
class SafeLock {
public:
    explicit SafeLock(std::mutex& m) : m_(m) { m_.lock(); }
    ~SafeLock() { m_.unlock(); }
    SafeLock(const SafeLock&) = delete;
    SafeLock& operator=(const SafeLock&) = delete;

private:
    std::mutex& m_;
};

class netWork {
public:
    /// Disconnect codes.
    static constexpr int kCodeConnectTimeout = 14;
    static constexpr int kCodeSendRefused = 15;
    static constexpr int kCodePeerClosed = 16;
    /// Seconds of game clock a connect may take.
    static constexpr float kConnectTimeout = 5.0f;
    /// Environment variable that overrides the table's address: "ADDRESS:PORT".
    static constexpr const char* kServerEnv = "LORWICK_SERVER";

    /// The connection, created on first use (reads the address, opens nothing).
    static netWork* getInstance();

    virtual ~netWork();
    netWork(const netWork&) = delete;
    netWork& operator=(const netWork&) = delete;

    // ---- engine-thread operations ----
    /// Sets the connect start. (The network thread that would start on the first call is not
    /// part of this build yet: until it is, nothing connects and the link stays down.)
    void connect();
    void addDisConnectCallBack(std::function<void()> cb);
    void addSucceedConnectCallBack(std::function<void()> cb);
    /// Raises the spinner, sets the connect start and starts (or stops) working on the link.
    void SetStartOpenConnect(bool on);
    /// Registers the listener of an id; the first registration for an id stays.
    void addNetPacketListener(int messageId, NetPacketListener listener);
    bool hasNetPacketListener(int messageId) const;
    /// Frames one request and queues it (see the class comment for the refusals).
    void createMsgAndSend(int bodyLength, short messageId, void* body);
    /// Raises the spinner and queues a framed pocket.
    void sendMsg(msg::msgPocket* pocket);
    /// The engine pump, once a frame: failure, connected event, then the received frames.
    void UpdateTime();
    /// Drops the connection; the network thread closes the socket on its next turn.
    void disconnect();
    /// Starts a new connection after a failure.
    void reConnect();
    bool getConnected() const;
    /// The game clock's total seconds.
    static float getSysTime();

    // ---- state, read by the socket side and by checks ----
    const std::string& serverAddress() const { return address_; }
    int serverPort() const { return port_; }
    bool isRunning() const;
    int disconnectCode() const;
    bool closeRequested() const;
    float connectStart() const;

    // ---- the socket side's hand-overs (thread-safe) ----
    /// Moves out every queued request frame, oldest first.
    std::deque<msg::msgPocket*> takeSendQueue();
    /// Queues one received frame (cursor anywhere; it is rewound when handed out).
    void queueReceived(msg::msgPocket* frame);
    /// The link is up: connected, code 0, and the connected event for the engine thread.
    void markConnected();
    /// Records a failure: the code, and the link stops working until reconnected.
    void raiseDisconnectCode(int code);
    /// A pocket from the free pool (length 0), or a new one.
    msg::msgPocket* takePocket();
    /// Returns a pocket to the free pool.
    void returnPocket(msg::msgPocket* pocket);
    /// Carries out a pending close request; true when there was one.
    bool takeCloseRequest();

    /// Reads "ADDRESS:PORT"; false (outputs untouched) when it is not of that form with a
    /// port from 1 to 65535.
    static bool parseServerOverride(const std::string& text, std::string& address, int& port);

protected:
    netWork();
    /// Hands one frame to its listener.
    virtual void executePacket(msg::msgReader* reader);

public:
    /// Reads the server address again: row 0 of "Stage/NetConfig" ("ipPhone", "port"), then
    /// the LORWICK_SERVER override when it is set and well formed.
    void readServerAddress();

private:
    static netWork* instance_;

    std::string address_;
    int port_ = 0;
    std::map<int, NetPacketListener> listeners_;
    std::function<void()> disconnectCallback_;
    std::function<void()> connectedCallback_;

    mutable std::mutex mutex_;
    std::deque<msg::msgPocket*> sendQueue_;
    std::deque<msg::msgPocket*> receiveQueue_;
    std::deque<msg::msgPocket*> freePool_;
    std::vector<msg::msgPocket*> readyQueue_;
    bool connected_ = false;
    bool running_ = false;
    int disconnectCode_ = 0;
    bool closeRequest_ = false;
    bool connectedEvent_ = false;
    float connectStart_ = 0.f;
};
