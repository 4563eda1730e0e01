// The line agent against Debian's mosquitto, started here on a free port of
// the loopback with users and an ACL: emulated controllers on
// pseudo-terminals, kqctl agent as its own process, what reaches the broker
// read with mosquitto_sub. The agent's metrics scraped over HTTP and read
// as strictly as a Prometheus server reads them.

#include "agent/metrics.h"
#include "agent/metricsserver.h"
#include "history/history.h"
#include "line/approvals.h"
#include "support/kqctlrun.h"
#include "support/mosquittobroker.h"
#include "support/netservers.h"
#include "support/ptycontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <csignal>
#include <unistd.h>

using namespace zz;

namespace {

// The loopback address every client here uses, given as a literal both to the mosquitto tools' -h
// and to QTcpSocket.
const QString kHost = QStringLiteral("127.0.0.1");

// A broker login; the same name and password go into the broker's password list and to every
// client that uses it.
struct User {
    QString name;
    QString password;
};
// The four accounts whose rights the ACL in makeBroker sets.
const User kAgent{QStringLiteral("agent"), QStringLiteral("agent-pw")};
const User kWatcher{QStringLiteral("watcher"), QStringLiteral("watcher-pw")};
const User kViewer{QStringLiteral("viewer"), QStringLiteral("viewer-pw")};
const User kOperator{QStringLiteral("operator"), QStringLiteral("operator-pw")};

// Truncates any earlier content; true only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The agent may read and write under kq/, the watcher and the viewer only
// read there (the watcher also writes its probes), the operator also
// commands.
std::unique_ptr<test::MosquittoBroker> makeBroker(const QString& dir) {
    // Built from the same constants the clients use, so both sides always agree on each password.
    std::vector<test::MosquittoBroker::User> users;
    for (const User& u : {kAgent, kWatcher, kViewer, kOperator})
        users.push_back({u.name, u.password});
    // Blank lines separate the users' sections. In MQTT, "+" matches one topic level, so the
    // operator may write kq/lineA/command but not kq/a/b/command. The watcher's write right on
    // probe/# is what Subscriber::ready needs.
    return std::make_unique<test::MosquittoBroker>(
        dir, std::move(users),
        "user agent\ntopic readwrite kq/#\n\n"
        "user watcher\ntopic read kq/#\ntopic readwrite probe/#\n\n"
        "user viewer\ntopic read kq/#\n\n"
        "user operator\ntopic read kq/#\ntopic write kq/+/command\n");
}
using Broker = test::MosquittoBroker;

// One line of mosquitto_sub's output; json stays an empty object when the payload is not a JSON
// object.
struct Message {
    QString topic;
    bool retained = false;
    QByteArray payload;
    QJsonObject json;
};

// mosquitto_sub on `filters`, each message kept as it came.
class Subscriber {
public:
    // Kills and reaps mosquitto_sub so that it never outlives the test.
    ~Subscriber() {
        p_.kill();
        p_.waitForFinished();
    }

    void start(const Broker& broker, const User& user, const QStringList& filters,
               const QStringList& extra = {}) {
        // With -F "%r %t %p" each message is one line of its retained flag, topic and payload
        // separated by spaces, the form take() splits; -q 1 subscribes at QoS 1.
        QStringList args{QStringLiteral("-h"), kHost,
                         QStringLiteral("-p"), QString::number(broker.port()),
                         QStringLiteral("-u"), user.name,
                         QStringLiteral("-P"), user.password,
                         QStringLiteral("-q"), QStringLiteral("1"),
                         QStringLiteral("-F"), QStringLiteral("%r %t %p")};
        // Each filter gets its own -t option.
        for (const QString& f : filters)
            args << QStringLiteral("-t") << f;
        // `extra` follows the rest, as with "-C 8", which has mosquitto_sub exit after eight
        // messages.
        p_.start(QStringLiteral("mosquitto_sub"), args + extra);
        p_.waitForStarted();
    }

    // Subscribed: a probe of the watcher's came back.
    bool ready(const Broker& broker) {
        // A subscription is live once a message published after it comes back. Each try uses a new
        // topic, probe/0 to probe/24, so a late copy of an earlier probe cannot pass for the
        // current one; it waits 200 ms each, so about 5 s in all plus the runs of mosquitto_pub.
        // It needs a probe/# filter and the watcher's rights.
        for (int i = 0; i < 25; ++i) {
            const QString topic = QStringLiteral("probe/%1").arg(i);
            QProcess::execute(QStringLiteral("mosquitto_pub"),
                              {QStringLiteral("-h"), kHost, QStringLiteral("-p"),
                               QString::number(broker.port()), QStringLiteral("-u"), kWatcher.name,
                               QStringLiteral("-P"), kWatcher.password, QStringLiteral("-t"), topic,
                               QStringLiteral("-m"), QStringLiteral("x")});
            if (QTest::qWaitFor(
                    [&] { return index([&](const Message& m) { return m.topic == topic; }) >= 0; },
                    200))
                return true;
        }
        return false;
    }

    // Reads pending output first. The reference is to a vector that later reads may grow, so it
    // must not be kept across another call.
    const std::vector<Message>& messages() {
        take();
        return messages_;
    }

    // The first message from `from` on that `pred` holds for, or -1.
    template <class P> int index(P pred, int from = 0) {
        take();
        for (int i = from; i < int(messages_.size()); ++i) {
            if (pred(messages_[size_t(i)]))
                return i;
        }
        return -1;
    }
    // Polls index() inside qWaitFor, so the event loop runs and new output is taken in while
    // waiting; -1 after `ms`.
    template <class P> int waitFor(P pred, int ms, int from = 0) {
        int at = -1;
        (void)QTest::qWaitFor([&] { return (at = index(pred, from)) >= 0; }, ms);
        return at;
    }
    bool finished(int ms) { return p_.waitForFinished(ms); }

private:
    // Only complete lines are parsed; a partial last line stays in buffer_ until its line break
    // arrives.
    void take() {
        buffer_ += p_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            // Searching from index 2 skips the flag and its space. With no later space, space is
            // -1, so mid gets a negative length and the topic runs to the line's end while the
            // payload stays empty.
            const qsizetype space = line.indexOf(' ', 2);
            Message m;
            m.retained = line.startsWith("1 ");
            m.topic = QString::fromUtf8(line.mid(2, space - 2));
            m.payload = space < 0 ? QByteArray() : line.mid(space + 1);
            // A payload that is not a JSON object yields an empty object, which matches no
            // json-based predicate.
            m.json = QJsonDocument::fromJson(m.payload).object();
            messages_.push_back(std::move(m));
        }
    }
    QProcess p_;
    QByteArray buffer_;
    std::vector<Message> messages_;
};

// An event of `type` for `station`.
auto isEvent(const QString& line, const QString& type, const QString& station = {}) {
    // An empty station matches an event of that type from any station.
    return [=](const Message& m) {
        return m.topic == QStringLiteral("kq/%1/event").arg(line) &&
               m.json.value(QStringLiteral("type")).toString() == type &&
               (station.isEmpty() || m.json.value(QStringLiteral("station")).toString() == station);
    };
}
// Matches any state message of that station, whatever it says.
auto isState(const QString& line, const QString& station) {
    return [=](const Message& m) {
        return m.topic == QStringLiteral("kq/%1/station/%2/state").arg(line, station);
    };
}
// The default passed to toBool is the opposite of `online`, so a status without an "online" key
// never matches: asked for true, a missing key reads as false.
auto isStatus(const QString& line, bool online) {
    return [=](const Message& m) {
        return m.topic == QStringLiteral("kq/%1/status").arg(line) &&
               m.json.value(QStringLiteral("online")).toBool(!online) == online;
    };
}

// Stations S1..S`stations` of `line` each published online and matching its
// recipe, within `ms`: the first that was not, or none.
QString stationMissing(Subscriber& sub, const QString& line, int stations, int ms) {
    // Waits for each station in turn, allowing `ms` to each, so the worst case is stations times
    // ms. The search starts at message 0, so a state published before the call counts.
    for (int i = 1; i <= stations; ++i) {
        const QString s = QStringLiteral("S%1").arg(i);
        if (sub.waitFor(
                [&](const Message& m) {
                    return isState(line, s)(m) && m.json.value(QStringLiteral("online")).toBool() &&
                           m.json.value(QStringLiteral("matches")).toBool();
                },
                ms) < 0)
            return s;
    }
    return {};
}

// The blocks of the write commands a controller was sent, in order ("02,1F").
QString written(const sim::Engine& engine) {
    // The two characters after "0WD" name the block: a command "0WD02..." adds "02". Only commands
    // since the engine's last clearRecord are seen.
    QStringList blocks;
    for (const QByteArray& c : engine.commands())
        if (c.startsWith("0WD"))
            blocks << QString::fromLatin1(c.mid(3, 2));
    return blocks.join(u',');
}

// The answer to the request `id`.
auto isResult(const QString& line, const QString& id) {
    // An empty `id` matches a result whose id is null, the answer to a request whose id could not
    // be read.
    return [=](const Message& m) {
        const QJsonValue given = m.json.value(QStringLiteral("id"));
        return m.topic == QStringLiteral("kq/%1/result").arg(line) &&
               (id.isEmpty() ? given.isNull() : given.toString() == id);
    };
}

// Position 1 of block "02" changed, so that the controller holds another set.
void changeBlock02(sim::Engine& engine, char digit) {
    // Changes the byte at index 3; callers choose '1' or '2' opposite to another controller's, so
    // the two sets are sure to differ.
    QByteArray block = engine.block("02");
    block[3] = digit;
    engine.setBlock("02", block);
}

// One sample of the text format, and a family of them with its HELP and TYPE.
struct Sample {
    QString name;
    QMap<QString, QString> labels;
    double value = 0;
};
struct Family {
    QString help;
    QString type;
    std::vector<Sample> samples;
};
using Families = QMap<QString, Family>;

