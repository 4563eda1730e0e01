#pragma once

// What the user last chose to watch, kept per user: the broker's address,
// its CA file, the user name, the topic root and the line in the settings
// store (section "LineWatch"). The password is not among them: only when
// the user asks for it is it kept, in a file of its own that no one but
// the user may read or write (mode 0600), beside the settings.

#include "watch/linewatch.h"

#include <QString>

namespace zz {
class SettingsStore;
}

namespace zz::watch {

struct WatchSettings {
    QString broker = QStringLiteral("mqtt://localhost:1883");
    QString caFile;
    QString user;
    QString password;
    bool keepPassword = false;
    WatchedLine line;
};

// Where the password is kept for the user who asks: broker-password in the
// program's folder of the user's configuration.
QString keptPasswordPath();

// The settings as stored, the password read from `passwordPath` when the
// user keeps it there.
WatchSettings loadWatchSettings(const SettingsStore& store, const QString& passwordPath);
// Stores `settings`; the password goes into `passwordPath` when it is to be
// kept, and that file is removed when it is not. False, with why in `error`,
// when the password could not be kept (the rest is stored all the same).
bool saveWatchSettings(SettingsStore& store, const WatchSettings& settings,
                       const QString& passwordPath, QString* error);

} // namespace zz::watch
