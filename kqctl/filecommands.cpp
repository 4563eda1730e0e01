// kqctl show, diff and print: the commands on parameter files.

#include "kqctl/kqctl.h"

#include "files/kqdfile.h"
#include "verify/comparison.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

namespace zz::kqctl {

namespace {

// Prints one parameter file. Under --json it prints a single object, and otherwise a heading with
// the file's name followed by one line per item. groupInUse goes to both itemsJson and itemLines,
// so the two forms show the same values. A file that cannot be read returns the dataError status
// before anything is printed.
int show(const Options& o) {
    const bool groupInUse = o.part<FileOptions>().groupInUse;
    QString error;
    const auto items = readFile(o.positional[0], &error);
    if (!items)
        return dataError(error);
    // The status is 0 when printJson succeeds and kFailed when the JSON cannot be written.
    if (o.json) {
        return printJson({{QStringLiteral("command"), o.name},
                          {QStringLiteral("file"), o.positional[0]},
                          {QStringLiteral("name"), items->name},
                          {QStringLiteral("status"), 0},
                          {QStringLiteral("values"), itemsJson(*items, groupInUse)}})
                   ? 0
                   : kFailed;
    }
    // The file by its own name, as the window and print name it; from stdin,
    // which has none, by the name stored in its first line. The JSON keeps
    // the stored name as "name".
    const QString& path = o.positional[0];
    out(QCoreApplication::translate("Kqctl", "ファイル名：%1")
            .arg(isStdio(path) ? items->name : QFileInfo(path).fileName()));
    // The item lines follow the heading in the order itemLines returns them.
    for (const QString& line : itemLines(*items, groupInUse))
        out(line);
    return 0;
}

// Either argument may be "-" for stdin, but not both, because stdin can be read only once.
int diff(const Options& o) {
    if (o.positional.size() != 2)
        return usageError(QCoreApplication::translate(
            "Kqctl", "照合する二つのパラメータファイルを指定してください。"));
    if (isStdio(o.positional[0]) && isStdio(o.positional[1]))
        return usageError(QCoreApplication::translate(
            "Kqctl", "標準入力（-）から読めるのは一方のファイルだけです。"));
    QString error;
    // The files are read in order and the error string is reused. A failure on the first file
    // stops before the second is opened.
    const auto a = readFile(o.positional[0], &error);
    if (!a)
        return dataError(error);
    const auto b = readFile(o.positional[1], &error);
    if (!b)
        return dataError(error);
    // Only the first file is turned into a set, with the groupInUse option. The second is passed
    // to compareSets as read.
    const verify::SetComparison compared =
        verify::compareSets(files::setOfItems(*a, o.part<FileOptions>().groupInUse), *b);
    // A value out of range ends the comparison as a data error. fileLine names the first file,
    // whose items setOfItems converted.
    if (compared.outOfRange)
        return dataError(verify::outOfRangeMessage(*compared.outOfRange) + u'\n' +
                         fileLine(o.positional[0]));
    const auto& differences = compared.differences;
    // Each DiffSide carries the argument as given, used as the JSON value, and the shown name,
    // used in the text lines.
    const QString left = shownFileName(o.positional[0]);
    const QString right = shownFileName(o.positional[1]);
    return reportDiff(o, {o.positional[0], left}, {o.positional[1], right}, differences);
}

} // namespace

// Reports a comparison for both the file diff and the history diff. It returns 0 when there are no
// differences and kFailed when there is any. Names in uncompared are blocks that were left out:
// they become an "uncompared" array in JSON, or a notice on stderr in text.
int reportDiff(const Options& o, const DiffSide& a, const DiffSide& b,
               const std::vector<verify::Difference>& differences, const QStringList& uncompared) {
    if (o.json) {
        // "outcome" and "status" both follow differences.empty(). For example, two differences
        // give "differs" with kFailed, and none gives "same" with 0.
        QJsonObject doc{{QStringLiteral("command"), o.name},
                        {QStringLiteral("a"), a.json},
                        {QStringLiteral("b"), b.json},
                        {QStringLiteral("outcome"),
                         differences.empty() ? QStringLiteral("same") : QStringLiteral("differs")},
                        {QStringLiteral("status"), differences.empty() ? 0 : kFailed},
                        {QStringLiteral("differences"),
                         differencesJson(differences, QStringLiteral("a"), QStringLiteral("b"))}};
        if (!uncompared.isEmpty())
            doc.insert(QStringLiteral("uncompared"), QJsonArray::fromStringList(uncompared));
        // A failure to print the JSON returns kFailed even when the two sides matched.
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
    // On a match, a single line names both sides. Otherwise the summary from differenceMessage
    // comes first, then one line per difference labelled with the shown names.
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

namespace {

// kqctl-pdf: beside kqctl in the build tree, in libexec once installed.
QString pdfHelper() {
    // The executable's own directory is searched first, then KQCTL_LIBEXEC under it. The first
    // executable path found is used, and the empty string is returned when neither is executable.
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& path : {here.filePath(QStringLiteral("kqctl-pdf")),
                                here.filePath(QStringLiteral(KQCTL_LIBEXEC "/kqctl-pdf"))}) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

} // namespace

// Runs kqctl-pdf with the given arguments and feeds input on its stdin. It returns nullopt on
// success and the status from failed() otherwise.
std::optional<int> drawPdf(const QStringList& arguments, const QByteArray& input,
                           const QString& output) {
    const QString helper = pdfHelper();
    if (helper.isEmpty())
        return failed(QCoreApplication::translate("Kqctl", "kqctl-pdf が見つかりません。"));
    QProcess pdf;
    // "-": the helper writes the PDF to this program's stdout. What it has
    // to say on a failure comes back here, to be told as kqctl tells it.
    pdf.setProcessChannelMode(isStdio(output) ? QProcess::ForwardedOutputChannel
                                              : QProcess::SeparateChannels);
    pdf.start(helper, arguments);
    // The write channel is closed even when there is no input, so the helper sees the end of its
    // input rather than waiting for it.
    if (!input.isEmpty())
        pdf.write(input);
    pdf.closeWriteChannel();
    // The wait lasts up to 60 seconds. A timeout, a crash and a nonzero exit code are all taken as
    // failure.
    if (!pdf.waitForFinished(60000) || pdf.exitStatus() != QProcess::NormalExit ||
        pdf.exitCode() != 0) {
        // When the helper never started, the message gives its path and the system's error text
        // instead of its stderr.
        if (pdf.error() == QProcess::FailedToStart)
            return failed(QCoreApplication::translate("Kqctl", "%1 を起動できません：%2")
                              .arg(helper, systemErrorText(pdf.errorString())));
        QStringList said;
        // Empty lines are dropped, and a leading "kqctl: " (seven characters) is cut off. For
        // example, "kqctl: x" becomes "x".
        for (const QString& line :
             QString::fromUtf8(pdf.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts))
            said << (line.startsWith(u"kqctl: ") ? line.mid(7) : line);
        // When the helper printed nothing, a general message says the listing could not be
        // produced.
        if (said.isEmpty())
            said << QCoreApplication::translate("Kqctl", "印刷リストを出力できませんでした。");
        return failed(said.join(u'\n'));
    }
    return std::nullopt;
}

namespace {

// The listing of the file `file` drawn into `output` ("-": stdout) by
// kqctl-pdf. The status of a failure.
std::optional<int> drawListing(const QString& file, const QString& output) {
    // For "-", stdin is read here and handed to the helper as input, while the helper still gets
    // "-" as its file argument.
    return drawPdf({file, output}, isStdio(file) ? readFromStdin() : QByteArray(), output);
}

// -o is required. The file is read before the output is checked or touched, so an unreadable file
// fails first.
int print(const Options& o) {
    const OutputOptions& given = o.part<FileOptions>().output;
    if (given.output.isEmpty())
        return usageError(
            QCoreApplication::translate("Kqctl", "出力するPDFファイルを -o で指定してください。"));
    QString error;
    const auto items = readFile(o.positional[0], &error);
    if (!items)
        return dataError(error);
    // With -o -, the PDF is forwarded to stdout, so JSON cannot share it.
    const bool toStdout = isStdio(given.output);
    if (toStdout && o.json)
        return usageError(
            QCoreApplication::translate("Kqctl", "-o - と --json は同時に指定できません。"));
    // An existing output file is refused unless force is given, and this happens before the helper
    // runs.
    if (const auto refused = refuseExisting(given.output, given.force))
        return dataError(*refused);
    if (const auto failure = drawListing(o.positional[0], given.output))
        return *failure;
    if (o.json) {
        if (!printJson({{QStringLiteral("command"), o.name},
                        {QStringLiteral("file"), o.positional[0]},
                        {QStringLiteral("output"), given.output},
                        {QStringLiteral("status"), 0}}))
            return kFailed;
    } else if (toStdout) {
        // When the PDF went to stdout, the confirmation goes to stderr so it stays out of the PDF
        // bytes.
        err(QCoreApplication::translate("Kqctl", "印刷リストを標準出力に出力しました。"));
    } else {
        out(QCoreApplication::translate("Kqctl", "印刷リストを %1 に出力しました。")
                .arg(given.output));
    }
    return 0;
}

} // namespace

// Any command other than Show and Diff runs print.
int runFiles(const Options& o) {
    switch (o.command) {
    case Command::Show:
        return show(o);
    case Command::Diff:
        return diff(o);
    default:
        return print(o);
    }
}

} // namespace zz::kqctl
