/*
 * Two loops run the link: the engine thread calls UpdateTime once a frame, and a detached thread
 * repeats runTurn. Pockets circulate between them. A request goes from takePocket through
 * sendQueue_ and sendingList_ back to the pool, and a received frame through cutFrames_,
 * receiveQueue_ and readyQueue_. Control passes through flags: running_ lets a turn work,
 * connected_ chooses between connecting and transferring, and closeRequest_ asks the network
 * thread to close its socket. The shared mutex is not recursive, so a method holding it sets
 * fields directly instead of calling another method that locks.
 */
#include "net/netWork.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "MainScene.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/services/Log.h"
#include "net/SyncTimer.h"
#include "net/msgPocket.h"

netWork* netWork::instance_ = nullptr;
std::atomic<int> netWork::threadsStarted_{0};

netWork* netWork::getInstance() {
    // The pointer is tested and set without a lock, so the first call must be over before a second
    // thread asks for the instance.
    if (!instance_) instance_ = new netWork();
    return instance_;
}

netWork::netWork() {
    readServerAddress();
}

netWork::~netWork() {
    // Only connection objects whose thread never started are destroyed.
    socket_.Close();
    // A pocket sits in one container at a time, so each is deleted once with no search for
    // duplicates.
    for (auto* q : {&sendQueue_, &receiveQueue_, &freePool_, &sendingList_}) {
        for (msg::msgPocket* p : *q) delete p;
        q->clear();
    }
    for (msg::msgPocket* p : readyQueue_) delete p;
    readyQueue_.clear();
}

bool netWork::parseServerOverride(const std::string& text, std::string& address, int& port) {
    // The last colon splits the text, so "a:b:80" gives address "a:b" and port 80. An empty
    // address or an empty port is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    const std::string portText = text.substr(colon + 1);
    long value = 0;
    for (char c : portText) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the value at 65535 or less before the next
        // multiplication, so a long run of digits cannot overflow.
        if (value > 65535) return false;
    }
    if (value < 1) return false;
    // The outputs are written only after every check has passed; readServerAddress relies on this
    // to keep the table's values when the override is malformed.
    address = text.substr(0, colon);
    port = static_cast<int>(value);
    return true;
}

void netWork::readServerAddress() {
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName("Stage/NetConfig");
    CsvRow row = table->getRowData(0);
    std::string address = row["ipPhone"].asString();
    int port = row["port"].asInt();
    if (const char* env = std::getenv(kServerEnv)) {
        if (!parseServerOverride(env, address, port)) {
            lw::log("ignoring %s=%s: expected ADDRESS:PORT", kServerEnv, env);
        }
    }
    // The table and the environment are read before locking. Both fields change under one lock, so
    // connectServer never copies a new address with an old port.
    SafeLock lock(mutex_);
    address_ = std::move(address);
    port_ = port;
}

// ---- engine thread ----

void netWork::connect() {
    {
        // Both times get the same reading, so the elapsed time starts at zero. It grows only when
        // the engine thread refreshes clockNow_, so a halted pump also halts the time-out.
        SafeLock lock(mutex_);
        clockNow_ = QRTV::syncTimer.seconds();
        connectStart_ = clockNow_;
    }
    if (threadStarted_) return;
    // This flag is touched by the engine thread alone and needs no lock. The new thread idles
    // until SetStartOpenConnect(true) or reConnect() sets running_.
    threadStarted_ = true;
    try {
        std::thread([this]() {
            for (;;) {
                runTurn();
                ::usleep(kTurnSleepMicroseconds);
            }
        }).detach();
        // A failed thread construction jumps past this line, so the counter holds only threads
        // that really started.
        threadsStarted_.fetch_add(1);
    } catch (const std::system_error& e) {
        // No thread could be made: the link stays down and the next connect() tries again.
        threadStarted_ = false;
        lw::log("network thread not started: %s", e.what());
    }
}

