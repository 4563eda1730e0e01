// kqctl's command line: the table of the commands, the general help, and
// the options, read from the table: those every command takes, then each
// family's own.

#include "kqctl/arguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace zz::kqctl {

namespace {

// Every command that talks to controllers also records history, so the two needs always go
// together.
constexpr unsigned kOnControllers = NeedsControllers | NeedsHistory;

// One list per command of the options its parser is given, besides --help and --json. An option
// missing from a command's list is unknown to that command's parser and is never read for it.
constexpr Opt kRead[] = {Opt::Device,       Opt::Simulate, Opt::Timeout,
                         Opt::OutputFolder, Opt::Force,    Opt::Operator};
// write lists GroupWrite and not Group. Both are spelled --group, but each has its own help text;
// readTransfer asks for whichever one the command offers.
constexpr Opt kWrite[] = {Opt::Device, Opt::Simulate,   Opt::Timeout,  Opt::Reset, Opt::GroupWrite,
                          Opt::Yes,    Opt::NoSnapshot, Opt::Operator, Opt::Reason};
constexpr Opt kVerify[] = {Opt::Device, Opt::Simulate,       Opt::Timeout,
                           Opt::Group,  Opt::NoGroupDefault, Opt::Operator};
constexpr Opt kShow[] = {Opt::NoGroup};
constexpr Opt kDiff[] = {Opt::Group, Opt::NoGroupDefault};
constexpr Opt kPrint[] = {Opt::Output, Opt::Force};
constexpr Opt kControl[] = {Opt::Device, Opt::Simulate, Opt::Timeout};
constexpr Opt kMonitor[] = {Opt::Device, Opt::Simulate, Opt::Timeout,   Opt::Count,
                            Opt::Csv,    Opt::Changes,  Opt::OutputCsv, Opt::Force};
// history offers Output and OperatorFilter, the plain -o and the filtering --operator, rather than
// the variants used by transfers.
constexpr Opt kHistory[] = {
    Opt::Output,         Opt::Force, Opt::HistoryDevice, Opt::HistoryLine, Opt::Operation,
    Opt::OperatorFilter, Opt::Since, Opt::From,          Opt::To,          Opt::Limit};
// line offers StationDevice as its -d, which names the controller for add, and OutputPlan as its
// -o.
constexpr Opt kLine[] = {Opt::StationDevice, Opt::Station,       Opt::Group,    Opt::OutputPlan,
                         Opt::Force,         Opt::Reset,         Opt::Yes,      Opt::Timeout,
                         Opt::Atomic,        Opt::ConfirmWithin, Opt::Operator, Opt::Reason};
// agent offers AgentStation as its --station, which names the station that pause and resume act
// on.
constexpr Opt kAgent[] = {Opt::Broker,       Opt::User,      Opt::PasswordFile, Opt::CaFile,
                          Opt::ClientId,     Opt::TopicRoot, Opt::Poll,         Opt::CheckEvery,
                          Opt::Queue,        Opt::Timeout,   Opt::Group,        Opt::AcceptCommands,
                          Opt::AgentStation, Opt::Metrics};
// restore is write without GroupWrite. Because it offers neither group option, readTransfer gives
// it the group blocks unconditionally.
constexpr Opt kRestore[] = {Opt::Device, Opt::Simulate,   Opt::Timeout,  Opt::Reset,
                            Opt::Yes,    Opt::NoSnapshot, Opt::Operator, Opt::Reason};

// Each description is one literal: the translation tools take no joined ones here.
// clang-format off
const CommandInfo kCommands[] = {
    {Command::Ports, "ports", "", QT_TRANSLATE_NOOP("KqctlHelp", "見つかった通信ポートと、ポート番号1～3の割り当てを表示します。"),
     Family::Ports, 0, {}},
    {Command::Read, "read", "-d DEV [-o FILE.kqd|DIR/]",
     QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーからデータを読み込み、表示またはファイルに保存します。フォルダーがなければ作ります。"),
     Family::Transfers, kOnControllers, kRead},
    {Command::Write, "write", "-d DEV FILE.kqd [--group [--yes]] [--reset] [--no-snapshot] [--reason TEXT]",
     QT_TRANSLATE_NOOP("KqctlHelp", "ファイルのデータをコントローラーに転送します。"),
     Family::Transfers, kOnControllers | NeedsParameterFile, kWrite},
    {Command::Verify, "verify", "-d DEV FILE.kqd [--group]", QT_TRANSLATE_NOOP("KqctlHelp", "コントローラー内データとファイルを照合します。"),
     Family::Transfers, kOnControllers | NeedsParameterFile, kVerify},
    {Command::Show, "show", "FILE.kqd", QT_TRANSLATE_NOOP("KqctlHelp", "ファイルの値を表示します。"),
     Family::Files, NeedsParameterFile, kShow},
    {Command::Diff, "diff", "A.kqd B.kqd [--group]", QT_TRANSLATE_NOOP("KqctlHelp", "二つのファイルの値を照合します。"),
     Family::Files, 0, kDiff},
    {Command::Print, "print", "FILE.kqd -o LISTING.pdf", QT_TRANSLATE_NOOP("KqctlHelp", "ファイルの印刷リストをPDFに出力します。"),
     Family::Files, NeedsParameterFile, kPrint},
    {Command::Version, "version", "-d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーのバージョンを表示します。"),
     Family::Control, kOnControllers, kControl},
    {Command::Mode, "mode", "comm|external -d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーを通信モードまたは外部起動モードにします。"),
     Family::Control, kOnControllers, kControl},
    {Command::Home, "home", "-d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "原点復帰を行います。"),
     Family::Control, kOnControllers, kControl},
    {Command::Move, "move", "1|2 -d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "位置No.1または位置No.2へ移動します。"),
     Family::Control, kOnControllers, kControl},
    {Command::ResetAlarm, "reset-alarm", "-d DEV", QT_TRANSLATE_NOOP("KqctlHelp", "アラームをリセットします。"),
     Family::Control, kOnControllers, kControl},
    {Command::Monitor, "monitor", "-d DEV [--count N] [--csv [--changes] [-o FILE]]",
     QT_TRANSLATE_NOOP("KqctlHelp", "入出力の8つのランプを、変化のたびに1行表示します。--csv では、ポーリングごとに時刻、8つの信号、ステータスの3バイト、失敗をCSVで1行ずつ出力します。"),
     Family::Monitor, kOnControllers, kMonitor, true},
    {Command::History, "history",
     "[-d DEV [--line LINE.kqline]] [--op OP] [--operator NAME] [--since DATE] [--limit N] | show ID | diff ID "
     "[ID2|FILE.kqd] | export ID -o FILE.kqd | verify | report [--from DATE] [--to DATE] "
     "[-d DEV]... [-o FILE.pdf|FILE.csv]",
     QT_TRANSLATE_NOOP("KqctlHelp", "コントローラーとやり取りしたデータの履歴を表示します。verify は、記録の署名をすべて検証し、書き換え・追加・削除・入れ替えのあった最初の記録を示します。report は、期間中の転送・書き戻し・元に戻した記録と変えた値（変更前 → 変更後）、検証の結果を監査報告書（PDF、CSV）にします。"),
     Family::History, NeedsHistory, kHistory},
    {Command::Line, "line",
     "show|check LINE.kqline [--group] | plan LINE.kqline [--station NAME]... [--group] "
     "[-o PLAN [--force]] | apply LINE.kqline [--station NAME]... [--group] "
     "[--reset] [--yes] [--atomic] [--confirm-within DURATION] | apply PLAN [--reset] [--yes] [--atomic] [--confirm-within DURATION] | confirm LINE.kqline | approve LINE.kqline [--station NAME]... "
     "--reason TEXT | add "
     "LINE.kqline NAME -d DEV RECIPE.kqd | remove LINE.kqline NAME",
     QT_TRANSLATE_NOOP("KqctlHelp", "ライン（ステーションとレシピ）を表示・照合・計画・書き込み・編集します。"),
     Family::Line, NeedsLineFile | NeedsHistory, kLine},
    {Command::Restore, "restore", "ID -d DEV [--reset] [--yes] [--no-snapshot] [--reason TEXT]",
     QT_TRANSLATE_NOOP("KqctlHelp", "履歴に記録されたデータを、コントローラーの値として記録されたブロックだけコントローラーに転送します。"),
     Family::Transfers, kOnControllers, kRestore},
    {Command::Agent, "agent",
     "LINE.kqline [--broker mqtt://HOST[:PORT]|mqtts://HOST[:PORT] [--ca-file FILE]] [--user NAME "
     "--password-file FILE] [--poll MS] [--check-every TIME] [--queue N] [--accept-commands] [--metrics "
     "[ADDRESS:]PORT] | "
     "pause|resume LINE.kqline --station NAME",
     QT_TRANSLATE_NOOP("KqctlHelp", "ラインのステーションを監視し続け、状態とイベントをMQTTブローカーに送ります。SIGINT、SIGTERM で終了します。pause、resume は、動いているエージェントにステーションの一時停止（ポートを手放す）と再開を頼みます。"),
     Family::Agent, NeedsLineFile | NeedsHistory, kAgent},
};

