#pragma once

// What the agent counts and shows to a Prometheus scraper: the stations'
// states as gauges, a line and a station label each, the polls as counters,
// the time an answered poll took as a histogram, the broker's connection
// and the queue of events that wait for it. exposition() writes them in
// Prometheus' text format (version 0.0.4).

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace zz::agent {

// The upper bounds of the poll time's buckets, in seconds: a paced
// controller answers a poll in about 10 ms, a timeout takes the session's
// timeout.
inline constexpr double kPollSecondsBounds[] = {0.005, 0.01, 0.025, 0.05, 0.1,
                                                0.25,  0.5,  1.0,   2.5,  5.0};

// Observations counted by bucket; the last bucket is +Inf.
class Histogram {
public:
    explicit Histogram(std::span<const double> bounds = kPollSecondsBounds);
    void observe(double value);

    const std::vector<double>& bounds() const { return bounds_; }
    // How many observations were at most each bound, and all of them last.
    std::vector<quint64> cumulative() const;
    double sum() const { return sum_; }
    quint64 count() const { return count_; }

private:
    std::vector<double> bounds_;
    std::vector<quint64> counts_; // one a bound, and one beyond the last
    double sum_ = 0;
    quint64 count_ = 0;
};

struct StationMetrics {
    QString name;
    bool online = false;
    bool alarm = false;
    bool drifted = false; // checked, and differs from its recipe
    quint64 pollsAnswered = 0;
    quint64 pollsFailed = 0;
};

struct LineMetrics {
    QString line;
    std::vector<StationMetrics> stations;
    Histogram pollSeconds;
    bool brokerConnected = false;
    qint64 queueLength = 0;
    qint64 queueBound = 0;
    qint64 eventsDropped = 0; // since the agent started
};

// The content type of exposition()'s text.
inline constexpr char kExpositionContentType[] = "text/plain; version=0.0.4; charset=utf-8";

QByteArray exposition(const LineMetrics& metrics);

// A label's value as the text format quotes it: \ " and a line break
// escaped.
QString labelValue(const QString& value);

} // namespace zz::agent
