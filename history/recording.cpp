/*
 * Builds the history entries that reads, snapshots, writes, restores, rollbacks and verifications
 * leave, and hands each to a Recorder. entryAt fills the fields every entry shares from a Place,
 * readEntry adds the set read and the numbers of the blocks read, and recordWritten decides
 * whether a write leaves an entry at all and which blocks it may claim. A snapshot is recorded
 * with its file cleared, and its name in the queue is handed back so that a later rollback can
 * point at it before it has a database id. knownDifferences and commonBlocks narrow a comparison
 * to the blocks both sides know, in read order.
 */
#include "history/recording.h"

#include "devices/devices.h"
#include "files/kqdfile.h"
#include "transfer/blocks.h"

#include <QFileInfo>

namespace zz::history {

namespace {

// Copies the place into a new entry; the device goes through devices::stableDevice, and a file
// other than empty or "-" is made absolute so the entry does not depend on the working directory.
Entry entryAt(const Place& place, Operation operation, Outcome outcome) {
    Entry e;
    e.operation = operation;
    e.outcome = outcome;
    e.portNo = place.portNo;
    e.device = devices::stableDevice(place.device);
    e.version = place.version;
    e.file = place.file.isEmpty() || place.file == u"-" ? place.file
                                                        : QFileInfo(place.file).absoluteFilePath();
    e.station = place.station;
    e.changeover = place.changeover;
    e.who = place.who;
    return e;
}

// The name line of a recorded set: the file's own name, or the one a new
// file gets.
QString nameOf(const Place& place) {
    return place.file.isEmpty() || place.file == u"-" ? QStringLiteral("kqdata1.kqd")
                                                      : QFileInfo(place.file).fileName();
}

// Block names held as bytes, read as Latin-1, in the order given.
QStringList names(const QList<QByteArray>& blocks) {
    QStringList list;
    for (const QByteArray& b : blocks)
        list << QString::fromLatin1(b);
    return list;
}

// A read's entry: it knows the six blocks it read.
Entry readEntry(const Place& place, Operation operation, Outcome outcome,
                std::span<const transfer::DecodedBlock> blocks, const QString& name) {
    Entry e = entryAt(place, operation, outcome);
    e.kqd = files::kqdOf(transfer::setOfBlocks(blocks), name);
    QStringList known;
    // The blocks known are the layout numbers of the decoded blocks, in the order the read
    // delivered them.
    for (const transfer::DecodedBlock& b : blocks)
        known << QString::fromLatin1(b.layout->number);
    e.blocks = known;
    return e;
}

// A write's entry, when a block went out: it knows the blocks the
// controller confirmed, and no others.
void recordWritten(Recorder& recorder, Entry e, const session::WriteResult& written) {
    if (written.sent.isEmpty())
        return; // the controller holds what it held
    // The outcome the caller passed is replaced: Ok only when the whole write succeeded, Stopped
    // otherwise.
    e.outcome = written.ok() ? Outcome::Ok : Outcome::Stopped;
    e.confirmed = names(written.confirmed);
    // Known blocks equal the confirmed ones, so a write that stopped part-way claims nothing the
    // controller did not confirm.
    e.blocks = e.confirmed;
    if (!written.ok())
        e.detail = detailOfStop(names(written.blocks));
    recorder.record(std::move(e));
}

} // namespace

// A port not named by its number gets 0; station and changeover start empty and the caller fills
// them.
Place placeOf(const session::Session& session, bool byNumber, const QString& file) {
    return {byNumber ? session.portNo() : 0,
            session.deviceName(session.portNo()),
            session.knownVersion(),
            file,
            {},
            {}};
}

void recordRead(Recorder& recorder, const Place& place,
                std::span<const transfer::DecodedBlock> blocks) {
    recorder.record(readEntry(place, Operation::Read, Outcome::Ok, blocks, nameOf(place)));
}

QString recordSnapshot(Recorder& recorder, const Place& place,
                       std::span<const transfer::DecodedBlock> blocks) {
    // The snapshot is what the controller held, not a file, so it names no file and nameOf gives
    // the default name.
    Place before = place;
    before.file.clear();
    QString queued;
    // The recorder puts the entry's queue name in `queued`; it stays empty when recording failed.
    recorder.record(readEntry(before, Operation::Snapshot, Outcome::Ok, blocks, nameOf(before)),
                    &queued);
    return queued;
}

std::function<void(const session::ReadResult&)> snapshotRecorder(Recorder* recorder, Place place,
                                                                 QString* queued) {
    // An empty function, which the caller can test, stands for no recorder.
    if (!recorder)
        return {};
    // The place is captured by value, so the callback stays valid after the caller's Place is
    // gone.
    return [recorder, place = std::move(place), queued](const session::ReadResult& read) {
        const QString kept = recordSnapshot(*recorder, place, read.blocks);
        if (queued)
            *queued = kept;
    };
}

void recordWrite(Recorder& recorder, const Place& place, const params::ParameterSet& sent,
                 const session::WriteResult& written) {
    Entry e = entryAt(place, Operation::Write, Outcome::Ok);
    e.kqd = files::kqdOf(sent, nameOf(place));
    recordWritten(recorder, std::move(e), written);
}

void recordRestore(Recorder& recorder, const Place& place, const Entry& from,
                   const session::WriteResult& written) {
    Entry e = entryAt(place, Operation::Restore, Outcome::Ok);
    e.kqd = from.kqd;
    e.source = from.id;
    recordWritten(recorder, std::move(e), written);
}

void recordRollback(Recorder& recorder, const Place& place, const params::ParameterSet& snapshot,
                    const QString& snapshotQueued, const session::WriteResult& written,
                    qint64 snapshotEntry) {
    Entry e = entryAt(place, Operation::Rollback, Outcome::Ok);
    // A rollback writes back what the controller held, so it names no file even when the place
    // does.
    e.file.clear();
    e.kqd = files::kqdOf(snapshot);
    e.source = snapshotEntry;
    // The queue name is kept only while the snapshot's database id is unknown (0); moveQueued
    // resolves it to an id when it moves the entry in.
    e.sourceQueued = snapshotEntry > 0 ? QString() : snapshotQueued;
    recordWritten(recorder, std::move(e), written);
}

void recordVerify(Recorder& recorder, const Place& place,
                  std::span<const transfer::DecodedBlock> blocks,
                  const std::vector<verify::Difference>& differences) {
    // A verification always takes the default set name, whatever file the place names.
    Entry e = readEntry(place, Operation::Verify,
                        differences.empty() ? Outcome::Matched : Outcome::Differs, blocks,
                        QStringLiteral("kqdata1.kqd"));
    QStringList keys;
    for (const verify::Difference& d : differences)
        keys << itemKey(d.field, d.repeat);
    // A match leaves the detail a null string rather than an empty list of keys.
    e.detail = keys.isEmpty() ? QString() : detailOfDifferences(keys);
    recorder.record(std::move(e));
}

std::vector<verify::Difference> knownDifferences(const std::vector<verify::Difference>& differences,
                                                 const QStringList& a, const QStringList& b) {
    std::vector<verify::Difference> known;
    for (const verify::Difference& d : differences) {
        // A difference is kept only when the block lists of both sides carry its item; one unknown
        // to either side is dropped.
        if (knowsItem(a, d.field, d.repeat) && knowsItem(b, d.field, d.repeat))
            known.push_back(d);
    }
    return known;
}

QStringList commonBlocks(const QStringList& a, const QStringList& b) {
    QStringList both;
    // Walking allBlocks rather than `a` keeps read order and drops any name that is not a data
    // block; for example a = {"05","02"} and b = {"02","05","01"} give {"02","05"}.
    for (const QString& block : allBlocks()) {
        if (a.contains(block) && b.contains(block))
            both << block;
    }
    return both;
}

QStringList allBlocks() {
    return names(transfer::readOrder());
}

} // namespace zz::history