void netWork::addDisConnectCallBack(std::function<void()> cb) {
    disconnectCallback_ = std::move(cb);
}

void netWork::addSucceedConnectCallBack(std::function<void()> cb) {
    connectedCallback_ = std::move(cb);
}

void netWork::SetStartOpenConnect(bool on) {
    UiManager::getInstance()->ShowLoadingEffect();
    SafeLock lock(mutex_);
    clockNow_ = QRTV::syncTimer.seconds();
    connectStart_ = clockNow_;
    // Passing false clears running_ and nothing else: the socket, connected_ and any code stay as
    // they are while the turns idle.
    running_ = on;
}

void netWork::addNetPacketListener(int messageId, NetPacketListener listener) {
    // The first registration for an id stays for the life of the app.
    listeners_.emplace(messageId, std::move(listener));
}

bool netWork::hasNetPacketListener(int messageId) const {
    return listeners_.count(messageId) != 0;
}

// Framing happens here on the caller's thread, after two checks that can refuse the request. A
// refusal only records the code; the disconnect callback runs from a later UpdateTime, not inside
// this call.
void netWork::createMsgAndSend(int bodyLength, short messageId, void* body) {
    if (!UiManager::getInstance()->DataLoadingOver()) {
        const bool loginRoad =
            messageId == 1 || messageId == 257 || messageId == 259 || messageId == 261;
        if (!loginRoad) {
            raiseDisconnectCode(kCodeSendRefused);
            return;
        }
    }
    {
        SafeLock lock(mutex_);
        // The fields are set directly because raiseDisconnectCode() would lock the mutex already
        // held here. A code that was pending is replaced: 14 becomes 15.
        if (!connected_ || disconnectCode_ != 0) {
            disconnectCode_ = kCodeSendRefused;
            connected_ = false;
            running_ = false;
            return;
        }
    }
    // This test follows the link check, so an empty request on a dead link still raises code 15.
    if (bodyLength <= 0 || !body) return;
    msg::msgPocket* pocket = takePocket();
    // The length counts the 2-byte id but not itself: a 10-byte body gives a length of 12 and 16
    // bytes on the wire.
    pocket->writeBigEndian<uint32_t>(static_cast<uint32_t>(bodyLength) + 2u);
    pocket->writeBigEndian<int16_t>(messageId);
    pocket->writeBuf(body, static_cast<unsigned>(bodyLength));
    sendMsg(pocket);
}

void netWork::sendMsg(msg::msgPocket* pocket) {
    UiManager::getInstance()->ShowLoadingEffect();
    SafeLock lock(mutex_);
    // The cursor still stands behind the body; realSendPocket rewinds it before sending.
    sendQueue_.push_back(pocket);
}

void netWork::UpdateTime() {
    int code = 0;
    bool connectedEvent = false;
    {
        SafeLock lock(mutex_);
        clockNow_ = QRTV::syncTimer.seconds();
        // The code is sampled before the frames are taken. One raised later in this pump, for
        // instance by a listener's refused request, waits for the next pump if none was pending
        // here.
        code = disconnectCode_;
        if (code != 0) {
            // A failure cancels a connected event not yet delivered, so the connected callback
            // does not announce a link that is already lost.
            connectedEvent_ = false;
        } else {
            connectedEvent = connectedEvent_;
            connectedEvent_ = false;
        }
    }
    // Callbacks and listeners run without the mutex because they may send requests, which lock it.
    if (connectedEvent && connectedCallback_) connectedCallback_();

    // The frames that arrived before a failure go out before it is handled: what the server
    // said last before it closed (a kick-off, say) reaches its listener ahead of the
    // disconnected callback. The network thread queues a frame before it raises the code
    // that follows it, so every such frame is in the receive queue by now.
    if (readyQueue_.empty()) {
        SafeLock lock(mutex_);
        readyQueue_.assign(receiveQueue_.begin(), receiveQueue_.end());
        receiveQueue_.clear();
    }
    // Listeners may queue requests or dialogs; the frames taken here are all handed out now.
    std::vector<msg::msgPocket*> frames;
    frames.swap(readyQueue_);
    for (msg::msgPocket* frame : frames) {
        frame->setPosition(0);
        executePacket(frame);
        // The pocket is reusable as soon as the listener returns, so a listener must copy whatever
        // it wants to keep.
        returnPocket(frame);
    }

    if (code != 0) {
        lw::log("network------------%d", code);
        // disconnect() comes before the callback because it clears running_ and the code. In the
        // opposite order it would undo a reConnect() made inside the callback.
        disconnect();
        if (disconnectCallback_) disconnectCallback_();
    }
}

