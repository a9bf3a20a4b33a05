#pragma once
// Requests and replies of the account protocol on the game's connection.
#include <cstddef>

#include "net/msgReader.h"
#include "net/netWork.h"

// Every request the game sends fits this buffer; a larger encoding is not sent.
inline constexpr int kRequestBufferSize = 256;

/// Encodes `request` and queues it under message id `id`. False when it was not queued (the
/// encoding is larger than kRequestBufferSize or failed).
template <typename Message>
bool sendRequest(const Message& request, short id) {
    unsigned char buffer[kRequestBufferSize];
    const size_t size = request.ByteSizeLong();
    if (size > sizeof buffer) return false;
    if (!request.SerializeToArray(buffer, static_cast<int>(size))) return false;
    netWork::getInstance()->createMsgAndSend(static_cast<int>(size), id, buffer);
    return true;
}

/// Decodes a reply body; false when the frame carried no body (body length 0, the 6-byte
/// frame, or no reader). Fields that do not decode read as 0 or "".
template <typename Message>
bool readReply(msg::msgReader* reader, int bodyLength, Message& out) {
    const void* body = reader ? reader->getOffsetPtr<const void>() : nullptr;
    if (!body || bodyLength <= 0) return false;
    out.ParsePartialFromArray(body, bodyLength);
    return true;
}
