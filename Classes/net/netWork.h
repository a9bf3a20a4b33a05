#pragma once
// The game's one connection to its account server.
//
// Frames, in both directions: a 4-byte big-endian length (body length + 2), a 2-byte
// big-endian message id, then the protobuf body. Requests are framed on the engine thread into
// the send queue; the network thread sends them, reads the socket, cuts the bytes into frames
// and queues those; the engine thread's pump (UpdateTime) hands each frame to the listener
// registered for its id. Every failure becomes one disconnect code, which the pump turns into
// disconnect() plus the disconnect callback.
//
// Disconnect codes:
//   14  not connected 5.0 s of game clock after the connect start
//   15  a request while down, with a code pending, or of an id not allowed before the account
//       data; or a send that failed with a connection reset
//   16  the peer closed the connection, or a read failed with a connection reset
//   17  a received length field below 2 or above kMaxFrameLength (1 MiB): the stream can no
//       longer be cut into frames, so the connection is dropped
//
// Threads: the engine thread calls every public operation, the pump, the listeners and both
// callbacks. The network thread, started by the first connect(), works one turn every 4 ms
// (runTurn) and lives until the process ends, so the connection object is never destroyed
// once it has started it. One mutex guards the send queue, the receive queue, the free pool,
// the flags and the connected event. The network thread does not read the game clock itself:
// the engine thread hands it the clock's reading under the mutex, in each pump and whenever it
// sets the connect start.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/ODSocket.h"
#include "net/msgWriter.h"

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
    /// Disconnect codes (see the file comment).
    static constexpr int kCodeConnectTimeout = 14;
    static constexpr int kCodeSendRefused = 15;
    static constexpr int kCodePeerClosed = 16;
    static constexpr int kCodeBadFrame = 17;
    /// Seconds of game clock a connect may take.
    static constexpr float kConnectTimeout = 5.0f;
    /// The largest length field (id + body) a received frame may carry.
    static constexpr uint32_t kMaxFrameLength = 1048576;
    /// Complete frames sent per turn at most.
    static constexpr int kSendsPerTurn = 10;
    /// Bytes asked of each socket read, and the full reads taken per turn at most.
    static constexpr int kReadChunk = 4096;
    static constexpr int kReadBudget = 1048576;
    /// The network thread's sleep between turns.
    static constexpr int kTurnSleepMicroseconds = 4000;
    /// Environment variable that overrides the table's address: "ADDRESS:PORT".
    static constexpr const char* kServerEnv = "LORWICK_SERVER";

    /// The connection, created on first use (reads the address, opens nothing).
    static netWork* getInstance();

    virtual ~netWork();
    netWork(const netWork&) = delete;
    netWork& operator=(const netWork&) = delete;

    // ---- engine-thread operations ----
    /// Sets the connect start to the game clock's now. The first call starts the network thread
    /// (detached); later calls only reset the connect start.
    void connect();
    void addDisConnectCallBack(std::function<void()> cb);
    void addSucceedConnectCallBack(std::function<void()> cb);
    /// Raises the spinner, sets the connect start and starts (or stops) working on the link.
    void SetStartOpenConnect(bool on);
    /// Registers the listener of an id; the first registration for an id stays.
    void addNetPacketListener(int messageId, NetPacketListener listener);
    bool hasNetPacketListener(int messageId) const;
    /// Frames one request and queues it. Until the account data has loaded only the ids 1,
    /// 257, 259 and 261 may go out; any other id, or any request while the link is down or a
    /// code is pending, raises code 15 and sends nothing. A body length of 0 or less sends
    /// nothing.
    void createMsgAndSend(int bodyLength, short messageId, void* body);
    /// Raises the spinner and queues a framed pocket (the connection takes it over).
    void sendMsg(msg::msgPocket* pocket);
    /// The engine pump, once a frame: the connected event, the received frames, then a
    /// failure (disconnect() and the disconnect callback). Frames cut before a failure are
    /// handed out ahead of it.
    void UpdateTime();
    /// Drops the connection; the network thread closes the socket on its next turn.
    void disconnect();
    /// Starts a new connection after a failure.
    void reConnect();
    bool getConnected() const;
    /// The game clock's total seconds.
    static float getSysTime();

    // ---- state, read by the socket side and by checks ----
    std::string serverAddress() const;
    int serverPort() const;
    bool isRunning() const;
    int disconnectCode() const;
    bool closeRequested() const;
    float connectStart() const;
    /// Network threads started in this process so far.
    static int threadsStarted();
    /// Turns the network thread has completed.
    unsigned long turnCount() const { return turns_.load(); }

    // ---- hand-overs between the two sides (thread-safe) ----
    /// Moves out every queued request frame, oldest first.
    std::deque<msg::msgPocket*> takeSendQueue();
    /// Queues one received frame (cursor anywhere; it is rewound when handed out).
    void queueReceived(msg::msgPocket* frame);
    /// Queues every frame of `frames` at once, in order, and empties it: frames cut from one
    /// read reach the engine thread in the same pump.
    void queueReceived(std::vector<msg::msgPocket*>& frames);
    /// The link is up: connected, code 0, and the connected event for the engine thread.
    void markConnected();
    /// Records a failure: the code, and the link stops working until reconnected.
    void raiseDisconnectCode(int code);
    /// A pocket from the free pool (length 0), or a new one.
    msg::msgPocket* takePocket();
    /// Returns a pocket to the free pool.
    void returnPocket(msg::msgPocket* pocket);
    /// Clears a pending close request, moving the send queue into the pool; true when there
    /// was one. (The network thread does this itself, and also closes its socket.)
    bool takeCloseRequest();

    /// Reads "ADDRESS:PORT"; false (outputs untouched) when it is not of that form with a
    /// port from 1 to 65535.
    static bool parseServerOverride(const std::string& text, std::string& address, int& port);

    /// Reads the server address again: row 0 of "Stage/NetConfig" ("ipPhone", "port"), then
    /// the LORWICK_SERVER override when it is set and well formed.
    void readServerAddress();

