#include "files/kqdfile.h"

#include "common/systemerror.h"

#include "common/numeric.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace zz::files {

using params::FieldId;
using params::Held;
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
        setError(error, QCoreApplication::translate("KqdFile", "通常のファイルではありません。"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, fileErrorText(file));
        return std::nullopt;
    }
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        setError(error, fileErrorText(file));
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
    for (const KqdItem& item : kKqdLayout) {
        if (item.repeat)
            continue;
        const FileValue& value = items.at(item);
        if (item.direction) {
            const bool reverse = value.kind == FileValue::Kind::Number && value.number == 1;
            set[item.field] = reverse ? QStringLiteral("1") : QStringLiteral("0");
        } else {
            set[item.field] = value.text;
        }
    }
    return loaded;
}

ParameterSet setOfItems(const FileItems& items, bool groupInUse) {
    ParameterSet fresh = ParameterSet::fresh();
    fresh.groupInUse = groupInUse;
    return applyItems(items, fresh).set;
}

// --- Writing ---------------------------------------------------------------

namespace {

// The numeric value of a field's text rounded to `bits`, or nothing with the
// reason in `error`.
std::optional<qint64> roundField(const ParameterSet& set, FieldId id, int bits, QString* error) {
    const std::optional<qint64> value = roundHalfEven(leadingDecimal(set[id]).value, bits);
    if (!value) {
        setError(error, QCoreApplication::translate("KqdFile",
                                                    "「%1」の値が保存できる範囲を超えています。")
                            .arg(params::fieldLabel(id)));
    }
    return value;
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

std::optional<HeldValues> heldValuesOf(const ParameterSet& set, QString* error) {
    HeldValues held;
    // In the members' order, which decides the value a refusal names.
    for (int m = int(Held::HomeVel); m <= int(Held::ZeroE_Hensu2); ++m) {
        const auto which = Held(m);
        const KqdItem* item = kqdItemHolding(which);
        if (item->direction) {
            params::setHeldValue(held, which, set[item->field] == u"1" ? 1 : 0);
            continue;
        }
        const std::optional<qint64> value =
            roundField(set, item->field, params::heldBits(which), error);
        if (!value)
            return std::nullopt;
        params::setHeldValue(held, which, *value);
    }
    return held;
}

std::optional<SavedFile> composeKqdFile(const ParameterSet& shown, const QString& name,
                                        QString* error) {
    const std::optional<qint64> posi2Timer = roundField(shown, FieldId::Posi2Timer, 16, error);
    if (!posi2Timer)
        return std::nullopt;
    const std::optional<HeldValues> held = heldValuesOf(shown, error);
    if (!held)
        return std::nullopt;
    SavedFile saved{{}, *held};

    const std::optional<QString> first = nameLine(name);
    QStringEncoder encoder("CP932");
    QByteArray nameBytes;
    if (first)
        nameBytes = encoder.encode(*first);
    if (!first || encoder.hasError() || !encoder.isValid()) {
        setError(error, QCoreApplication::translate(
                            "KqdFile", "ファイル名「%1」をＫＱデータファイルに書き込めません"
                                       "（使えない文字を含んでいます）。")
                            .arg(name));
        return std::nullopt;
    }

    auto text = [&](const KqdItem& item) {
        if (item.inGroup())
            return QString::number(params::heldValue(saved.held, item.held));
        if (item.field == FieldId::Posi2Timer)
            return QString::number(*posi2Timer);
        return numberText(shown[item.field]);
    };
    saved.bytes = nameBytes;
    int line = 1;
    for (const KqdItem& item : kKqdLayout) {
        if (item.line != line) {
            saved.bytes += "\r\n";
            line = item.line;
        } else {
            saved.bytes += ',';
        }
        saved.bytes += text(item).toLatin1();
    }
    saved.bytes += "\r\n";
    // Only reachable with absurdly long numbers loaded from a hand-made file:
    // never write what readKqdFile would refuse.
    if (saved.bytes.size() > kMaxFileBytes) {
        setError(error,
                 QCoreApplication::translate("KqdFile", "データが大きすぎて保存できません。"));
        return std::nullopt;
    }
    return saved;
}

QByteArray kqdOf(const ParameterSet& set, const QString& name) {
    const auto saved = composeKqdFile(set, name);
    return saved ? saved->bytes : QByteArray();
}

std::optional<FileItems> itemsOfSet(const ParameterSet& set, const QString& name) {
    const auto saved = composeKqdFile(set, name);
    if (!saved)
        return std::nullopt;
    return readItems(saved->bytes);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    auto fail = [&] {
        setError(error, fileErrorText(file, true));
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
                     QCoreApplication::translate(
                         "KqdFile", "ファイル名が長すぎます。ファイル名を短くしてください。"));
            return false;
        }
        return fail();
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
        return fail();
    if (!file.commit()) {
        setError(error, fileErrorText(file, true));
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

} // namespace zz::files
