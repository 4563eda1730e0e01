// kqctl: the commands on files (show, diff, print) and the port list.

#include "kqctl/kqctl.h"

#include "common/settingsstore.h"
#include "control/iobits.h"
#include "control/replies.h"
#include "devices/serialdevices.h"
#include "files/kqdfile.h"
#include "session/session.h"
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

// --- Commands on files -----------------------------------------------------------------------

int runShow(const Options& o) {
    if (o.positional.size() != 1)
        return usageError(
            QCoreApplication::translate("Kqctl", "パラメータファイルを一つ指定してください。"));
    QString error;
    const auto items = readFile(o.positional[0], &error);
    if (!items)
        return dataError(error);
    if (o.json) {
        return printJson({{QStringLiteral("command"), o.command},
                          {QStringLiteral("file"), o.positional[0]},
                          {QStringLiteral("name"), items->name},
                          {QStringLiteral("status"), 0},
                          {QStringLiteral("values"), itemsJson(*items, o.groupInUse)}})
                   ? 0
                   : kFailed;
    }
    // The file by its own name, as the window and print name it; from stdin,
    // which has none, by the name stored in its first line. The JSON keeps
    // the stored name as "name".
    const QString& path = o.positional[0];
    out(QCoreApplication::translate("Kqctl", "ファイル名：%1")
            .arg(isStdio(path) ? items->name : QFileInfo(path).fileName()));
    for (const QString& line : itemLines(*items, o.groupInUse))
        out(line);
    return 0;
}

int runDiff(const Options& o) {
    if (o.positional.size() != 2)
        return usageError(QCoreApplication::translate(
            "Kqctl", "照合する二つのパラメータファイルを指定してください。"));
    if (isStdio(o.positional[0]) && isStdio(o.positional[1]))
        return usageError(QCoreApplication::translate(
            "Kqctl", "標準入力（-）から読めるのは一方のファイルだけです。"));
    QString error;
    const auto a = readFile(o.positional[0], &error);
    if (!a)
        return dataError(error);
    const auto b = readFile(o.positional[1], &error);
    if (!b)
        return dataError(error);
    const verify::SetComparison compared =
        verify::compareSets(files::setOfItems(*a, o.groupInUse), *b);
    if (compared.outOfRange)
        return dataError(verify::outOfRangeMessage(*compared.outOfRange) + u'\n' +
                         fileLine(o.positional[0]));
    const auto& differences = compared.differences;
    const QString left = shownFileName(o.positional[0]);
    const QString right = shownFileName(o.positional[1]);
    return reportDiff(o, {o.positional[0], left}, {o.positional[1], right}, differences);
}

int reportDiff(const Options& o, const DiffSide& a, const DiffSide& b,
               const std::vector<verify::Difference>& differences, const QStringList& uncompared) {
    if (o.json) {
        QJsonObject doc{{QStringLiteral("command"), o.command},
                        {QStringLiteral("a"), a.json},
                        {QStringLiteral("b"), b.json},
                        {QStringLiteral("outcome"),
                         differences.empty() ? QStringLiteral("same") : QStringLiteral("differs")},
                        {QStringLiteral("status"), differences.empty() ? 0 : kFailed},
                        {QStringLiteral("differences"),
                         differencesJson(differences, QStringLiteral("a"), QStringLiteral("b"))}};
        if (!uncompared.isEmpty())
            doc.insert(QStringLiteral("uncompared"), QJsonArray::fromStringList(uncompared));
        if (!printJson(doc))
            return kFailed;
        return differences.empty() ? 0 : kFailed;
    }
    // A notice beside the result: on stderr.
    if (!uncompared.isEmpty())
        err(QStringLiteral("kqctl: ") +
            QCoreApplication::translate("Kqctl", "ブロック %1 の値は、コントローラーの値として"
                                                 "知らない記録があるため比べていません。")
                .arg(uncompared.join(QStringLiteral(", "))));
    if (differences.empty()) {
        out(QCoreApplication::translate("Kqctl", "照合の結果、%1 と %2 の値は一致しました。")
                .arg(a.shown, b.shown));
    } else {
        out(verify::differenceMessage(differences));
        for (const QString& line : differenceLines(differences, a.shown, b.shown))
            out(line);
    }
    return differences.empty() ? 0 : kFailed;
}

// kqctl-pdf: beside kqctl in the build tree, in libexec once installed.
QString pdfHelper() {
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& path : {here.filePath(QStringLiteral("kqctl-pdf")),
                                here.filePath(QStringLiteral(KQCTL_LIBEXEC "/kqctl-pdf"))}) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

