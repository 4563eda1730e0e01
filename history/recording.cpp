#include "history/recording.h"

#include <QFileInfo>

namespace zz::history {

namespace {

Entry entryAt(const Place& place, Operation operation, Outcome outcome) {
    Entry e;
    e.operation = operation;
    e.outcome = outcome;
    e.portNo = place.portNo;
    e.device = stableDevice(place.device);
    e.version = place.version;
    e.file = place.file.isEmpty() || place.file == u"-" ? place.file
                                                        : QFileInfo(place.file).absoluteFilePath();
    return e;
}

// The name line of a recorded set: the file's own name, or the one a new
// file gets.
QString nameOf(const Place& place) {
    return place.file.isEmpty() || place.file == u"-" ? QStringLiteral("kqdata1.kqd")
                                                      : QFileInfo(place.file).fileName();
}

} // namespace

Place placeOf(const session::Session& session, bool byNumber, const QString& file) {
    return {byNumber ? session.portNo() : 0, session.deviceName(session.portNo()),
            session.knownVersion(), file};
}

void recordRead(Recorder& recorder, const Place& place,
                std::span<const transfer::DecodedBlock> blocks) {
    Entry e = entryAt(place, Operation::Read, Outcome::Ok);
    e.kqd = kqdOf(setOfBlocks(blocks), nameOf(place));
    recorder.record(std::move(e));
}

void recordWrite(Recorder& recorder, const Place& place, const params::ParameterSet& sent,
                 const session::WriteResult& written) {
    if (written.snapshot && written.snapshot->ok()) {
        Entry e = entryAt(place, Operation::Snapshot, Outcome::Ok);
        e.file.clear();
        e.kqd = kqdOf(setOfBlocks(written.snapshot->blocks));
        recorder.record(std::move(e));
    }
    // Nothing was sent unless a block was: a failed link check or snapshot
    // left the controller as it was.
    const bool sentAny = written.ok() || written.failure->command.startsWith("0WD");
    if (!sentAny)
        return;
    Entry e = entryAt(place, Operation::Write, written.ok() ? Outcome::Ok : Outcome::Stopped);
    e.kqd = kqdOf(sent, nameOf(place));
    for (const QByteArray& b : written.confirmed)
        e.confirmed << QString::fromLatin1(b);
    if (!written.ok())
        e.detail = QStringLiteral("確認されたブロック：%1（%2/%3）")
                       .arg(e.confirmed.isEmpty() ? QStringLiteral("なし")
                                                  : e.confirmed.join(QStringLiteral(", ")))
                       .arg(written.confirmed.size())
                       .arg(written.blocks.size());
    recorder.record(std::move(e));
}

void recordVerify(Recorder& recorder, const Place& place,
                  std::span<const transfer::DecodedBlock> blocks,
                  const std::vector<verify::Difference>& differences) {
    Entry e = entryAt(place, Operation::Verify,
                      differences.empty() ? Outcome::Matched : Outcome::Differs);
    e.kqd = kqdOf(setOfBlocks(blocks));
    QStringList labels;
    for (const verify::Difference& d : differences)
        labels << verify::itemLabel(d.field, d.repeat);
    e.detail = labels.join(u'、');
    recorder.record(std::move(e));
}

} // namespace zz::history
