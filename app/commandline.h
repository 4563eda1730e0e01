#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace zz {

class SettingsStore;

// What the command line asks for.
struct CommandLine {
    // Serve COM1 with the emulated controller on a pseudo-terminal.
    bool simulate = false;
    // --sim-move-ms MS: how long the emulated controller's moves take.
    int simMoveMs = 800;
    // --sim-io HEX: its three I/O bytes, six hexadecimal digits (empty: its own).
    QByteArray simIo;
    // Write a communication trace to this file (empty: no trace).
    QString traceFile;
    // --port-device N=PATH: port number N opens PATH.
    QMap<int, QString> portDevices;
    // --list-ports: print the serial devices and the port mappings, then end.
    bool listPorts = false;
    // What was wrong with the command line; empty when it parsed.
    QString error;
};

// Parses the program's arguments (the first is the program itself).
CommandLine parseCommandLine(const QStringList& arguments);

// The device overrides kept in the settings store: "PortDevice1" to
// "PortDevice3" in section "Settings".
QMap<int, QString> storedPortDevices(const SettingsStore& settings);

} // namespace zz