// Colons are allowed in metric names but not in label names.
const QRegularExpression kMetricName(QStringLiteral("^[a-zA-Z_:][a-zA-Z0-9_:]*$"));
const QRegularExpression kLabelName(QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*$"));

// `text` read as Prometheus' text format 0.0.4, strictly: every family with
// one HELP and one TYPE before its samples, its samples together, names and
// labels well formed, escapes only \\ \" \n, no series twice, a number for
// each value, counters not negative, each histogram's buckets in rising
// order, cumulative, ending with +Inf, its _count the +Inf bucket's and its
// _sum there. Nothing, with why in `error`, when it is not so.
std::optional<Families> parseExposition(const QByteArray& bytes, QString* error) {
    // `series` records every series seen; `current` is the family whose lines are being read, so a
    // return to an earlier family can be caught.
    Families families;
    QHash<QString, bool> series;
    QString current;
    // Sets the error and yields nullopt, which converts to the empty optional the function
    // returns.
    const auto fail = [&](const QString& why, const QString& line) {
        *error = why + QStringLiteral(": ") + line;
        return std::nullopt;
    };
    // An empty body or a missing final line break is refused before any line is read.
    if (bytes.isEmpty() || !bytes.endsWith('\n')) {
        *error = QStringLiteral("empty, or no line break at the end");
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(bytes);
    // The final line break is dropped before splitting, so there is no empty last line; an empty
    // line anywhere else is read as a sample with an empty name and fails as a wrong metric name.
    const QStringList lines = text.left(text.size() - 1).split(u'\n');
    for (const QString& line : lines) {
        // Only exact HELP and TYPE lines are accepted; any other line starting with # is refused.
        if (line.startsWith(u'#')) {
            static const QRegularExpression comment(QStringLiteral("^# (HELP|TYPE) ([^ ]+) (.*)$"));
            const auto m = comment.match(line);
            if (!m.hasMatch() || !kMetricName.match(m.captured(2)).hasMatch())
                return fail(QStringLiteral("not a HELP or TYPE line"), line);
            const QString name = m.captured(2);
            // Returning to a family already started means its lines are apart.
            if (name != current) {
                if (families.contains(name))
                    return fail(QStringLiteral("a family's lines apart"), line);
                current = name;
            }
            // Creates the family on its first HELP or TYPE line.
            Family& f = families[name];
            if (!f.samples.empty())
                return fail(QStringLiteral("HELP or TYPE after the samples"), line);
            if (m.captured(1) == u"HELP") {
                // The pattern finds a backslash followed by anything but a backslash or "n", so
                // "a\"b" in HELP text is refused.
                if (!f.help.isEmpty() ||
                    m.captured(3).contains(QRegularExpression(QStringLiteral(R"(\\[^\\n])"))))
                    return fail(QStringLiteral("a second HELP, or a wrong escape"), line);
                f.help = m.captured(3);
            } else {
                static const QStringList types{
                    QStringLiteral("counter"), QStringLiteral("gauge"), QStringLiteral("histogram"),
                    QStringLiteral("summary"), QStringLiteral("untyped")};
                // Checked against the five types the format defines; a second TYPE is refused even
                // when it repeats the first.
                if (!f.type.isEmpty() || !types.contains(m.captured(3)))
                    return fail(QStringLiteral("a second TYPE, or an unknown one"), line);
                f.type = m.captured(3);
            }
            continue;
        }
        Sample sample;
        qsizetype at = 0;
        // The name ends at the first brace or space.
        while (at < line.size() && line[at] != u'{' && line[at] != u' ')
            ++at;
        sample.name = line.left(at);
        if (!kMetricName.match(sample.name).hasMatch())
            return fail(QStringLiteral("a wrong metric name"), line);
        if (at < line.size() && line[at] == u'{') {
            ++at;
            while (true) {
                const qsizetype eq = line.indexOf(u'=', at);
                // Each label needs a name directly followed by =".
                if (eq < 0 || eq + 1 >= line.size() || line[eq + 1] != u'"')
                    return fail(QStringLiteral("a label without =\""), line);
                const QString label = line.mid(at, eq - at);
                if (!kLabelName.match(label).hasMatch() || sample.labels.contains(label))
                    return fail(QStringLiteral("a wrong or repeated label name"), line);
                QString value;
                at = eq + 2;
                while (at < line.size() && line[at] != u'"') {
                    // Decodes \\, \" and \n; anything else after a backslash is refused. S\"1
                    // reads back as S"1, the quote row of expositionLabels.
                    if (line[at] == u'\\') {
                        const QChar next = at + 1 < line.size() ? line[at + 1] : QChar();
                        if (next == u'\\' || next == u'"')
                            value += next;
                        else if (next == u'n')
                            value += u'\n';
                        else
                            return fail(QStringLiteral("a wrong escape"), line);
                        at += 2;
                    } else {
                        value += line[at++];
                    }
                }
                // The line ended before the closing quote.
                if (at >= line.size())
                    return fail(QStringLiteral("an unterminated label value"), line);
                sample.labels.insert(label, value);
                // Steps over the closing quote, then expects a comma for another label or a brace
                // to end them.
                ++at;
                if (at < line.size() && line[at] == u',') {
                    ++at;
                    continue;
                }
                if (at < line.size() && line[at] == u'}') {
                    ++at;
                    break;
                }
                return fail(QStringLiteral("labels not closed"), line);
            }
        }
        // Exactly one space, then the value. A sample with a timestamp, "m 1 123", makes the value
        // text "1 123", which is not a number and is refused.
        if (at >= line.size() || line[at] != u' ')
            return fail(QStringLiteral("no value"), line);
        const QString valueText = line.mid(at + 1);
        bool number = false;
        sample.value = valueText.toDouble(&number);
        if (valueText == u"+Inf" || valueText == u"-Inf" || valueText == u"NaN")
            number = true;
        if (!number)
            return fail(QStringLiteral("a value that is not a number"), line);

        // A suffixed name belongs to its base family only when that base is a histogram:
        // kq_agent_poll_duration_seconds_count goes to kq_agent_poll_duration_seconds. Otherwise
        // the sample's own name must be a family.
        QString familyName = sample.name;
        if (!families.contains(familyName)) {
            for (const char* suffix : {"_bucket", "_sum", "_count"}) {
                const QString base = sample.name.chopped(int(qstrlen(suffix)));
                if (sample.name.endsWith(QLatin1String(suffix)) &&
                    families.value(base).type == u"histogram")
                    familyName = base;
            }
        }
        // The sample must belong to the family whose lines are being read.
        if (familyName != current || !families.contains(familyName))
            return fail(QStringLiteral("a sample outside its family's lines"), line);
        Family& f = families[familyName];
        if (f.help.isEmpty() || f.type.isEmpty())
            return fail(QStringLiteral("a sample before its HELP and TYPE"), line);
        // A histogram's samples all carry _bucket, _sum or _count.
        if (f.type == u"histogram" && familyName == sample.name)
            return fail(QStringLiteral("a histogram's sample without its suffix"), line);
        // Series key: the name followed by the sorted label pairs, joined with U+001F.
        QStringList key{sample.name};
        for (auto it = sample.labels.begin(); it != sample.labels.end(); ++it)
            key << it.key() + u'=' + it.value();
        // exchange returns the earlier flag, true when this exact series came before.
        if (std::exchange(series[key.join(u'\x1f')], true))
            return fail(QStringLiteral("a series twice"), line);
        // Written as !(v >= 0) so that a NaN counter is refused along with negative ones.
        if (f.type == u"counter" && !(sample.value >= 0))
            return fail(QStringLiteral("a negative counter"), line);
        f.samples.push_back(sample);
    }
    // Second pass, once every line is read: each family needs both HELP and TYPE, and histograms
    // get their cross-checks.
    for (auto it = families.begin(); it != families.end(); ++it) {
        if (it->help.isEmpty() || it->type.isEmpty()) {
            *error = QStringLiteral("no HELP or TYPE: ") + it.key();
            return std::nullopt;
        }
        if (it->type != u"histogram")
            continue;
        // Each histogram's series, by its labels other than le.
        QMap<QString, std::vector<const Sample*>> buckets;
        QMap<QString, double> counts;
        QSet<QString> sums;
        for (const Sample& s : it->samples) {
            QMap<QString, QString> rest = s.labels;
            rest.remove(QStringLiteral("le"));
            QStringList k;
            for (auto l = rest.begin(); l != rest.end(); ++l)
                k << l.key() + u'=' + l.value();
            // The series id is the labels other than le, sorted and joined by commas: {line=L,
            // le=0.5} gives "line=L", shared by all of that series' buckets.
            const QString id = k.join(u',');
            if (s.name.endsWith(u"_bucket")) {
                if (!s.labels.contains(QStringLiteral("le"))) {
                    *error = QStringLiteral("a bucket without le: ") + it.key();
                    return std::nullopt;
                }
                buckets[id].push_back(&s);
            } else if (s.name.endsWith(u"_count")) {
                counts.insert(id, s.value);
            } else {
                sums.insert(id);
            }
        }
        // Each series' buckets are checked in the order they appeared in the text.
        for (auto b = buckets.begin(); b != buckets.end(); ++b) {
            double bound = -qInf();
            double count = 0;
            for (const Sample* s : *b) {
                const QString le = s->labels.value(QStringLiteral("le"));
                const double upper = le == u"+Inf" ? qInf() : le.toDouble();
                // Bounds must rise strictly and counts never fall: 0.005→1, 0.01→2, 0.25→2 passes,
                // while 0.5→1 after that is refused.
                if (!(upper > bound) || s->value < count) {
                    *error = QStringLiteral("buckets not rising or not cumulative: ") + it.key();
                    return std::nullopt;
                }
                bound = upper;
                count = s->value;
            }
            // The last bucket must be +Inf, the series' _count must equal that bucket's value, and
            // a _sum must be there.
            if (!qIsInf(bound) || !counts.contains(b.key()) || counts[b.key()] != count ||
                !sums.contains(b.key())) {
                *error = QStringLiteral("no +Inf bucket, or _count or _sum wrong: ") + it.key();
                return std::nullopt;
            }
        }
    }
    return families;
}

// The value of the sample `name` whose labels include `labels`; NaN when none.
double valueOf(const Families& families, const QString& name,
               const QMap<QString, QString>& labels = {}) {
    // Families are visited in name order and the first match wins; labels a sample has beyond
    // `labels` are ignored, and a wanted label the sample lacks reads as an empty string.
    for (const Family& f : families) {
        for (const Sample& s : f.samples) {
            if (s.name != name)
                continue;
            bool all = true;
            for (auto it = labels.begin(); it != labels.end(); ++it)
                all = all && s.labels.value(it.key()) == it.value();
            if (all)
                return s.value;
        }
    }
    return qQNaN();
}

// What an HTTP server answers to `request` sent on a new connection, read
// until it closes the connection (within `waitMs`: otherwise nothing).
std::optional<QByteArray> exchange(quint16 port, const QByteArray& request, int waitMs = 5000) {
    // Connecting gets its own 3 s; then everything read while waiting for the server to close is
    // kept. No connection, or no close within `waitMs`, gives nothing and the partial answer is
    // dropped.
    QTcpSocket socket;
    socket.connectToHost(kHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
        return std::nullopt;
    socket.write(request);
    QByteArray response;
    const bool closed = QTest::qWaitFor(
        [&] {
            response += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        waitMs);
    // Read once more: bytes may still be buffered when the closed state is seen.
    response += socket.readAll();
    if (!closed)
        return std::nullopt;
    return response;
}

struct Response {
    int status = 0;
    QList<QByteArray> headers;
    QByteArray body;
};
// Status stays 0 without a blank line or when the first line is not HTTP/1.1. Header lines split
// on "\n" and are trimmed, which removes any CR. The body is everything after the blank line,
// whatever Content-Length says.
Response parseResponse(const QByteArray& bytes) {
    Response r;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    const QList<QByteArray> head = bytes.left(end).split('\n');
    const QList<QByteArray> first = head.first().trimmed().split(' ');
    if (first.size() >= 2 && first[0] == "HTTP/1.1")
        r.status = first[1].toInt();
    for (qsizetype i = 1; i < head.size(); ++i)
        r.headers << head[i].trimmed();
    r.body = bytes.mid(end + 4);
    return r;
}

// The agent's metrics, scraped from the address it printed on stderr.
std::optional<Families> scrape(quint16 port, QString* error) {
    // A Host header is sent, as HTTP/1.1 asks.
    const auto bytes = exchange(port, "GET /metrics HTTP/1.1\r\nHost: agent\r\n\r\n");
    if (!bytes) {
        *error = QStringLiteral("no answer");
        return std::nullopt;
    }
    const Response r = parseResponse(*bytes);
    // The Content-Type header must match as a whole line.
    if (r.status != 200 ||
        !r.headers.contains(QByteArray("Content-Type: ") + agent::kExpositionContentType)) {
        *error = QString::fromUtf8(bytes->left(200));
        return std::nullopt;
    }
    return parseExposition(r.body, error);
}

} // namespace

class AgentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lineOfEight();
    void brokerRestarted();
    void lastWill();
    void overTls_data();
    void overTls();
    void caFileUnusable_data();
    void caFileUnusable();
    void commandTopicRefused_data();
    void commandTopicRefused();
    void applyThroughBroker_data();
    void applyThroughBroker();
    void requestRefused_data();
    void requestRefused();
    void commandsOffByDefault();
    void pauseAndResume_data();
    void pauseAndResume();
    void expositionLabels_data();
    void expositionLabels();
    void histogramBuckets();
    void metricsHttp_data();
    void metricsHttp();
    void metricsSlowClients();
    void metricsOfALine();

private:
    // `payload` published on the line's command topic as the operator.
    void request(const QString& line, const QByteArray& payload);
    // A saved plan of `line` (the agent not yet running).
    QByteArray planOf(const QString& line);
    // Stations S1..Sn, each an emulator of its own and the one recipe.
    QString writeLine(const QString& name, int stations);
    // Started against `broker` (none: the broker's plain listener).
    void startAgent(const QString& line, const QStringList& extra = {}, const QString& broker = {});
    // What the agent said on stderr until `text` (true) or `ms` passed.
    bool agentSays(const QString& text, int ms, QString* said);
    // The agent asked to end with `signal`: its status.
    int stopAgent();

    // Made anew in init(); cleanup() resets it last, after the agent and broker that use files in
    // it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Broker> broker_;
    // One emulator per station, in station order: index 0 is S1.
    std::vector<std::unique_ptr<test::PtyController>> controllers_;
    std::unique_ptr<QProcess> agent_;
    // recipe.kqd in dir_, the recipe every line file here names.
    QString recipe_;
};

void AgentTest::initTestCase() {
    // Looked for in /usr/sbin and /usr/bin instead of PATH.
    for (const char* program : {"mosquitto", "mosquitto_sub", "mosquitto_pub", "mosquitto_passwd"})
        QVERIFY2(!QStandardPaths::findExecutable(
                      QString::fromLatin1(program),
                      {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                      .isEmpty(),
                 program);
}

void AgentTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The agent's locks and socket, and every kqctl's look at them, here.
    qputenv("ZOZAVADO_LOCK_DIR", dir_->path().toUtf8());
    broker_ = makeBroker(dir_->path());
    QVERIFY(broker_->setUp());
    QVERIFY(broker_->start());
    // The password file holds the password followed by a line break.
    QVERIFY(writeFile(dir_->filePath(QStringLiteral("agent.pw")), kAgent.password.toUtf8() + "\n"));
    // The recipe every station starts out matching: an emulator's own set.
    controllers_.clear();
    // A throwaway emulator whose set kqctl reads into recipe.kqd; it goes away when init()
    // returns.
    test::PtyController first;
    recipe_ = dir_->filePath(QStringLiteral("recipe.kqd"));
    const auto read = test::runKqctlIn(KQCTL_PATH, dir_->path(),
                                       {QStringLiteral("read"), QStringLiteral("-d"),
                                        first.device(), QStringLiteral("-o"), recipe_});
    QCOMPARE(read.status, 0);
}

// The agent is killed and reaped first, so it never runs on while its broker, devices or folder go
// away.
void AgentTest::cleanup() {
    if (agent_) {
        agent_->kill();
        agent_->waitForFinished();
        agent_.reset();
    }
    broker_.reset();
    controllers_.clear();
    dir_.reset();
}

// One section per station. For two stations: "[S1]\ndevice = <S1's device>\nrecipe =
// recipe.kqd\n\n[S2]..." with one new emulator behind each.
QString AgentTest::writeLine(const QString& name, int stations) {
    QByteArray text;
    for (int i = 1; i <= stations; ++i) {
        controllers_.push_back(std::make_unique<test::PtyController>());
        text += "[S" + QByteArray::number(i) +
                "]\ndevice = " + controllers_.back()->device().toUtf8() +
                "\nrecipe = recipe.kqd\n\n";
    }
    const QString path = dir_->filePath(name + QStringLiteral(".kqline"));
    writeFile(path, text);
    return path;
}

// XDG_CONFIG_HOME and XDG_DATA_HOME point into dir_, so what the agent keeps there lands in the
// test's folder; requestRefused seeds a history store under the same folder.
void AgentTest::startAgent(const QString& line, const QStringList& extra, const QString& broker) {
    agent_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_->path());
    agent_->setProcessEnvironment(env);
    // Without `broker` the broker's own URL is used; `extra` follows the common options.
    agent_->start(KQCTL_PATH,
                  QStringList{QStringLiteral("agent"), line, QStringLiteral("--broker"),
                              broker.isEmpty() ? broker_->url() : broker, QStringLiteral("--user"),
                              kAgent.name, QStringLiteral("--password-file"),
                              dir_->filePath(QStringLiteral("agent.pw")),
                              QStringLiteral("--timeout"), QStringLiteral("300")} +
                      extra);
    QVERIFY(agent_->waitForStarted());
}

// Adds to *said across calls, so a later call still sees earlier output; that lets overTls count a
// message exactly once.
bool AgentTest::agentSays(const QString& text, int ms, QString* said) {
    return QTest::qWaitFor(
        [&] {
            *said += QString::fromUtf8(agent_->readAllStandardError());
            return said->contains(text);
        },
        ms);
}

// SIGTERM lets the agent end on its own; a crash or no end within 10 s gives -1.
int AgentTest::stopAgent() {
    ::kill(pid_t(agent_->processId()), SIGTERM);
    if (!agent_->waitForFinished(10000))
        return -1;
    return agent_->exitStatus() == QProcess::NormalExit ? agent_->exitCode() : -1;
}

// Eight stations: each one's state retained, every event as it happens.
void AgentTest::lineOfEight() {
    const QString line = writeLine(QStringLiteral("line8"), 8);
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    // --check-every 2s makes the scheduled checks come within this test's waits.
    startAgent(line, {QStringLiteral("--check-every"), QStringLiteral("2s")});
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("line8"), true), 5000) >= 0);
    const QString missing = stationMissing(sub, QStringLiteral("line8"), 8, 8000);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));

    // An alarm on S3, S5 silent, S7's set changed behind the line's back.
    const int before = int(sub.messages().size());
    controllers_[2]->engine.setAlarm("04");
    sim::Fault silent;
    silent.kind = sim::Fault::Kind::Silent;
    controllers_[4]->engine.addFault(silent);
    QByteArray block = controllers_[6]->engine.block("02");
    // Flips position 1 between '1' and '2', so S7 surely differs from the recipe.
    block[3] = block[3] == '1' ? '2' : '1';
    controllers_[6]->engine.setBlock("02", block);

    const int raised = sub.waitFor(
        isEvent(QStringLiteral("line8"), QStringLiteral("alarm-raised"), QStringLiteral("S3")),
        3000, before);
    QVERIFY(raised >= 0);
    QCOMPARE(sub.messages()[size_t(raised)].json.value(QStringLiteral("alarm")).toString(),
             QStringLiteral("04"));
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("line8"), QStringLiteral("station-lost"),
                                QStringLiteral("S5")),
                        3000, before) >= 0);
    const int drift = sub.waitFor(
        isEvent(QStringLiteral("line8"), QStringLiteral("drift-found"), QStringLiteral("S7")), 5000,
        before);
    QVERIFY(drift >= 0);
    QVERIFY(!sub.messages()[size_t(drift)]
                 .json.value(QStringLiteral("differences"))
                 .toArray()
                 .isEmpty());

    controllers_[2]->engine.setAlarm("");
    controllers_[4]->engine.clearFaults();
    const int cleared = sub.waitFor(
        isEvent(QStringLiteral("line8"), QStringLiteral("alarm-cleared"), QStringLiteral("S3")),
        3000, raised);
    QVERIFY(cleared >= 0);
    QCOMPARE(sub.messages()[size_t(cleared)].json.value(QStringLiteral("alarm")).toString(),
             QStringLiteral("04"));
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("line8"), QStringLiteral("station-back"),
                                QStringLiteral("S5")),
                        3000, before) >= 0);
    // Back, S5 is checked at once.
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    // lastCheck and time are compared as strings.
                    return isState(QStringLiteral("line8"), QStringLiteral("S5"))(m) &&
                           m.json.value(QStringLiteral("online")).toBool() &&
                           m.json.value(QStringLiteral("matches")).toBool() &&
                           m.json.value(QStringLiteral("lastCheck")).toString() >
                               sub.messages()[size_t(drift)]
                                   .json.value(QStringLiteral("time"))
                                   .toString();
                },
                3000, before) >= 0);

    // A newcomer finds every station's state kept by the broker.
    Subscriber late;
    // -C 8 has mosquitto_sub exit after eight messages, one retained state per station.
    late.start(*broker_, kWatcher, {QStringLiteral("kq/line8/station/+/state")},
               {QStringLiteral("-C"), QStringLiteral("8")});
    QVERIFY(late.finished(5000));
    QCOMPARE(int(late.messages().size()), 8);
    QMap<QString, QJsonObject> states;
    for (const Message& m : late.messages()) {
        QVERIFY(m.retained);
        states.insert(m.json.value(QStringLiteral("station")).toString(), m.json);
    }
    QCOMPARE(states.size(), 8);
    // A default QJsonValue is null, so S3's state must carry "alarm" as an explicit null, not
    // leave the key out.
    QCOMPARE(states[QStringLiteral("S3")].value(QStringLiteral("alarm")), QJsonValue());
    QCOMPARE(states[QStringLiteral("S5")].value(QStringLiteral("online")), QJsonValue(true));
    QCOMPARE(states[QStringLiteral("S7")].value(QStringLiteral("matches")), QJsonValue(false));
    QCOMPARE(states[QStringLiteral("S1")].value(QStringLiteral("matches")), QJsonValue(true));
    QCOMPARE(states[QStringLiteral("S1")].value(QStringLiteral("schema")),
             QJsonValue(QStringLiteral("kq-agent")));

    // Ended by SIGTERM: the line says it is offline, and the checks are in
    // the history as verifications of their stations.
    QCOMPARE(stopAgent(), 0);
    const int offline = sub.waitFor(isStatus(QStringLiteral("line8"), false), 3000, before);
    QVERIFY(offline >= 0);
    QCOMPARE(sub.messages()[size_t(offline)].json.value(QStringLiteral("reason")).toString(),
             QStringLiteral("stopped"));
    const auto history = test::runKqctlIn(KQCTL_PATH, dir_->path(),
                                          {QStringLiteral("history"), QStringLiteral("--op"),
                                           QStringLiteral("verify"), QStringLiteral("--json"),
                                           QStringLiteral("--limit"), QStringLiteral("0")});
    QCOMPARE(history.status, 0);
    QSet<QString> checked;
    for (const QJsonValue& e : QJsonDocument::fromJson(history.out.toUtf8())
                                   .object()
                                   .value(QStringLiteral("entries"))
                                   .toArray())
        checked.insert(e.toObject().value(QStringLiteral("station")).toString());
    // Eight distinct stations, each with at least one verification in the history.
    QCOMPARE(checked.size(), 8);
}

