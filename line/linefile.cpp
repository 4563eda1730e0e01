/*
 * Reads, checks, writes and edits line files: INI-like text of [station] sections, each with
 * exactly one device and one recipe. parseLine() is the single parser, and readLineFile() adds the
 * file checks (exists, size limit, UTF-8). Writing goes through unwritable() and unlike(), which
 * parse the text back and require it to equal the line before writeFileAtomically() replaces the
 * file. textWithStation(), textWithoutStation() and textAs() edit existing text row by row so that
 * comments and layout survive. recipePath() and recipeEntry() turn recipe entries into absolute
 * paths and back into line-relative ones.
 */
#include "line/linefile.h"

#include "common/systemerror.h"
#include "devices/devices.h"
#include "files/kqdfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace zz::line {

// A linear search with an exact name match; returns null when no station has the name.
const Station* Line::find(const QString& name) const {
    for (const Station& s : stations) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

// %n takes the plural form of kMaxStations.
QString tooManyStationsText() {
    return QCoreApplication::translate("Line", "一つのラインのステーションは %n までです。",
                                       nullptr, int(kMaxStations));
}

// Parses row by row and stops at the first error, giving its 1-based row and reason; `error` may
// be null. `open` tracks the section being read: its header row (0 before any) and which keys it
// has had.
std::optional<Line> parseLine(const QString& text, ParseError* error) {
    ParseError ignored;
    ParseError& why = error ? *error : ignored;
    Line line;
    struct Open {
        int at = 0; // its header's line number
        bool device = false;
        bool recipe = false;
    } open;
    // Called at each new header and at the end of the text. When a section lacks a key, the error
    // is reported at the section's header row and names device before recipe.
    auto closeSection = [&]() -> bool {
        if (open.at == 0)
            return true;
        if (!open.device || !open.recipe) {
            why = {open.at,
                   QCoreApplication::translate("Line", "ステーション「%1」に %2 がありません。")
                       .arg(line.stations.back().name,
                            !open.device ? QStringLiteral("device") : QStringLiteral("recipe"))};
            return false;
        }
        return true;
    };
    // Splitting on '\n' followed by trimming also drops the '\r' of CRLF text.
    const QStringList rows = text.split(u'\n');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int number = int(i + 1);
        const QString row = rows[i].trimmed();
        // Only whole rows can be comments; a ';' after a value stays part of the value.
        if (row.isEmpty() || row.startsWith(u'#') || row.startsWith(u';'))
            continue;
        if (row.startsWith(u'[')) {
            if (!row.endsWith(u']')) {
                why = {number,
                       QCoreApplication::translate("Line", "ステーション名の「]」がありません。")};
                return std::nullopt;
            }
            if (!closeSection())
                return std::nullopt;
            // "[ A ]" gives the name "A".
            const QString name = row.mid(1, row.size() - 2).trimmed();
            if (name.isEmpty()) {
                why = {number, QCoreApplication::translate("Line", "ステーション名が空です。")};
                return std::nullopt;
            }
            if (line.find(name)) {
                why = {number,
                       QCoreApplication::translate("Line", "ステーション「%1」が二つあります。")
                           .arg(name)};
                return std::nullopt;
            }
            // Checked before the push, so kMaxStations stations are allowed and one more is
            // refused.
            if (line.stations.size() >= kMaxStations) {
                why = {number, tooManyStationsText()};
                return std::nullopt;
            }
            line.stations.push_back({name, {}, {}});
            open = {number, false, false};
            continue;
        }
        // The first '=' splits the row: "recipe = a=b.kqd" gives the key "recipe" and the value
        // "a=b.kqd".
        const qsizetype equals = row.indexOf(u'=');
        if (equals < 0) {
            why = {number, QCoreApplication::translate(
                               "Line", "「キー = 値」でも「[ステーション名]」でもありません：%1")
                               .arg(row)};
            return std::nullopt;
        }
        const QString key = row.left(equals).trimmed();
        const QString value = row.mid(equals + 1).trimmed();
        if (open.at == 0) {
            why = {number, QCoreApplication::translate(
                               "Line", "%1 の前に「[ステーション名]」がありません。")
                               .arg(key)};
            return std::nullopt;
        }
        // `seen` points at the flag for a known key and is null for any other key.
        bool* seen = key == u"device" ? &open.device : key == u"recipe" ? &open.recipe : nullptr;
        if (!seen) {
            why = {number, QCoreApplication::translate(
                               "Line", "不明なキーです：%1（device と recipe だけです）")
                               .arg(key)};
            return std::nullopt;
        }
        if (*seen) {
            why = {number, QCoreApplication::translate("Line", "%1 が二度あります。").arg(key)};
            return std::nullopt;
        }
        if (value.isEmpty()) {
            why = {number, QCoreApplication::translate("Line", "%1 の値が空です。").arg(key)};
            return std::nullopt;
        }
        if (key == u"device") {
            // The device is validated here, and its refusal becomes the row's reason.
            const devices::Parsed device = devices::parseDevice(value);
            if (!device.device) {
                why = {number, device.refusal};
                return std::nullopt;
            }
        }
        *seen = true;
        (key == u"device" ? line.stations.back().device : line.stations.back().recipe) = value;
    }
    // The last section is closed here, since no header follows it.
    if (!closeSection())
        return std::nullopt;
    return line;
}

