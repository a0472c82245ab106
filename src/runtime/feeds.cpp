/*
 * Keeps the stream sources and the forwarder in step with the UDP port. WatchedReceiveSocket tells
 * its listener of each successful bind and each close, and monitoringChanged, given that port,
 * starts or stops the streams. A line from a stream goes to the forwarder first and then down
 * road_.
 */
#include "runtime/feeds.h"

namespace brenlow {

std::optional<SocketError> WatchedReceiveSocket::Bind() {
    auto error = socket_.Bind();
    // A failed Bind is not told, so it does not start the streams.
    if (!error && bindingChanged) {
        bindingChanged(socket_.boundPort());
    }
    return error;
}

void WatchedReceiveSocket::Close() {
    socket_.Close();
    if (bindingChanged) {
        bindingChanged(0);
    }
}

Feeds::Feeds(const FeedSettings& settings, DatagramHandler road, Reporter report)
    : road_(std::move(road)) {
    if (!settings.forward.empty()) {
        forwarder_ = std::make_unique<Forwarder>(settings.forward, report);
    }
    // A stream line is a datagram like any other: forwarded, then down the road.
    DatagramHandler line = [this](std::string_view datagram) {
        forward(datagram);
        road_(datagram);
    };
    if (settings.tcpSource) {
        tcp_ = std::make_unique<TcpStreamSource>(*settings.tcpSource, line, report);
    }
    if (settings.serialSource) {
        serial_ = makeSerialSource(*settings.serialSource, line, report);
    }
    for (StreamSource* s : {tcp_.get(), serial_.get()}) {
        if (s != nullptr) {
            // statusChanged is looked up at each call, so the owner may set it after construction.
            s->stateChanged = [this] {
                if (statusChanged) {
                    statusChanged();
                }
            };
        }
    }
}

Feeds::~Feeds() = default;

void Feeds::monitoringChanged(int boundPort) {
    // The forwarder learns the port before a stream starts and can deliver a line. On 0 it is told
    // nothing and keeps the last port it was given.
    if (forwarder_ && boundPort > 0) {
        forwarder_->setListeningPort(boundPort);
    }
    for (StreamSource* s : {tcp_.get(), serial_.get()}) {
        if (s == nullptr) {
            continue;
        }
        if (boundPort > 0) {
            s->start();
        } else {
            s->stop();
        }
    }
}

void Feeds::setPaused(bool paused) {
    for (StreamSource* s : {tcp_.get(), serial_.get()}) {
        if (s != nullptr) {
            s->setPaused(paused);
        }
    }
}

std::string Feeds::statusText() const {
    std::string text;
    // Empty parts are skipped, so no stray "; " appears.
    const auto add = [&text](const std::string& part) {
        if (!part.empty()) {
            text += (text.empty() ? "" : "; ") + part;
        }
    };
    for (const StreamSource* s : {tcp_.get(), serial_.get()}) {
        if (s != nullptr) {
            add(s->stateText());
        }
    }
    if (forwarder_) {
        add(forwarder_->stateText());
    }
    return text;
}

}  // namespace brenlow
