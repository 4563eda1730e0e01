#pragma once

#include "files/kqdlayout.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace zz::files {

// One value item of a parameter file.
struct FileValue {
    enum class Kind { Empty, Number, Text };
    Kind kind = Kind::Empty;
    // The text form, what a field shows: a number in plain decimal ("007" ->
    // "7", "2.50" -> "2.5"), a text as it stands, "" for an empty item.
    QString text;
    // The numeric value, what a comparison uses: the number; for a text its
    // leading number ("12abc" -> 12, "abc" -> 0); 0 for an empty item.
    double number = 0;

    // An item (already without quotes and surrounding blanks) as a value:
    // empty, a number if the whole item is one decimal number (an optional
    // sign, digits, an optional "." and digits), else text.
    static FileValue fromItem(QStringView item);
    bool operator==(const FileValue&) const = default;
};

// The 31 items of a parameter file: the stored name (line 1), then the 30
// values of lines 2 to 8 (5, 4, 5, 4, 4, 4 and 4 values).
struct FileItems {
    QString name;
    std::array<FileValue, kValueCount> values;

    // The value at `position` (from 1) of file line `line` (2 to 8) in the
    // layout of kKqdLayout.
    const FileValue& at(int line, int position) const;
    const FileValue& at(const KqdItem& item) const { return at(item.line, item.position); }
    bool operator==(const FileItems&) const = default;
};

// Files are never read beyond this many bytes: far more than any real
// parameter file (about 100 bytes), little enough to hold at once.
inline constexpr qsizetype kMaxFileBytes = 64 * 1024;

// Takes the 31 items from the bytes of a parameter file (Shift_JIS, code
// page 932):
// - a comma or a line end (CR LF, CR or LF) ends an item, so an empty line
//   is an empty item; the line structure does not matter otherwise;
// - spaces and tabs around an item are dropped;
// - an item that starts with a double quote runs to the next double quote
//   and may contain commas; a missing closing quote ends it at the line end;
//   anything between the closing quote and the next separator is dropped;
// - whatever follows the 31st item is never looked at.
// Nothing (and the reason in `error`) when the data ends before the 31st
// item, or when a NUL byte or a byte sequence that is not code page 932
// comes before its end: such a file is not a parameter file.
// `moreFollows` says that `bytes` is only the start of a longer file: an
// item that reaches the end of `bytes` is then incomplete, never cut short.
std::optional<FileItems> readItems(QByteArrayView bytes, QString* error = nullptr,
                                   bool moreFollows = false);

} // namespace zz::files