std::optional<Line> parseLine(const QString& text, QString* error) {
    ParseError why;
    auto line = parseLine(text, &why);
    // Formats as "N行目：reason", for example "3行目：device が二度あります。".
    if (!line && error)
        *error = QCoreApplication::translate("Line", "%1行目：%2").arg(why.row).arg(why.reason);
    return line;
}

QString lineFileErrorText(const QString& path, const ParseError& error) {
    return QCoreApplication::translate("Line", "ラインファイル %1 の %2行目：%3")
        .arg(path)
        .arg(error.row)
        .arg(error.reason);
}

std::optional<QString> readLineText(const QString& path, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    QFile file(path);
    // A path that exists but is not a file gets its own message, separate from a missing one.
    if (!QFileInfo(path).isFile()) {
        why =
            QFileInfo::exists(path)
                ? QCoreApplication::translate("Line", "ラインファイルではありません：%1").arg(path)
                : QCoreApplication::translate("Line", "ラインファイルが見つかりません：%1")
                      .arg(path);
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        why = QCoreApplication::translate("Line", "ラインファイル %1 を読めません。原因：%2")
                  .arg(path, fileErrorText(file));
        return std::nullopt;
    }
    // At most one byte over the limit is read, which is enough to tell that the file is too large
    // without reading all of it.
    const QByteArray bytes = file.read(kMaxLineFileBytes + 1);
    if (bytes.size() > kMaxLineFileBytes) {
        why =
            QCoreApplication::translate("Line", "ラインファイル %1 が大きすぎます（1 MiB まで）。")
                .arg(path);
        return std::nullopt;
    }
    // A stateless decoder reports invalid UTF-8 through hasError() once the whole buffer is
    // decoded.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        why = QCoreApplication::translate("Line",
                                          "ラインファイル %1 は UTF-8 のテキストではありません。")
                  .arg(path);
        return std::nullopt;
    }
    return text;
}

std::optional<Line> readLineFile(const QString& path, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    const auto text = readLineText(path, &why);
    if (!text)
        return std::nullopt;
    ParseError reason;
    auto line = parseLine(*text, &reason);
    if (!line)
        why = lineFileErrorText(path, reason);
    return line;
}

