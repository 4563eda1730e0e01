#pragma once

#include "sim/engine.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zz::sim {

// Serves an engine on a pseudo-terminal (Linux openpty), so that a real
// serial-port client (QSerialPort) talks to the emulated controller. It
// runs on its own thread and keeps the engine's timing to a fraction of a
// millisecond. A dropped line closes the terminal, as an unplugged device
// does; a fresh one is then opened, and a link path, when given, is kept
// pointing at the current terminal so that clients can open it again.
class PtyServer {
public:
    explicit PtyServer(Engine& engine);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the terminal and starts serving. `linkPath`, when not empty, is
    // made a symbolic link to the terminal's device. False on failure
    // (errorText() says why).
    bool start(const QString& linkPath = {});
    void stop();

    // The path a client opens: the link path, or the terminal's device.
    QString devicePath() const;
    QString errorText() const;
    // How many times the line was dropped.
    int drops() const { return drops_; }

private:
    bool openTerminal();
    void closeTerminal();
    void run();

    Engine& engine_;
    QString linkPath_;
    mutable std::mutex mutex_;
    QString slavePath_;
    QString error_;
    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> drops_{0};
    std::thread thread_;
};

} // namespace zz::sim