void netWork::executePacket(msg::msgReader* reader) {
    uint32_t length = 0;
    int16_t id = 0;
    // The id is signed, so the wire value 0xFFFF looks up listener -1. After these two reads the
    // cursor stands at the body, six bytes in.
    if (!reader->readBigEndian(length) || !reader->readBigEndian(id)) return;
    // A frame whose length field does not match its bytes is dropped.
    if (length < 2 || length - 2 > reader->getAvaliableLength()) return;
    auto it = listeners_.find(id);
    if (it == listeners_.end() || !it->second) return;
    it->second(reader, static_cast<int>(length - 2));
}

void netWork::disconnect() {
    SafeLock lock(mutex_);
    running_ = false;
    connected_ = false;
    connectedEvent_ = false;
    disconnectCode_ = 0;
    // The socket belongs to the network thread, so it is only asked to close. Until it does,
    // runTurn treats the link as not running.
    closeRequest_ = true;
}

void netWork::reConnect() {
    lw::log("retry1");
    UiManager* ui = UiManager::getInstance();
    if (lw::Scene* home = ui->MainSceneScene()) {
        if (auto* layer = dynamic_cast<MainScene*>(home->getChildByTag(TAG_MAIN_LAYER))) {
            layer->InitIsOver(true);
            layer->LoadOver(0);
        }
    }
    lw::log("retry2");
    ui->DataLoadingOver(false);
    ui->ShowLoadingEffect();
    // The close request set here outlives the running_ = true below, so the next turn closes the
    // old socket and empties its buffers before it tries to connect.
    disconnect();
    SafeLock lock(mutex_);
    clockNow_ = QRTV::syncTimer.seconds();
    connectStart_ = clockNow_;
    connected_ = false;
    running_ = true;
}

bool netWork::getConnected() const {
    SafeLock lock(mutex_);
    return connected_;
}

float netWork::getSysTime() {
    return QRTV::syncTimer.totalSeconds;
}

std::string netWork::serverAddress() const {
    SafeLock lock(mutex_);
    return address_;
}

int netWork::serverPort() const {
    SafeLock lock(mutex_);
    return port_;
}

bool netWork::isRunning() const {
    SafeLock lock(mutex_);
    return running_;
}

int netWork::disconnectCode() const {
    SafeLock lock(mutex_);
    return disconnectCode_;
}

bool netWork::closeRequested() const {
    SafeLock lock(mutex_);
    return closeRequest_;
}

float netWork::connectStart() const {
    SafeLock lock(mutex_);
    return static_cast<float>(connectStart_);
}

int netWork::threadsStarted() {
    return threadsStarted_.load();
}

// ---- hand-overs ----

std::deque<msg::msgPocket*> netWork::takeSendQueue() {
    // The swap keeps the lock short whatever the queue's size. The caller now owns the pockets and
    // has to return or delete them.
    SafeLock lock(mutex_);
    std::deque<msg::msgPocket*> out;
    out.swap(sendQueue_);
    return out;
}

void netWork::queueReceived(msg::msgPocket* frame) {
    SafeLock lock(mutex_);
    receiveQueue_.push_back(frame);
}

