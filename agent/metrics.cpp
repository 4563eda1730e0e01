/*
 * Keeps the agent's counters and a poll-time histogram, and writes them as Prometheus text
 * exposition. exposition() fills a Writer family by family: the line-wide gauges, then per-station
 * gauges and poll counters, the histogram's buckets with their sum and count, and the broker and
 * event-queue figures. Every sample carries the line label first and, where it applies, a station
 * label after it.
 */
#include "agent/metrics.h"

#include <QLocale>

#include <algorithm>

namespace zz::agent {

namespace {

// A number as the text format writes it: the shortest form that reads back
// as the same double.
QByteArray number(double value) {
    // For example 0.025 becomes "0.025" and 1.0 becomes "1", never a long decimal expansion.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// Builds the text in order; a family's HELP and TYPE lines must come before its samples, so
// callers write family() before sample().
class Writer {
public:
    explicit Writer(const QString& line)
        : line_("line=\"" + labelValue(line).toUtf8() + '"') {}

    void family(const char* name, const char* type, const char* help) {
        text_ += QByteArray("# HELP ") + name + ' ' + help + '\n';
        text_ += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    }
    // A sample of the line, with `labels` after the line's.
    void sample(const QByteArray& name, const QByteArray& value, const QByteArray& labels = {}) {
        // With labels "station=\"S\"" and value 5 this writes name{line="L",station="S"} 5.
        text_ += name + '{' + line_ + (labels.isEmpty() ? QByteArray() : ',' + labels) + "} " +
                 value + '\n';
    }
    void sample(const QByteArray& name, qint64 value, const QByteArray& labels = {}) {
        sample(name, QByteArray::number(value), labels);
    }
    QByteArray text() const { return text_; }

private:
    // The escaped line label, built once and put first in every sample.
    QByteArray line_;
    QByteArray text_;
};

QByteArray stationLabel(const StationMetrics& s) {
    return "station=\"" + labelValue(s.name).toUtf8() + '"';
}

} // namespace

Histogram::Histogram(std::span<const double> bounds)
    : bounds_(bounds.begin(), bounds.end())
    , counts_(bounds.size() + 1, 0) {}

void Histogram::observe(double value) {
    // lower_bound finds the first bound not below the value, so a value equal to a bound counts in
    // that bound's bucket, as "le" requires. For example, with the poll bounds 0.01 goes to bucket
    // 1, and 7 goes past every bound to the last (+Inf) bucket.
    const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value);
    ++counts_[size_t(at - bounds_.begin())];
    sum_ += value;
    ++count_;
}

std::vector<quint64> Histogram::cumulative() const {
    // Running totals: bucket counts {2, 1, 0} give {2, 3, 3}, and the last equals count().
    std::vector<quint64> total(counts_.size());
    quint64 running = 0;
    for (size_t i = 0; i < counts_.size(); ++i)
        total[i] = running += counts_[i];
    return total;
}

QString labelValue(const QString& value) {
    // For example, a"b becomes a\"b and a line break becomes the two characters \n; other
    // characters pass unchanged.
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'"')
            escaped += QStringLiteral("\\\"");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

QByteArray exposition(const LineMetrics& m) {
    Writer w(m.line);
    // Counts the stations whose given flag is set, for the line-wide gauges.
    const auto count = [&](bool StationMetrics::*flag) {
        return qint64(std::count_if(m.stations.begin(), m.stations.end(),
                                    [flag](const StationMetrics& s) { return s.*flag; }));
    };
    // Writes one 0 or 1 sample per station for the given flag.
    const auto perStation = [&](const char* name, const char* help, bool StationMetrics::*flag) {
        w.family(name, "gauge", help);
        for (const StationMetrics& s : m.stations)
            w.sample(name, s.*flag ? 1 : 0, stationLabel(s));
    };

    w.family("kq_agent_stations", "gauge", "Stations of the line the agent watches.");
    w.sample("kq_agent_stations", qint64(m.stations.size()));
    w.family("kq_agent_stations_online", "gauge", "Stations that answer their polls.");
    w.sample("kq_agent_stations_online", count(&StationMetrics::online));
    w.family("kq_agent_stations_in_alarm", "gauge", "Stations whose controller stands in alarm.");
    w.sample("kq_agent_stations_in_alarm", count(&StationMetrics::alarm));
    w.family("kq_agent_stations_drifted", "gauge",
             "Stations whose last check found their set differing from their recipe.");
    w.sample("kq_agent_stations_drifted", count(&StationMetrics::drifted));
    perStation("kq_agent_station_online", "1 while the station answers its polls.",
               &StationMetrics::online);
    perStation("kq_agent_station_in_alarm", "1 while the station's controller stands in alarm.",
               &StationMetrics::alarm);
    perStation("kq_agent_station_drifted",
               "1 while the station's last check found its set differing from its recipe.",
               &StationMetrics::drifted);

    w.family("kq_agent_polls_total", "counter",
             "Polls of a station's I/O and alarm, by whether the controller answered.");
    // Each station gets two samples of one counter, told apart by the result label.
    for (const StationMetrics& s : m.stations) {
        w.sample("kq_agent_polls_total", qint64(s.pollsAnswered),
                 stationLabel(s) + ",result=\"answered\"");
        w.sample("kq_agent_polls_total", qint64(s.pollsFailed),
                 stationLabel(s) + ",result=\"failed\"");
    }

    w.family("kq_agent_poll_duration_seconds", "histogram",
             "Time from a poll's request to the controller's answer, answered polls only.");
    const std::vector<quint64> cumulative = m.pollSeconds.cumulative();
    const std::vector<double>& bounds = m.pollSeconds.bounds();
    // There is one more cumulative count than bounds; that last one is labelled +Inf.
    for (size_t i = 0; i < cumulative.size(); ++i)
        w.sample("kq_agent_poll_duration_seconds_bucket", qint64(cumulative[i]),
                 "le=\"" + (i < bounds.size() ? number(bounds[i]) : QByteArray("+Inf")) + '"');
    w.sample("kq_agent_poll_duration_seconds_sum", number(m.pollSeconds.sum()));
    w.sample("kq_agent_poll_duration_seconds_count", qint64(m.pollSeconds.count()));

    w.family("kq_agent_broker_connected", "gauge", "1 while the agent is connected to the broker.");
    w.sample("kq_agent_broker_connected", m.brokerConnected ? 1 : 0);
    w.family("kq_agent_event_queue_length", "gauge", "Events that wait for the broker.");
    w.sample("kq_agent_event_queue_length", m.queueLength);
    w.family("kq_agent_event_queue_capacity", "gauge",
             "Events kept while the broker is away; beyond it the oldest are dropped.");
    w.sample("kq_agent_event_queue_capacity", m.queueBound);
    w.family("kq_agent_events_dropped_total", "counter",
             "Events dropped from the full queue while the broker was away.");
    w.sample("kq_agent_events_dropped_total", m.eventsDropped);
    return w.text();
}

} // namespace zz::agent
