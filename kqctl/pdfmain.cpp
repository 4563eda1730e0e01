// kqctl-pdf FILE.kqd LISTING.pdf: the printed listing of a parameter file as
// a PDF, for `kqctl print`, which has checked both paths; kqctl-pdf --audit
// - REPORT.pdf: the audit report kqctl made (its JSON on stdin), for
// `kqctl history report`. The one part of
// kqctl that needs QtGui (fonts and a painter); it runs on the offscreen
// platform, without a display. Either may be "-": the file kqctl read from
// its stdin, handed over on the helper's; the PDF to stdout.

#include "files/kqdfile.h"
#include "history/audit.h"
#include "kqctl/messages.h"
#include "print/listing.h"
#include "print/listingprinter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// As kqctl writes its messages, each control character written out.
void err(const QString& text) {
    std::fputs((QStringLiteral("kqctl: ") + zz::kqctl::escaped(text) + u'\n').toUtf8().constData(),
               stderr);
}

// Draws the listing of `items` into `device`, titled `fileTitle`: the
// listing names the file by its own name, as the window's does (from stdin,
// by the name stored in it).
bool printTo(QIODevice& device, const zz::files::FileItems& items, const QString& fileTitle) {
    QPdfWriter pdf(&device);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(600);
    pdf.setTitle(fileTitle);
    return zz::print::printListing(pdf, zz::print::valuesOfFile(items), fileTitle,
                                   QDateTime::currentDateTime());
}

// The audit report into `output`: A4 across, as the line report.
int printAudit(const QString& output) {
    QFile in;
    std::optional<zz::history::AuditReport> report;
    if (in.open(stdin, QIODevice::ReadOnly))
        report = zz::history::auditOfJson(in.readAll());
    if (!report) {
        err(QCoreApplication::translate("Kqctl", "監査報告書のデータを読めません。"));
        return 2;
    }
    QSaveFile file(output);
    bool printed = false;
    if (file.open(QIODevice::WriteOnly)) {
        QPdfWriter pdf(&file);
        pdf.setTitle(QCoreApplication::translate("History", "監査報告書"));
        pdf.setCreator(QStringLiteral("DU VE-Zozavado"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        printed = zz::history::printAuditReport(pdf, *report);
    }
    if (!printed || !file.flush() || !file.commit()) {
        const QString why = file.error() != QFileDevice::NoError
                                ? zz::fileErrorText(file, true)
                                : QCoreApplication::translate("Kqctl", "印刷を開始できません");
        file.cancelWriting();
        err(QCoreApplication::translate("Kqctl", "ファイル %1 に書き込めません。原因：%2")
                .arg(output, why));
        return 1;
    }
    return 0;
}

// The listing of `items` made in memory and written to stdout at the end;
// the exit status.
int printToStdout(const zz::files::FileItems& items, const QString& title) {
    QBuffer listing;
    listing.open(QIODevice::WriteOnly);
    if (!printTo(listing, items, title)) {
        err(QCoreApplication::translate("Kqctl",
                                        "標準出力に出力できません。原因：印刷を開始できません"));
        return 1;
    }
    errno = 0;
    const QByteArray& bytes = listing.data();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        err(QCoreApplication::translate("Kqctl", "標準出力に出力できません。原因：%1")
                .arg(errno != 0
                         ? zz::kqctl::errnoText(errno)
                         : QCoreApplication::translate("Kqctl", "書き込みに失敗しました。")));
        return 1;
    }
    return 0;
}

// The listing of `items` into the file `output`: a temporary file beside
// it, which takes its place only once completely written; the exit status.
int printToFile(const QString& output, const zz::files::FileItems& items, const QString& title) {
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        err(QCoreApplication::translate("Kqctl", "ファイル %1 に書き込めません。原因：%2")
                .arg(output, zz::fileErrorText(file, true)));
        return 1;
    }
    const bool printed = printTo(file, items, title);
    if (!printed || !file.flush() || !file.commit()) {
        const QString why = printed ? zz::fileErrorText(file, true)
                                    : QCoreApplication::translate("Kqctl", "印刷を開始できません");
        file.cancelWriting();
        err(QCoreApplication::translate("Kqctl", "ファイル %1 に書き込めません。原因：%2")
                .arg(output, why));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // A reader that went away is output that cannot be written (EPIPE,
    // status 1), as kqctl has it.
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform's notes about the environment say nothing about the listing.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && !text.startsWith(u"QStandardPaths:"))
            err(text);
    });
    QGuiApplication app(argc, argv);
    // The file errors Qt words (QSaveFile's) in the language of kqctl.
    zz::kqctl::installSystemLanguage();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == u"--audit" && args[2] == u"-")
        return printAudit(args[3]);
    if (args.size() != 3) {
        err(QCoreApplication::translate(
            "Kqctl", "使い方: kqctl-pdf FILE.kqd LISTING.pdf（kqctl print から使われます）"));
        return 2;
    }
    const QString input = args[1];
    const QString output = args[2];
    QString reason;
    // "-": the file kqctl read from its stdin and hands over on this one.
    const bool fromStdin = input == u"-";
    std::optional<zz::files::FileItems> items;
    if (fromStdin) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            items = zz::files::readItems(in.read(zz::files::kMaxFileBytes), &reason);
    } else {
        items = zz::files::readKqdFile(input, &reason);
    }
    if (!items) {
        err(QCoreApplication::translate("Kqctl",
                                        "パラメータファイルとして読み込めません：%1\n原因：%2")
                .arg(input, reason));
        return 2;
    }
    const QString title = fromStdin ? items->name : QFileInfo(input).fileName();
    // "-": the listing is made in memory and goes to stdout at the end.
    return output == u"-" ? printToStdout(*items, title) : printToFile(output, *items, title);
}