// The broker gone and back: the events of meanwhile, beyond the queue's
// bound the oldest dropped and counted, then every state again.
void AgentTest::brokerRestarted() {
    const QString line = writeLine(QStringLiteral("lineR"), 3);
    {
        Subscriber sub;
        sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
        QVERIFY(sub.ready(*broker_));
        // --queue 2 keeps at most two events while the broker is away.
        startAgent(line, {QStringLiteral("--queue"), QStringLiteral("2")});
        for (const QString& s : {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")})
            QVERIFY(sub.waitFor(
                        [&](const Message& m) {
                            return isState(QStringLiteral("lineR"), s)(m) &&
                                   m.json.value(QStringLiteral("matches")).toBool();
                        },
                        8000) >= 0);
    }
    broker_->kill();
    // Three events while it is away, one more than the queue keeps.
    controllers_[0]->engine.setAlarm("05");
    QTest::qWait(700);
    sim::Fault silent;
    silent.kind = sim::Fault::Kind::Silent;
    controllers_[1]->engine.addFault(silent);
    QTest::qWait(800);
    controllers_[0]->engine.setAlarm("");
    QTest::qWait(500);

    QVERIFY(broker_->start());
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    // Reconnecting may take a while, hence 20 s.
    const int online = sub.waitFor(isStatus(QStringLiteral("lineR"), true), 20000);
    QVERIFY(online >= 0);
    const int dropped = sub.waitFor(
        isEvent(QStringLiteral("lineR"), QStringLiteral("events-dropped")), 3000, online);
    QVERIFY(dropped >= 0);
    QCOMPARE(sub.messages()[size_t(dropped)].json.value(QStringLiteral("dropped")).toInt(), 1);
    // The two that waited, in order, after the count.
    const int lost = sub.waitFor(
        isEvent(QStringLiteral("lineR"), QStringLiteral("station-lost"), QStringLiteral("S2")),
        3000, dropped);
    QVERIFY(lost >= 0);
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("lineR"), QStringLiteral("alarm-cleared"),
                                QStringLiteral("S1")),
                        3000, lost) >= 0);
    // Searched from message 0: the dropped raise never reaches the broker at all.
    QCOMPARE(sub.index(isEvent(QStringLiteral("lineR"), QStringLiteral("alarm-raised"))), -1);
    // Every station's state again, as it stands now.
    for (const QString& s : {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}) {
        // Each state is looked for from the reconnect on, so it is the one published afresh.
        const int state = sub.waitFor(isState(QStringLiteral("lineR"), s), 3000, online);
        QVERIFY(state >= 0);
        QCOMPARE(sub.messages()[size_t(state)].json.value(QStringLiteral("online")).toBool(),
                 s != u"S2");
    }
    // S2 answers again: checked at once, not at the schedule's ten minutes.
    controllers_[1]->engine.clearFaults();
    const int back = sub.waitFor(
        isEvent(QStringLiteral("lineR"), QStringLiteral("station-back"), QStringLiteral("S2")),
        3000, online);
    QVERIFY(back >= 0);
    const QString backAt =
        sub.messages()[size_t(back)].json.value(QStringLiteral("time")).toString();
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    return isState(QStringLiteral("lineR"), QStringLiteral("S2"))(m) &&
                           m.json.value(QStringLiteral("matches")).toBool() &&
                           m.json.value(QStringLiteral("lastCheck")).toString() > backAt;
                },
                3000, back) >= 0);
}

