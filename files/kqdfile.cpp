#include "files/kqdfile.h"

#include "common/numeric.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QStringList>

namespace zz::files {

using params::FieldId;
using params::HeldValues;
using params::ParameterSet;

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

// --- Reading ---------------------------------------------------------------

std::optional<FileItems> readKqdFile(const QString& path, QString* error) {
    const QFileInfo info(path);
    // A pipe or a device could block or never end: only plain files.
    if (info.exists() && !info.isFile()) {
        setError(error, QStringLiteral("通常のファイルではありません。"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    file.close();
    const bool moreFollows = bytes.size() > kMaxFileBytes;
    if (moreFollows)
        bytes.truncate(kMaxFileBytes);
    return readItems(bytes, error, moreFollows);
}

LoadedSet applyItems(const FileItems& items, const ParameterSet& current) {
    LoadedSet loaded{current, shownNameOf(items.name)};
    ParameterSet& set = loaded.set;
    auto put = [&](FieldId id, int line, int position) { set[id] = items.at(line, position).text; };
    put(FieldId::ComboVel1, 2, 1);
    put(FieldId::Posi1Acc, 2, 2);
    put(FieldId::Posi1Gensoku, 2, 3);
    put(FieldId::Posi1, 2, 4);
    put(FieldId::Posi1Timer, 2, 5);
    put(FieldId::ComboVel2, 4, 1);
    put(FieldId::Posi2Acc, 4, 2);
    put(FieldId::Posi2Gensoku, 4, 3);
    put(FieldId::Posi2, 4, 4);
    put(FieldId::Posi2Timer, 4, 5);
    if (set.groupInUse) {
        put(FieldId::HomeSokudo, 6, 1);
        put(FieldId::HomePosi, 6, 2);
        put(FieldId::OffsetSokudo, 6, 3);
        put(FieldId::OffsetPosi, 6, 4);
        put(FieldId::SentanCount, 7, 1);
        put(FieldId::NoWorkCount, 7, 2);
        put(FieldId::RestartDelay, 7, 3);
        const FileValue& direction = items.at(7, 4);
        const bool reverse = direction.kind == FileValue::Kind::Number && direction.number == 1;
        set[FieldId::RevDir] = reverse ? QStringLiteral("1") : QStringLiteral("0");
        put(FieldId::LowKaijoCnt, 8, 1);
        put(FieldId::XXXCnt, 8, 2);
        put(FieldId::Hensu1, 8, 3);
        put(FieldId::Hensu2, 8, 4);
    }
    return loaded;
}

// --- Writing ---------------------------------------------------------------

namespace {

// The numeric value of a field's text rounded to `bits`, or nothing with the
// reason in `error`.
template <typename Int>
bool roundField(const ParameterSet& set, FieldId id, Int* out, QString* error) {
    const std::optional<qint64> value =
        roundHalfEven(leadingDecimal(set[id]).value, int(sizeof(Int) * 8));
    if (!value) {
        setError(error, QStringLiteral("「%1」の値が保存できる範囲を超えています。")
                            .arg(QString::fromUtf8(params::rule(id).accessibleName)));
        return false;
    }
    *out = static_cast<Int>(*value);
    return true;
}

bool refreshHeld(const ParameterSet& set, HeldValues* held, QString* error) {
    HeldValues h = *held;
    const bool ok = roundField(set, FieldId::HomeSokudo, &h.HomeVel, error) &&
                    roundField(set, FieldId::HomePosi, &h.HomePosi, error) &&
                    roundField(set, FieldId::OffsetSokudo, &h.OffsetVel, error) &&
                    roundField(set, FieldId::OffsetPosi, &h.OffsetPosi, error) &&
                    roundField(set, FieldId::SentanCount, &h.SentanCounter, error) &&
                    roundField(set, FieldId::RestartDelay, &h.RestartDelay, error) &&
                    roundField(set, FieldId::NoWorkCount, &h.NoWorkCounter, error) &&
                    roundField(set, FieldId::LowKaijoCnt, &h.LowKaijoCounter, error) &&
                    roundField(set, FieldId::XXXCnt, &h.XXXCounter, error) &&
                    roundField(set, FieldId::Hensu1, &h.ZeroD_Hensu1, error) &&
                    roundField(set, FieldId::Hensu2, &h.ZeroE_Hensu2, error);
    if (!ok)
        return false;
    h.RevOppoDir = set[FieldId::RevDir] == u"1" ? 1 : 0;
    *held = h;
    return true;
}

// Line 1 as it reads back to `name`, or nothing.
std::optional<QString> nameLine(const QString& name) {
    if (name.contains(u'\r') || name.contains(u'\n'))
        return std::nullopt;
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const bool needsQuotes =
        name.contains(u',') || (!name.isEmpty() && (isBlank(name.front()) || isBlank(name.back()) ||
                                                    name.front() == u'"'));
    if (!needsQuotes)
        return name;
    if (name.contains(u'"'))
        return std::nullopt;
    return u'"' + name + u'"';
}

QString numberText(const QString& fieldText) {
    return leadingDecimal(fieldText).text;
}

} // namespace

std::optional<SavedFile> composeKqdFile(const ParameterSet& shown, const HeldValues& held,
                                        const QString& name, QString* error) {
    qint16 posi2Timer = 0;
    if (!roundField(shown, FieldId::Posi2Timer, &posi2Timer, error))
        return std::nullopt;
    SavedFile saved{{}, held};
    if (shown.groupInUse && !refreshHeld(shown, &saved.held, error))
        return std::nullopt;

    const std::optional<QString> first = nameLine(name);
    QStringEncoder encoder("CP932");
    QByteArray nameBytes;
    if (first)
        nameBytes = encoder.encode(*first);
    if (!first || encoder.hasError() || !encoder.isValid()) {
        setError(error, QStringLiteral("ファイル名「%1」をＫＱデータファイルに書き込めません"
                                       "（使えない文字を含んでいます）。")
                            .arg(name));
        return std::nullopt;
    }

    const QString vel1 = numberText(shown[FieldId::ComboVel1]);
    const QString acc1 = numberText(shown[FieldId::Posi1Acc]);
    const QString gen1 = numberText(shown[FieldId::Posi1Gensoku]);
    const QString timer1 = numberText(shown[FieldId::Posi1Timer]);
    const QString vel2 = numberText(shown[FieldId::ComboVel2]);
    const QString acc2 = numberText(shown[FieldId::Posi2Acc]);
    const QString gen2 = numberText(shown[FieldId::Posi2Gensoku]);
    const QString timer2 = QString::number(posi2Timer);
    const HeldValues& h = saved.held;
    auto n = [](qint64 v) { return QString::number(v); };
    const QList<QStringList> lines{
        {vel1, acc1, gen1, numberText(shown[FieldId::Posi1]), timer1},
        {vel1, acc1, gen1, timer1},
        {vel2, acc2, gen2, numberText(shown[FieldId::Posi2]), timer2},
        {vel2, acc2, gen2, timer2},
        {n(h.HomeVel), n(h.HomePosi), n(h.OffsetVel), n(h.OffsetPosi)},
        {n(h.SentanCounter), n(h.NoWorkCounter), n(h.RestartDelay), n(h.RevOppoDir)},
        {n(h.LowKaijoCounter), n(h.XXXCounter), n(h.ZeroD_Hensu1), n(h.ZeroE_Hensu2)},
    };
    saved.bytes = nameBytes + "\r\n";
    for (const QStringList& line : lines)
        saved.bytes += line.join(u',').toLatin1() + "\r\n";
    // Only reachable with absurdly long numbers loaded from a hand-made file:
    // never write what readKqdFile would refuse.
    if (saved.bytes.size() > kMaxFileBytes) {
        setError(error, QStringLiteral("データが大きすぎて保存できません。"));
        return std::nullopt;
    }
    return saved;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    auto fail = [&] {
        const QString reason = file.errorString();
        setError(error, reason.isEmpty() ? QStringLiteral("書き込みに失敗しました。") : reason);
        file.cancelWriting();
        return false;
    };
    // Unbuffered, so that a full disk fails the write itself: a buffered
    // write of a small file only fills memory, and the failure that comes
    // later, inside commit(), would not stop the old file from being
    // replaced by an empty one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Where the file system has no anonymous temporary files, the
        // temporary file is named after the target with a suffix; a name
        // that leaves no room for it fails with a message that says nothing.
        constexpr qsizetype kMaxNameBytes = 255;
        constexpr qsizetype kTemporarySuffixBytes = 7; // ".XXXXXX"
        if (QFile::encodeName(QFileInfo(path).fileName()).size() + kTemporarySuffixBytes >
            kMaxNameBytes) {
            setError(error,
                     QStringLiteral("ファイル名が長すぎます。ファイル名を短くしてください。"));
            return false;
        }
        return fail();
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return fail();
    if (!file.commit()) {
        const QString reason = file.errorString();
        setError(error, reason.isEmpty() ? QStringLiteral("書き込みに失敗しました。") : reason);
        return false;
    }
    return true;
}

// --- After a load or a save --------------------------------------------------

std::optional<QString> shownNameOf(const QString& name) {
    if (name.size() < 4)
        return std::nullopt;
    return name.left(name.size() - 4);
}

QList<FieldId> marksClearedByFile(bool groupInUse) {
    QList<FieldId> ids;
    for (const params::FieldRule& r : params::fieldTable()) {
        if (!r.inGroup || groupInUse)
            ids << r.id;
    }
    return ids;
}

} // namespace zz::files
