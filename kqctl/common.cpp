// kqctl: output, usage errors, parameter files, values and differences.

#include "kqctl/kqctl.h"

#include "common/settingsstore.h"
#include "control/iobits.h"
#include "control/replies.h"
#include "files/kqdfile.h"
#include "link/qtserialport.h"
#include "session/session.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "transfer/writecheck.h"
#include "verify/comparison.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QSet>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace zz;
using session::Failure;
using session::FailureKind;
using session::Operation;

namespace zz::kqctl {

// --- Output ----------------------------------------------------------------------------

void out(const QString& text) {
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void err(const QString& text) {
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Message texts join their lines with CR LF, as message boxes show them; a
// terminal takes one LF.
QString lines(const QString& text) {
    QString t = text;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

int usageError(const QString& text) {
    err(QStringLiteral("kqctl: ") + lines(text));
    err(QStringLiteral("使い方は kqctl --help で表示されます。"));
    return kUsage;
}

QString label(const char* tableLabel) {
    QString l = QString::fromUtf8(tableLabel);
    if (l.endsWith(u'、'))
        l.chop(1);
    return l;
}

// --- Files -------------------------------------------------------------------------------

std::optional<files::FileItems> readFile(const QString& path, QString* error) {
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("ファイルが見つかりません：%1").arg(path);
        return std::nullopt;
    }
    QString reason;
    auto items = files::readKqdFile(path, &reason);
    if (!items)
        *error = QStringLiteral("パラメータファイルとして読み込めません：%1\n原因：%2")
                     .arg(path, reason);
    return items;
}

params::ParameterSet setOfItems(const files::FileItems& items, bool groupInUse) {
    params::ParameterSet fresh = params::ParameterSet::fresh();
    fresh.groupInUse = groupInUse;
    return files::applyItems(items, fresh).set;
}

// Refuses to replace an existing file unless forced.
std::optional<QString> refuseExisting(const QString& path, bool force) {
    if (!force && QFileInfo::exists(path))
        return QStringLiteral("ファイル %1 はすでにあります。置き換えるときは --force "
                              "を付けてください。")
            .arg(path);
    return std::nullopt;
}

// Writes `bytes` as a whole or not at all.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QJsonObject valuesJson(const params::ParameterSet& set) {
    QJsonObject values;
    for (const params::FieldRule& r : params::fieldTable()) {
        if (!r.inGroup || set.groupInUse)
            values.insert(QString::fromLatin1(r.objectName), set[r.id]);
    }
    return values;
}

// One line a value, named as the file's layout names it (lines 2, 4 and 6
// to 8; lines 3 and 5 repeat the runs).
QStringList valueLines(const params::ParameterSet& set) {
    QStringList text;
    for (const verify::FileRow& row : verify::fileTable()) {
        if (row.item.repeat || !verify::inUse(row.item.field, set.groupInUse))
            continue;
        text << QStringLiteral("  %1：%2").arg(label(row.label), set[row.item.field]);
    }
    return text;
}

QJsonArray differencesJson(const std::vector<verify::Difference>& differences, const QString& left,
                           const QString& right) {
    QJsonArray list;
    for (const verify::Difference& d : differences)
        list.append(QJsonObject{{QStringLiteral("label"), label(d.label.toUtf8().constData())},
                                {left, d.screen},
                                {right, d.other}});
    return list;
}

QStringList differenceLines(const std::vector<verify::Difference>& differences, const QString& left,
                            const QString& right) {
    QStringList text;
    for (const verify::Difference& d : differences)
        text << QStringLiteral("  %1：%2=%3　%4=%5")
                    .arg(label(d.label.toUtf8().constData()), left, d.screen, right, d.other);
    return text;
}

} // namespace zz::kqctl