void netWork::queueReceived(std::vector<msg::msgPocket*>& frames) {
    if (frames.empty()) return;
    {
        SafeLock lock(mutex_);
        receiveQueue_.insert(receiveQueue_.end(), frames.begin(), frames.end());
    }
    frames.clear();
}

void netWork::markConnected() {
    SafeLock lock(mutex_);
    connected_ = true;
    disconnectCode_ = 0;
    connectedEvent_ = true;
}

void netWork::raiseDisconnectCode(int code) {
    SafeLock lock(mutex_);
    // The newest code wins here, unlike in raiseFromNetwork, which keeps the earlier one.
    disconnectCode_ = code;
    connected_ = false;
    running_ = false;
}

msg::msgPocket* netWork::takePocket() {
    msg::msgPocket* pocket = nullptr;
    {
        SafeLock lock(mutex_);
        if (!freePool_.empty()) {
            pocket = freePool_.back();
            freePool_.pop_back();
        }
    }
    if (!pocket) return new msg::msgPocket();
    // Length 0 also pulls the cursor back to 0, while the block keeps its capacity, so reused
    // pockets seldom need to grow.
    pocket->setLength(0);
    return pocket;
}

void netWork::returnPocket(msg::msgPocket* pocket) {
    if (!pocket) return;
    SafeLock lock(mutex_);
    freePool_.push_back(pocket);
}

// The socket and sendingList_ are left alone because the network thread uses them without the
// mutex.
bool netWork::takeCloseRequest() {
    SafeLock lock(mutex_);
    if (!closeRequest_) return false;
    closeRequest_ = false;
    for (msg::msgPocket* p : sendQueue_) {
        p->setLength(0);
        freePool_.push_back(p);
    }
    sendQueue_.clear();
    return true;
}

// ---- network thread ----

void netWork::runTurn() {
    // Closing comes first so that a disconnect() followed by reConnect() cannot carry on with the
    // old socket.
    closeOnRequest();

    bool running = false;
    bool connected = false;
    int code = 0;
    double start = 0.0;
    double now = 0.0;
    {
        // One lock takes all the values, so the choices below rest on a single consistent moment.
        // A close request that arrived after closeOnRequest() leaves this turn idle.
        SafeLock lock(mutex_);
        running = running_ && !closeRequest_;
        connected = connected_;
        code = disconnectCode_;
        start = connectStart_;
        now = clockNow_;
    }
    if (running) {
        // The limit is strict: with a start of 10.0, a clock of 15.0 still tries and 15.1 raises
        // code 14.
        if (now - start > kConnectTimeout && !connected && code == 0) {
            lw::log("synctiome %f ", static_cast<double>(start));
            raiseFromNetwork(kCodeConnectTimeout);
        } else if (connected) {
            // Each step starts only while the link is still being worked on.
            auto working = [this]() {
                SafeLock lock(mutex_);
                return running_ && connected_ && disconnectCode_ == 0 && !closeRequest_;
            };
            realSendPocket();
            if (working()) {
                peerClosed_ = false;
                recvePocket();
                if (working()) {
                    // This call cuts what earlier turns left in the parse buffer and only then
                    // moves this turn's bytes there, so those are normally cut one turn later.
                    // After a close no later turn would do it, hence the second call.
                    dispatchPackets();
                    // Frames that arrived before the peer closed are cut and queued before
                    // the code is raised: what the server said last (a kick-off, say) is not
                    // lost to its close.
                    if (peerClosed_) dispatchPackets();
                }
                if (peerClosed_) raiseFromNetwork(kCodePeerClosed);
            }
        } else {
            connectServer();
        }
    }
    turns_.fetch_add(1);
}

bool netWork::closeOnRequest() {
    SafeLock lock(mutex_);
    if (!closeRequest_) return false;
    socket_.Close();
    // A negative socket makes connectServer create a new one.
    socket_ = -1;
    dropNetworkBuffersLocked();
    closeRequest_ = false;
    return true;
}

