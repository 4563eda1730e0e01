#pragma once

// What kqctl's command line asked for: the options every command takes and
// the part of its own family, and the table of the commands.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <span>
#include <variant>

namespace zz::kqctl {

enum class Command {
    Ports,
    Read,
    Write,
    Verify,
    Show,
    Diff,
    Print,
    Version,
    Mode,
    Home,
    Move,
    ResetAlarm,
    Monitor,
    History,
    Line,
    Restore,
    Agent,
};

// The commands that share a handler (one source file each).
enum class Family {
    Ports,     // ports
    Transfers, // read, write, verify, restore
    Control,   // version, mode, home, move, reset-alarm
    Monitor,   // monitor
    Files,     // show, diff, print
    History,   // history
    Line,      // line
    Agent,     // agent
};

// What a command needs before its own work.
enum Need : unsigned {
    // Controllers named by -d (or --simulate): their options, their ports
    // opened one a device, their results reported together.
    NeedsControllers = 1u << 0,
    // One parameter file as its only argument.
    NeedsParameterFile = 1u << 1,
    // A line file (its stations), read before the subcommand's work.
    NeedsLineFile = 1u << 2,
    // The history: opened on the first use, closed after the command.
    NeedsHistory = 1u << 3,
};

// The options of the command line, each offered only by the commands that
// take it; their texts and their order in a command's help come from here.
enum class Opt {
    Device,
    Simulate,
    Timeout,
    Output,
    OutputFolder, // read -o
    OutputCsv,    // monitor -o
    OutputPlan,   // line plan -o
    Force,
    Reset,
    Group,
    GroupWrite, // write --group
    NoGroup,    // show --no-group
    NoGroupDefault,
    Yes,
    NoSnapshot,
    Count,
    Csv,
    Changes,
    HistoryDevice,
    HistoryLine,
    Operation,
    Since,
    From,
    To,
    Limit,
    Station,
    StationDevice,
    Broker,
    User,
    PasswordFile,
    CaFile,
    ClientId,
    TopicRoot,
    Poll,
    CheckEvery,
    Queue,
    Atomic,        // line apply --atomic
    ConfirmWithin, // line apply --confirm-within
    AcceptCommands,
    AgentStation, // agent pause, resume
    Metrics,
    Operator,       // who does it (read, write, verify, restore, line)
    Reason,         // why (write, restore, line apply and approve)
    OperatorFilter, // history: this operator's entries
};

// A command of the table.
struct CommandInfo {
    Command command;
    const char* name;
    const char* synopsis;
    const char* description;
    Family family;
    unsigned needs;
    // The options after -h and --json, in the help's order.
    std::span<const Opt> options;
    // Its JSON is a document a line (the monitor's lines, its summary, its error).
    bool jsonLines = false;
};

// Every command, in the general help's order.
std::span<const CommandInfo> commandTable();
const CommandInfo* findCommand(const QString& name);
const CommandInfo& commandInfo(Command command);

// The controllers a command talks to.
struct ControllerOptions {
    QStringList devices;
    bool simulate = false;
    int timeoutMs = 0;
    bool operator==(const ControllerOptions&) const = default;
};

// A file written by -o, replaced only with --force.
struct OutputOptions {
    QString output;
    bool force = false;
    bool operator==(const OutputOptions&) const = default;
};

// ports.
struct PortsOptions {
    bool operator==(const PortsOptions&) const = default;
};

// read, write, verify, restore.
struct TransferOptions {
    ControllerOptions controllers;
    OutputOptions output; // read -o
    // The parameter group (sensor and home-return values, blocks "00" and
    // "01") takes part: write and verify only with --group, so that they
    // choose the same blocks; a restore always.
    bool groupInUse = true;
    // --yes: the questions the window asks before such a write count as answered.
    bool yes = false;
    bool reset = false;
    // The controller's set is read into the history first.
    bool snapshot = true;
    bool operator==(const TransferOptions&) const = default;
};

// version, mode, home, move, reset-alarm.
struct ControlOptions {
    ControllerOptions controllers;
    bool operator==(const ControlOptions&) const = default;
};

// monitor.
struct MonitorOptions {
    ControllerOptions controllers;
    OutputOptions output; // --csv -o
    int count = 0;
    // --csv: a CSV line a poll (on stdout, or into `output`); --changes:
    // only where a signal changed.
    bool csv = false;
    bool changes = false;
    bool operator==(const MonitorOptions&) const = default;
};

// show, diff, print.
struct FileOptions {
    OutputOptions output; // print -o
    // show unless --no-group; diff only with --group.
    bool groupInUse = true;
    bool operator==(const FileOptions&) const = default;
};

// history: the entries of one operation, since a time, the newest so many.
struct HistoryOptions {
    QStringList devices;
    // -d NAME may be a station of this line file.
    QString lineFile;
    OutputOptions output; // export -o
    QString operation;
    QString operatorName; // --operator: this operator's entries only
    QDateTime since;
    // report: the period, both ends inclusive (invalid when not given).
    QDateTime from;
    QDateTime to;
    int limit = 100;
    bool operator==(const HistoryOptions&) const = default;
};

// line.
struct LineOptions {
    QStringList devices; // add -d
    // check, plan, apply: the stations named; all when none.
    QStringList stations;
    OutputOptions output; // plan -o
    bool groupInUse = false;
    bool reset = false;
    bool yes = false;
    int timeoutMs = 0;
    // apply: the line rolled back as a whole when a station fails.
    bool atomic = false;
    // apply: kept only when confirmed within so many seconds (0: no trial).
    int confirmWithinS = 0;
    bool operator==(const LineOptions&) const = default;
};

// agent: the line watched and published to the broker.
struct AgentOptions {
    QString broker = QStringLiteral("mqtt://localhost");
    QString user;
    QString passwordFile;
    QString caFile;
    QString clientId; // none: kq-agent-LINE
    QString topicRoot = QStringLiteral("kq");
    int pollMs = 200;
    int checkEveryMs = 10 * 60 * 1000;
    int queueBound = 1000;
    // --metrics [ADDRESS:]PORT: none when the port is -1.
    QString metricsAddress = QStringLiteral("127.0.0.1");
    int metricsPort = -1;
    int timeoutMs = 0;
    bool groupInUse = false;
    // Requests on the line's command topic are acted on.
    bool acceptCommands = false;
    // agent pause, resume: the station handed over or taken back.
    QString station;
    bool operator==(const AgentOptions&) const = default;
};

// What the command line asked for.
struct Options {
    Command command = Command::Ports;
    QString name; // the command as typed, as JSON names it
    QStringList positional;
    bool json = false;
    // --operator and --reason, where the command takes them: who does it
    // (none given: ZOZAVADO_OPERATOR or the login name) and why.
    QString operatorName;
    QString reason;
    std::variant<PortsOptions, TransferOptions, ControlOptions, MonitorOptions, FileOptions,
                 HistoryOptions, LineOptions, AgentOptions>
        family;

    template <typename Part> const Part& part() const { return std::get<Part>(family); }
    bool operator==(const Options&) const = default;
};

} // namespace zz::kqctl
