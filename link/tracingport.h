#pragma once

#include "link/serialport.h"

#include <QElapsedTimer>
#include <QFile>

#include <memory>

namespace zz::link {

// A communication trace around another port: every byte sent and received,
// and every open, close and failure, with a time stamp, one line each.
// It passes everything through unchanged.
class TracingPort : public SerialPort {
    Q_OBJECT
public:
    // Writes the trace to `fileName`; when the file cannot be written the
    // port still works, without a trace (isTracing() is false).
    TracingPort(SerialPort& inner, const QString& fileName, QObject* parent = nullptr);
    // The same, owning `inner`.
    TracingPort(std::unique_ptr<SerialPort> inner, const QString& fileName,
                QObject* parent = nullptr);

    bool isTracing() const { return file_.isOpen(); }

    bool open(int portNo) override;
    void startOpen(int portNo) override;
    bool isOpen() const override { return inner_.isOpen(); }
    void close() override;
    qint64 write(const QByteArray& data) override;
    qint64 bytesAvailable() const override { return inner_.bytesAvailable(); }
    QByteArray readAll() override;
    QString errorText() const override { return inner_.errorText(); }
    QString deviceName(int portNo) const override { return inner_.deviceName(portNo); }
    std::optional<QList<devices::SerialDevice>> presentDevices() const override {
        return inner_.presentDevices();
    }
    OpenError openError() const override { return inner_.openError(); }
    void setDeviceOverrides(const QMap<int, QString>& overrides) override {
        inner_.setDeviceOverrides(overrides);
    }
    QMap<int, QString> fixedDevices() const override { return inner_.fixedDevices(); }

    // How bytes are written in the trace: printable ASCII as it is, CR and
    // LF as \r and \n, everything else as \xHH.
    static QByteArray escaped(const QByteArray& data);

private:
    void line(const char* what, const QByteArray& text);

    void traceOpen(int portNo, bool opened);

    SerialPort& inner_;
    int opening_ = 0; // the port number startOpen opens
    QFile file_;
    QElapsedTimer clock_;
    // Last: it goes first, while the trace can still take what it says.
    std::unique_ptr<SerialPort> owned_;
};

} // namespace zz::link