void netWork::dropNetworkBuffersLocked() {
    for (auto* q : {&sendingList_, &sendQueue_}) {
        for (msg::msgPocket* p : *q) {
            p->setLength(0);
            // Pockets go straight to the pool because returnPocket() would lock the mutex a second
            // time.
            freePool_.push_back(p);
        }
        q->clear();
    }
    // Half a frame left from the old stream would shift the framing of the next one. Whole frames
    // already in receiveQueue_ stay and are still delivered.
    bufferA_.clear();
    bufferB_.clear();
}

void netWork::raiseFromNetwork(int code) {
    SafeLock lock(mutex_);
    // A disconnect that came while the step was under way wins, and so does an earlier code.
    if (closeRequest_ || disconnectCode_ != 0) return;
    disconnectCode_ = code;
    connected_ = false;
    running_ = false;
}

bool netWork::connectServer() {
    std::string address;
    int port = 0;
    {
        SafeLock lock(mutex_);
        // The state may have changed since runTurn took its snapshot, so it is tested again.
        if (!running_ || connected_ || closeRequest_) return false;
        if (connectStart_ < 1e-8) connectStart_ = clockNow_;
        address = address_;
        port = port_;
    }
    // A socket that is already open belongs to an attempt begun on an earlier turn and is asked
    // again rather than replaced.
    if (static_cast<int>(socket_) < 0 && !socket_.Create(AF_INET, SOCK_STREAM, 0)) return false;

    if (!socket_.ConnectIp4(address.c_str(), static_cast<unsigned short>(port))) {
        const int error = ODSocket::GetError();
        // A connect that completed between two turns answers the repeated call with EISCONN, which
        // counts as success.
        if (error != EISCONN) {
            // Still under way: ask again next turn. Anything else ended this attempt; the next
            // turn starts over on a fresh socket.
            if (error != EINPROGRESS && error != EALREADY && error != EINTR) {
                socket_.Close();
                socket_ = -1;
            }
            return false;
        }
    }

    {
        SafeLock lock(mutex_);
        // A disconnect that came meanwhile closes this socket at the start of the next turn.
        if (!running_ || closeRequest_) return false;
        // Requests and bytes from before this moment are discarded, so the new stream starts empty
        // in both directions.
        dropNetworkBuffersLocked();
        connected_ = true;
        disconnectCode_ = 0;
        connectedEvent_ = true;
    }
    lw::log("connected to gate");
    return true;
}

void netWork::realSendPocket() {
    // New requests are fetched only once the list is empty, which keeps their order and lets a
    // partly sent frame finish first.
    if (sendingList_.empty()) {
        SafeLock lock(mutex_);
        for (msg::msgPocket* p : sendQueue_) {
            // Framing left the cursor at the end, where nothing would count as left to send.
            p->setPosition(0);
            sendingList_.push_back(p);
        }
        sendQueue_.clear();
    }
    for (int i = 0; i < kSendsPerTurn && !sendingList_.empty(); ++i) {
        msg::msgPocket* frame = sendingList_.front();
        const unsigned left = frame->getAvaliableLength();
        if (left > 0) {
            // Without MSG_NOSIGNAL, sending on a connection the peer has closed raises SIGPIPE,
            // which ends the process by default.
            const int sent = socket_.Send(frame->getOffsetPtr<const char>(), static_cast<int>(left),
                                          MSG_NOSIGNAL);
            if (sent < 0) {
                // After other errors, such as a full send buffer, the frame stays at the front and
                // is tried again next turn.
                if (ODSocket::GetError() == ECONNRESET) raiseFromNetwork(kCodeSendRefused);
                return;
            }
            if (sent == 0) return;
            if (static_cast<unsigned>(sent) < left) {
                // The rest goes out from here on the next turns.
                frame->adjustOffset(static_cast<unsigned>(sent));
                return;
            }
        }
        sendingList_.pop_front();
        frame->setLength(0);
        returnPocket(frame);
    }
}

