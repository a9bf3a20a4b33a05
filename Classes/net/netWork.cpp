#include "net/netWork.h"

#include <cstdlib>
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

netWork* netWork::getInstance() {
    if (!instance_) instance_ = new netWork();
    return instance_;
}

netWork::netWork() {
    readServerAddress();
}

netWork::~netWork() {
    for (auto* q : {&sendQueue_, &receiveQueue_, &freePool_}) {
        for (msg::msgPocket* p : *q) delete p;
        q->clear();
    }
    for (msg::msgPocket* p : readyQueue_) delete p;
    readyQueue_.clear();
}

bool netWork::parseServerOverride(const std::string& text, std::string& address, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    const std::string portText = text.substr(colon + 1);
    long value = 0;
    for (char c : portText) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > 65535) return false;
    }
    if (value < 1) return false;
    address = text.substr(0, colon);
    port = static_cast<int>(value);
    return true;
}

void netWork::readServerAddress() {
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName("Stage/NetConfig");
    CsvRow row = table->getRowData(0);
    address_ = row["ipPhone"].asString();
    port_ = row["port"].asInt();
    if (const char* env = std::getenv(kServerEnv)) {
        if (!parseServerOverride(env, address_, port_)) {
            lw::log("ignoring %s=%s: expected ADDRESS:PORT", kServerEnv, env);
        }
    }
}

void netWork::connect() {
    SafeLock lock(mutex_);
    connectStart_ = getSysTime();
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
    connectStart_ = getSysTime();
    running_ = on;
}

void netWork::addNetPacketListener(int messageId, NetPacketListener listener) {
    // The first registration for an id stays for the life of the app.
    listeners_.emplace(messageId, std::move(listener));
}

bool netWork::hasNetPacketListener(int messageId) const {
    return listeners_.count(messageId) != 0;
}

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
        if (!connected_ || disconnectCode_ != 0) {
            disconnectCode_ = kCodeSendRefused;
            connected_ = false;
            running_ = false;
            return;
        }
    }
    if (bodyLength <= 0 || !body) return;
    msg::msgPocket* pocket = takePocket();
    pocket->writeBigEndian<uint32_t>(static_cast<uint32_t>(bodyLength) + 2u);
    pocket->writeBigEndian<int16_t>(messageId);
    pocket->writeBuf(body, static_cast<unsigned>(bodyLength));
    sendMsg(pocket);
}

void netWork::sendMsg(msg::msgPocket* pocket) {
    UiManager::getInstance()->ShowLoadingEffect();
    SafeLock lock(mutex_);
    sendQueue_.push_back(pocket);
}

void netWork::UpdateTime() {
    int code = 0;
    bool connectedEvent = false;
    {
        SafeLock lock(mutex_);
        code = disconnectCode_;
        if (code != 0) {
            connectedEvent_ = false;
        } else {
            connectedEvent = connectedEvent_;
            connectedEvent_ = false;
        }
    }
    if (code != 0) {
        lw::log("network------------%d", code);
        disconnect();
        if (disconnectCallback_) disconnectCallback_();
        return;
    }
    if (connectedEvent && connectedCallback_) connectedCallback_();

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
        returnPocket(frame);
    }
}

void netWork::executePacket(msg::msgReader* reader) {
    uint32_t length = 0;
    int16_t id = 0;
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
    disconnect();
    SafeLock lock(mutex_);
    connectStart_ = getSysTime();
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
    return connectStart_;
}

std::deque<msg::msgPocket*> netWork::takeSendQueue() {
    SafeLock lock(mutex_);
    std::deque<msg::msgPocket*> out;
    out.swap(sendQueue_);
    return out;
}

void netWork::queueReceived(msg::msgPocket* frame) {
    SafeLock lock(mutex_);
    receiveQueue_.push_back(frame);
}

void netWork::markConnected() {
    SafeLock lock(mutex_);
    connected_ = true;
    disconnectCode_ = 0;
    connectedEvent_ = true;
}

void netWork::raiseDisconnectCode(int code) {
    SafeLock lock(mutex_);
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
    pocket->setLength(0);
    return pocket;
}

void netWork::returnPocket(msg::msgPocket* pocket) {
    if (!pocket) return;
    SafeLock lock(mutex_);
    freePool_.push_back(pocket);
}

bool netWork::takeCloseRequest() {
    std::deque<msg::msgPocket*> dropped;
    {
        SafeLock lock(mutex_);
        if (!closeRequest_) return false;
        closeRequest_ = false;
        dropped.swap(sendQueue_);
        for (msg::msgPocket* p : dropped) {
            p->setLength(0);
            freePool_.push_back(p);
        }
    }
    return true;
}