// The agent killed: the broker publishes its last will.
void AgentTest::lastWill() {
    // One station is enough; only the line's status is checked.
    const QString line = writeLine(QStringLiteral("lineW"), 1);
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line);
    const int online = sub.waitFor(isStatus(QStringLiteral("lineW"), true), 5000);
    QVERIFY(online >= 0);
    // A SIGKILL gives the agent no chance to publish its own offline status, so what arrives comes
    // from the broker's last will.
    agent_->kill();
    QVERIFY(agent_->waitForFinished());
    const int will = sub.waitFor(isStatus(QStringLiteral("lineW"), false), 5000, online);
    QVERIFY(will >= 0);
    QCOMPARE(sub.messages()[size_t(will)].json.value(QStringLiteral("reason")).toString(),
             QStringLiteral("connection-lost"));
    QCOMPARE(sub.messages()[size_t(will)].json.value(QStringLiteral("agent")).toString(),
             QStringLiteral("kq-agent-lineW"));
}

// The broker's TLS listener: with the CA that signed its certificate the
// agent publishes as it does without TLS and says goodbye at the end; with
// another CA, or the wrong scheme on either port, it does not connect and
// says why, at once.
void AgentTest::overTls_data() {
    // `said` empty means the connection succeeds; otherwise it is the agent's reason, with %1
    // standing for the CA file.
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("tlsPort");
    QTest::addColumn<bool>("brokersCa");
    QTest::addColumn<QString>("said");
    QTest::newRow("the CA that signed") << true << true << true << QString();
    QTest::newRow("another CA") << true << true << false
                                << QStringLiteral(
                                       "ブローカーの証明書を検証できませんでした（CAファイル %1 "
                                       "のCAが署名した証明書ではありません：");
    QTest::newRow("mqtt:// on the TLS port")
        << false << true << false
        << QStringLiteral("ブローカーが接続を受け付けずに切断しました。TLSで待ち受けるポートには "
                          "mqtts:// で接続してください");
    QTest::newRow("mqtts:// on the plain port")
        << true << false << true
        << QStringLiteral(
               "ブローカーがTLSの接続の途中で切断しました。TLSで待ち受けていないポートには "
               "mqtt:// で接続してください");
}

