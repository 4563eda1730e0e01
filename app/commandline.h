#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace zz {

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
    // The parameter file to open once the main window is up (empty: none).
    QString file;
    // --help, --version: print and end without a window.
    bool help = false;
    bool version = false;
    // --list-ports: print the serial devices and the port mappings, then end.
    bool listPorts = false;
    // What was wrong with the command line; empty when it parsed.
    QString error;
};

// Parses the program's arguments (the first is the program itself). Needs no
// application object, so that it runs before one (and a display) exists. Qt's
// own options (-platform, -display, -style, ...) are accepted and left to Qt.
CommandLine parseCommandLine(const QStringList& arguments);

// The texts of --help, --version and the short usage shown after an error.
QString commandLineHelp();
QString commandLineVersion();
QString commandLineUsage();

} // namespace zz