void netWork::recvePocket() {
    int fullReads = 0;
    for (;;) {
        msg::msgWriter& in = *recvBuffer_;
        const unsigned length = in.getLength();
        in.reserve(length + kReadChunk);
        if (in.getCapacity() < length + kReadChunk) return;  // no memory for another read
        // The pointer is taken only after reserve(), because growing may move the block. The
        // cursor goes to the data end so that new bytes follow the old ones.
        in.setPosition(length);
        const int n = socket_.Recv(in.getOffsetPtr<char>(), kReadChunk, 0);
        if (n == 0 || (n < 0 && ODSocket::GetError() == ECONNRESET)) {
            // Code 16, raised by the turn once the bytes already read are cut.
            peerClosed_ = true;
            return;
        }
        if (n < 1) return;
        // Recv wrote past the data end; moving the cursor takes those bytes into the buffer's
        // length.
        in.adjustOffset(static_cast<unsigned>(n));
        bytesReceived_ += static_cast<uint64_t>(n);
        // A short read means the socket has nothing more for now.
        if (n < kReadChunk) return;
        fullReads += n;
        // The budget allows 256 full reads of 4096 bytes; the rest waits so that cutting and
        // sending also get their share.
        if (fullReads >= kReadBudget) return;
    }
}

void netWork::dispatchPackets() {
    msg::msgWriter& parse = *parseBuffer_;
    // Six bytes, length plus id, form the smallest frame. Peeking leaves the cursor in place, so
    // the pocket receives the length field too, as executePacket expects.
    while (parse.getAvaliableLength() > 5) {
        uint32_t length = 0;
        parse.peekBigEndian(length);
        if (length < 2 || length > kMaxFrameLength) {
            // Nothing behind a broken length field can be framed again: drop the stream and
            // the connection, after the frames cut before it.
            lw::log("bad frame length %u", length);
            parse.setLength(0);
            recvBuffer_->setLength(0);
            queueReceived(cutFrames_);
            raiseFromNetwork(kCodeBadFrame);
            break;
        }
        // The field does not count its own four bytes: a length of 12 means 16 bytes in all. The
        // limit checked above keeps this sum from overflowing.
        const unsigned whole = length + 4;
        if (parse.getAvaliableLength() < whole) break;
        msg::msgPocket* pocket = takePocket();
        pocket->writeBuf(parse.getOffsetPtr<const char>(), whole);
        pocket->setPosition(0);
        cutFrames_.push_back(pocket);
        parse.adjustOffset(whole);
    }
    // All at once: the engine thread's pump sees every frame of this turn or none.
    queueReceived(cutFrames_);
    copyRecvBuffers();
}

void netWork::copyRecvBuffers() {
    msg::msgWriter& parse = *parseBuffer_;
    const unsigned unread = parse.getAvaliableLength();
    if (unread == 0) {
        parse.setLength(0);
    } else if (parse.getPosition() != 0) {
        // The two ranges can overlap, hence memmove. With 20 bytes and the cursor at 16, the last
        // 4 move to the front and the length becomes 4.
        std::memmove(parse.getMemoryPtr<char>(), parse.getOffsetPtr<char>(), unread);
        parse.setPosition(0);
        parse.setLength(unread);
    }

    msg::msgWriter& in = *recvBuffer_;
    if (in.getLength() == 0) return;
    if (parse.getLength() > 0) {
        // The unread start of a frame must stay ahead of the new bytes, so they are appended and
        // the cursor then returns to the start for cutting.
        parse.setPosition(parse.getLength());
        parse.writeBuf(in.getMemoryPtr<const char>(), in.getLength());
        parse.setPosition(0);
        in.setLength(0);
    } else {
        // With nothing unread, swapping the pointers saves the copy, and the emptied parse buffer
        // takes the next reads.
        std::swap(recvBuffer_, parseBuffer_);
        parseBuffer_->setPosition(0);
    }
}