void AgentTest::overTls() {
    QFETCH(bool, tls);
    QFETCH(bool, tlsPort);
    QFETCH(bool, brokersCa);
    QFETCH(QString, said);
    // The broker is restarted after setUpTls, so it also listens on tlsPort().
    broker_->kill();
    QVERIFY(broker_->setUpTls());
    QVERIFY(broker_->start());
    const QString line = writeLine(QStringLiteral("lineT"), 2);
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    // The scheme follows `tls`, the port `tlsPort`, so the wrong-scheme rows cross the two.
    const QString url = QStringLiteral("%1://localhost:%2")
                            .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"))
                            .arg(tlsPort ? broker_->tlsPort() : broker_->port());
    const QString ca = brokersCa ? broker_->caFile() : broker_->otherCaFile();
    startAgent(line, tls ? QStringList{QStringLiteral("--ca-file"), ca} : QStringList{}, url);
    QString stderrText;
    if (said.isEmpty()) {
        QVERIFY(sub.waitFor(isStatus(QStringLiteral("lineT"), true), 5000) >= 0);
        const QString missing = stationMissing(sub, QStringLiteral("lineT"), 2, 8000);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(stopAgent(), 0);
        const int offline = sub.waitFor(isStatus(QStringLiteral("lineT"), false), 3000);
        QVERIFY(offline >= 0);
        QCOMPARE(sub.messages()[size_t(offline)].json.value(QStringLiteral("reason")).toString(),
                 QStringLiteral("stopped"));
        stderrText += QString::fromUtf8(agent_->readAllStandardError());
        QVERIFY2(stderrText.contains(QStringLiteral("ブローカー %1 に接続しました。").arg(url)),
                 qPrintable(stderrText));
        return;
    }
    // The fixed lead-in naming the URL, then the row's reason with the CA file's path filled in
    // where it has %1.
    const QString expected =
        QStringLiteral("ブローカー %1 に接続できません。監視を続け、再接続を試みます。原因：")
            .arg(url) +
        (said.contains(u"%1") ? said.arg(ca) : said);
    QVERIFY2(agentSays(expected, 5000, &stderrText), qPrintable(stderrText));
    // Told once, the agent still running and trying, never connected.
    QVERIFY(!agentSays(QStringLiteral("に接続しました"), 1500, &stderrText));
    // Said once only, however many times the agent retries.
    QCOMPARE(stderrText.count(expected), 1);
    QCOMPARE(agent_->state(), QProcess::Running);
    QCOMPARE(sub.index(isStatus(QStringLiteral("lineT"), true)), -1);
    QCOMPARE(stopAgent(), 0);
}

// A CA file that cannot be used: said before anything is published, and the
// agent ends.
void AgentTest::caFileUnusable_data() {
    // The "missing" row writes nothing, so the path names no file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << QStringLiteral("missing.crt") << QByteArray()
                             << QStringLiteral("CAファイル %1 を読めません。");
    QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray()
                              << QStringLiteral("CAファイル %1 を読めません。");
    QTest::newRow("not a certificate")
        << QStringLiteral("notes.txt") << QByteArray("the plant's CA, to follow\n")
        << QStringLiteral("CAファイル %1 にPEM形式の証明書がありません。");
}

void AgentTest::caFileUnusable() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    const QString ca = dir_->filePath(name);
    // The folder row creates a directory under the name the agent is given as its CA file.
    if (name == u"folder")
        QVERIFY(QDir(dir_->path()).mkdir(name));
    else if (!content.isEmpty())
        QVERIFY(writeFile(ca, content));
    const QString line = writeLine(QStringLiteral("lineC"), 1);
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, {QStringLiteral("--ca-file"), ca},
               QStringLiteral("mqtts://localhost:%1").arg(broker_->port()));
    // The agent ends by itself within 10 s with exit code 1.
    QVERIFY(agent_->waitForFinished(10000));
    QCOMPARE(agent_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent_->exitCode(), 1);
    const QString text = QString::fromUtf8(agent_->readAllStandardError());
    QVERIFY2(text.contains(QStringLiteral("kqctl: ") + said.arg(ca)), qPrintable(text));
    // Nothing under kq/ reached the broker.
    QCOMPARE(sub.index([](const Message& m) { return m.topic.startsWith(u"kq/"); }), -1);
}

// `connects` is whether mosquitto_pub succeeds: a valid login that may not write still publishes,
// and the broker drops the message.
void AgentTest::commandTopicRefused_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("connects");
    QTest::newRow("without a user") << QString() << QString() << false;
    QTest::newRow("a wrong password") << kAgent.name << QStringLiteral("guess") << false;
    QTest::newRow("a user who only reads") << kViewer.name << kViewer.password << true;
}

// Only the agent's own user may write under kq/: a message to the command
// topic from anyone else never reaches it.
void AgentTest::commandTopicRefused() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, connects);
    const QString topic = QStringLiteral("kq/lineC/command");
    Subscriber sub;
    // Subscribed as the agent, which may read the command topic.
    sub.start(*broker_, kAgent, {topic});
    auto publish = [&](const User& as, const QString& text) {
        QStringList args{QStringLiteral("-h"), kHost,
                         QStringLiteral("-p"), QString::number(broker_->port()),
                         QStringLiteral("-q"), QStringLiteral("1"),
                         QStringLiteral("-t"), topic,
                         QStringLiteral("-m"), text};
        if (!as.name.isEmpty())
            args << QStringLiteral("-u") << as.name << QStringLiteral("-P") << as.password;
        return QProcess::execute(QStringLiteral("mosquitto_pub"), args);
    };
    auto carrying = [](const QString& text) {
        return [text](const Message& m) { return m.payload == text.toUtf8(); };
    };
    // The agent's own message comes through: the subscription stands.
    QVERIFY(QTest::qWaitFor(
        [&] {
            publish(kAgent, QStringLiteral("{\"id\":\"ready\"}"));
            return sub.waitFor(carrying(QStringLiteral("{\"id\":\"ready\"}")), 200) >= 0;
        },
        5000));
    const int status =
        publish({user, password}, QStringLiteral("{\"id\":\"1\",\"command\":\"check\"}"));
    QCOMPARE(status == 0, connects);
    // Waited for before the check below, so the forbidden message has had the time a permitted one
    // needs.
    publish(kAgent, QStringLiteral("{\"id\":\"after\"}"));
    QVERIFY(sub.waitFor(carrying(QStringLiteral("{\"id\":\"after\"}")), 3000) >= 0);
    QCOMPARE(sub.index(carrying(QStringLiteral("{\"id\":\"1\",\"command\":\"check\"}"))), -1);
}

// QCOMPARE in this helper leaves only the helper on failure, but the failure is still recorded for
// the test.
void AgentTest::request(const QString& line, const QByteArray& payload) {
    QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_pub"),
                               {QStringLiteral("-h"), kHost, QStringLiteral("-p"),
                                QString::number(broker_->port()), QStringLiteral("-u"),
                                kOperator.name, QStringLiteral("-P"), kOperator.password,
                                QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                                QStringLiteral("kq/%1/command").arg(line), QStringLiteral("-m"),
                                QString::fromUtf8(payload)}),
             0);
}

// Any earlier plan is removed first. Status 4 is the only one accepted as a saved plan; otherwise,
// or when the file cannot be read, the result is empty. The plan is re-encoded compactly to be
// embedded in a request's JSON.
QByteArray AgentTest::planOf(const QString& line) {
    const QString path = dir_->filePath(QStringLiteral("saved.plan"));
    QFile::remove(path);
    const auto r = test::runKqctlIn(
        KQCTL_PATH, dir_->path(),
        {QStringLiteral("line"), QStringLiteral("plan"), line, QStringLiteral("-o"), path});
    QFile f(path);
    if (r.status != 4 || !f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).toJson(QJsonDocument::Compact);
}

void AgentTest::applyThroughBroker_data() {
    QTest::addColumn<bool>("changedAfterPlan");
    QTest::addColumn<bool>("approvedElsewhere"); // approvals in place, S2's recipe not approved
    QTest::newRow("the saved plan") << false << false;
    QTest::newRow("S2 changed after the plan") << true << false;
    QTest::newRow("S2's recipe not approved") << false << true;
}

