// kqctl's command line: the commands, the general help and every option.

#include "kqctl/arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <vector>

namespace zz::kqctl {

namespace {

struct CommandInfo {
    const char* name;
    const char* synopsis;
    const char* description;
};

// Each description is one literal: the translation tools take no joined ones here.
// clang-format off
const CommandInfo kCommands[] = {
    {"ports", "", QT_TRANSLATE_NOOP("KqctlHelp", "見つかった通信ポートと、ポート番号1～3の割り当てを表示します。")},
    {"read", "-d DEV [-o FILE.kqd|DIR/]",
     QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーからデータを読み込み、表示またはファイルに保存します。フォルダーがなければ作ります。")},
    {"write", "-d DEV FILE.kqd [--group [--yes]] [--reset] [--no-snapshot]",
     QT_TRANSLATE_NOOP("KqctlHelp", "ファイルのデータをコントローラーに転送します。")},
    {"verify", "-d DEV FILE.kqd [--group]", QT_TRANSLATE_NOOP("KqctlHelp", "コントローラー内データとファイルを照合します。")},
    {"show", "FILE.kqd", QT_TRANSLATE_NOOP("KqctlHelp", "ファイルの値を表示します。")},
    {"diff", "A.kqd B.kqd [--group]", QT_TRANSLATE_NOOP("KqctlHelp", "二つのファイルの値を照合します。")},
    {"print", "FILE.kqd -o LISTING.pdf", QT_TRANSLATE_NOOP("KqctlHelp", "ファイルの印刷リストをPDFに出力します。")},
    {"version", "-d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーのバージョンを表示します。")},
    {"mode", "comm|external -d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーを通信モードまたは外部起動モードにします。")},
    {"home", "-d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "原点復帰を行います。")},
    {"move", "1|2 -d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "位置No.1または位置No.2へ移動します。")},
    {"reset-alarm", "-d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "アラームをリセットします。")},
    {"monitor", "-d DEV [--count N] [--csv [--changes] [-o FILE]]",
     QT_TRANSLATE_NOOP("KqctlHelp", "入出力の8つのランプを、変化のたびに1行表示します。--csv では、ポーリングごとに時刻、8つの信号、ステータスの3バイト、失敗をCSVで1行ずつ出力します。")},
    {"history",
     "[-d DEV [--line LINE.kqline]] [--op OP] [--since DATE] [--limit N] | show ID | diff ID "
     "[ID2|FILE.kqd] | export ID -o FILE.kqd",
     QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーとやり取りしたデータの履歴を表示します。")},
    {"line",
     "show|check LINE.kqline [--group] | apply LINE.kqline [--station NAME]... [--group] "
     "[--reset] [--yes] | add "
     "LINE.kqline NAME -d DEV RECIPE.kqd | remove LINE.kqline NAME",
     QT_TRANSLATE_NOOP("KqctlHelp", "ライン（ステーションとレシピ）を表示・照合・書き込み・編集します。")},
    {"restore", "ID -d DEV [--reset] [--yes] [--no-snapshot]",
     QT_TRANSLATE_NOOP("KqctlHelp", "履歴に記録されたデータを、コントローラーの値として記録されたブロックだけコントローラーに転送します。")},
};
// clang-format on

const CommandInfo* findCommand(const QString& name) {
    for (const CommandInfo& c : kCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString generalHelp() {
    QStringList text{
        QCoreApplication::translate("KqctlHelp", "使い方: kqctl COMMAND [オプション]"), QString(),
        QCoreApplication::translate(
            "KqctlHelp", "KQ パーツフィーダコントローラのデータの読み書き・照合・操作を行います。"),
        QString(), QCoreApplication::translate("KqctlHelp", "コマンド:")};
    for (const CommandInfo& c : kCommands)
        text << QStringLiteral("  %1 %2")
                        .arg(QString::fromLatin1(c.name), -12)
                        .arg(QString::fromLatin1(c.synopsis)) +
                    QStringLiteral("\n      ") +
                    QCoreApplication::translate("KqctlHelp", c.description);
    text << QString()
         << QCoreApplication::translate(
                "KqctlHelp", "DEV: ポート番号（1～3）、デバイスのパス、または @FILE（1行に1台）。")
         << QCoreApplication::translate(
                "KqctlHelp", "     -d を繰り返すと、すべてのコントローラーで同時に実行します。")
         << QCoreApplication::translate(
                "KqctlHelp", "FILE: - は標準入力（読むとき）または標準出力（-o -）です。")
         << QString()
         << QCoreApplication::translate("KqctlHelp",
                                        "終了ステータス（複数台では 3、1、0 の順に悪いほう）:")
         << QCoreApplication::translate("KqctlHelp", "  0  すべて成功しました（照合は一致）。")
         << QCoreApplication::translate(
                "KqctlHelp",
                "  1  失敗または相違がありました。出力を書き込めなかったときも同じです。")
         << QCoreApplication::translate(
                "KqctlHelp",
                "  2  コマンドラインまたは指定したファイルの誤りです。何も送信していません。")
         << QCoreApplication::translate("KqctlHelp", "  3  デバイスを開けませんでした。")
         << QCoreApplication::translate("KqctlHelp",
                                        "  130、143  Ctrl+C（SIGINT）、SIGTERM で中断しました。")
         << QString()
         << QCoreApplication::translate("KqctlHelp", "各コマンドの説明: kqctl COMMAND --help")
         << QCoreApplication::translate("KqctlHelp", "  -h, --help     この説明を表示します。")
         << QCoreApplication::translate("KqctlHelp", "  -v, --version  バージョンを表示します。");
    return text.join(u'\n');
}

// The edits (a character inserted, removed, replaced, or two neighbours
// swapped) that turn `a` into `b`.
qsizetype distance(const QString& a, const QString& b) {
    std::vector<std::vector<qsizetype>> d(size_t(a.size() + 1),
                                          std::vector<qsizetype>(size_t(b.size() + 1)));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[size_t(i)][0] = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto I = size_t(i);
            const auto J = size_t(j);
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[I][J] = std::min({d[I - 1][J] + 1, d[I][J - 1] + 1, d[I - 1][J - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[I][J] = std::min(d[I][J], d[I - 2][J - 2] + 1);
        }
    }
    return d[size_t(a.size())][size_t(b.size())];
}

// The command meant by a mistyped name: the nearest within two edits, and
// nearer than the name is long.
const CommandInfo* nearestCommand(const QString& name) {
    const CommandInfo* nearest = nullptr;
    qsizetype best = 3;
    for (const CommandInfo& c : kCommands) {
        const qsizetype d = distance(name.toLower(), QString::fromLatin1(c.name));
        if (d < best && d < name.size()) {
            best = d;
            nearest = &c;
        }
    }
    return nearest;
}

// The options that take a value, as they may come before the command.
bool takesValue(const QString& arg) {
    return arg == u"-d" || arg == u"--device" || arg == u"-o" || arg == u"--output" ||
           arg == u"--count" || arg == u"--timeout" || arg == u"--op" || arg == u"--since" ||
           arg == u"--limit" || arg == u"--station" || arg == u"--line";
}

// An option the parser did not know, as it was given: "--frob", "-x".
QString unknownOption(const QString& name, const QStringList& args) {
    const QString longForm = QStringLiteral("--") + name;
    for (const QString& a : args) {
        if (a == longForm || a.startsWith(longForm + u'='))
            return longForm;
    }
    for (const QString& a : args) {
        if (a.startsWith(u'-') && !a.startsWith(QStringLiteral("--")) && a.contains(name))
            return a;
    }
    return longForm;
}

ParsedArguments result(ParsedArguments::Kind kind, const QString& text) {
    ParsedArguments r;
    r.kind = kind;
    r.text = text;
    return r;
}

ParsedArguments usage(const QString& text) {
    return result(ParsedArguments::Kind::UsageError, text);
}

} // namespace

ParsedArguments parseArguments(const QStringList& args) {
    using Kind = ParsedArguments::Kind;
    if (args.isEmpty())
        return usage(QCoreApplication::translate("KqctlHelp", "コマンドを指定してください。"));
    if (args[0] == u"--help" || args[0] == u"-h" || args[0] == u"help")
        return result(Kind::Help, generalHelp());
    if (args[0] == u"--version" || args[0] == u"-v")
        return result(Kind::Version, QStringLiteral("kqctl " ZZ_VERSION));
    // Options may come before the command: it is the first argument that is
    // neither an option nor an option's value.
    qsizetype at = 0;
    while (at < args.size() && args[at].startsWith(u'-') && args[at] != u"-")
        at += takesValue(args[at]) ? 2 : 1;
    if (at >= args.size()) {
        if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
            return result(Kind::Help, generalHelp());
        if (args.contains(QStringLiteral("--version")) || args.contains(QStringLiteral("-v")))
            return result(Kind::Version, QStringLiteral("kqctl " ZZ_VERSION));
        for (const QString& a : args) {
            QString name = a.section(u'=', 0, 0);
            if (a.startsWith(u'-') && !takesValue(name) && name != u"--json" &&
                name != u"--simulate" && name != u"--force" && name != u"--reset" &&
                name != u"--group" && name != u"--no-group" && name != u"--yes" &&
                name != u"--no-snapshot" && name != u"--csv" && name != u"--changes")
                return usage(
                    QCoreApplication::translate("KqctlHelp", "不明なオプションです：%1").arg(name));
        }
        return usage(QCoreApplication::translate("KqctlHelp", "コマンドを指定してください。"));
    }
    const QString first = args[at];
    const CommandInfo* info = findCommand(first);
    if (!info) {
        QString text =
            QCoreApplication::translate("KqctlHelp", "不明なコマンドです：%1").arg(first);
        if (const CommandInfo* meant = nearestCommand(first))
            text += QCoreApplication::translate("KqctlHelp", "\nもしかして：%1")
                        .arg(QString::fromLatin1(meant->name));
        return usage(text);
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("KqctlHelp", info->description));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("KqctlHelp", "この説明を表示します。"));
    const QCommandLineOption device(
        {QStringLiteral("d"), QStringLiteral("device")},
        QCoreApplication::translate("KqctlHelp", "コントローラー：ポート番号1～3、デバイスの"
                                                 "パス、または @FILE。繰り返し指定できます。"),
        QStringLiteral("DEV"));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QCoreApplication::translate("KqctlHelp", "組み込みの模擬コントローラーを使います"
                                                 "（DEVごとに1台）。"));
    const QCommandLineOption output(
        {QStringLiteral("o"), QStringLiteral("output")},
        first == u"read"
            ? QCoreApplication::translate(
                  "KqctlHelp",
                  "出力ファイル、または保存先のフォルダー（/で終わる名前。複数台では必ず"
                  "フォルダー）。")
        : first == u"monitor"
            ? QCoreApplication::translate(
                  "KqctlHelp", "CSVの出力ファイル（1行ごとに書き込みます。- は標準出力）。")
            : QCoreApplication::translate("KqctlHelp", "出力ファイル。"),
        QStringLiteral("FILE"));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QCoreApplication::translate("KqctlHelp", "既存のファイルを置き換えます。"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QCoreApplication::translate("KqctlHelp", "結果をJSONで出力します。"));
    const QCommandLineOption reset(
        QStringLiteral("reset"),
        QCoreApplication::translate("KqctlHelp", "転送後にコントローラーをリセットします。"));
    const QCommandLineOption noGroup(
        QStringLiteral("no-group"),
        QCoreApplication::translate("KqctlHelp",
                                    "センサー・原点復帰の値（ブロック00、01）を扱いません。"));
    // write, verify, diff and line choose the blocks alike: the group's only
    // with --group, so that a verify checks what the same write sent.
    const QCommandLineOption group(
        QStringLiteral("group"),
        first == u"write"
            ? QCoreApplication::translate(
                  "KqctlHelp",
                  "センサー・原点復帰の値（ブロック00、01、回転方向を含む）も転送します。")
            : QCoreApplication::translate(
                  "KqctlHelp", "センサー・原点復帰の値（ブロック00、01、回転方向を含む）も"
                               "扱います（write --group と同じ値）。"));
    const QCommandLineOption noGroupDefault(
        QStringLiteral("no-group"),
        QCoreApplication::translate(
            "KqctlHelp",
            "センサー・原点復帰の値を扱いません（既定。--group がなければ同じです）。"));
    const QCommandLineOption yes(
        QStringLiteral("yes"),
        QCoreApplication::translate(
            "KqctlHelp", "回転方向逆転の転送など、画面では確認を求める転送を確認なしで行います。"));
    const QCommandLineOption count(
        QStringLiteral("count"),
        QCoreApplication::translate(
            "KqctlHelp", "N回ポーリングしたら終了します（変化がなくても1回と数えます）。"),
        QStringLiteral("N"));
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QCoreApplication::translate(
            "KqctlHelp", "ポーリングごとにCSVで1行出力します（複数台では device 列が付きます）。"));
    const QCommandLineOption changes(
        QStringLiteral("changes"),
        QCoreApplication::translate(
            "KqctlHelp", "--csv で、信号が変わったときと失敗したときだけ1行出力します。"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QCoreApplication::translate(
            "KqctlHelp", "応答を待つ時間（ミリ秒）。既定はコマンドごとの時間（5000など）。"),
        QStringLiteral("MS"));
    const QCommandLineOption noSnapshot(
        QStringLiteral("no-snapshot"),
        QCoreApplication::translate(
            "KqctlHelp",
            "転送の前にコントローラーのデータを読み込んで履歴に保存することをしません。"));
    const QCommandLineOption historyDevice(
        {QStringLiteral("d"), QStringLiteral("device")},
        QCoreApplication::translate(
            "KqctlHelp",
            "このデバイスの記録だけ（ポート番号、パス、リンク、アドレス、名前の一部でも可）。"),
        QStringLiteral("DEV"));
    const QCommandLineOption op(
        QStringLiteral("op"),
        QCoreApplication::translate("KqctlHelp",
                                    "この操作の記録だけ：read、write、verify、snapshot、"
                                    "restore、rollback。"),
        QStringLiteral("OP"));
    const QCommandLineOption since(
        QStringLiteral("since"),
        QCoreApplication::translate(
            "KqctlHelp", "この日時（2026-12-01、2026-12-01T08:00 など）からの記録だけ。"),
        QStringLiteral("DATE"));
    const QCommandLineOption limit(
        QStringLiteral("limit"),
        QCoreApplication::translate("KqctlHelp", "新しいものからN件（既定は100。0ですべて）。"),
        QStringLiteral("N"));
    const QCommandLineOption historyLine(
        QStringLiteral("line"),
        QCoreApplication::translate("KqctlHelp",
                                    "-d にこのラインファイルのステーション名も指定できます。"),
        QStringLiteral("LINE.kqline"));
    parser.addOption(help);
    parser.addOption(json);
    const bool onController = !(first == u"show" || first == u"diff" || first == u"print" ||
                                first == u"ports" || first == u"history" || first == u"line");
    const QCommandLineOption station(
        QStringLiteral("station"),
        QCoreApplication::translate("KqctlHelp", "このステーションだけ。繰り返し指定できます。"),
        QStringLiteral("NAME"));
    const QCommandLineOption stationDevice(
        {QStringLiteral("d"), QStringLiteral("device")},
        QCoreApplication::translate(
            "KqctlHelp",
            "add：ステーションのコントローラー（ポート番号、デバイスのパス、アドレス）。"),
        QStringLiteral("DEV"));
    if (onController)
        parser.addOptions({device, simulate, timeout});
    if (first == u"read" || first == u"print" || first == u"history")
        parser.addOptions({output, force});
    if (first == u"write")
        parser.addOptions({reset, group, yes, noSnapshot});
    if (first == u"restore")
        parser.addOptions({reset, yes, noSnapshot});
    if (first == u"history")
        parser.addOptions({historyDevice, historyLine, op, since, limit});
    if (first == u"line")
        parser.addOptions({stationDevice, station, group, reset, yes, timeout});
    if (first == u"verify" || first == u"diff")
        parser.addOptions({group, noGroupDefault});
    if (first == u"show")
        parser.addOption(noGroup);
    if (first == u"monitor")
        parser.addOptions({count, csv, changes, output, force});

    // The parser skips the first argument as the program's name.
    QStringList rest{QStringLiteral("kqctl")};
    rest << args.mid(0, at) << args.mid(at + 1);
    if (!parser.parse(rest)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usage(QCoreApplication::translate("KqctlHelp", "不明なオプションです：%1")
                             .arg(unknownOption(unknown.first(), rest)));
        return usage(parser.errorText());
    }
    if (parser.isSet(help)) {
        // The first line is Qt's own usage line; the command's synopsis says more.
        QString text = parser.helpText();
        text = text.mid(text.indexOf(u'\n') + 1);
        return result(
            Kind::Help,
            QCoreApplication::translate("KqctlHelp", "使い方: kqctl %1 %2 [オプション]")
                    .arg(QString::fromLatin1(info->name), QString::fromLatin1(info->synopsis)) +
                u'\n' + text.trimmed());
    }

    ParsedArguments r;
    r.kind = Kind::Run;
    Options& o = r.options;
    o.command = first;
    o.positional = parser.positionalArguments();
    o.json = parser.isSet(json);
    if (onController) {
        o.devices = parser.values(device);
        o.simulate = parser.isSet(simulate);
    }
    if (first == u"read" || first == u"print" || first == u"history" || first == u"monitor") {
        o.output = parser.value(output);
        o.force = parser.isSet(force);
    }
    o.reset = (first == u"write" || first == u"restore") && parser.isSet(reset);
    if (first == u"write") {
        o.groupInUse = parser.isSet(group);
        o.yes = parser.isSet(yes);
    }
    if (first == u"write" || first == u"restore")
        o.snapshot = !parser.isSet(noSnapshot);
    if (first == u"restore") {
        // An entry goes back whole: the sensor and home-return values too.
        o.groupInUse = true;
        o.yes = parser.isSet(yes);
    }
    if (first == u"line") {
        o.groupInUse = parser.isSet(group);
        o.devices = parser.values(stationDevice);
        o.stations = parser.values(station);
        o.reset = parser.isSet(reset);
        o.yes = parser.isSet(yes);
        if (parser.isSet(timeout)) {
            bool ok = false;
            o.timeoutMs = parser.value(timeout).toInt(&ok);
            if (!ok || o.timeoutMs < 1 || o.timeoutMs > 60000)
                return usage(QCoreApplication::translate(
                    "KqctlHelp", "--timeout には1～60000のミリ秒を指定してください。"));
        }
    }
    if (first == u"history") {
        o.devices = parser.values(historyDevice);
        o.lineFile = parser.value(historyLine);
        o.operation = parser.value(op);
        static const QStringList kOperations{"read",     "write",   "verify",
                                             "snapshot", "restore", "rollback"};
        if (!o.operation.isEmpty() && !kOperations.contains(o.operation))
            return usage(QCoreApplication::translate(
                             "KqctlHelp",
                             "--op には read、write、verify、snapshot、restore、rollback の"
                             "どれかを指定してください：%1")
                             .arg(o.operation));
        if (parser.isSet(since)) {
            const QString text = parser.value(since);
            o.since = QDateTime::fromString(text, Qt::ISODate);
            if (!o.since.isValid())
                o.since = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
            if (!o.since.isValid())
                return usage(QCoreApplication::translate(
                                 "KqctlHelp", "--since には日付か日時を指定してください"
                                              "（2026-12-01、2026-12-01T08:00 など）：%1")
                                 .arg(text));
        }
        if (parser.isSet(limit)) {
            bool ok = false;
            o.limit = parser.value(limit).toInt(&ok);
            if (!ok || o.limit < 0)
                return usage(QCoreApplication::translate(
                    "KqctlHelp", "--limit には0以上の件数を指定してください。"));
        }
    }
    if (first == u"verify" || first == u"diff")
        o.groupInUse = parser.isSet(group);
    if (first == u"show")
        o.groupInUse = !parser.isSet(noGroup);
    if (onController && parser.isSet(timeout)) {
        bool ok = false;
        o.timeoutMs = parser.value(timeout).toInt(&ok);
        if (!ok || o.timeoutMs < 1 || o.timeoutMs > 60000)
            return usage(QCoreApplication::translate(
                "KqctlHelp", "--timeout には1～60000のミリ秒を指定してください。"));
    }
    if (first == u"monitor" && parser.isSet(count)) {
        bool ok = false;
        o.count = parser.value(count).toInt(&ok);
        if (!ok || o.count < 1)
            return usage(QCoreApplication::translate(
                "KqctlHelp", "--count には1以上の回数を指定してください。"));
    }
    if (first == u"monitor") {
        o.csv = parser.isSet(csv);
        o.changes = parser.isSet(changes);
        if (!o.csv && (o.changes || parser.isSet(output) || o.force))
            return usage(
                QCoreApplication::translate("KqctlHelp", "%1 は --csv と一緒に指定してください。")
                    .arg(o.changes              ? QStringLiteral("--changes")
                         : parser.isSet(output) ? QStringLiteral("-o")
                                                : QStringLiteral("--force")));
        if (o.csv && o.json)
            return usage(QCoreApplication::translate("KqctlHelp",
                                                     "--csv と --json は同時に指定できません。"));
    }
    return r;
}

} // namespace zz::kqctl