// Each option: its names (the first is the one asked after), its text and
// the name of its value (none: a switch).
struct OptionInfo {
    Opt opt;
    // Several rows share a name ("o,output" four times, "d,device" three times, "station",
    // "operator", "group", "no-group"). Each command's list holds at most one row of each name, so
    // no parser sees a name twice.
    const char* names;
    const char* description;
    const char* valueName;
};

// optionInfo dereferences its search result, so every Opt that appears in a command's list must
// have a row here.
const OptionInfo kOptionInfo[] = {
    {Opt::Device, "d,device", QT_TRANSLATE_NOOP("KqctlHelp", "コントローラー：ポート番号1～3、デバイスのパス、または @FILE。繰り返し指定できます。"), "DEV"},
    {Opt::Simulate, "simulate", QT_TRANSLATE_NOOP("KqctlHelp", "組み込みの模擬コントローラーを使います（DEVごとに1台）。"), nullptr},
    {Opt::Timeout, "timeout", QT_TRANSLATE_NOOP("KqctlHelp", "応答を待つ時間（ミリ秒）。既定はコマンドごとの時間（5000など）。"), "MS"},
    {Opt::Output, "o,output", QT_TRANSLATE_NOOP("KqctlHelp", "出力ファイル。"), "FILE"},
    {Opt::OutputFolder, "o,output", QT_TRANSLATE_NOOP("KqctlHelp", "出力ファイル、または保存先のフォルダー（/で終わる名前。複数台では必ずフォルダー）。"), "FILE"},
    {Opt::OutputCsv, "o,output", QT_TRANSLATE_NOOP("KqctlHelp", "CSVの出力ファイル（1行ごとに書き込みます。- は標準出力）。"), "FILE"},
    {Opt::OutputPlan, "o,output", QT_TRANSLATE_NOOP("KqctlHelp", "plan：計画を保存するファイル（JSON。- は標準出力）。"), "PLAN"},
    {Opt::Force, "force", QT_TRANSLATE_NOOP("KqctlHelp", "既存のファイルを置き換えます。"), nullptr},
    {Opt::Reset, "reset", QT_TRANSLATE_NOOP("KqctlHelp", "転送後にコントローラーをリセットします。"), nullptr},
    // write, verify, diff and line choose the blocks alike: the group's only
    // with --group, so that a verify checks what the same write sent.
    {Opt::Group, "group", QT_TRANSLATE_NOOP("KqctlHelp", "センサー・原点復帰の値（ブロック00、01、回転方向を含む）も扱います（write --group と同じ値）。"), nullptr},
    {Opt::GroupWrite, "group", QT_TRANSLATE_NOOP("KqctlHelp", "センサー・原点復帰の値（ブロック00、01、回転方向を含む）も転送します。"), nullptr},
    {Opt::NoGroup, "no-group", QT_TRANSLATE_NOOP("KqctlHelp", "センサー・原点復帰の値（ブロック00、01）を扱いません。"), nullptr},
    {Opt::NoGroupDefault, "no-group", QT_TRANSLATE_NOOP("KqctlHelp", "センサー・原点復帰の値を扱いません（既定。--group がなければ同じです）。"), nullptr},
    {Opt::Yes, "yes", QT_TRANSLATE_NOOP("KqctlHelp", "回転方向逆転の転送など、画面では確認を求める転送を確認なしで行います。"), nullptr},
    {Opt::NoSnapshot, "no-snapshot", QT_TRANSLATE_NOOP("KqctlHelp", "転送の前にコントローラーのデータを読み込んで履歴に保存することをしません。"), nullptr},
    {Opt::Count, "count", QT_TRANSLATE_NOOP("KqctlHelp", "N回ポーリングしたら終了します（変化がなくても1回と数えます）。"), "N"},
    {Opt::Csv, "csv", QT_TRANSLATE_NOOP("KqctlHelp", "ポーリングごとにCSVで1行出力します（複数台では device 列が付きます）。"), nullptr},
    {Opt::Changes, "changes", QT_TRANSLATE_NOOP("KqctlHelp", "--csv で、信号が変わったときと失敗したときだけ1行出力します。"), nullptr},
    {Opt::HistoryDevice, "d,device", QT_TRANSLATE_NOOP("KqctlHelp", "このデバイスの記録だけ（ポート番号、パス、リンク、アドレス、名前の一部でも可）。"), "DEV"},
    {Opt::HistoryLine, "line", QT_TRANSLATE_NOOP("KqctlHelp", "-d にこのラインファイルのステーション名も指定できます。"), "LINE.kqline"},
    {Opt::Operation, "op", QT_TRANSLATE_NOOP("KqctlHelp", "この操作の記録だけ：read、write、verify、snapshot、restore、rollback、approve。"), "OP"},
    {Opt::Since, "since", QT_TRANSLATE_NOOP("KqctlHelp", "この日時（2026-12-01、2026-12-01T08:00 など）からの記録だけ。"), "DATE"},
    {Opt::From, "from", QT_TRANSLATE_NOOP("KqctlHelp", "report：この日時からの記録（--since と同じ形。既定は --to の30日前）。"), "DATE"},
    {Opt::To, "to", QT_TRANSLATE_NOOP("KqctlHelp", "report：この日時までの記録（日付だけならその日の終わりまで。既定は今）。"), "DATE"},
    {Opt::Limit, "limit", QT_TRANSLATE_NOOP("KqctlHelp", "新しいものからN件（既定は100。0ですべて）。"), "N"},
    {Opt::Station, "station", QT_TRANSLATE_NOOP("KqctlHelp", "このステーションだけ。繰り返し指定できます。"), "NAME"},
    {Opt::Broker, "broker", QT_TRANSLATE_NOOP("KqctlHelp", "agent：MQTTブローカー（mqtt://HOST[:PORT]、TLSは mqtts://HOST[:PORT]）。既定は mqtt://localhost。"), "URL"},
    {Opt::User, "user", QT_TRANSLATE_NOOP("KqctlHelp", "agent：ブローカーのユーザー名。"), "NAME"},
    {Opt::PasswordFile, "password-file", QT_TRANSLATE_NOOP("KqctlHelp", "agent：ブローカーのパスワードを1行目に書いたファイル。"), "FILE"},
    {Opt::CaFile, "ca-file", QT_TRANSLATE_NOOP("KqctlHelp", "agent：mqtts のブローカーの証明書を確かめるCA証明書（既定はシステムのもの）。"), "FILE"},
    {Opt::ClientId, "client-id", QT_TRANSLATE_NOOP("KqctlHelp", "agent：MQTTのクライアントID（既定は kq-agent-ライン名）。"), "ID"},
    {Opt::TopicRoot, "topic-root", QT_TRANSLATE_NOOP("KqctlHelp", "agent：トピックの先頭（既定は kq。トピックは ROOT/ライン名/...）。"), "ROOT"},
    {Opt::Poll, "poll", QT_TRANSLATE_NOOP("KqctlHelp", "agent：入出力とアラームを読む間隔（ミリ秒、50～60000。既定は200）。"), "MS"},
    {Opt::CheckEvery, "check-every", QT_TRANSLATE_NOOP("KqctlHelp", "agent：レシピと照合する間隔（30s、10m、1h など。1秒～24時間。既定は10m）。"), "TIME"},
    {Opt::Queue, "queue", QT_TRANSLATE_NOOP("KqctlHelp", "agent：ブローカーにつながらない間にためておくイベントの数（1～100000。既定は1000）。"), "N"},
    {Opt::AcceptCommands, "accept-commands", QT_TRANSLATE_NOOP("KqctlHelp", "agent：コマンドのトピック（ROOT/ライン名/command）の要求（check、apply、pause、resume）を受け付けます。"), nullptr},
    {Opt::AgentStation, "station", QT_TRANSLATE_NOOP("KqctlHelp", "agent pause、resume：一時停止・再開するステーション。"), "NAME"},
    {Opt::Metrics, "metrics", QT_TRANSLATE_NOOP("KqctlHelp", "agent：Prometheus のメトリクスを http://ADDRESS:PORT/metrics で公開します（ADDRESS の既定は 127.0.0.1。PORT が0なら空いているポート）。"), "[ADDRESS:]PORT"},
    {Opt::Operator, "operator", QT_TRANSLATE_NOOP("KqctlHelp", "履歴に記録する作業者の名前（既定は ZOZAVADO_OPERATOR、なければログイン名）。"), "NAME"},
    {Opt::Reason, "reason", QT_TRANSLATE_NOOP("KqctlHelp", "履歴に記録する理由。ZOZAVADO_REQUIRE_REASON=1 または /etc/zozavado/policy.conf で必須になります（approve では常に必須）。"), "TEXT"},
    {Opt::OperatorFilter, "operator", QT_TRANSLATE_NOOP("KqctlHelp", "この作業者の記録だけ（名前全体）。"), "NAME"},
    {Opt::StationDevice, "d,device", QT_TRANSLATE_NOOP("KqctlHelp", "add：ステーションのコントローラー（ポート番号、デバイスのパス、アドレス）。"), "DEV"},
    {Opt::Atomic, "atomic", QT_TRANSLATE_NOOP("KqctlHelp", "apply：どれかのステーションが失敗したら（中断されたら）、書き込んだすべてのステーションを書き込み前のデータに戻します。"), nullptr},
    {Opt::ConfirmWithin, "confirm-within", QT_TRANSLATE_NOOP("KqctlHelp", "apply：書き込み後、この時間（90s、10m、1h）のうちに line confirm で確定されなければ、すべてのステーションを書き込み前のデータに戻します。--atomic を含みます。"), "DURATION"},
};
// clang-format on

