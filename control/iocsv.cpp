#include "control/iocsv.h"

#include "common/systemerror.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cerrno>
#include <cstdlib>

namespace zz::control {

namespace {

// A field as RFC 4180 writes it: in double quotes (each one inside doubled)
// when it holds a comma, a quote or a line break.
QByteArray field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') ||
        bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

QByteArray hexByte(quint8 byte) {
    return QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
}

} // namespace

QByteArray ioCsvHeader(bool withDevice) {
    QByteArray line = "time";
    if (withDevice)
        line += ",device";
    for (int i = 0; i < kIoSignalCount; ++i)
        line += QByteArray(",") + ioSignalKey(IoSignal(i));
    line += ",byte1,byte2,byte3,failure\r\n";
    return line;
}

QByteArray ioCsvLine(const IoPoll& poll, const QString& device) {
    QByteArray line = isoTime(poll.timeMs, poll.utcOffsetS).toLatin1();
    if (!device.isNull())
        line += ',' + field(device);
    if (poll.bytes) {
        for (const bool lit : poll.lamps())
            line += lit ? ",1" : ",0";
        for (const quint8 byte : *poll.bytes)
            line += ',' + hexByte(byte);
        line += ',';
    } else {
        line += ",,,,,,,,,,,," + field(poll.failure);
    }
    line += "\r\n";
    return line;
}

QString isoTime(qint64 timeMs, int utcOffsetS) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).addSecs(utcOffsetS);
    const int offsetMin = std::abs(utcOffsetS) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(QChar(utcOffsetS < 0 ? u'-' : u'+'))
               .arg(offsetMin / 60, 2, 10, QChar(u'0'))
               .arg(offsetMin % 60, 2, 10, QChar(u'0'));
}

bool IoCsvFile::open(const QString& path, const QByteArray& header, QString* error) {
    close();
    path_ = path;
    lines_ = 0;
    errno_ = 0;
    file_.setFileName(path);
    errno = 0;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return fail(error);
    whole_ = 0;
    if (!write(header, error))
        return false;
    lines_ = 0;
    return true;
}

bool IoCsvFile::write(const QByteArray& line, QString* error) {
    errno = 0;
    if (file_.write(line) != line.size())
        return fail(error);
    whole_ += line.size();
    ++lines_;
    return true;
}

void IoCsvFile::close() {
    if (file_.isOpen())
        file_.close();
}

bool IoCsvFile::fail(QString* error) {
    errno_ = errno;
    if (error) {
        // The system's reason in the program's words where it gave one.
        *error = errno_ != 0 ? errnoText(errno_) : fileErrorText(file_, true);
        if (error->isEmpty())
            *error = QCoreApplication::translate("IoCsv", "書き込みに失敗しました。");
    }
    // The part of a line that did not fit is taken back: the file ends
    // with its last whole line.
    if (file_.isOpen() && file_.size() > whole_)
        file_.resize(whole_);
    close();
    return false;
}

} // namespace zz::control
