// kqctl line: a line file's stations shown, added and removed; the
// stations checked against their recipes or changed over to them
// (controllers.cpp).

#include "kqctl/kqctl.h"

#include "files/kqdfile.h"
#include "line/linefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace zz::kqctl {

namespace {

// The line file could not be saved.
int lineUnsaved(const QString& path, const QString& error) {
    return failed(QCoreApplication::translate("KqctlLine",
                                              "ラインファイル %1 に保存できませんでした。原因：%2")
                      .arg(path, error));
}

int show(const Options& o, const QString& path, const line::Line& line) {
    if (o.json) {
        QJsonArray stations;
        for (const line::Station& s : line.stations)
            stations.append(QJsonObject{{QStringLiteral("name"), s.name},
                                        {QStringLiteral("device"), s.device},
                                        {QStringLiteral("recipe"), s.recipe},
                                        {QStringLiteral("recipePath"), line::recipePath(path, s)}});
        return printJson({{QStringLiteral("command"), QStringLiteral("line show")},
                          {QStringLiteral("status"), 0},
                          {QStringLiteral("line"), path},
                          {QStringLiteral("stations"), stations}})
                   ? 0
                   : kFailed;
    }
    if (line.stations.empty())
        out(QCoreApplication::translate("KqctlLine", "ライン %1 にステーションはありません。")
                .arg(path));
    for (const line::Station& s : line.stations)
        out(QStringLiteral("%1  %2  %3").arg(s.name, s.device, s.recipe));
    return 0;
}

int add(const Options& o, const QString& path) {
    if (o.positional.size() != 4 || o.devices.size() != 1)
        return usageError(QCoreApplication::translate(
            "KqctlLine", "line add LINE.kqline NAME -d DEV RECIPE.kqd の形で指定して"
                         "ください。"));
    const QString name = o.positional[2].trimmed();
    const QString recipe = o.positional[3];
    if (name.isEmpty() || name.contains(u'[') || name.contains(u']') || name.contains(u'\n'))
        return usageError(
            QCoreApplication::translate("KqctlLine", "ステーション名に使えない文字があります：%1")
                .arg(name));
    QString error;
    if (!files::readKqdFile(recipe, &error))
        return dataError(QCoreApplication::translate("KqctlLine", "レシピ %1 を読めません：%2")
                             .arg(recipe, error));
    const line::Station station{name, o.devices.first(), line::recipeEntry(path, recipe)};
    // What the file could not give back as it was given is not written.
    if (const auto why = line::unwritable(station))
        return usageError(*why);
    // The file's own text is kept, its comments included; a new file starts
    // with the heading a written line has.
    QString text = line::lineText({});
    line::Line line;
    if (QFileInfo::exists(path)) {
        const auto read = line::readLineText(path, &error);
        if (!read)
            return dataError(error);
        text = *read;
        line::ParseError reason;
        const auto parsed = line::parseLine(text, &reason);
        if (!parsed)
            return dataError(line::lineFileErrorText(path, reason));
        line = *parsed;
    }
    if (line.find(name))
        return dataError(QCoreApplication::translate(
                             "KqctlLine", "ライン %1 にはステーション「%2」が既にあります。")
                             .arg(path, name));
    if (line.stations.size() >= line::kMaxStations)
        return dataError(QCoreApplication::translate("KqctlLine", "ライン %1 に追加できません。%2")
                             .arg(path, line::tooManyStationsText()));
    line.stations.push_back(station);
    if (!line::writeLineText(path, line::textWithStation(text, station), line, &error))
        return lineUnsaved(path, error);
    out(QCoreApplication::translate("KqctlLine", "ステーション「%1」を %2 に追加しました。")
            .arg(name, path));
    return 0;
}

int remove(const Options& o, const QString& path, line::Line line, const QString& text) {
    if (o.positional.size() != 3)
        return usageError(QCoreApplication::translate(
            "KqctlLine", "取り除くステーションの名前を一つ指定してください。"));
    const QString name = o.positional[2];
    const auto at = std::find_if(line.stations.begin(), line.stations.end(),
                                 [&](const line::Station& s) { return s.name == name; });
    if (at == line.stations.end())
        return dataError(
            QCoreApplication::translate("KqctlLine", "ライン %1 にステーション「%2」はありません。")
                .arg(path, name));
    line.stations.erase(at);
    QString error;
    if (!line::writeLineText(path, line::textWithoutStation(text, name), line, &error))
        return lineUnsaved(path, error);
    out(QCoreApplication::translate("KqctlLine", "ステーション「%1」を %2 から取り除きました。")
            .arg(name, path));
    return 0;
}

} // namespace

int runLine(const Options& o) {
    const QString what = o.positional.value(0);
    if (what.isEmpty() || o.positional.size() < 2)
        return usageError(QCoreApplication::translate(
            "KqctlLine", "line の後には show、check、apply、add、remove のどれかと"
                         "ラインファイルを指定してください。"));
    const QString path = o.positional[1];
    if (what == u"add")
        return add(o, path);
    if (what != u"show" && what != u"check" && what != u"apply" && what != u"remove")
        return usageError(
            QCoreApplication::translate("KqctlLine",
                                        "line の後には show、check、apply、add、remove のどれかを"
                                        "指定してください：%1")
                .arg(what));
    if ((what == u"show" || what == u"check" || what == u"apply") && o.positional.size() != 2)
        return usageError(QCoreApplication::translate("KqctlLine", "余分な引数があります：%1")
                              .arg(o.positional.mid(2).join(u' ')));
    QString error;
    const auto text = line::readLineText(path, &error);
    if (!text)
        return dataError(error);
    line::ParseError reason;
    const auto line = line::parseLine(*text, &reason);
    if (!line)
        return dataError(line::lineFileErrorText(path, reason));
    if (what == u"show")
        return show(o, path, *line);
    if (what == u"remove")
        return remove(o, path, *line, *text);
    return runLineOnControllers(o, path, *line);
}

} // namespace zz::kqctl
