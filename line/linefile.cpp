#include "line/linefile.h"

#include "files/kqdfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zz::line {

const Station* Line::find(const QString& name) const {
    for (const Station& s : stations) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

std::optional<Line> parseLine(const QString& text, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    Line line;
    struct Open {
        int at = 0; // its header's line number
        bool device = false;
        bool recipe = false;
    } open;
    auto closeSection = [&]() -> bool {
        if (open.at == 0)
            return true;
        if (!open.device || !open.recipe) {
            why = QCoreApplication::translate("Line",
                                              "%1行目：ステーション「%2」に %3 がありません。")
                      .arg(open.at)
                      .arg(line.stations.back().name,
                           !open.device ? QStringLiteral("device") : QStringLiteral("recipe"));
            return false;
        }
        return true;
    };
    const QStringList rows = text.split(u'\n');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int number = int(i + 1);
        const QString row = rows[i].trimmed();
        if (row.isEmpty() || row.startsWith(u'#') || row.startsWith(u';'))
            continue;
        if (row.startsWith(u'[')) {
            if (!row.endsWith(u']')) {
                why = QCoreApplication::translate("Line",
                                                  "%1行目：ステーション名の「]」がありません。")
                          .arg(number);
                return std::nullopt;
            }
            if (!closeSection())
                return std::nullopt;
            const QString name = row.mid(1, row.size() - 2).trimmed();
            if (name.isEmpty()) {
                why = QCoreApplication::translate("Line", "%1行目：ステーション名が空です。")
                          .arg(number);
                return std::nullopt;
            }
            if (line.find(name)) {
                why = QCoreApplication::translate("Line",
                                                  "%1行目：ステーション「%2」が二つあります。")
                          .arg(number)
                          .arg(name);
                return std::nullopt;
            }
            line.stations.push_back({name, {}, {}});
            open = {number, false, false};
            continue;
        }
        const qsizetype equals = row.indexOf(u'=');
        if (equals < 0) {
            why = QCoreApplication::translate(
                      "Line", "%1行目：「キー = 値」でも「[ステーション名]」でもありません："
                              "%2")
                      .arg(number)
                      .arg(row);
            return std::nullopt;
        }
        const QString key = row.left(equals).trimmed();
        const QString value = row.mid(equals + 1).trimmed();
        if (open.at == 0) {
            why = QCoreApplication::translate("Line",
                                              "%1行目：%2 の前に「[ステーション名]」がありません。")
                      .arg(number)
                      .arg(key);
            return std::nullopt;
        }
        bool* seen = key == u"device" ? &open.device : key == u"recipe" ? &open.recipe : nullptr;
        if (!seen) {
            why = QCoreApplication::translate(
                      "Line", "%1行目：不明なキーです：%2（device と recipe だけです）")
                      .arg(number)
                      .arg(key);
            return std::nullopt;
        }
        if (*seen) {
            why = QCoreApplication::translate("Line", "%1行目：%2 が二度あります。")
                      .arg(number)
                      .arg(key);
            return std::nullopt;
        }
        if (value.isEmpty()) {
            why = QCoreApplication::translate("Line", "%1行目：%2 の値が空です。")
                      .arg(number)
                      .arg(key);
            return std::nullopt;
        }
        *seen = true;
        (key == u"device" ? line.stations.back().device : line.stations.back().recipe) = value;
    }
    if (!closeSection())
        return std::nullopt;
    return line;
}

std::optional<Line> readLineFile(const QString& path, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    QFile file(path);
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
                  .arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.read(kMaxLineFileBytes + 1);
    if (bytes.size() > kMaxLineFileBytes) {
        why =
            QCoreApplication::translate("Line", "ラインファイル %1 が大きすぎます（1 MiB まで）。")
                .arg(path);
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        why = QCoreApplication::translate("Line",
                                          "ラインファイル %1 は UTF-8 のテキストではありません。")
                  .arg(path);
        return std::nullopt;
    }
    QString reason;
    auto line = parseLine(text, &reason);
    if (!line)
        why = QCoreApplication::translate("Line", "ラインファイル %1 の %2").arg(path, reason);
    return line;
}

QString lineText(const Line& line) {
    QString text = QStringLiteral("# KQ パーツフィーダコントローラのライン（ステーションごとに "
                                  "device と recipe）\n");
    for (const Station& s : line.stations)
        text +=
            QStringLiteral("\n[%1]\ndevice = %2\nrecipe = %3\n").arg(s.name, s.device, s.recipe);
    return text;
}

bool writeLineFile(const QString& path, const Line& line, QString* error) {
    return files::writeFileAtomically(path, lineText(line).toUtf8(), error);
}

QString recipePath(const QString& linePath, const Station& station) {
    if (QFileInfo(station.recipe).isAbsolute())
        return station.recipe;
    return QDir::cleanPath(QFileInfo(linePath).absoluteDir().filePath(station.recipe));
}

QString recipeEntry(const QString& linePath, const QString& recipe) {
    const QDir folder = QFileInfo(linePath).absoluteDir();
    const QString absolute = QFileInfo(recipe).absoluteFilePath();
    const QString relative = folder.relativeFilePath(absolute);
    return relative.startsWith(QStringLiteral("../")) ? absolute : relative;
}

} // namespace zz::line
