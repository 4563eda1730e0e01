#pragma once

#include "link/serialport.h"

namespace zz::test {

// A serial port that lives in memory: it records what is written and hands
// out what a test puts into it.
class FakeSerialPort : public link::SerialPort {
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    bool open(int portNo) override {
        if (failOpen)
            return false;
        openedPort = portNo;
        opened = true;
        return true;
    }
    bool isOpen() const override { return opened; }
    void close() override { opened = false; }
    qint64 write(const QByteArray& data) override {
        written += data;
        return data.size();
    }
    qint64 bytesAvailable() const override { return incoming.size(); }
    QByteArray readAll() override { return std::exchange(incoming, {}); }
    QString errorText() const override {
        return failOpen ? QStringLiteral("No such file or directory") : QString();
    }

    void receive(const QByteArray& data) {
        incoming += data;
        emit readyRead();
    }

    bool opened = false;
    bool failOpen = false;
    int openedPort = 0;
    QByteArray written;
    QByteArray incoming;
};

} // namespace zz::test
