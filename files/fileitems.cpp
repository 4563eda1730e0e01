/*
 * Splits the bytes of a parameter file into its name and values. ItemScanner hands out one item's
 * raw slice at a time, stepping over the separator before it. readItems takes the name and then
 * each value, decodes every slice from code page 932, and builds a FileValue for each value. It
 * stops at the first missing, binary or undecodable item.
 */
#include "files/fileitems.h"

#include "common/numeric.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace zz::files {

FileValue FileValue::fromItem(QStringView item) {
    FileValue value;
    if (item.isEmpty())
        return value;
    const DecimalNumber number = leadingDecimal(item);
    value.number = number.value;
    // An item is a number only when its decimal prefix covers the whole item and the item does not
    // start with a blank: "12abc" stays text with number 12, and " 12" stays text too.
    if (number.length == item.size() && item.front() != u' ' && item.front() != u'\t') {
        value.kind = Kind::Number;
        value.text = number.text;
    } else {
        value.kind = Kind::Text;
        value.text = item.toString();
    }
    return value;
}

const FileValue& FileItems::at(int line, int position) const {
    const int index = kqdIndex(line, position);
    Q_ASSERT(index >= 0);
    return values[index];
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

enum class Scan { Item, End, Binary };

// Walks the items of a file's bytes one by one.
class ItemScanner {
public:
    ItemScanner(QByteArrayView bytes, bool moreFollows)
        : bytes_(bytes)
        , moreFollows_(moreFollows) {}

    // The next item's raw bytes in `item`; End when the data ends first (or
    // the item would reach the end of data that continues beyond `bytes`).
    Scan next(QByteArrayView* item) {
        // Every item but the first begins by stepping over the separator that ended the previous
        // one; when no bytes are left, there is no further item.
        if (!first_ && !skipSeparator())
            return Scan::End;
        first_ = false;
        while (pos_ < size() && isBlank(bytes_[pos_]))
            ++pos_;
        if (pos_ == size())
            return Scan::End;
        qsizetype begin = pos_;
        qsizetype end = pos_;
        // A quoted item ends at the closing quote or at a line end; bytes after the closing quote,
        // up to the separator, are skipped but still checked for NUL.
        if (bytes_[pos_] == '"') {
            begin = ++pos_;
            while (pos_ < size() && bytes_[pos_] != '"' && !isLineEnd(bytes_[pos_]))
                ++pos_;
            end = pos_;
            if (pos_ < size() && bytes_[pos_] == '"') {
                ++pos_;
                while (pos_ < size() && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_])) {
                    if (bytes_[pos_] == '\0')
                        return Scan::Binary;
                    ++pos_;
                }
            }
        } else {
            while (pos_ < size() && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_]))
                ++pos_;
            end = pos_;
            // An unquoted item loses its trailing blanks; its leading blanks were skipped above.
            while (end > begin && isBlank(bytes_[end - 1]))
                --end;
        }
        // When data continues beyond `bytes`, an item that runs into the end may have been cut, so
        // it is reported as End rather than returned short.
        if (pos_ == size() && moreFollows_)
            return Scan::End;
        *item = bytes_.sliced(begin, end - begin);
        if (item->contains('\0'))
            return Scan::Binary;
        return Scan::Item;
    }

private:
    qsizetype size() const { return bytes_.size(); }

    // Steps over the comma or line end that ended the previous item.
    bool skipSeparator() {
        if (pos_ == size())
            return false;
        // CR LF counts as one separator, so "a\r\nb" gives two items; a lone CR or LF ends one
        // item, and two in a row make an empty item.
        if (bytes_[pos_] == '\r' && pos_ + 1 < size() && bytes_[pos_ + 1] == '\n')
            ++pos_;
        ++pos_;
        return true;
    }

    QByteArrayView bytes_;
    bool moreFollows_;
    qsizetype pos_ = 0;
    bool first_ = true;
};

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

} // namespace

std::optional<FileItems> readItems(QByteArrayView bytes, QString* error, bool moreFollows) {
    FileItems items;
    ItemScanner scanner(bytes, moreFollows);
    // There are kValueCount + 1 rounds: round 0 reads the name, and round k reads the value stored
    // at k - 1.
    for (int k = 0; k <= kValueCount; ++k) {
        QByteArrayView raw;
        switch (scanner.next(&raw)) {
        case Scan::End:
            setError(error, QCoreApplication::translate("KqdFile",
                                                        "ＫＱデータファイルの項目が足りません。"));
            return std::nullopt;
        case Scan::Binary:
            setError(error, QCoreApplication::translate(
                                "KqdFile", "ＫＱデータファイルではありません（NUL 文字を含む）。"));
            return std::nullopt;
        case Scan::Item:
            break;
        }
        // A fresh decoder is made for each item, so no item's decoding depends on another; the
        // codec may be unavailable on the platform, hence the validity check.
        QStringDecoder decoder("CP932", QStringDecoder::Flag::Stateless);
        if (!decoder.isValid()) {
            setError(error, QCoreApplication::translate("KqdFile",
                                                        "Shift_JIS (CP932) の変換が使えません。"));
            return std::nullopt;
        }
        const QString text = decoder.decode(raw);
        if (decoder.hasError()) {
            setError(
                error,
                QCoreApplication::translate(
                    "KqdFile", "ＫＱデータファイルではありません（Shift_JIS でない文字を含む）。"));
            return std::nullopt;
        }
        if (k == 0)
            items.name = text;
        else
            items.values[k - 1] = FileValue::fromItem(text);
    }
    return items;
}

} // namespace zz::files
