/*
 * Wraps another SerialPort, passing every call and signal through while appending one time-stamped
 * line per event to a trace file. Calls such as write and readAll log first or after and then
 * delegate to inner_, and signals from inner_ are logged and then re-emitted from this object.
 * Each line is seconds.microseconds since construction, a tag and optional escaped text, flushed
 * at once. If the file cannot be opened, line() writes nothing and the port still works.
 */
#include "link/tracingport.h"

#include <QDateTime>

namespace zz::link {

TracingPort::TracingPort(SerialPort& inner, const QString& fileName, QObject* parent)
    : SerialPort(parent)
    , inner_(inner)
    , file_(fileName) {
    clock_.start();
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append))
        qWarning("trace: cannot write %s: %s", qPrintable(fileName),
                 qPrintable(file_.errorString()));
    // readyRead is forwarded without a line: the data is traced only when readAll actually takes
    // it.
    connect(&inner_, &SerialPort::readyRead, this, &SerialPort::readyRead);
    connect(&inner_, &SerialPort::errorOccurred, this, [this](const QString& message) {
        line("ERR", message.toUtf8());
        emit errorOccurred(message);
    });
    connect(&inner_, &SerialPort::note, this, [this](const QString& text) {
        line("NOTE", text.toUtf8());
        emit note(text);
    });
    connect(&inner_, &SerialPort::openFinished, this, [this](bool ok) {
        // openFinished carries only the result, so the port number comes from opening_, which
        // startOpen stored.
        traceOpen(opening_, ok);
        emit openFinished(ok);
    });
    line("START", QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8());
}

TracingPort::TracingPort(std::unique_ptr<SerialPort> inner, const QString& fileName,
                         QObject* parent)
    : TracingPort(*inner, fileName, parent) {
    // The delegating constructor has already bound inner_ to this object; owned_ only keeps it
    // alive.
    owned_ = std::move(inner);
}

bool TracingPort::open(int portNo) {
    const bool opened = inner_.open(portNo);
    traceOpen(portNo, opened);
    return opened;
}

void TracingPort::startOpen(int portNo) {
    opening_ = portNo;
    inner_.startOpen(portNo);
}

void TracingPort::traceOpen(int portNo, bool opened) {
    const QByteArray device = inner_.deviceName(portNo).toUtf8();
    line("OPEN", opened ? QByteArray::number(portNo) + ' ' + device
                        : QByteArray::number(portNo) + ' ' + device +
                              " failed: " + inner_.errorText().toUtf8());
}

void TracingPort::close() {
    // CLOSE is traced only for a port that is open, so a second close adds no line.
    if (inner_.isOpen())
        line("CLOSE", {});
    inner_.close();
}

qint64 TracingPort::write(const QByteArray& data) {
    line("TX", escaped(data));
    return inner_.write(data);
}

QByteArray TracingPort::readAll() {
    QByteArray data = inner_.readAll();
    // Reads that return nothing are not traced.
    if (!data.isEmpty())
        line("RX", escaped(data));
    return data;
}

QByteArray TracingPort::escaped(const QByteArray& data) {
    QByteArray out;
    out.reserve(data.size());
    for (char c : data) {
        const auto u = static_cast<unsigned char>(c);
        // For example, "A\r" followed by byte 0x07 becomes "A\r\x07". A backslash is doubled so it
        // cannot be mistaken for an escape.
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (u >= 0x20 && u < 0x7f)
            out += c;
        else
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

void TracingPort::line(const char* what, const QByteArray& text) {
    if (!file_.isOpen())
        return;
    const qint64 us = clock_.nsecsElapsed() / 1000;
    // For example, us = 1234567 gives "1.234567". Zero-padding the fraction keeps 5 µs as
    // "0.000005", not "0.5".
    QByteArray row = QByteArray::number(us / 1000000) + '.' +
                     QByteArray::number(us % 1000000).rightJustified(6, '0') + ' ' + what;
    if (!text.isEmpty())
        row += ' ' + text;
    row += '\n';
    file_.write(row);
    file_.flush();
}

} // namespace zz::link