namespace {

// A character that would end or break a line of the file, or that no one
// means in a name: control characters and the line and paragraph separators.
bool breaksLine(QChar c) {
    // The parser splits only on '\n', but these characters would still break a row or could not be
    // told apart in a name.
    const auto category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// A row of the file that heads a section: the station's name, else nothing.
std::optional<QString> headerName(const QString& row) {
    const QString trimmed = row.trimmed();
    // Both brackets are required; "[]" yields an empty name.
    if (!trimmed.startsWith(u'[') || !trimmed.endsWith(u']') || trimmed.size() < 2)
        return std::nullopt;
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool isCommentOrBlank(const QString& row) {
    const QString trimmed = row.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';');
}

// Ends with '\n', so sections can be appended one after another.
QString sectionText(const Station& s) {
    return QStringLiteral("[%1]\ndevice = %2\nrecipe = %3\n").arg(s.name, s.device, s.recipe);
}

// Why `text` cannot be written as the line `line`, or nothing.
std::optional<QString> unlike(const QString& text, const Line& line) {
    // Checks the line itself first, then checks that `text` parses to exactly that line.
    if (auto why = unwritable(line))
        return why;
    QString error;
    const auto read = parseLine(text, &error);
    if (!read)
        return error;
    if (*read != line)
        return QCoreApplication::translate("Line", "書いたとおりに読み戻せません。");
    return std::nullopt;
}

} // namespace

// Checks the name, then the device, then the recipe, and returns the first failure. Surrounding
// spaces are refused because the parser trims them, so such a value would not read back equal.
std::optional<QString> unwritable(const Station& station) {
    const std::pair<const QString*, const char*> parts[] = {
        {&station.name, QT_TRANSLATE_NOOP("Line", "ステーション名")},
        {&station.device, QT_TRANSLATE_NOOP("Line", "デバイス")},
        {&station.recipe, QT_TRANSLATE_NOOP("Line", "レシピ")},
    };
    for (const auto& [value, what] : parts) {
        const QString name = QCoreApplication::translate("Line", what);
        if (value->trimmed().isEmpty())
            return QCoreApplication::translate("Line", "%1が空です。").arg(name);
        if (std::any_of(value->begin(), value->end(), breaksLine))
            return QCoreApplication::translate("Line", "%1に改行や制御文字は使えません：%2")
                .arg(name, *value);
        if (*value != value->trimmed())
            return QCoreApplication::translate("Line", "%1の前後に空白は使えません：「%2」")
                .arg(name, *value);
    }
    if (const devices::Parsed device = devices::parseDevice(station.device); !device.device)
        return device.refusal;
    return std::nullopt;
}

// The round trip through lineText() catches what the per-station checks cannot, such as two
// stations with the same name, which parseLine() rejects as duplicated.
std::optional<QString> unwritable(const Line& line) {
    if (line.stations.size() > kMaxStations)
        return tooManyStationsText();
    for (const Station& s : line.stations) {
        if (auto why = unwritable(s))
            return QCoreApplication::translate("Line", "ステーション「%1」：%2").arg(s.name, *why);
    }
    QString error;
    const auto read = parseLine(lineText(line), &error);
    if (!read)
        return error;
    if (*read != line)
        return QCoreApplication::translate("Line", "書いたとおりに読み戻せません。");
    return std::nullopt;
}

// Each section is preceded by a blank row, so sections stay apart under the comment heading.
QString lineText(const Line& line) {
    // The heading is written in the user's language; comments are not read.
    QString text =
        QStringLiteral("# ") +
        QCoreApplication::translate(
            "Line",
            "KQ パーツフィーダコントローラのライン（ステーションごとに device と recipe）") +
        u'\n';
    for (const Station& s : line.stations)
        text += u'\n' + sectionText(s);
    return text;
}

bool writeLineFile(const QString& path, const Line& line, QString* error) {
    return writeLineText(path, lineText(line), line, error);
}

// Text edited to keep its comments is written only when it parses back to exactly `line`.
bool writeLineText(const QString& path, const QString& text, const Line& line, QString* error) {
    if (const auto why = unlike(text, line)) {
        if (error)
            *error = *why;
        return false;
    }
    return files::writeFileAtomically(path, text.toUtf8(), error);
}

// Ensures the text ends with a line break followed by one blank row before the new section. For
// example, "x" becomes "x\n\n[…]"; empty text gets only the section.
QString textWithStation(const QString& text, const Station& station) {
    QString result = text;
    if (!result.isEmpty() && !result.endsWith(u'\n'))
        result += u'\n';
    if (!result.isEmpty() && !result.endsWith(QStringLiteral("\n\n")))
        result += u'\n';
    return result + sectionText(station);
}

// Removes the first section with that name and returns the text unchanged when there is none.
QString textWithoutStation(const QString& text, const QString& name) {
    QStringList rows = text.split(u'\n');
    qsizetype header = 0;
    while (header < rows.size() && headerName(rows[header]) != name)
        ++header;
    if (header == rows.size())
        return text;
    // The section ends with its last key; what follows it up to the next
    // header stays.
    qsizetype last = header;
    // Comments and blanks after the last key are kept, because they may lead into the next
    // section.
    for (qsizetype i = header + 1; i < rows.size() && !headerName(rows[i]); ++i) {
        if (!isCommentOrBlank(rows[i]))
            last = i;
    }
    // The blank row that set it apart goes with it.
    qsizetype first = header;
    // The blank row above is removed only when a blank row or the end follows, so exactly one
    // separator remains. For example, "a","","[B]","device = d","recipe = r","","[C]" becomes
    // "a","","[C]".
    const bool blankAfter = last + 1 == rows.size() || rows[last + 1].trimmed().isEmpty();
    if (first > 0 && rows[first - 1].trimmed().isEmpty() && blankAfter)
        --first;
    rows.remove(first, last - first + 1);
    return rows.join(u'\n');
}

// Rewrites `text` so that it states `line` in the line's station order while keeping its comments.
// Sections of `text` that match no station are dropped. Rows are copied as they stand, except for
// a renamed header and keys whose values change.
QString textAs(const QString& text, const Line& line) {
    const QStringList rows = text.split(u'\n');
    // Each section of `text`: the comments above its header (after the
    // section before), its header, and its rows up to its last key.
    struct Section {
        qsizetype lead = 0;
        qsizetype header = 0;
        qsizetype last = 0;
    };
    QMap<QString, Section> sections;
    qsizetype preambleEnd = rows.size(); // the rows before the first header
    qsizetype tail = rows.size();        // the rows after the last key
    qsizetype afterLast = 0;             // where the next section's lead begins
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto name = headerName(rows[i]);
        if (!name)
            continue;
        // The first section's lead is its own header, so comments above it stay in the preamble. A
        // later section's lead starts just after the previous section's last key.
        Section section{sections.isEmpty() ? i : afterLast, i, i};
        if (sections.isEmpty())
            preambleEnd = i;
        for (qsizetype j = i + 1; j < rows.size() && !headerName(rows[j]); ++j) {
            if (!isCommentOrBlank(rows[j]))
                section.last = j;
        }
        afterLast = section.last + 1;
        tail = afterLast;
        sections.insert(*name, section);
    }
    QStringList out = rows.mid(0, preambleEnd);
    // Trims trailing blank rows and adds exactly one blank row as a separator, unless nothing has
    // been output yet.
    const auto separate = [&out] {
        while (!out.isEmpty() && out.last().trimmed().isEmpty())
            out.removeLast();
        if (!out.isEmpty())
            out << QString();
    };
    // A station renamed keeps its section: one of `text` that the line
    // lacks, with the same device or recipe.
    const std::optional<Line> before = parseLine(text);
    QSet<QString> taken;
    const auto renamed = [&](const Station& station) -> std::optional<QString> {
        if (!before)
            return std::nullopt;
        for (const Station& was : before->stations) {
            // An old station that the line no longer has and that no one has claimed yet counts as
            // renamed when it shares the device or the recipe.
            if (!line.find(was.name) && !taken.contains(was.name) &&
                (was.device == station.device || was.recipe == station.recipe))
                return was.name;
        }
        return std::nullopt;
    };
    for (const Station& station : line.stations) {
        auto found = sections.constFind(station.name);
        if (found == sections.constEnd()) {
            if (const auto was = renamed(station)) {
                taken.insert(*was);
                found = sections.constFind(*was);
            }
        }
        // The first station of the file stays as close to what is above it.
        if (found == sections.constEnd() || found->header != preambleEnd ||
            out.size() != preambleEnd)
            separate();
        if (found == sections.constEnd()) {
            // A new section's rows: sectionText() without its final '\n', so that no empty row is
            // left behind.
            out << sectionText(station).chopped(1).split(u'\n');
            continue;
        }
        qsizetype from = found->lead;
        // Leading blank rows of the lead are skipped, because separate() has already put one in.
        while (from < found->header && rows[from].trimmed().isEmpty())
            ++from;
        for (qsizetype i = from; i <= found->last; ++i) {
            const QString row = rows[i];
            const qsizetype equals = row.indexOf(u'=');
            const QString key = equals < 0 ? QString() : row.left(equals).trimmed();
            const QString value = equals < 0 ? QString() : row.mid(equals + 1).trimmed();
            const QString* now = key == u"device"   ? &station.device
                                 : key == u"recipe" ? &station.recipe
                                                    : nullptr;
            // A renamed section gets the new header. A key whose value changes is rewritten as
            // "key = value"; any other row is copied as it is.
            if (i == found->header && found.key() != station.name)
                out << QStringLiteral("[%1]").arg(station.name);
            else if (i > found->header && !isCommentOrBlank(row) && now && *now != value)
                out << QStringLiteral("%1 = %2").arg(key, *now);
            else
                out << row;
        }
    }
    // What follows the last key stays at the end, as it stood.
    out << rows.mid(tail);
    // One line break ends the file.
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    // The empty final row makes join() end the text with a single '\n'.
    out << QString();
    return out.join(u'\n');
}

// A relative entry is resolved against the line file's folder: "/l/a.kqline" with "r/x.kqd" gives
// "/l/r/x.kqd".
QString recipePath(const QString& linePath, const Station& station) {
    if (QFileInfo(station.recipe).isAbsolute())
        return station.recipe;
    return QDir::cleanPath(QFileInfo(linePath).absoluteDir().filePath(station.recipe));
}

// Gives the path relative to the line's folder when the recipe lies inside it, otherwise the
// absolute path. For "/l/a.kqline", "/l/r/x.kqd" gives "r/x.kqd", while "/m/x.kqd" would be
// "../m/x.kqd" and so stays absolute. A relative `recipe` is resolved against the current
// directory.
QString recipeEntry(const QString& linePath, const QString& recipe) {
    const QDir folder = QFileInfo(linePath).absoluteDir();
    const QString absolute = QFileInfo(recipe).absoluteFilePath();
    const QString relative = folder.relativeFilePath(absolute);
    return relative.startsWith(QStringLiteral("../")) ? absolute : relative;
}

} // namespace zz::line
