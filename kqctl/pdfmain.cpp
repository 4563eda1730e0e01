// kqctl-pdf FILE.kqd LISTING.pdf: the printed listing of a parameter file as
// a PDF, for `kqctl print`, which has checked both paths. The one part of
// kqctl that needs QtGui (fonts and a painter); it runs on the offscreen
// platform, without a display.

#include "files/kqdfile.h"
#include "print/listing.h"
#include "print/listingprinter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>

#include <cstdio>

namespace {

void err(const QString& text) {
    std::fputs((QStringLiteral("kqctl: ") + text + u'\n').toUtf8().constData(), stderr);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform's notes about the environment say nothing about the listing.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && !text.startsWith(u"QStandardPaths:"))
            err(text);
    });
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        err(QStringLiteral("使い方: kqctl-pdf FILE.kqd LISTING.pdf（kqctl print から使われます）"));
        return 2;
    }
    const QString input = args[1];
    const QString output = args[2];
    QString reason;
    const auto items = zz::files::readKqdFile(input, &reason);
    if (!items) {
        err(QStringLiteral("パラメータファイルとして読み込めません：%1\n原因：%2")
                .arg(input, reason));
        return 2;
    }
    // The listing goes to a temporary file beside the target, which takes its
    // place only once completely written.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        err(QStringLiteral("ファイル %1 に書き込めません。原因：%2")
                .arg(output, file.errorString()));
        return 1;
    }
    bool printed = false;
    {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(600);
        // The listing names the file by its own name, as the window's does.
        const QString fileTitle = QFileInfo(input).fileName();
        pdf.setTitle(fileTitle);
        printed = zz::print::printListing(pdf, zz::print::valuesOfFile(*items), fileTitle,
                                          QDateTime::currentDateTime());
    }
    if (!printed || !file.flush() || !file.commit()) {
        const QString why = printed ? file.errorString() : QStringLiteral("印刷を開始できません");
        file.cancelWriting();
        err(QStringLiteral("ファイル %1 に書き込めません。原因：%2").arg(output, why));
        return 1;
    }
    return 0;
}