// A saved plan applied through the broker: only the station the plan found
// differing is written, or, changed since, refused as stale with nothing sent.
void AgentTest::applyThroughBroker() {
    QFETCH(bool, changedAfterPlan);
    QFETCH(bool, approvedElsewhere);
    const QString line = writeLine(QStringLiteral("lineA"), 3);
    // Only S1 gets an approval, so the approvals file is in place but S2's recipe is not approved.
    if (approvedElsewhere) {
        QString error;
        const auto s1 = line::approve(
            QStringLiteral("S1"), dir_->filePath(QStringLiteral("recipe.kqd")),
            QStringLiteral("suzuki"), QStringLiteral("pc"), QStringLiteral("lot 41"), &error);
        QVERIFY2(s1, qPrintable(error));
        line::Approvals approvals;
        approvals.put(*s1);
        QVERIFY2(line::writeApprovals(line, approvals, &error), qPrintable(error));
    }
    // S2's set is made to differ from S1's, which holds the recipe, so the plan finds S2
    // differing.
    changeBlock02(controllers_[1]->engine,
                  controllers_[0]->engine.block("02")[3] == '1' ? '2' : '1');
    const QByteArray plan = planOf(line);
    QVERIFY(!plan.isEmpty());
    // '7' differs from both '1' and '2', so S2 no longer holds what the plan found.
    if (changedAfterPlan)
        changeBlock02(controllers_[1]->engine, '7');
    const QByteArray heldBefore = controllers_[1]->engine.block("02");
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, {QStringLiteral("--accept-commands")});
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("lineA"), true), 5000) >= 0);
    // Cleared after the agent's first checks, so written() sees only commands sent for the
    // request.
    for (auto& c : controllers_)
        c->engine.clearRecord();
    request(QStringLiteral("lineA"),
            "{\"id\":\"a1\",\"command\":\"apply\",\"operator\":\"tanaka\",\"reason\":\"lot 42\","
            "\"plan\":" +
                plan + "}");
    // 15 s, as an apply includes writing a station.
    const int at = sub.waitFor(isResult(QStringLiteral("lineA"), QStringLiteral("a1")), 15000);
    QVERIFY(at >= 0);
    const QJsonObject result = sub.messages()[size_t(at)].json;
    const bool refused = changedAfterPlan || approvedElsewhere;
    QCOMPARE(result.value(QStringLiteral("ok")).toBool(), !refused);
    QCOMPARE(result.value(QStringLiteral("operator")).toString(), QStringLiteral("tanaka"));
    QCOMPARE(result.value(QStringLiteral("reason")).toString(), QStringLiteral("lot 42"));
    QStringList states;
    for (const QJsonValue& v : result.value(QStringLiteral("stations")).toArray())
        states << v.toObject().value(QStringLiteral("station")).toString() + u'=' +
                      v.toObject().value(QStringLiteral("state")).toString();
    // Stations in line order; only S2's state depends on the row.
    QCOMPARE(states, (QStringList{QStringLiteral("S1=matches"),
                                  changedAfterPlan    ? QStringLiteral("S2=stale")
                                  : approvedElsewhere ? QStringLiteral("S2=not-written")
                                                      : QStringLiteral("S2=written"),
                                  QStringLiteral("S3=matches")}));
    QCOMPARE(written(controllers_[0]->engine), QString());
    QCOMPARE(written(controllers_[2]->engine), QString());
    if (refused) {
        QCOMPARE(written(controllers_[1]->engine), QString());
        QCOMPARE(controllers_[1]->engine.block("02"), heldBefore);
    } else {
        // An apply writes blocks 02 and 1F, in that order.
        QCOMPARE(written(controllers_[1]->engine), QStringLiteral("02,1F"));
        QCOMPARE(controllers_[1]->engine.block("02"), controllers_[0]->engine.block("02"));
        // The history names who asked and why on the changeover's write.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto r =
                    test::runKqctlIn(KQCTL_PATH, dir_->path(),
                                     {QStringLiteral("history"), QStringLiteral("--json"),
                                      QStringLiteral("--op"), QStringLiteral("write")});
                for (const QJsonValue& e : QJsonDocument::fromJson(r.out.toUtf8())
                                               .object()
                                               .value(QStringLiteral("entries"))
                                               .toArray())
                    if (e[QStringLiteral("station")].toString() == u"S2" &&
                        e[QStringLiteral("operator")].toString() == u"tanaka" &&
                        e[QStringLiteral("reason")].toString() == u"lot 42")
                        return true;
                return false;
            }(),
            5000);
    }
}

void AgentTest::requestRefused_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("kind");
    // A request that cannot be read yields a result whose id is null, which an empty `id` matches.
    QTest::newRow("not JSON") << QByteArray("{\"id\":\"r1\",") << QString() << "malformed";
    QTest::newRow("no id") << QByteArray("{\"command\":\"check\"}") << QString() << "missing-id";
    QTest::newRow("an unknown command")
        << QByteArray("{\"id\":\"r2\",\"command\":\"write\"}") << "r2"
        << "unknown-command";
    QTest::newRow("a station not of the line")
        << QByteArray("{\"id\":\"r3\",\"command\":\"check\",\"station\":\"S9\"}") << "r3"
        << "unknown-station";
    // %OTHER% and %PLAN% are replaced by plans below; a "#" suffix seeds an open changeover of the
    // line.
    QTest::newRow("a plan for another line")
        << QByteArray("{\"id\":\"r4\",\"command\":\"apply\",\"plan\":%OTHER%}") << "r4"
        << "other-line";
    QTest::newRow("a plan without its format")
        << QByteArray("{\"id\":\"r5\",\"command\":\"apply\",\"plan\":{\"stations\":[]}}") << "r5"
        << "malformed-plan";
    // The line's changeover in the history, not decided: on trial in kqctl,
    // or left writing by a kqctl that was killed.
    QTest::newRow("a changeover of the line on trial")
        << QByteArray("{\"id\":\"r6\",\"command\":\"apply\",\"plan\":%PLAN%}#pending") << "r6"
        << "changeover-open";
    QTest::newRow("a changeover of the line cut short")
        << QByteArray("{\"id\":\"r7\",\"command\":\"apply\",\"plan\":%PLAN%}#writing") << "r7"
        << "changeover-open";
}

// A request that fails the checks is answered with why, and nothing is sent.
void AgentTest::requestRefused() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, id);
    QFETCH(QString, kind);
    const QString line = writeLine(QStringLiteral("lineX"), 2);
    // S2 made to differ, so planOf finds something to do and saves a plan.
    changeBlock02(controllers_[1]->engine,
                  controllers_[0]->engine.block("02")[3] == '1' ? '2' : '1');
    QJsonObject plan = QJsonDocument::fromJson(planOf(line)).object();
    QVERIFY(!plan.isEmpty());
    payload.replace("%PLAN%", QJsonDocument(plan).toJson(QJsonDocument::Compact));
    // The same plan, but naming another line's file.
    plan.insert(QStringLiteral("line"), dir_->filePath(QStringLiteral("other.kqline")));
    payload.replace("%OTHER%", QJsonDocument(plan).toJson(QJsonDocument::Compact));
    // The mark names the changeover's state and is cut from the payload before it is sent.
    if (const qsizetype mark = payload.indexOf('#'); mark >= 0) {
        const bool pending = payload.mid(mark + 1) == "pending";
        payload.truncate(mark);
        history::PendingChangeover c;
        // A fixed id, looked for in the refusal's message below.
        c.id = QStringLiteral("20261214-090000-0a0a");
        c.line = QFileInfo(line).absoluteFilePath();
        c.made = QDateTime::currentDateTimeUtc();
        c.deadline = c.made.addSecs(3600);
        c.state = pending ? history::ChangeoverState::Pending : history::ChangeoverState::Writing;
        // On trial in a program that runs (this one), or left by one that is gone.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForFinished(5000));
        c.owner = pending ? qint64(::getpid()) : gone.processId();
        c.program = QStringLiteral("kqctl");
        // The history store under dir_, the folder the agent's XDG_DATA_HOME points to.
        history::Store store(dir_->filePath(QStringLiteral("zozavado/history.sqlite")));
        QVERIFY(store.addChangeover(c));
    }
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, {QStringLiteral("--accept-commands")});
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("lineX"), true), 5000) >= 0);
    for (auto& c : controllers_)
        c->engine.clearRecord();
    request(QStringLiteral("lineX"), payload);
    const int at = sub.waitFor(isResult(QStringLiteral("lineX"), id), 5000);
    QVERIFY(at >= 0);
    const QJsonObject result = sub.messages()[size_t(at)].json;
    // A missing "ok" reads as true, so it must be present and false.
    QCOMPARE(result.value(QStringLiteral("ok")).toBool(true), false);
    const QJsonObject refused = result.value(QStringLiteral("refused")).toObject();
    QCOMPARE(refused.value(QStringLiteral("kind")).toString(), kind);
    QVERIFY(!refused.value(QStringLiteral("message")).toString().isEmpty());
    if (kind == u"changeover-open")
        QVERIFY2(refused.value(QStringLiteral("message"))
                     .toString()
                     .contains(QStringLiteral("20261214-090000-0a0a")),
                 qPrintable(refused.value(QStringLiteral("message")).toString()));
    // Neither station was sent a write.
    QCOMPARE(written(controllers_[0]->engine), QString());
    QCOMPARE(written(controllers_[1]->engine), QString());
}

// Without --accept-commands, the command topic is not listened to.
void AgentTest::commandsOffByDefault() {
    const QString line = writeLine(QStringLiteral("lineO"), 2);
    changeBlock02(controllers_[1]->engine,
                  controllers_[0]->engine.block("02")[3] == '1' ? '2' : '1');
    const QByteArray plan = planOf(line);
    QVERIFY(!plan.isEmpty());
    const QByteArray heldBefore = controllers_[1]->engine.block("02");
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line);
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("lineO"), true), 5000) >= 0);
    request(QStringLiteral("lineO"), "{\"id\":\"o1\",\"command\":\"apply\",\"plan\":" + plan + "}");
    request(QStringLiteral("lineO"), "{\"id\":\"o2\",\"command\":\"check\"}");
    // Absence cannot be waited for; 2 s gives the agent time it would have needed to answer.
    QTest::qWait(2000);
    QCOMPARE(
        sub.index([](const Message& m) { return m.topic.endsWith(QStringLiteral("/result")); }),
        -1);
    QCOMPARE(written(controllers_[1]->engine), QString());
    QCOMPARE(controllers_[1]->engine.block("02"), heldBefore);
}

void AgentTest::pauseAndResume_data() {
    QTest::addColumn<bool>("byBroker");
    QTest::addColumn<bool>("throughSer2net");
    QTest::newRow("kqctl agent pause, a pseudo-terminal") << false << false;
    QTest::newRow("the command topic, ser2net") << true << true;
}

