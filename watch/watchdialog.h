#pragma once

#include "watch/watchsettings.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zz::agent {
class MqttClient;
}

namespace zz {

class Prompter;

// The line to watch through the broker: the broker's address (mqtt:// or
// mqtts:// with its CA file), the user and password, the topic root and the
// line, typed or picked from the line statuses the broker keeps
// ("ブローカーから探す"). Hands back the choice as a value; "OK" refuses an
// address that is none, or no line, and says why.
class WatchDialog : public QDialog {
    Q_OBJECT
public:
    WatchDialog(const watch::WatchSettings& initial, QString passwordPath, Prompter& prompter,
                QWidget* parent = nullptr);
    ~WatchDialog() override;

    watch::WatchSettings settings() const;
    void accept() override;

    // The lines whose status the broker keeps under the topic root, into
    // the line's list; `searchFinished` once the search ends.
    void findLines();

signals:
    void searchFinished();

private:
    void endSearch(const QString& said);
    void chooseCaFile();

    QLineEdit* txtBroker = nullptr;
    QLineEdit* txtCaFile = nullptr;
    QPushButton* cmdCaFile = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* chkKeepPassword = nullptr;
    QLineEdit* txtTopicRoot = nullptr;
    QComboBox* cboLine = nullptr;
    QPushButton* cmdFindLines = nullptr;
    QLabel* lblFound = nullptr;

    Prompter& prompter_;
    std::unique_ptr<agent::MqttClient> finder_;
    QTimer* searchTimer_;
    QStringList found_;
};

} // namespace zz
