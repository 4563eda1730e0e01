/*
 * Writes a controller's earlier set back from a read's raw replies, then reads the controller
 * again to judge whether the set held. restoreSnapshot decodes the replies first, so nothing goes
 * out unless all of them decode. The write and the read-back then run as chained session
 * callbacks, each recorded in the history. betweenReads compares the decoded snapshot with the
 * read-back value by value to pick Held or Differs.
 */
#include "line/rollback.h"

#include "transfer/blocks.h"
#include "verify/comparison.h"

#include <memory>

namespace zz::line {

namespace {

// The first block whose layout number is `block` answers, whether or not it holds the field. Null
// when no block has that number.
const transfer::DecodedValue* valueIn(std::span<const transfer::DecodedBlock> blocks,
                                      const char* block, params::FieldId field) {
    for (const transfer::DecodedBlock& b : blocks) {
        if (b.layout && qstrcmp(b.layout->number, block) == 0)
            return b.find(field);
    }
    return nullptr;
}

QString shown(const transfer::DecodedValue* v) {
    if (!v)
        return {};
    // Speed values show their converted text, every other value its raw number; a missing value
    // shows empty.
    return v->slice->conversion == transfer::Conversion::Speed ? v->text : QString::number(v->raw);
}

// Every value a verification against the controller compares, as one read
// (`before`) and another (`after`) found it: the copies blocks "04" and "05"
// carry included.
std::vector<verify::Difference> betweenReads(std::span<const transfer::DecodedBlock> before,
                                             std::span<const transfer::DecodedBlock> after) {
    std::vector<verify::Difference> differences;
    for (const verify::ControllerRow& row : verify::controllerTable()) {
        const transfer::DecodedValue* was = valueIn(before, row.block, row.field);
        const transfer::DecodedValue* is = valueIn(after, row.block, row.field);
        // A value missing from either read counts as a difference, shown with an empty side.
        if (was && is && was->raw == is->raw)
            continue;
        differences.push_back({verify::differenceLabel(row.field, verify::repeats(row)), shown(was),
                               shown(is), row.field, verify::repeats(row)});
    }
    return differences;
}

} // namespace

void restoreSnapshot(session::Session& session, const QList<QByteArray>& replies,
                     history::Recorder* history, const history::Place& place,
                     const SnapshotSource& source, std::function<void(RestoreResult)> done) {
    auto snapshot = std::make_shared<std::vector<transfer::DecodedBlock>>();
    const QList<QByteArray> order = transfer::readOrder();
    // Replies pair with readOrder() by position. A reply that fails to decode, or too few replies,
    // leaves the snapshot short, and the call ends as Failed before anything is written.
    for (qsizetype i = 0; i < order.size() && i < replies.size(); ++i) {
        if (auto block = transfer::decodeReply(order[i], replies[i]))
            snapshot->push_back(std::move(*block));
    }
    if (snapshot->size() != size_t(order.size()))
        return done(
            {Rollback::Failed, session::Failure{.kind = session::FailureKind::CannotEncode}});
    const params::ParameterSet before = transfer::setOfBlocks(*snapshot);
    // The session is held by reference and must outlive both callbacks. The snapshot is shared so
    // that the nested read's callback still has it.
    session.WriteReadBlocks(replies, [&session, history, place, source, before, snapshot,
                                      done = std::move(done)](session::WriteResult w) {
        // The write is recorded whether or not it succeeded.
        if (history)
            history::recordRollback(*history, place, before, source.queued, w, source.entry);
        if (!w.ok())
            return done({Rollback::Failed, w.failure});
        session.ReadCtBlocks([history, place, snapshot, done](session::ReadResult r) {
            if (!r.ok())
                return done({Rollback::Unread, r.failure});
            const auto differences = betweenReads(*snapshot, r.blocks);
            if (history)
                history::recordVerify(*history, place, r.blocks, differences);
            done({differences.empty() ? Rollback::Held : Rollback::Differs, std::nullopt});
        });
    });
}

} // namespace zz::line