const OptionInfo& optionInfo(Opt opt) {
    // A linear search of a few dozen rows. An Opt without a row would dereference the end of the
    // table, so rows and lists must be kept in step.
    return *std::find_if(std::begin(kOptionInfo), std::end(kOptionInfo),
                         [opt](const OptionInfo& i) { return i.opt == opt; });
}

QStringList namesOf(const OptionInfo& info) {
    // "d,device" becomes {"d", "device"}, and QCommandLineOption accepts either name.
    return QString::fromLatin1(info.names).split(u',');
}

QCommandLineOption option(Opt opt) {
    const OptionInfo& info = optionInfo(opt);
    // QT_TRANSLATE_NOOP in the table only marks the text for the tools. The lookup in the
    // KqctlHelp context happens here, when the help is built.
    const QString text = QCoreApplication::translate("KqctlHelp", info.description);
    // A row with a value name makes an option that takes a value; a null one makes a switch.
    return info.valueName
               ? QCommandLineOption(namesOf(info), text, QString::fromLatin1(info.valueName))
               : QCommandLineOption(namesOf(info), text);
}

// Each option of the table as it is written: "-d", "--device", "--csv".
QStringList spellings(bool withValue) {
    // Options from every command are gathered, so this is the set of spellings any command knows.
    // That is what a scan made before the command is identified needs.
    QStringList written;
    for (const OptionInfo& info : kOptionInfo) {
        if ((info.valueName != nullptr) != withValue)
            continue;
        for (const QString& n : namesOf(info)) {
            // One-letter names take a single dash and longer ones two: "d" gives "-d", "device"
            // gives "--device".
            const QString s = (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
            // Names shared by several rows ("-o" and "--output" four times) are listed only once.
            if (!written.contains(s))
                written << s;
        }
    }
    return written;
}

QString generalHelp() {
    // The general help lists every command from kCommands, so a command added to the table appears
    // here with no other change.
    QStringList text{
        QCoreApplication::translate("KqctlHelp", "使い方: kqctl COMMAND [オプション]"), QString(),
        QCoreApplication::translate(
            "KqctlHelp", "KQ パーツフィーダコントローラのデータの読み書き・照合・操作を行います。"),
        QString(), QCoreApplication::translate("KqctlHelp", "コマンド:")};
    // The negative field width left-aligns the name in 12 columns. "ports" becomes "ports"
    // followed by seven spaces, and the synopsis follows. The description goes on the next line,
    // indented six spaces.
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
         << QCoreApplication::translate(
                "KqctlHelp", "終了ステータス（複数台では 3、1、6、4、0 の順に悪いほう）:")
         << QCoreApplication::translate("KqctlHelp", "  0  すべて成功しました（照合は一致）。")
         << QCoreApplication::translate(
                "KqctlHelp",
                "  1  失敗または相違がありました。出力を書き込めなかったときも同じです。")
         << QCoreApplication::translate(
                "KqctlHelp",
                "  2  コマンドラインまたは指定したファイルの誤りです。何も送信していません。")
         << QCoreApplication::translate("KqctlHelp", "  3  デバイスを開けませんでした。")
         << QCoreApplication::translate(
                "KqctlHelp", "  4  line check、line "
                             "plan：レシピとちがうステーションがあります（失敗はありません）。")
         << QCoreApplication::translate(
                "KqctlHelp",
                "  5  history verify、history report：履歴が記録されたときのままではありません。")
         << QCoreApplication::translate(
                "KqctlHelp", "  6  line apply：計画の後に変わったため書き込まなかったステーションが"
                             "あります（失敗はありません）。")
         << QCoreApplication::translate("KqctlHelp",
                                        "  130、143  Ctrl+C（SIGINT）、SIGTERM で中断しました。")
         << QString()
         << QCoreApplication::translate("KqctlHelp", "各コマンドの説明: kqctl COMMAND --help")
         << QCoreApplication::translate("KqctlHelp", "  -h, --help     この説明を表示します。")
         << QCoreApplication::translate("KqctlHelp", "  -v, --version  バージョンを表示します。");
    // The empty strings in the list become blank lines in the joined text.
    return text.join(u'\n');
}

// The edits (a character inserted, removed, replaced, or two neighbours
// swapped) that turn `a` into `b`.
qsizetype distance(const QString& a, const QString& b) {
    // d[i][j] holds the edits between the first i characters of a and the first j of b. It has one
    // more row and column than the strings for the empty prefixes.
    std::vector<std::vector<qsizetype>> d(size_t(a.size() + 1),
                                          std::vector<qsizetype>(size_t(b.size() + 1)));
    // Turning a prefix into the empty string takes one removal per character, and the reverse
    // takes one insertion per character.
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[size_t(i)][0] = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto I = size_t(i);
            const auto J = size_t(j);
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of: removing a's character, inserting b's character, or replacing one
            // with the other, which is free when they are equal.
            d[I][J] = std::min({d[I - 1][J] + 1, d[I][J - 1] + 1, d[I - 1][J - 1] + cost});
            // Two neighbours swapped count as one edit, not two replacements. "raed" against
            // "read" gives 1 from here, where two replacements would give 2.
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
    // Starting at 3 admits only distances of 0, 1 or 2. The strict "<" keeps the first command in
    // table order when two are equally near.
    qsizetype best = 3;
    for (const CommandInfo& c : kCommands) {
        // The typed name is lower-cased, so "READ" is suggested as "read" even though findCommand,
        // which compares exactly, does not accept it.
        const qsizetype d = distance(name.toLower(), QString::fromLatin1(c.name));
        // The distance must also be shorter than the typed name. "ho" is two edits from "home" but
        // only two characters long, so nothing is suggested for it.
        if (d < best && d < name.size()) {
            best = d;
            nearest = &c;
        }
    }
    return nearest;
}

// The options that take a value, as they may come before the command.
bool takesValue(const QString& arg) {
    // Built once, on the first call. The spellings come from every command, because this is used
    // before the command is known.
    static const QStringList valued = spellings(true);
    return valued.contains(arg);
}

// An option the parser did not know, as it was given: "--frob", "-x".
QString unknownOption(const QString& name, const QStringList& args) {
    // The parser reports an unknown name without dashes. The long form is tried first, as written
    // alone or as "--name=value".
    const QString longForm = QStringLiteral("--") + name;
    for (const QString& a : args) {
        if (a == longForm || a.startsWith(longForm + u'='))
            return longForm;
    }
    // Otherwise the name may sit in a short cluster. For "x" given inside "-dx", "-dx" is returned
    // as the user typed it.
    for (const QString& a : args) {
        if (a.startsWith(u'-') && !a.startsWith(QStringLiteral("--")) && a.contains(name))
            return a;
    }
    // When neither form is found, the long spelling is used for the message.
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

// A command line with options only: the help, the version, or what is wrong.
ParsedArguments withoutCommand(const QStringList& args) {
    using Kind = ParsedArguments::Kind;
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h")))
        return result(Kind::Help, generalHelp());
    if (args.contains(QStringLiteral("--version")) || args.contains(QStringLiteral("-v")))
        return result(Kind::Version, QStringLiteral("kqctl " ZZ_VERSION));
    // Any switch or valued option of any command, plus --json, counts as known here. Only a
    // spelling no command has is reported as unknown; anything else gets the request for a
    // command.
    static const QStringList switches = spellings(false) << QStringLiteral("--json");
    for (const QString& a : args) {
        // The part before '=' is checked, so "--timeout=500" is judged as "--timeout".
        QString name = a.section(u'=', 0, 0);
        if (a.startsWith(u'-') && !takesValue(name) && !switches.contains(name))
            return usage(
                QCoreApplication::translate("KqctlHelp", "不明なオプションです：%1").arg(name));
    }
    return usage(QCoreApplication::translate("KqctlHelp", "コマンドを指定してください。"));
}

ParsedArguments unknownCommand(const QString& name) {
    // The hint is added only when nearestCommand finds a command within two edits.
    QString text = QCoreApplication::translate("KqctlHelp", "不明なコマンドです：%1").arg(name);
    if (const CommandInfo* meant = nearestCommand(name))
        text += QCoreApplication::translate("KqctlHelp", "\nもしかして：%1")
                    .arg(QString::fromLatin1(meant->name));
    return usage(text);
}

// --- The options given, read by each family ---------------------------------------------

// What the parser found of the command's options; an option the command
// does not offer is never set.
class Given {
public:
    // Holds references to the parser and the table row, so it must not outlive the parser in
    // commandArguments.
    Given(const QCommandLineParser& parser, const CommandInfo& info)
        : parser_(parser)
        , info_(info) {}
    Command command() const { return info_.command; }
    bool offers(Opt opt) const {
        // An option counts as offered only if the command's list in kCommands contains it.
        return std::ranges::find(info_.options, opt) != info_.options.end();
    }
    // The parser was never told of an option the command does not offer, so it is never asked
    // about one. An option the command does not offer reads as unset, and its value as empty.
    bool isSet(Opt opt) const { return offers(opt) && parser_.isSet(name(opt)); }
    QString value(Opt opt) const { return offers(opt) ? parser_.value(name(opt)) : QString(); }
    QStringList values(Opt opt) const {
        return offers(opt) ? parser_.values(name(opt)) : QStringList();
    }

private:
    // The first name is enough: QCommandLineParser finds an option by any of its names. For Device
    // that name is "d".
    static QString name(Opt opt) { return namesOf(optionInfo(opt)).first(); }
    const QCommandLineParser& parser_;
    const CommandInfo& info_;
};

// A family's part read into `o`; the usage error, if any.
using Error = std::optional<QString>;

// When --timeout is absent, *timeoutMs is left as it was, so the default already in the options
// struct stays. Text that is not a number fails toInt and gets the same message as one outside 1
// to 60000.
Error readTimeout(const Given& g, int* timeoutMs) {
    if (!g.isSet(Opt::Timeout))
        return std::nullopt;
    bool ok = false;
    *timeoutMs = g.value(Opt::Timeout).toInt(&ok);
    if (!ok || *timeoutMs < 1 || *timeoutMs > 60000)
        return QCoreApplication::translate("KqctlHelp",
                                           "--timeout には1～60000のミリ秒を指定してください。");
    return std::nullopt;
}

Error readControllers(const Given& g, ControllerOptions* c) {
    // Values come back in the order given, so "-d 1 -d 2" yields both devices, first to last.
    c->devices = g.values(Opt::Device);
    c->simulate = g.isSet(Opt::Simulate);
    return readTimeout(g, &c->timeoutMs);
}

OutputOptions readOutput(const Given& g) {
    // A command offers at most one of the four -o variants. The first one offered is read, and
    // plain Output is the fallback, which reads as empty when not offered.
    const Opt output = g.offers(Opt::OutputFolder) ? Opt::OutputFolder
                       : g.offers(Opt::OutputCsv)  ? Opt::OutputCsv
                       : g.offers(Opt::OutputPlan) ? Opt::OutputPlan
                                                   : Opt::Output;
    return {g.value(output), g.isSet(Opt::Force)};
}

Error readTransfer(const Given& g, Options& o) {
    TransferOptions t;
    t.output = readOutput(g);
    // An entry goes back whole: the sensor and home-return values too.
    t.groupInUse = g.offers(Opt::Group)        ? g.isSet(Opt::Group)
                   : g.offers(Opt::GroupWrite) ? g.isSet(Opt::GroupWrite)
                                               : true;
    t.yes = g.isSet(Opt::Yes);
    t.reset = g.isSet(Opt::Reset);
    // Snapshots are on by default; only --no-snapshot turns them off.
    t.snapshot = !g.isSet(Opt::NoSnapshot);
    // The family is stored even when the timeout is wrong. The error is what the caller acts on.
    const Error error = readControllers(g, &t.controllers);
    o.family = t;
    return error;
}

Error readControl(const Given& g, Options& o) {
    ControlOptions c;
    const Error error = readControllers(g, &c.controllers);
    o.family = c;
    return error;
}

Error readMonitor(const Given& g, Options& o) {
    MonitorOptions m;
    // Controllers and the timeout are checked first, so a bad --timeout is reported before a bad
    // --count.
    if (const Error error = readControllers(g, &m.controllers))
        return error;
    if (g.isSet(Opt::Count)) {
        bool ok = false;
        m.count = g.value(Opt::Count).toInt(&ok);
        // --count must be a whole number of at least 1; "0" and "abc" are both refused.
        if (!ok || m.count < 1)
            return QCoreApplication::translate("KqctlHelp",
                                               "--count には1以上の回数を指定してください。");
    }
    m.output = readOutput(g);
    m.csv = g.isSet(Opt::Csv);
    m.changes = g.isSet(Opt::Changes);
    // Whether -o was given is tested on the option itself, because an -o with an empty value would
    // leave the output path empty.
    const bool outputGiven = g.isSet(Opt::OutputCsv);
    // -o, --changes and --force only mean anything with --csv. The message names the first one
    // found, in the order --changes, -o, --force; "monitor --changes -o f" names --changes.
    if (!m.csv && (m.changes || outputGiven || m.output.force))
        return QCoreApplication::translate("KqctlHelp", "%1 は --csv と一緒に指定してください。")
            .arg(m.changes     ? QStringLiteral("--changes")
                 : outputGiven ? QStringLiteral("-o")
                               : QStringLiteral("--force"));
    // This reads o.json, so commandArguments must set it before readFamily runs.
    if (m.csv && o.json)
        return QCoreApplication::translate("KqctlHelp", "--csv と --json は同時に指定できません。");
    o.family = m;
    return std::nullopt;
}

Error readFiles(const Given& g, Options& o) {
    FileOptions f;
    f.output = readOutput(g);
    // show offers NoGroup and uses the group unless --no-group is given. diff offers Group and
    // uses it only with --group. print offers neither and always uses it.
    f.groupInUse = g.offers(Opt::NoGroup) ? !g.isSet(Opt::NoGroup)
                   : g.offers(Opt::Group) ? g.isSet(Opt::Group)
                                          : true;
    o.family = f;
    return std::nullopt;
}

// A date or a date and time of `opt` (local time): a date alone is the
// start of its day, or with `endOfDay` its last millisecond.
Error readDate(const Given& g, Opt opt, QDateTime* when, bool endOfDay = false) {
    // An absent option leaves *when untouched. An invalid QDateTime then means "no bound" to the
    // checks in readHistory.
    if (!g.isSet(opt))
        return std::nullopt;
    const QString text = g.value(opt);
    // "2026-12-01" only: a date and time would be read as its date alone.
    const QDate date = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    *when = !date.isValid() ? QDateTime::fromString(text, Qt::ISODate)
            : endOfDay      ? date.endOfDay()
                            : date.startOfDay();
    // Text that is neither a date nor an ISO date-time gives an invalid QDateTime and this usage
    // error. The message names the option by its first name.
    if (!when->isValid())
        return QCoreApplication::translate("KqctlHelp", "%1 には日付か日時を指定してください"
                                                        "（2026-12-01、2026-12-01T08:00 など）：%2")
            .arg(QStringLiteral("--") + namesOf(optionInfo(opt)).first(), text);
    return std::nullopt;
}

Error readHistory(const Given& g, Options& o) {
    HistoryOptions h;
    h.output = readOutput(g);
    h.devices = g.values(Opt::HistoryDevice);
    h.lineFile = g.value(Opt::HistoryLine);
    h.operation = g.value(Opt::Operation);
    h.operatorName = g.value(Opt::OperatorFilter).trimmed();
    // The accepted operations must match the list in the --op help text and in the message below.
    static const QStringList kOperations{"read",    "write",    "verify", "snapshot",
                                         "restore", "rollback", "approve"};
    // An empty --op means every operation; any other value must be one of the seven, compared
    // exactly.
    if (!h.operation.isEmpty() && !kOperations.contains(h.operation))
        return QCoreApplication::translate(
                   "KqctlHelp", "--op には read、write、verify、snapshot、restore、rollback、"
                                "approve のどれかを指定してください：%1")
            .arg(h.operation);
    // The dates are read in the order --since, --from, --to, and the first bad one is reported.
    if (const Error error = readDate(g, Opt::Since, &h.since))
        return error;
    if (const Error error = readDate(g, Opt::From, &h.from))
        return error;
    if (const Error error = readDate(g, Opt::To, &h.to, true))
        return error;
    // Compared only when both were given. A --from with no --to is left for the report to bound.
    if (h.from.isValid() && h.to.isValid() && h.from > h.to)
        return QCoreApplication::translate("KqctlHelp", "--from が --to より後です：%1 ～ %2")
            .arg(g.value(Opt::From), g.value(Opt::To));
    if (g.isSet(Opt::Limit)) {
        bool ok = false;
        h.limit = g.value(Opt::Limit).toInt(&ok);
        // 0 is accepted here; per the option's help it means every record.
        if (!ok || h.limit < 0)
            return QCoreApplication::translate("KqctlHelp",
                                               "--limit には0以上の件数を指定してください。");
    }
    o.family = h;
    return std::nullopt;
}

// "90s", "10m", "1h" in seconds, from 1 s to a day; 0 for anything else.
int durationSeconds(const QString& text) {
    // One to six digits, then exactly one unit letter, with nothing else; "1.5h", "10 m" and
    // "10min" do not match.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,6})([smh])$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return 0;
    const qint64 n = m.captured(1).toLongLong();
    const QChar unit = m.captured(2).at(0);
    // "90s" gives 90, "10m" gives 600 and "1h" gives 3600. Six digits in hours still fits
    // comfortably in qint64.
    const qint64 seconds = unit == u's' ? n : unit == u'm' ? n * 60 : n * 3600;
    // Results outside one second to a day become 0. "25h" gives 90000, which is over 86400, and
    // "0s" gives 0.
    return seconds >= 1 && seconds <= 24 * 3600 ? int(seconds) : 0;
}

Error readLine(const Given& g, Options& o) {
    LineOptions l;
    // Unlike the transfers, line uses the group blocks only with --group.
    l.groupInUse = g.isSet(Opt::Group);
    l.devices = g.values(Opt::StationDevice);
    l.stations = g.values(Opt::Station);
    l.output = readOutput(g);
    l.reset = g.isSet(Opt::Reset);
    l.yes = g.isSet(Opt::Yes);
    l.atomic = g.isSet(Opt::Atomic);
    Error error = readTimeout(g, &l.timeoutMs);
    // --confirm-within is parsed only when --timeout was good, so only the first of the two errors
    // is reported.
    if (!error && g.isSet(Opt::ConfirmWithin)) {
        l.confirmWithinS = durationSeconds(g.value(Opt::ConfirmWithin));
        if (l.confirmWithinS <= 0)
            error = QCoreApplication::translate(
                "KqctlHelp", "--confirm-within には 90s、10m、1h のように時間を指定してください"
                             "（1秒～24時間）。");
        // A deadline for confirming implies --atomic, so that every station can be put back. It is
        // set whether or not the duration was valid.
        l.atomic = true;
    }
    o.family = l;
    return error;
}

// A time as TIME of --check-every: a number with ms, s, m or h (seconds
// without one); nothing when it is not one.
std::optional<qint64> durationMs(const QString& text) {
    // The order matters, because the first suffix the text ends with decides. "ms" must come
    // before "m" and "s": otherwise "500ms" would end in "s" and be refused. The empty suffix
    // matches everything, so it must stay last; it reads a bare number as seconds.
    static const std::pair<const char*, qint64> kUnits[] = {
        {"ms", 1}, {"s", 1000}, {"m", 60'000}, {"h", 3'600'000}, {"", 1000}};
    for (const auto& [unit, scale] : kUnits) {
        const QLatin1String u(unit);
        if (!text.endsWith(u))
            continue;
        bool ok = false;
        const qint64 n = text.left(text.size() - u.size()).toLongLong(&ok);
        // "10m" passes "ms" and "s", matches "m", and yields 600000. Once a suffix matches, a
        // number that does not parse gives nothing, and no later unit is tried.
        if (ok && n >= 0 && n <= 1'000'000'000)
            return n * scale;
        return std::nullopt;
    }
    return std::nullopt;
}

// --metrics [ADDRESS:]PORT: an IPv6 address in brackets ([::1]:9464). The
// address itself is read when the agent listens.
Error readMetrics(const QString& text, AgentOptions* a) {
    const auto wrong = [&] {
        return QCoreApplication::translate("KqctlHelp",
                                           "--metrics には [アドレス:]ポート（0～65535）を"
                                           "指定してください：%1")
            .arg(text);
    };
    // The last colon separates the port, so the colons inside a bracketed IPv6 address stay with
    // the address. With no colon at all, the whole text is the port and the existing default
    // address is kept.
    const qsizetype colon = text.lastIndexOf(u':');
    QString address = colon < 0 ? a->metricsAddress : text.left(colon);
    // The brackets are stripped. An address with colons outside brackets is refused, because its
    // port could not be told apart.
    if (address.startsWith(u'[') && address.endsWith(u']'))
        address = address.mid(1, address.size() - 2);
    else if (address.contains(u':'))
        return wrong();
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    // Port 0 is accepted. An empty address, as in ":9464" or "[]:9464", is refused.
    if (!ok || port < 0 || port > 65535 || address.isEmpty())
        return wrong();
    a->metricsAddress = address;
    a->metricsPort = port;
    return std::nullopt;
}

// Broker and topic root are replaced only when given, so the defaults in AgentOptions stay
// otherwise. Every check below still applies to those defaults.
Error readAgent(const Given& g, Options& o) {
    AgentOptions a;
    if (g.isSet(Opt::Broker))
        a.broker = g.value(Opt::Broker);
    a.user = g.value(Opt::User);
    a.passwordFile = g.value(Opt::PasswordFile);
    a.caFile = g.value(Opt::CaFile);
    a.clientId = g.value(Opt::ClientId);
    if (g.isSet(Opt::TopicRoot))
        a.topicRoot = g.value(Opt::TopicRoot);
    a.groupInUse = g.isSet(Opt::Group);
    a.acceptCommands = g.isSet(Opt::AcceptCommands);
    a.station = g.value(Opt::AgentStation);
    // A password file alone is refused; it needs --user.
    if (!a.passwordFile.isEmpty() && a.user.isEmpty())
        return QCoreApplication::translate("KqctlHelp",
                                           "--password-file は --user と一緒に指定してください。");
    // '+' and '#' are MQTT wildcards and cannot appear in a published topic. A leading or trailing
    // '/' would add an empty level to every topic.
    if (a.topicRoot.isEmpty() || a.topicRoot.contains(u'+') || a.topicRoot.contains(u'#') ||
        a.topicRoot.startsWith(u'/') || a.topicRoot.endsWith(u'/'))
        return QCoreApplication::translate(
                   "KqctlHelp", "--topic-root に + や # は使えません。空にも、/ で始めたり"
                                "終えたりもできません：%1")
            .arg(a.topicRoot);
    if (g.isSet(Opt::Poll)) {
        bool ok = false;
        a.pollMs = g.value(Opt::Poll).toInt(&ok);
        if (!ok || a.pollMs < 50 || a.pollMs > 60000)
            return QCoreApplication::translate("KqctlHelp",
                                               "--poll には50～60000のミリ秒を指定してください。");
    }
    if (g.isSet(Opt::CheckEvery)) {
        const auto ms = durationMs(g.value(Opt::CheckEvery));
        // durationMs allows up to a billion hours. The range check here keeps one second to a day,
        // so the int cast below cannot overflow.
        if (!ms || *ms < 1000 || *ms > 24 * 3'600'000)
            return QCoreApplication::translate(
                       "KqctlHelp", "--check-every には1秒～24時間を 30s、10m、1h などの形で"
                                    "指定してください：%1")
                .arg(g.value(Opt::CheckEvery));
        a.checkEveryMs = int(*ms);
    }
    if (g.isSet(Opt::Queue)) {
        bool ok = false;
        a.queueBound = g.value(Opt::Queue).toInt(&ok);
        if (!ok || a.queueBound < 1 || a.queueBound > 100000)
            return QCoreApplication::translate("KqctlHelp",
                                               "--queue には1～100000の数を指定してください。");
    }
    if (g.isSet(Opt::Metrics)) {
        if (const Error error = readMetrics(g.value(Opt::Metrics), &a))
            return error;
    }
    // The timeout is read last, and its error is returned after the rest of the agent options are
    // stored.
    const Error error = readTimeout(g, &a.timeoutMs);
    o.family = a;
    return error;
}

Error readFamily(const Given& g, Family family, Options& o) {
    // Each family writes its own options struct into o.family. Ports takes no options and stores
    // an empty one.
    switch (family) {
    case Family::Ports:
        o.family = PortsOptions{};
        return std::nullopt;
    case Family::Transfers:
        return readTransfer(g, o);
    case Family::Control:
        return readControl(g, o);
    case Family::Monitor:
        return readMonitor(g, o);
    case Family::Files:
        return readFiles(g, o);
    case Family::History:
        return readHistory(g, o);
    case Family::Line:
        return readLine(g, o);
    case Family::Agent:
        return readAgent(g, o);
    }
    // Reached only for a value outside the enumeration. The family is then left as it was.
    return std::nullopt;
}

// The command's help: its synopsis, then Qt's list of its options.
ParsedArguments commandHelp(const QCommandLineParser& parser, const CommandInfo& info) {
    // The first line is Qt's own usage line; the command's synopsis says more.
    QString text = parser.helpText();
    // Qt's own first line is dropped. If there were no newline, indexOf would give -1 and the
    // whole text would be kept.
    text = text.mid(text.indexOf(u'\n') + 1);
    return result(ParsedArguments::Kind::Help,
                  QCoreApplication::translate("KqctlHelp", "使い方: kqctl %1 %2 [オプション]")
                          .arg(QString::fromLatin1(info.name), QString::fromLatin1(info.synopsis)) +
                      u'\n' + text.trimmed());
}

// The arguments of the command `info` (found at `at`), read.
ParsedArguments commandArguments(const QStringList& args, qsizetype at, const CommandInfo& info) {
    // A fresh parser knows only this command's options, --help and --json. An option of another
    // command is therefore reported as unknown here.
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("KqctlHelp", info.description));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("KqctlHelp", "この説明を表示します。"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QCoreApplication::translate("KqctlHelp", "結果をJSONで出力します。"));
    parser.addOption(help);
    parser.addOption(json);
    for (const Opt opt : info.options)
        parser.addOption(option(opt));
    // The parser skips the first argument as the program's name.
    QStringList rest{QStringLiteral("kqctl")};
    // The command word is removed, and options written before it are kept. For "-d 1 read -o x",
    // at is 2 and the parser sees "kqctl -d 1 -o x".
    rest << args.mid(0, at) << args.mid(at + 1);
    if (!parser.parse(rest)) {
        // Unknown names are reported as the user wrote them, through unknownOption. Other errors,
        // such as a missing value, use Qt's own text.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usage(QCoreApplication::translate("KqctlHelp", "不明なオプションです：%1")
                             .arg(unknownOption(unknown.first(), rest)));
        return usage(parser.errorText());
    }
    // --help wins over any option the command would otherwise refuse, since none of them has been
    // checked yet.
    if (parser.isSet(help))
        return commandHelp(parser, info);
    ParsedArguments r;
    r.kind = ParsedArguments::Kind::Run;
    Options& o = r.options;
    o.command = info.command;
    o.name = QString::fromLatin1(info.name);
    // The positional arguments still include the subcommand words, such as "approve" and the
    // LINE.kqline of "line approve".
    o.positional = parser.positionalArguments();
    o.json = parser.isSet(json);
    const Given given(parser, info);
    o.operatorName = given.value(Opt::Operator).trimmed();
    o.reason = given.value(Opt::Reason).trimmed();
    // A blank --operator is refused. An absent one stays empty. Both values are trimmed before
    // anything else sees them.
    if (given.isSet(Opt::Operator) && o.operatorName.isEmpty())
        return usage(QCoreApplication::translate(
            "KqctlHelp", "--operator には作業者の名前を指定してください。"));
    // o.json, the operator and the reason are set before the family is read, because readMonitor
    // depends on o.json.
    if (const Error error = readFamily(Given(parser, info), info.family, o))
        return usage(*error);
    return r;
}

} // namespace

std::span<const CommandInfo> commandTable() {
    return kCommands;
}

const CommandInfo* findCommand(const QString& name) {
    for (const CommandInfo& c : kCommands) {
        // An exact, case-sensitive match. "READ" is not found here, but unknownCommand then
        // suggests "read".
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

const CommandInfo& commandInfo(Command command) {
    // Dereferenced without a check, so every Command value that is asked for must have a row in
    // kCommands.
    return *std::ranges::find(kCommands, command, &CommandInfo::command);
}

ParsedArguments parseArguments(const QStringList& args) {
    using Kind = ParsedArguments::Kind;
    // An empty command line is a usage error with the same message as a line holding only options.
    if (args.isEmpty())
        return usage(QCoreApplication::translate("KqctlHelp", "コマンドを指定してください。"));
    // These are recognised only as the first argument, and the bare word "help" counts too.
    // Elsewhere they are left to withoutCommand or to the command's own parser.
    if (args[0] == u"--help" || args[0] == u"-h" || args[0] == u"help")
        return result(Kind::Help, generalHelp());
    if (args[0] == u"--version" || args[0] == u"-v")
        return result(Kind::Version, QStringLiteral("kqctl " ZZ_VERSION));
    // Options may come before the command: it is the first argument that is
    // neither an option nor an option's value.
    qsizetype at = 0;
    // A lone "-" means standard input and is taken as a positional argument. An option in
    // takesValue skips its value too: for "-d 1 read", at goes from 0 to 2. "--timeout=500" is not
    // in that list and skips just itself, which is correct, since its value is attached.
    while (at < args.size() && args[at].startsWith(u'-') && args[at] != u"-")
        at += takesValue(args[at]) ? 2 : 1;
    // Nothing but options and their values were found.
    if (at >= args.size())
        return withoutCommand(args);
    const CommandInfo* info = findCommand(args[at]);
    if (!info)
        return unknownCommand(args[at]);
    return commandArguments(args, at, *info);
}

} // namespace zz::kqctl
