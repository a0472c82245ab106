#include "web/web_live.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdint>

namespace brenlow {
namespace {

constexpr int kClose = 0x8;
constexpr int kPing = 0x9;
constexpr int kPong = 0xA;

// RFC 6455 close codes.
constexpr uint16_t kProtocolError = 1002;
constexpr uint16_t kPolicyViolated = 1008;

std::string closePayload(uint16_t code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

}  // namespace

void appendLiveFrame(std::string& out, int opcode, std::string_view payload) {
    out += static_cast<char>(0x80 | opcode);
    const uint64_t size = payload.size();
    if (size < 126) {
        out += static_cast<char>(size);
    } else if (size <= 0xFFFF) {
        out += static_cast<char>(126);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(size & 0xFF);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) {
            out += static_cast<char>((size >> shift) & 0xFF);
        }
    }
    out += payload;
}

std::string liveAcceptKey(std::string_view key) {
    QByteArray text(key.data(), qsizetype(key.size()));
    text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toBase64().toStdString();
}

LiveInput::Verdict LiveInput::take(std::string_view bytes, std::string& reply) {
    while (verdict_ == Verdict::Open) {
        // Never more than one frame's worth is held: a longer frame is refused at its header.
        const std::size_t room = kMaxFrame - partial_.size();
        partial_.append(bytes.substr(0, room));
        bytes.remove_prefix(std::min(room, bytes.size()));
        if (partial_.size() < 2) {
            break;
        }
        const auto at = [this](std::size_t i) { return static_cast<unsigned char>(partial_[i]); };
        const bool final = (at(0) & 0x80) != 0;
        const int opcode = at(0) & 0x0F;
        const bool masked = (at(1) & 0x80) != 0;
        const std::size_t length = at(1) & 0x7F;
        // No extension was agreed, so no reserved bit; a client masks every frame; a control
        // frame is final and short; anything else (data above all) the page never sends.
        const bool control = opcode == kClose || opcode == kPing || opcode == kPong;
        if ((at(0) & 0x70) != 0 || !masked || !control || !final || length > 125) {
            partial_.clear();
            appendLiveFrame(reply, kClose,
                            closePayload(control || opcode > 2 ? kProtocolError : kPolicyViolated));
            verdict_ = Verdict::Refused;
            break;
        }
        if (partial_.size() < 6 + length) {
            break;
        }
        std::string payload = partial_.substr(6, length);
        for (std::size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<char>(payload[i] ^ partial_[2 + i % 4]);
        }
        partial_.erase(0, 6 + length);
        if (opcode == kPing) {
            appendLiveFrame(reply, kPong, payload);
        } else if (opcode == kClose) {
            // The close is echoed with the client's code; a lone byte is no code at all.
            appendLiveFrame(
                reply, kClose,
                payload.size() == 1 ? closePayload(kProtocolError) : payload.substr(0, 2));
            partial_.clear();
            verdict_ = payload.size() == 1 ? Verdict::Refused : Verdict::Closed;
        }
        if (partial_.empty() && bytes.empty()) {
            break;
        }
    }
    return verdict_;
}

}  // namespace brenlow