int runPrint(const Options& o) {
    if (o.positional.size() != 1)
        return usageError(
            QCoreApplication::translate("Kqctl", "パラメータファイルを一つ指定してください。"));
    if (o.output.isEmpty())
        return usageError(
            QCoreApplication::translate("Kqctl", "出力するPDFファイルを -o で指定してください。"));
    QString error;
    const auto items = readFile(o.positional[0], &error);
    if (!items)
        return dataError(error);
    const bool toStdout = isStdio(o.output);
    if (toStdout && o.json)
        return usageError(
            QCoreApplication::translate("Kqctl", "-o - と --json は同時に指定できません。"));
    if (const auto refused = refuseExisting(o.output, o.force))
        return dataError(*refused);
    // The listing is drawn by kqctl-pdf, the one part that needs QtGui (fonts
    // and a painter): every other command starts without loading it.
    const QString helper = pdfHelper();
    if (helper.isEmpty())
        return failed(QCoreApplication::translate("Kqctl", "kqctl-pdf が見つかりません。"));
    QProcess pdf;
    // "-": the helper writes the PDF to this program's stdout. What it has
    // to say on a failure comes back here, to be told as kqctl tells it.
    pdf.setProcessChannelMode(toStdout ? QProcess::ForwardedOutputChannel
                                       : QProcess::SeparateChannels);
    pdf.start(helper, {o.positional[0], o.output});
    // "-": what was read from stdin, handed over as it came.
    if (isStdio(o.positional[0]))
        pdf.write(readFromStdin());
    pdf.closeWriteChannel();
    if (!pdf.waitForFinished(60000) || pdf.exitStatus() != QProcess::NormalExit ||
        pdf.exitCode() != 0) {
        if (pdf.error() == QProcess::FailedToStart)
            return failed(QCoreApplication::translate("Kqctl", "%1 を起動できません：%2")
                              .arg(helper, systemErrorText(pdf.errorString())));
        QStringList said;
        for (const QString& line :
             QString::fromUtf8(pdf.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts))
            said << (line.startsWith(u"kqctl: ") ? line.mid(7) : line);
        if (said.isEmpty())
            said << QCoreApplication::translate("Kqctl", "印刷リストを出力できませんでした。");
        return failed(said.join(u'\n'));
    }
    if (o.json) {
        if (!printJson({{QStringLiteral("command"), o.command},
                        {QStringLiteral("file"), o.positional[0]},
                        {QStringLiteral("output"), o.output},
                        {QStringLiteral("status"), 0}}))
            return kFailed;
    } else if (toStdout) {
        err(QCoreApplication::translate("Kqctl", "印刷リストを標準出力に出力しました。"));
    } else {
        out(QCoreApplication::translate("Kqctl", "印刷リストを %1 に出力しました。").arg(o.output));
    }
    return 0;
}

// The listing of zozavado --list-ports (kqctl takes no --port-device: the
// settings store and the platform's defaults map the port numbers).
int runPorts(const Options& o) {
    if (!o.positional.isEmpty())
        return usageError(QCoreApplication::translate("Kqctl", "余分な引数があります：%1")
                              .arg(o.positional.join(u' ')));
    const QList<devices::SerialDevice> devices = devices::serialDevices();
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    if (!o.json) {
        for (const QString& line : devices::portListing(devices, stored, {}))
            out(line);
        return 0;
    }
    QJsonArray found;
    for (const devices::SerialDevice& d : devices) {
        QJsonObject device{{QStringLiteral("device"), d.device},
                           {QStringLiteral("systemPath"), d.systemPath},
                           {QStringLiteral("description"), d.description},
                           {QStringLiteral("manufacturer"), d.manufacturer},
                           {QStringLiteral("serialNumber"), d.serialNumber}};
        if (d.vendorId >= 0 && d.productId >= 0) {
            device.insert(QStringLiteral("usbVendor"),
                          QStringLiteral("%1").arg(d.vendorId, 4, 16, QChar(u'0')));
            device.insert(QStringLiteral("usbProduct"),
                          QStringLiteral("%1").arg(d.productId, 4, 16, QChar(u'0')));
        }
        found.append(device);
    }
    QJsonArray ports;
    for (const devices::PortMapping& m : devices::portMappings(stored, {}))
        ports.append(QJsonObject{{QStringLiteral("port"), m.portNo},
                                 {QStringLiteral("device"), m.device},
                                 {QStringLiteral("from"), m.from}});
    return printJson({{QStringLiteral("command"), o.command},
                      {QStringLiteral("status"), 0},
                      {QStringLiteral("found"), found},
                      {QStringLiteral("ports"), ports}})
               ? 0
               : kFailed;
}

} // namespace zz::kqctl
