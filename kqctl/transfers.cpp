// kqctl read, write, verify and restore: a controller's set read, written,
// verified against a file, or written back from the history.

#include "kqctl/kqctl.h"
#include "kqctl/runner.h"

#include "history/history.h"
#include "history/recording.h"

#include "files/kqdfile.h"
#include "transfer/blocks.h"
#include "verify/comparison.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>

namespace zz::kqctl {

using session::Failure;
using session::FailureKind;
using session::Operation;
using Result = ControllerReport::Result;

namespace {

// What the command was given, checked before any controller is contacted;
// it lives until every controller has finished.
struct TransferJob {
    TransferJob(const Options& options, const TransferOptions& transfer)
        : o(options)
        , t(transfer) {}
    const Options& o;
    const TransferOptions& t;
    params::ParameterSet set;
    std::optional<history::Entry> from; // restore: the entry written back
    QList<QByteArray> blocks;           // the blocks a write sends; empty: all the set's
    verify::Screen screen;
    QMap<QString, QString> outputs; // read -o: the file of each controller
};

// Why entry `from` cannot be written back (it knows no block the
// controller held), and which entry holds the controller's set before it.
QString nothingToRestore(const history::Entry& from) {
    QStringList text{
        QCoreApplication::translate("Kqctl", "履歴の記録 %1 は、コントローラーが確認したブロックを"
                                             "一つも持たないため、書き戻せません。")
            .arg(from.id)};
    // A rollback's own snapshot; else the snapshot taken just before the write.
    std::optional<history::Entry> snapshot;
    if (from.operation == history::Operation::Rollback && from.source > 0)
        snapshot = historyRecorder().store().get(from.source);
    if (!snapshot)
        snapshot = historyRecorder().store().before(from.id, from.device, std::nullopt);
    if (snapshot && snapshot->operation == history::Operation::Snapshot)
        text << QCoreApplication::translate("Kqctl",
                                            "書き込み前のコントローラーのデータは履歴の記録 %1"
                                            "（%2）です：kqctl restore %1 -d DEV")
                    .arg(snapshot->id)
                    .arg(history::operationText(history::Operation::Snapshot));
    else
        text << QCoreApplication::translate(
            "Kqctl", "この書き込みの前のコントローラーのデータは履歴にありません。");
    return text.join(u'\n');
}

// What a restore wrote back of entry `from`: the blocks, and those it
// left out because the entry does not know them.
QString restoredText(const history::Entry& from, const QList<QByteArray>& written) {
    QStringList sent;
    for (const QByteArray& b : written)
        sent << QString::fromLatin1(b);
    QStringList left;
    for (const QByteArray& b : transfer::readOrder()) {
        if (!written.contains(b))
            left << QString::fromLatin1(b);
    }
    QString text =
        QCoreApplication::translate("Kqctl", "履歴の記録 %1 のブロック %2 を書き戻しました。")
            .arg(from.id)
            .arg(sent.join(QStringLiteral(", ")));
    if (!left.isEmpty())
        text += u'\n' + QCoreApplication::translate(
                            "Kqctl", "ブロック %1 はこの記録がコントローラーの値を知らないため、"
                                     "送っていません。")
                            .arg(left.join(QStringLiteral(", ")));
    return text;
}

// write and verify: the set of the file.
std::optional<int> prepareFileSet(TransferJob& job) {
    const Options& o = job.o;
    QString error;
    const auto items = readFile(o.positional[0], &error);
    if (!items)
        return dataError(error);
    job.set = files::setOfItems(*items, job.t.groupInUse);
    if (o.command == Command::Write) {
        if (const auto refusal = writeRefusal(job.set, fileLine(o.positional[0]), job.t.yes))
            return dataError(*refusal);
        return std::nullopt;
    }
    int refused = 0;
    const auto taken = screenToVerify(job.set, o.positional[0], &refused);
    if (!taken)
        return refused;
    job.screen = *taken;
    return std::nullopt;
}

// restore: the set of the entry, and the blocks it knows.
std::optional<int> prepareRestore(TransferJob& job) {
    const Options& o = job.o;
    if (o.positional.size() != 1)
        return usageError(
            QCoreApplication::translate("Kqctl", "書き戻す履歴の番号を一つ指定してください。"));
    int status = 0;
    auto entry = readEntry(o.positional[0], &status);
    if (!entry)
        return status;
    job.from = std::move(entry->first);
    // Only the blocks the entry knows the controller held go back.
    job.blocks = history::blocksToRestore(*job.from);
    if (job.blocks.isEmpty())
        return dataError(nothingToRestore(*job.from));
    job.set =
        files::setOfItems(entry->second, job.blocks.contains("00") || job.blocks.contains("01"));
    const QString source =
        QCoreApplication::translate("Kqctl", "  履歴の記録：%1").arg(o.positional[0]);
    if (const auto refusal = writeRefusal(job.set, source, job.t.yes))
        return dataError(*refusal);
    return std::nullopt;
}

// read: no argument; -o, one file or a folder with a file each controller.
std::optional<int> prepareRead(TransferJob& job, const QStringList& names) {
    const Options& o = job.o;
    if (!o.positional.isEmpty())
        return usageError(QCoreApplication::translate("Kqctl", "余分な引数があります：%1")
                              .arg(o.positional.join(u' ')));
    if (job.t.output.output.isEmpty())
        return std::nullopt;
    int refused = 0;
    const auto files = outputFiles(job.t.output, o.json, names, &refused);
    if (!files)
        return refused;
    job.outputs = *files;
    return std::nullopt;
}

// The set read into the file `path` (stdout for "-"): the controller's lines.
void saveRead(Runner& run, Controller& c, const session::ReadResult& r, const QString& path) {
    const params::ParameterSet got = transfer::setOfBlocks(r.blocks);
    // The read goes into the history with its file only once the file was written.
    const auto record = [&c, &r](const QString& file) {
        history::recordRead(historyRecorder(), history::placeOf(*c.session, c.byNumber, file),
                            r.blocks);
    };
    QString reason;
    // On stdout the file takes the name the window gives a new one.
    const QString name = isStdio(path) ? QStringLiteral("kqdata1.kqd") : QFileInfo(path).fileName();
    const auto saved = files::composeKqdFile(got, name, &reason);
    if (!saved || !(isStdio(path) ? writeStdout(saved->bytes, &reason)
                                  : saveWhole(path, saved->bytes, &reason))) {
        record({});
        c.result = Result::Failed;
        c.errorKind = QStringLiteral("file");
        c.message = saveFailure(path, reason);
        return run.finish(c);
    }
    record(path);
    c.json.insert(QStringLiteral("file"), path);
    c.message =
        isStdio(path)
            ? QCoreApplication::translate("Kqctl", "読み込み完了、標準出力に出力しました")
            : QCoreApplication::translate("Kqctl", "読み込み完了、%1 に保存しました").arg(path);
    run.finish(c);
}

void startRead(Runner& run, Controller& c, const TransferJob& job) {
    c.session->ReadCtBlocks([&run, &c, &job](session::ReadResult r) {
        if (!r.ok()) {
            run.fail(c, *r.failure, Operation::Read);
            return run.finish(c);
        }
        // The values as the file saved from them holds them.
        const auto items = files::itemsOfSet(transfer::setOfBlocks(r.blocks));
        if (items)
            c.json.insert(QStringLiteral("values"), itemsJson(*items, true));
        const QString path = job.outputs.value(c.name);
        if (!path.isEmpty())
            return saveRead(run, c, r, path);
        history::recordRead(historyRecorder(), history::placeOf(*c.session, c.byNumber, {}),
                            r.blocks);
        c.message = QCoreApplication::translate("Kqctl", "読み込み完了");
        if (items)
            c.extra = itemLines(*items, true);
        run.finish(c);
    });
}

QJsonArray blockArray(const QList<QByteArray>& blocks) {
    QJsonArray list;
    for (const QByteArray& b : blocks)
        list.append(QString::fromLatin1(b));
    return list;
}

// A write's result into the history and the controller's JSON.
void recordWrite(Controller& c, const TransferJob& job, const session::WriteResult& r) {
    if (job.from)
        history::recordRestore(historyRecorder(), history::placeOf(*c.session, c.byNumber),
                               *job.from, r);
    else
        history::recordWrite(historyRecorder(),
                             history::placeOf(*c.session, c.byNumber, job.o.positional[0]),
                             r.setSent, r);
    if (r.snapshot && r.snapshot->ok())
        c.json.insert(QStringLiteral("snapshot"), true);
    c.json.insert(QStringLiteral("confirmed"), blockArray(r.confirmed));
    c.json.insert(QStringLiteral("blocks"), int(r.blocks.size()));
    c.json.insert(QStringLiteral("sent"), blockArray(r.sent));
}

// A write that failed: which blocks the controller holds now, once any went out.
void writeFailed(Runner& run, Controller& c, const session::WriteResult& r) {
    run.fail(c, *r.failure, Operation::Write);
    if (!r.sent.isEmpty()) {
        QStringList done;
        for (const QByteArray& b : r.confirmed)
            done << QString::fromLatin1(b);
        c.extra << QCoreApplication::translate("Kqctl", "  確認されたブロック：%1（%2/%3）")
                       .arg(done.isEmpty() ? QCoreApplication::translate("Kqctl", "なし")
                                           : done.join(QStringLiteral(", ")))
                       .arg(r.confirmed.size())
                       .arg(r.blocks.size());
    }
    run.finish(c);
}

// The reset after a write (--reset), unless a signal came.
void resetAfterWrite(Runner& run, Controller& c, const TransferJob& job) {
    if (!job.t.reset || run.stopSignal() != 0)
        return run.finish(c);
    c.session->ResetController([&run, &c](std::optional<Failure> f) {
        if (f)
            run.fail(c, *f, Operation::ResetAfterWrite);
        else
            c.message += QCoreApplication::translate("Kqctl", "\nコントローラーをリセットしました");
        c.json.insert(QStringLiteral("reset"), !f);
        run.finish(c);
    });
}

// write and restore: the snapshot goes into the history before the first block goes out.
void startWrite(Runner& run, Controller& c, const TransferJob& job) {
    session::WriteOptions options{
        .snapshot = job.t.snapshot,
        .snapshotTaken =
            history::snapshotRecorder(&historyRecorder(), history::placeOf(*c.session, c.byNumber)),
        .blocks = job.blocks,
    };
    c.session->WriteCtBlocks(
        job.set,
        [&run, &c, &job](session::WriteResult r) {
            recordWrite(c, job, r);
            if (!r.ok())
                return writeFailed(run, c, r);
            c.message =
                QCoreApplication::translate("Kqctl", "データの転送が完了しました。（%nブロック）",
                                            nullptr, int(r.blocks.size()));
            if (job.from)
                c.message += u'\n' + restoredText(*job.from, r.confirmed);
            resetAfterWrite(run, c, job);
        },
        std::move(options));
}

void startVerify(Runner& run, Controller& c, const TransferJob& job) {
    c.session->ReadCtBlocks([&run, &c, &job](session::ReadResult r) {
        if (!r.ok()) {
            run.fail(c, *r.failure, Operation::Verify);
            return run.finish(c);
        }
        const QString& file = job.o.positional[0];
        const auto differences = verify::compareWithController(job.screen, r.blocks);
        if (!differences) {
            run.fail(c, Failure{.kind = FailureKind::Malformed, .command = "0RD"},
                     Operation::Verify);
            return run.finish(c);
        }
        history::recordVerify(historyRecorder(), history::placeOf(*c.session, c.byNumber, file),
                              r.blocks, *differences);
        c.json.insert(
            QStringLiteral("differences"),
            differencesJson(*differences, QStringLiteral("file"), QStringLiteral("controller")));
        if (differences->empty()) {
            c.message = QCoreApplication::translate(
                            "Kqctl", "%1 のデータとコントローラーのデータは一致しています。")
                            .arg(shownFileName(file));
        } else {
            c.result = Result::Differs;
            c.message = verify::differenceMessage(*differences);
            c.extra =
                differenceLines(*differences, QCoreApplication::translate("Kqctl", "ファイル"),
                                QCoreApplication::translate("Kqctl", "コントローラー"));
        }
        run.finish(c);
    });
}

} // namespace

int runTransfers(const Options& o) {
    const TransferOptions& t = o.part<TransferOptions>();
    TransferJob job(o, t);
    ControllerWork work;
    work.prepare = [&](const QStringList& names) -> std::optional<int> {
        switch (o.command) {
        case Command::Write:
        case Command::Verify:
            return prepareFileSet(job);
        case Command::Restore:
            return prepareRestore(job);
        default:
            return prepareRead(job, names);
        }
    };
    work.start = [&](Runner& run, Controller& c) {
        switch (o.command) {
        case Command::Write:
        case Command::Restore:
            return startWrite(run, c, job);
        case Command::Verify:
            return startVerify(run, c, job);
        default:
            return startRead(run, c, job);
        }
    };
    return runOnControllers(o, t.controllers, work);
}

} // namespace zz::kqctl