// While the agent holds a station's port kqctl is refused with the agent's
// name; paused, the port is kqctl's; resumed, the agent's again.
void AgentTest::pauseAndResume() {
    QFETCH(bool, byBroker);
    QFETCH(bool, throughSer2net);
    // Declared first so that it lives through the test; its destructor stops ser2net.
    test::Ser2net server;
    QString line = writeLine(QStringLiteral("lineP"), 2);
    QString device = controllers_[0]->device();
    if (throughSer2net) {
        if (!test::haveSer2net())
            QSKIP("ser2net is not installed (scripts/setup-deps.sh installs it)");
        QVERIFY(server.start(QStringLiteral("tcp"), controllers_[0]->device(),
                             QStringLiteral("9600n81")));
        device = QStringLiteral("tcp://127.0.0.1:%1").arg(server.port);
        QFile f(line);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        // Matching the device with its line break replaces S1's line only, not a longer path that
        // begins the same, such as a device ending in 10 when S1's ends in 1.
        text.replace(controllers_[0]->device().toUtf8() + '\n', device.toUtf8() + '\n');
        QVERIFY(writeFile(line, text));
    }
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, byBroker ? QStringList{QStringLiteral("--accept-commands")} : QStringList{});
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    return isState(QStringLiteral("lineP"), QStringLiteral("S1"))(m) &&
                           m.json.value(QStringLiteral("online")).toBool();
                },
                8000) >= 0);
    // A kqctl command opening S1's device, directly or through ser2net.
    const QStringList version{QStringLiteral("version"), QStringLiteral("-d"), device};
    const QString holds = QStringLiteral("ラインエージェント（ライン lineP、PID %1）が使用中です")
                              .arg(agent_->processId());
    auto refused = test::runKqctlIn(KQCTL_PATH, dir_->path(), version);
    // Status 3, with the agent's line and PID in the message.
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.err.contains(holds), qPrintable(refused.err));

    // A QVERIFY failing inside this lambda leaves the lambda only; the failure is still recorded.
    auto ask = [&](const QString& what, const QString& id) {
        if (!byBroker) {
            const auto r = test::runKqctlIn(KQCTL_PATH, dir_->path(),
                                            {QStringLiteral("agent"), what, line,
                                             QStringLiteral("--station"), QStringLiteral("S1")});
            QVERIFY2(r.status == 0, qPrintable(r.err));
            return;
        }
        request(QStringLiteral("lineP"), QStringLiteral("{\"id\":\"%1\",\"command\":\"%2\","
                                                        "\"station\":\"S1\"}")
                                             .arg(id, what)
                                             .toUtf8());
        const int at = sub.waitFor(isResult(QStringLiteral("lineP"), id), 5000);
        QVERIFY(at >= 0);
        QVERIFY(sub.messages()[size_t(at)].json.value(QStringLiteral("ok")).toBool());
    };
    const int before = int(sub.messages().size());
    ask(QStringLiteral("pause"), QStringLiteral("p1"));
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    return isState(QStringLiteral("lineP"), QStringLiteral("S1"))(m) &&
                           m.json.value(QStringLiteral("paused")).toBool();
                },
                3000, before) >= 0);
    // Paused: the agent sends it nothing, kqctl has its port.
    QTest::qWait(300);
    controllers_[0]->engine.clearRecord();
    const auto read = test::runKqctlIn(KQCTL_PATH, dir_->path(), version);
    QVERIFY2(read.status == 0, qPrintable(read.err));
    const QList<QByteArray> commands = controllers_[0]->engine.commands();
    QVERIFY(!commands.isEmpty());
    // No command with the prefix 0RD20 reached S1 while it was paused.
    QVERIFY(
        std::ranges::none_of(commands, [](const QByteArray& c) { return c.startsWith("0RD20"); }));

    ask(QStringLiteral("resume"), QStringLiteral("p2"));
    const int resumed = sub.waitFor(
        [&](const Message& m) {
            return isState(QStringLiteral("lineP"), QStringLiteral("S1"))(m) &&
                   !m.json.value(QStringLiteral("paused")).toBool(true) &&
                   m.json.value(QStringLiteral("online")).toBool();
        },
        5000, before);
    QVERIFY(resumed >= 0);
    // Resumed, the agent holds the port again and kqctl is refused as before.
    refused = test::runKqctlIn(KQCTL_PATH, dir_->path(), version);
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.err.contains(holds), qPrintable(refused.err));
}

void AgentTest::expositionLabels_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("station");
    QTest::newRow("plain") << QStringLiteral("line3") << QStringLiteral("S1");
    QTest::newRow("a quote") << QStringLiteral("line3") << QStringLiteral("S\"1");
    QTest::newRow("a backslash, last") << QStringLiteral("C:\\line\\") << QStringLiteral("S1\\");
    QTest::newRow("a line break") << QStringLiteral("line3") << QStringLiteral("S\n1");
    // Quotes, braces, a comma and an equals sign inside a value must survive the escaping.
    QTest::newRow("Japanese and braces")
        << QStringLiteral("第3ライン") << QStringLiteral("投入{1}, \"前\"=x");
}

// Names as the line file gives them come back from the text as they were.
void AgentTest::expositionLabels() {
    QFETCH(QString, line);
    QFETCH(QString, station);
    agent::LineMetrics m;
    m.line = line;
    m.stations = {{QStringLiteral("other"), true, false, false, 3, 0},
                  {station, false, true, true, 1, 2}};
    m.queueBound = 5;
    QString error;
    // The agent's own text, read back by the strict parser.
    const auto families = parseExposition(agent::exposition(m), &error);
    QVERIFY2(families, qPrintable(error));
    const QMap<QString, QString> labels{{QStringLiteral("line"), line},
                                        {QStringLiteral("station"), station}};
    // Looked up with both labels decoded, so each escaped value must read back as given.
    QCOMPARE(valueOf(*families, QStringLiteral("kq_agent_station_online"), labels), 0.0);
    QCOMPARE(valueOf(*families, QStringLiteral("kq_agent_station_in_alarm"), labels), 1.0);
    QCOMPARE(valueOf(*families, QStringLiteral("kq_agent_station_drifted"), labels), 1.0);
    QMap<QString, QString> failed = labels;
    failed.insert(QStringLiteral("result"), QStringLiteral("failed"));
    QCOMPARE(valueOf(*families, QStringLiteral("kq_agent_polls_total"), failed), 2.0);
    // With the two stations given, one counts as online.
    QCOMPARE(valueOf(*families, QStringLiteral("kq_agent_stations_online"),
                     {{QStringLiteral("line"), line}}),
             1.0);
    QCOMPARE(families->value(QStringLiteral("kq_agent_polls_total")).type,
             QStringLiteral("counter"));
}

// An observation on a bound counts in that bound's bucket; the buckets add
// up, +Inf holds all.
void AgentTest::histogramBuckets() {
    agent::LineMetrics m;
    m.line = QStringLiteral("L");
    // Four observations; their sum is 0.003 + 0.01 + 0.3 + 7.0 = 7.313.
    for (double v : {0.003, 0.01, 0.3, 7.0})
        m.pollSeconds.observe(v);
    QString error;
    const auto families = parseExposition(agent::exposition(m), &error);
    QVERIFY2(families, qPrintable(error));
    const QString bucket = QStringLiteral("kq_agent_poll_duration_seconds_bucket");
    const auto le = [&](const char* bound) {
        return valueOf(*families, bucket, {{QStringLiteral("le"), QString::fromLatin1(bound)}});
    };
    QCOMPARE(le("0.005"), 1.0);
    // 0.01 sits exactly on a bound and counts in that bound's bucket: 0.003 and 0.01 make 2.
    QCOMPARE(le("0.01"), 2.0);
    QCOMPARE(le("0.25"), 2.0);
    QCOMPARE(le("0.5"), 3.0);
    QCOMPARE(le("5"), 3.0);
    // Only +Inf holds 7.0, so it counts all 4.
    QCOMPARE(le("+Inf"), 4.0);
    QCOMPARE(valueOf(*families, QStringLiteral("kq_agent_poll_duration_seconds_count")), 4.0);
    // QCOMPARE on doubles is a fuzzy comparison, so rounding in the sum does not matter.
    QCOMPARE(valueOf(*families, QStringLiteral("kq_agent_poll_duration_seconds_sum")), 7.313);
}

void AgentTest::metricsHttp_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("text"); // the body is the metrics
    QTest::addColumn<QByteArray>("header");
    // The header every 200 row must carry.
    const QByteArray type = QByteArray("Content-Type: ") + agent::kExpositionContentType;
    QTest::newRow("GET") << QByteArray("GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n") << 200 << true
                         << type;
    QTest::newRow("GET with a query, HTTP/1.0")
        << QByteArray("GET /metrics?x=1 HTTP/1.0\r\n\r\n") << 200 << true << type;
    // Bare line feeds instead of CR LF are still served.
    QTest::newRow("bare line breaks")
        << QByteArray("GET /metrics HTTP/1.1\n\n") << 200 << true << type;
    QTest::newRow("HEAD") << QByteArray("HEAD /metrics HTTP/1.1\r\n\r\n") << 200 << false << type;
    QTest::newRow("POST") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 2\r\n\r\nab")
                          << 405 << false << QByteArray("Allow: GET, HEAD");
    QTest::newRow("DELETE") << QByteArray("DELETE /metrics HTTP/1.1\r\n\r\n") << 405 << false
                            << QByteArray("Allow: GET, HEAD");
    QTest::newRow("another path") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 404 << false
                                  << QByteArray("Connection: close");
    QTest::newRow("a longer path") << QByteArray("GET /metricsx HTTP/1.1\r\n\r\n") << 404 << false
                                   << QByteArray("Connection: close");
    QTest::newRow("not a request")
        << QByteArray("hello there\r\n\r\n") << 400 << false << QByteArray("Connection: close");
    QTest::newRow("a relative path") << QByteArray("GET metrics HTTP/1.1\r\n\r\n") << 400 << false
                                     << QByteArray("Connection: close");
    QTest::newRow("HTTP/2.0") << QByteArray("GET /metrics HTTP/2.0\r\n\r\n") << 505 << false
                              << QByteArray("Connection: close");
    // A 9000-byte header line answered with 431.
    QTest::newRow("headers beyond the bound")
        << QByteArray("GET /metrics HTTP/1.1\r\nX-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n")
        << 431 << false << QByteArray("Connection: close");
    // 20000 bytes with no blank line ever, also answered with 431.
    QTest::newRow("no end, beyond the bound")
        << QByteArray("GET /metrics HTTP/1.1\r\n" + QByteArray(20000, 'b')) << 431 << false
        << QByteArray("Connection: close");
}