protected:
    netWork();

    // ---- the network thread's steps (one caller at a time: the thread) ----
    /// Connect step: true once the link is up.
    virtual bool connectServer();
    /// Send step: at most kSendsPerTurn frames; a partial send goes on next turn.
    virtual void realSendPocket();
    /// Receive step: 4096-byte reads into the receive buffer, at most 1 MiB of them a turn.
    /// The end of the stream or a connection reset sets peerClosed_ (code 16).
    virtual void recvePocket();
    /// Cut step: whole frames of the parse buffer into the receive queue, then the merge.
    virtual void dispatchPackets();
    /// Hands one frame to its listener (engine thread).
    virtual void executePacket(msg::msgReader* reader);
    /// Merge: compacts the parse buffer and moves the received bytes behind it.
    virtual void copyRecvBuffers();

    /// One turn of the network thread, without its sleep.
    void runTurn();

    /// Carries out a pending close request on the network side; true when there was one.
    bool closeOnRequest();
    /// A failure seen by the network thread; ignored once a close request is pending.
    void raiseFromNetwork(int code);
    /// Returns the sending list and the send queue to the pool and frees both byte buffers
    /// (mutex held).
    void dropNetworkBuffersLocked();

    static netWork* instance_;
    static std::atomic<int> threadsStarted_;

    // Engine side.
    std::map<int, NetPacketListener> listeners_;
    std::function<void()> disconnectCallback_;
    std::function<void()> connectedCallback_;
    std::vector<msg::msgPocket*> readyQueue_;
    bool threadStarted_ = false;

    // Shared, under the mutex.
    mutable std::mutex mutex_;
    std::string address_;
    int port_ = 0;
    std::deque<msg::msgPocket*> sendQueue_;
    std::deque<msg::msgPocket*> receiveQueue_;
    std::deque<msg::msgPocket*> freePool_;
    bool connected_ = false;
    bool running_ = false;
    int disconnectCode_ = 0;
    bool closeRequest_ = false;
    bool connectedEvent_ = false;
    /// Game-clock seconds at full precision (QRTV::SyncTimer::seconds).
    double connectStart_ = 0.0;
    /// The game clock as the engine thread last read it: the network thread's "now".
    double clockNow_ = 0.0;

    // Network side.
    ODSocket socket_;
    std::deque<msg::msgPocket*> sendingList_;
    msg::msgWriter bufferA_;
    msg::msgWriter bufferB_;
    msg::msgWriter* recvBuffer_ = &bufferA_;
    msg::msgWriter* parseBuffer_ = &bufferB_;
    std::vector<msg::msgPocket*> cutFrames_;  ///< frames cut in this turn, not yet queued
    /// Bytes read from the socket since the connection object was made.
    uint64_t bytesReceived_ = 0;
    /// The last receive step met the end of the stream or a connection reset.
    bool peerClosed_ = false;
    std::atomic<unsigned long> turns_{0};
};
