#pragma once

#include "link/serialport.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zz::session {

// Why a procedure stopped.
enum class FailureKind {
    CannotOpen,      // the device could not be opened; nothing was sent
    PortLost,        // the device failed or went away during an exchange
    TimedOut,        // no complete reply within the command's time-out
    ControllerError, // the controller answered "0%%" + its error code
    Malformed,       // a reply of the wrong length, echo or contents
    Busy,            // another procedure of this session is running; nothing was sent
    CannotEncode,    // a value does not fit its block; nothing was sent
    EchoDiffers,     // the controller echoed a written block with other values
    Stopped,         // Session::stop(): the next command was not sent
};

// The kind's stable name for scripts (kqctl's JSON): "cannot-open", ...
// Every kind has one: a kind added without a name does not compile (the
// switch names every enumerator, and the build treats warnings as errors).
constexpr const char* failureKindName(FailureKind kind) {
    switch (kind) {
    case FailureKind::CannotOpen:
        return "cannot-open";
    case FailureKind::PortLost:
        return "port-lost";
    case FailureKind::TimedOut:
        return "timeout";
    case FailureKind::ControllerError:
        return "controller-error";
    case FailureKind::Malformed:
        return "malformed";
    case FailureKind::Busy:
        return "busy";
    case FailureKind::CannotEncode:
        return "cannot-encode";
    case FailureKind::EchoDiffers:
        return "echo-differs";
    case FailureKind::Stopped:
        return "stopped";
    }
    return "";
}

struct Failure {
    FailureKind kind = FailureKind::TimedOut;
    // The command whose exchange failed ("0CM1": the link check); empty
    // when nothing was sent.
    QByteArray command{};
    // What came back, as it came (a controller error: "0%%03\r\n").
    QByteArray reply{};
    // CannotOpen: the port number (0 for a device named by its path), the
    // device and why it could not be opened.
    int portNo = 0;
    QString device{};
    link::OpenError openError = link::OpenError::None;
    // The device's own words (an open failure, a lost device).
    QString reason{};
    // CannotOpen of a serial device that is not there: the serial devices
    // that are, as lines for the message to end with.
    QString presentDevices{};

    bool inLinkCheck() const { return command == "0CM1"; }
    // ControllerError: the two characters of the code ("03").
    QString errorCode() const;
    // ControllerError: the controller's text for the code, if it defines one.
    std::optional<QString> errorComment() const;
    // Its name for scripts and files: the kind's name, and for a controller
    // error its code ("timeout", "controller-error 04").
    QString name() const;
};

} // namespace zz::session