// Each request on a connection of its own, answered and the connection
// closed.
void AgentTest::metricsHttp() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(bool, text);
    QFETCH(QByteArray, header);
    const QByteArray metrics = "# HELP m A metric.\n# TYPE m gauge\nm 1\n";
    // A fixed body, so a 200 row can compare it byte for byte.
    agent::MetricsServer server([&] { return metrics; });
    QString error;
    QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    const auto bytes = exchange(server.port(), request);
    QVERIFY(bytes);
    const Response r = parseResponse(*bytes);
    QCOMPARE(r.status, status);
    QVERIFY2(r.headers.contains(header), bytes->constData());
    // A 200 answer, HEAD included, declares the metrics' length; other statuses the length of
    // their own body.
    QVERIFY(r.headers.contains("Content-Length: " +
                               QByteArray::number(status == 200 ? metrics.size() : r.body.size())));
    QCOMPARE(r.body == metrics, text);
    if (request.startsWith("HEAD"))
        QCOMPARE(r.body, QByteArray());
}

// A client that sends nothing, or only part of its request, is cut off once
// its time is up; while the connections allowed are taken, a new one waits,
// and is served once one of them is gone.
void AgentTest::metricsSlowClients() {
    agent::MetricsServerLimits limits;
    // Clients are cut off after 600 ms, and at most two are served at once.
    limits.timeoutMs = 600;
    limits.connections = 2;
    agent::MetricsServer server([] { return QByteArray("m 1\n"); }, limits);
    QString error;
    QVERIFY2(server.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    // These two take both connections: one sends nothing, the other stops before the blank line.
    QTcpSocket idle;
    QTcpSocket partial;
    idle.connectToHost(kHost, server.port());
    partial.connectToHost(kHost, server.port());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return idle.state() == QAbstractSocket::ConnectedState &&
                   partial.state() == QAbstractSocket::ConnectedState;
        },
        3000));
    partial.write("GET /metrics HTTP/1.1\r\nHost: a\r\n");
    QElapsedTimer clock;
    clock.start();
    QTcpSocket waiting;
    waiting.connectToHost(kHost, server.port());
    // A complete request that must wait until one of the two is gone.
    waiting.write("GET /metrics HTTP/1.1\r\n\r\n");
    QTest::qWait(300);
    // Nothing yet for the third after 300 ms.
    QCOMPARE(waiting.bytesAvailable(), qint64(0));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return idle.state() == QAbstractSocket::UnconnectedState &&
                   partial.state() == QAbstractSocket::UnconnectedState;
        },
        5000));
    // The clock started after both connected; 500 rather than 600 leaves room for timing slack.
    QVERIFY(clock.elapsed() >= 500);
    // The partial client is cut off without any answer.
    QCOMPARE(partial.readAll(), QByteArray());
    QVERIFY(QTest::qWaitFor([&] { return waiting.state() == QAbstractSocket::UnconnectedState; },
                            5000));
    // Served once a connection came free, then closed.
    QCOMPARE(parseResponse(waiting.readAll()).status, 200);
}

// The agent's own metrics: the stations as the broker's messages show them,
// the polls counted, the broker's loss and the queue it leaves.
void AgentTest::metricsOfALine() {
    const QString line = writeLine(QStringLiteral("lineM"), 3);
    // S1 differs from its recipe from the start; S2 stands in alarm; S3 is silent.
    QByteArray block = controllers_[0]->engine.block("02");
    block[3] = block[3] == '1' ? '2' : '1';
    controllers_[0]->engine.setBlock("02", block);
    controllers_[1]->engine.setAlarm("04");
    sim::Fault silent;
    silent.kind = sim::Fault::Kind::Silent;
    controllers_[2]->engine.addFault(silent);
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    // Port 0 has the agent pick its metrics port, found in the address it prints on stderr;
    // --queue 1 keeps one event while the broker is away.
    startAgent(line, {QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:0"),
                      QStringLiteral("--queue"), QStringLiteral("1")});
    static const QRegularExpression url(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/metrics"));
    QString said;
    QRegularExpressionMatch m;
    QVERIFY(QTest::qWaitFor(
        [&] {
            said += QString::fromUtf8(agent_->readAllStandardError());
            return (m = url.match(said)).hasMatch();
        },
        5000));
    // The port captured from the printed address.
    const quint16 port = quint16(m.captured(1).toUInt());
    QVERIFY(sub.waitFor(
                [&](const Message& msg) {
                    return isState(QStringLiteral("lineM"), QStringLiteral("S1"))(msg) &&
                           msg.json.value(QStringLiteral("matches")) == QJsonValue(false);
                },
                8000) >= 0);
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("lineM"), QStringLiteral("alarm-raised"),
                                QStringLiteral("S2")),
                        3000) >= 0);
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("lineM"), QStringLiteral("station-lost"),
                                QStringLiteral("S3")),
                        3000) >= 0);

    QString error;
    auto families = scrape(port, &error);
    QVERIFY2(families, qPrintable(error));
    // Reads `families` by reference, so the values follow each new scrape below.
    const auto at = [&](const QString& name, const QString& station = {},
                        const QString& result = {}) {
        QMap<QString, QString> labels{{QStringLiteral("line"), QStringLiteral("lineM")}};
        if (!station.isEmpty())
            labels.insert(QStringLiteral("station"), station);
        if (!result.isEmpty())
            labels.insert(QStringLiteral("result"), result);
        return valueOf(*families, name, labels);
    };
    QCOMPARE(at(QStringLiteral("kq_agent_stations")), 3.0);
    // S3 is silent, so two of three are online.
    QCOMPARE(at(QStringLiteral("kq_agent_stations_online")), 2.0);
    QCOMPARE(at(QStringLiteral("kq_agent_stations_in_alarm")), 1.0);
    QCOMPARE(at(QStringLiteral("kq_agent_stations_drifted")), 1.0);
    for (const auto& [station, online, alarm, drifted] :
         {std::tuple{"S1", 1.0, 0.0, 1.0}, std::tuple{"S2", 1.0, 1.0, 0.0},
          std::tuple{"S3", 0.0, 0.0, 0.0}}) {
        const QString s = QString::fromLatin1(station);
        QCOMPARE(at(QStringLiteral("kq_agent_station_online"), s), online);
        QCOMPARE(at(QStringLiteral("kq_agent_station_in_alarm"), s), alarm);
        QCOMPARE(at(QStringLiteral("kq_agent_station_drifted"), s), drifted);
    }
    const QString answered = QStringLiteral("answered");
    QVERIFY(at(QStringLiteral("kq_agent_polls_total"), QStringLiteral("S1"), answered) > 0);
    QCOMPARE(
        at(QStringLiteral("kq_agent_polls_total"), QStringLiteral("S1"), QStringLiteral("failed")),
        0.0);
    QCOMPARE(at(QStringLiteral("kq_agent_polls_total"), QStringLiteral("S3"), answered), 0.0);
    QVERIFY(at(QStringLiteral("kq_agent_polls_total"), QStringLiteral("S3"),
               QStringLiteral("failed")) > 0);
    // Every answered poll, and only those, in the histogram.
    QCOMPARE(at(QStringLiteral("kq_agent_poll_duration_seconds_count")),
             at(QStringLiteral("kq_agent_polls_total"), QStringLiteral("S1"), answered) +
                 at(QStringLiteral("kq_agent_polls_total"), QStringLiteral("S2"), answered));
    QCOMPARE(at(QStringLiteral("kq_agent_broker_connected")), 1.0);
    QCOMPARE(at(QStringLiteral("kq_agent_event_queue_length")), 0.0);
    // The capacity is the --queue bound of 1.
    QCOMPARE(at(QStringLiteral("kq_agent_event_queue_capacity")), 1.0);
    QCOMPARE(at(QStringLiteral("kq_agent_events_dropped_total")), 0.0);

    // promtool, where it is installed, reads the same text.
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (!promtool.isEmpty()) {
        QProcess check;
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY(check.waitForStarted());
        // A second scrape; its body goes to promtool on standard input.
        check.write(parseResponse(*exchange(port, "GET /metrics HTTP/1.1\r\n\r\n")).body);
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished());
        QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
    }

    // The broker gone: two events while it is away, one kept and one dropped.
    broker_->kill();
    // Two events while the broker is away: S2's alarm cleared and S3 back.
    controllers_[1]->engine.setAlarm("");
    controllers_[2]->engine.clearFaults();
    // Scraped again until the stations show both changes; the metrics come from the agent, not the
    // broker, so they update while it is away.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     families = scrape(port, &error);
                     return families && at(QStringLiteral("kq_agent_stations_in_alarm")) == 0 &&
                            at(QStringLiteral("kq_agent_stations_online")) == 3;
                 },
                 5000),
             qPrintable(error));
    QCOMPARE(at(QStringLiteral("kq_agent_broker_connected")), 0.0);
    // Queue bound 1: one event kept, one dropped.
    QCOMPARE(at(QStringLiteral("kq_agent_event_queue_length")), 1.0);
    QCOMPARE(at(QStringLiteral("kq_agent_events_dropped_total")), 1.0);
}

QTEST_MAIN(AgentTest)
#include "tst_agent.moc"
