#pragma once

#include "watch/linewatch.h"
#include "watch/watchsettings.h"

#include <QDialog>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace zz::agent {
class MqttClient;
}

namespace zz {

// frmLineWatch: a line that an agent watches, seen through the plant's
// broker: a row a station (its state as the agent last published it,
// updated by each event), the line's own status (the agent online, or
// offline: stopped, or its last will), whether the broker is there, and
// the events as they come. It only reads: nothing goes to a controller and
// no port is opened. When the broker goes away it says so and connects
// again, and the states come back from the broker's retained messages.
class LineWatchWindow : public QDialog {
    Q_OBJECT
public:
    explicit LineWatchWindow(watch::WatchSettings settings, QWidget* parent = nullptr);
    ~LineWatchWindow() override;

    // Begins connecting (and keeps at it); false, with why in `error`, when
    // the settings cannot be used (the broker's address, the CA file).
    bool start(QString* error);

    enum Column { ColState, ColName, ColDevice, ColAlarm, ColPoll, ColCheck, ColDifferences };

private:
    void onMessage(const QString& topic, const QByteArray& payload);
    void onConnected();
    void onDisconnected(const QString& why);
    void showStatus();
    void showStation(int row);
    void logEvent(const watch::WatchEvent& event);
    void fitColumns();

    QLabel* lblBroker = nullptr;
    QLabel* lblLineStatus = nullptr;
    QTableWidget* tblStations = nullptr;
    QListWidget* lstEvents = nullptr;
    QPushButton* cmdClose = nullptr;

    watch::WatchSettings settings_;
    watch::LineWatch watch_;
    std::unique_ptr<agent::MqttClient> client_;
    QString brokerText_;
};

} // namespace zz
