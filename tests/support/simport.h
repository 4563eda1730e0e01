#pragma once

#include "link/serialport.h"
#include "sim/engine.h"

#include <deque>

class QTimer;

namespace zz::sim {

// The emulated controller on an in-memory serial port: what the program
// writes goes to the engine, and the engine's answers arrive as a real
// port's bytes do, later, through the event loop. A dropped line behaves
// as a device that went away: the port reports an error and stays "open"
// until it is closed; it can be opened again afterwards.
class SimPort : public link::SerialPort {
    Q_OBJECT
public:
    explicit SimPort(QObject* parent = nullptr);
    ~SimPort() override;

    Engine engine;

    // Makes open() fail with `error` (None: opens normally).
    void failOpenWith(link::OpenError error, const QString& text = {});

    bool open(int portNo) override;
    bool isOpen() const override { return open_; }
    void close() override;
    qint64 write(const QByteArray& data) override;
    qint64 bytesAvailable() const override { return incoming_.size(); }
    QByteArray readAll() override;
    QString errorText() const override { return errorText_; }
    QString deviceName(int portNo) const override;
    link::OpenError openError() const override { return openError_; }

    int openedPort() const { return openedPort_; }
    int openCount() const { return openCount_; }

private:
    void deliver();
    void schedule();

    QTimer* timer_;
    std::deque<Chunk> pending_;
    QByteArray incoming_;
    bool open_ = false;
    bool lost_ = false;
    bool flooding_ = false;
    int openedPort_ = 0;
    int openCount_ = 0;
    link::OpenError failWith_ = link::OpenError::None;
    QString failText_;
    link::OpenError openError_ = link::OpenError::None;
    QString errorText_;
};

} // namespace zz::sim
