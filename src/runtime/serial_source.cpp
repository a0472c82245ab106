#include "runtime/stream_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef BRENLOW_WITH_SERIAL
#include <QSerialPort>
#endif

namespace brenlow {

#ifdef BRENLOW_WITH_SERIAL

namespace {

// Why `device` cannot be a serial port, in the user's words; "" when it may be one (or is
// missing, which the system's own message says well). The system would only say
// "Inappropriate ioctl for device".
std::string notASerialPort(const std::string& device) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        return {};
    }
    bool terminal = false;
    if (S_ISCHR(status.st_mode)) {
        const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        terminal = fd < 0 || ::isatty(fd) != 0;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (terminal) {
        return {};
    }
    return S_ISDIR(status.st_mode) ? "is a folder, not a serial port"
                                   : "is not a serial port (a terminal device such as "
                                     "/dev/ttyUSB0 or /dev/serial/by-id/... is wanted)";
}

}  // namespace

class SerialStreamSource final : public StreamSource {
  public:
    // How often a device that is missing or failed is tried again.
    static constexpr int kReopenMs = 1000;

    SerialStreamSource(SerialSetting setting, DatagramHandler onDatagram, Reporter report)
        : StreamSource(std::move(onDatagram), std::move(report)),
          setting_(std::move(setting)),
          name_("serial " + setting_.device) {
        port_.setPortName(QString::fromStdString(setting_.device));
        port_.setReadBufferSize(kReadBufferBytes);
        reopenTimer_.setSingleShot(true);
        QObject::connect(&reopenTimer_, &QTimer::timeout, [this] { open(); });
        QObject::connect(&port_, &QSerialPort::readyRead, [this] { readAvailable(); });
        QObject::connect(&port_, &QSerialPort::errorOccurred,
                         [this](QSerialPort::SerialPortError e) {
                             // A device that is gone may also show as a read that fails again and
                             // again (a hung-up terminal is always readable): it is closed and
                             // opened afresh.
                             if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError &&
                                 e != QSerialPort::WriteError) {
                                 failed(port_.errorString());
                             }
                         });
        setState(name_ + " stopped");
    }
    ~SerialStreamSource() override {
        running_ = false;
        QObject::disconnect(&port_, nullptr, nullptr, nullptr);
        port_.close();
    }

    void start() override {
        if (!running_) {
            running_ = true;
            open();
        }
    }
    void stop() override {
        running_ = false;
        reopenTimer_.stop();
        port_.close();
        resetLine();
        setState(name_ + " stopped");
    }

  private:
    static constexpr qint64 kReadBufferBytes = 1 << 20;

    void open() {
        if (!running_ || port_.isOpen()) {
            return;
        }
        resetLine();
        port_.setBaudRate(setting_.baud);
        port_.setDataBits(QSerialPort::Data8);
        port_.setParity(QSerialPort::NoParity);
        port_.setStopBits(QSerialPort::OneStop);
        port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!port_.open(QIODevice::ReadOnly)) {
            failed(port_.errorString());
            return;
        }
        setState(name_ + " open at " + std::to_string(setting_.baud) + " baud");
        recovered(name_ + ": open again");
    }

    void failed(const QString& reason) {
        if (!running_ || reopenTimer_.isActive()) {
            return;
        }
        // Failed to open: a path that can never be a serial port is said in words of its own.
        const std::string notPort =
            port_.isOpen() ? std::string() : notASerialPort(setting_.device);
        reopenTimer_.start(kReopenMs);
        readAvailable();
        port_.close();
        const std::string why = notPort.empty() ? reason.toStdString() : notPort;
        setState(name_ + " reopening: " + why);
        reportFailure(name_ + ": " + why + "; reopened by itself when it is back");
    }

    void readAvailable() override {
        if (paused() || !port_.isOpen()) {
            return;
        }
        const QByteArray bytes = port_.readAll();
        feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }

    SerialSetting setting_;
    std::string name_;
    QSerialPort port_;
    QTimer reopenTimer_;
    bool running_ = false;
};

std::unique_ptr<StreamSource> makeSerialSource(const SerialSetting& setting,
                                               StreamSource::DatagramHandler onDatagram,
                                               StreamSource::Reporter report) {
    return std::make_unique<SerialStreamSource>(setting, std::move(onDatagram), std::move(report));
}

#else

std::unique_ptr<StreamSource> makeSerialSource(const SerialSetting& setting,
                                               StreamSource::DatagramHandler /*onDatagram*/,
                                               StreamSource::Reporter report) {
    report("SerialSource: this build has no Qt Serial Port; " + setting.device + " is not read");
    return nullptr;
}

#endif

}  // namespace brenlow
