#include "history/history.h"

#include "files/kqdfile.h"
#include "link/portlist.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace zz::history {

const char* operationName(Operation operation) {
    switch (operation) {
    case Operation::Read:
        return "read";
    case Operation::Write:
        return "write";
    case Operation::Verify:
        return "verify";
    case Operation::Snapshot:
        return "snapshot";
    case Operation::Restore:
        return "restore";
    case Operation::Rollback:
        return "rollback";
    }
    return "";
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return "ok";
    case Outcome::Stopped:
        return "stopped";
    case Outcome::Matched:
        return "matched";
    case Outcome::Differs:
        return "differs";
    }
    return "";
}

std::span<const Operation> operations() {
    static constexpr Operation kAll[] = {Operation::Read,    Operation::Write,
                                         Operation::Verify,  Operation::Snapshot,
                                         Operation::Restore, Operation::Rollback};
    return kAll;
}

std::optional<Operation> operationOf(QStringView name) {
    for (Operation o : operations()) {
        if (name == QLatin1StringView(operationName(o)))
            return o;
    }
    return std::nullopt;
}

QString operationText(Operation operation) {
    switch (operation) {
    case Operation::Read:
        return QCoreApplication::translate("History", "読み込み");
    case Operation::Write:
        return QCoreApplication::translate("History", "転送");
    case Operation::Verify:
        return QCoreApplication::translate("History", "照合");
    case Operation::Snapshot:
        return QCoreApplication::translate("History", "転送前の保存");
    case Operation::Restore:
        return QCoreApplication::translate("History", "書き戻し");
    case Operation::Rollback:
        return QCoreApplication::translate("History", "ロールバック");
    }
    return {};
}

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return QCoreApplication::translate("History", "完了");
    case Outcome::Stopped:
        return QCoreApplication::translate("History", "途中で停止");
    case Outcome::Matched:
        return QCoreApplication::translate("History", "一致");
    case Outcome::Differs:
        return QCoreApplication::translate("History", "相違あり");
    }
    return {};
}

QStringList knownBlocks(const Entry& entry) {
    if (entry.blocks)
        return *entry.blocks;
    switch (entry.operation) {
    case Operation::Read:
    case Operation::Verify:
    case Operation::Snapshot:
        break;
    case Operation::Write:
    case Operation::Restore:
    case Operation::Rollback:
        return entry.confirmed;
    }
    QStringList all;
    for (const QByteArray& b : transfer::readOrder())
        all << QString::fromLatin1(b);
    return all;
}

QList<QByteArray> blocksToRestore(const Entry& entry) {
    const QStringList known = knownBlocks(entry);
    QList<QByteArray> blocks;
    bool data = false;
    for (const QByteArray& b : transfer::writeOrder(true)) {
        const transfer::BlockLayout* layout = transfer::findBlock(b);
        if (!layout->readable) { // the marker goes wherever a write sends it
            blocks << b;
        } else if (known.contains(QString::fromLatin1(b))) {
            blocks << b;
            data = true;
        }
    }
    return data ? blocks : QList<QByteArray>();
}

bool knowsItem(const QStringList& blocks, params::FieldId field, bool repeat) {
    for (const transfer::BlockLayout& layout : transfer::blockLayouts()) {
        if (!blocks.contains(QLatin1StringView(layout.number)))
            continue;
        for (const transfer::Slice& s : layout.slices) {
            if (s.filler == nullptr && s.field == field && s.copy == repeat)
                return true;
        }
    }
    return false;
}

params::ParameterSet setOfBlocks(std::span<const transfer::DecodedBlock> blocks) {
    params::ParameterSet set = params::ParameterSet::fresh();
    set.groupInUse = true;
    params::HeldValues held;
    for (const transfer::DecodedBlock& b : blocks)
        transfer::showDecoded(b, set, held);
    return set;
}

QByteArray kqdOf(const params::ParameterSet& set, const QString& name) {
    const auto saved = files::composeKqdFile(set, name);
    return saved ? saved->bytes : QByteArray();
}

QString stableDevice(const QString& device) {
    const QUrl url(device);
    if (url.scheme() == u"rfc2217" || url.scheme() == u"tcp")
        return device.trimmed().toLower();
    const QFileInfo info(device);
    const QString path = info.exists() ? info.canonicalFilePath() : device;
    const QString byId = link::stableDeviceName(path);
    return byId.isEmpty() ? path : byId;
}

Recorder::Recorder(std::unique_ptr<Store> store, QString program)
    : store_(std::move(store))
    , program_(std::move(program)) {}

bool Recorder::record(Entry entry, qint64* id) {
    if (entry.program.isEmpty())
        entry.program = program_;
    QString why;
    if (const auto added = store_->add(std::move(entry), &why)) {
        if (id)
            *id = *added;
        return true;
    }
    if (!failedBefore_)
        notice_ = QCoreApplication::translate("History", "履歴を保存できませんでした。\r\n原因：%1")
                      .arg(why);
    failedBefore_ = true;
    return false;
}

QString Recorder::takeNotice() {
    QString notice = store_->takeSetAsideNotice();
    if (!notice_.isEmpty())
        notice = notice.isEmpty() ? std::exchange(notice_, {})
                                  : notice + QStringLiteral("\r\n") + std::exchange(notice_, {});
    return notice;
}

} // namespace zz::history
