#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace zz {

// The per-user settings store, addressed by section and key under the
// application title: "PortNo" and "PortDevice1" to "PortDevice3" in
// "Settings".
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString value(const QString& section, const QString& key,
                          const QString& defaultValue) const = 0;
    virtual void setValue(const QString& section, const QString& key, const QString& value) = 0;
};

// The user's real store (QSettings under the application title).
std::unique_ptr<SettingsStore> makeUserSettingsStore();

// A store that lives in memory only; tests use it so that they never read
// or write the user's settings.
class MemorySettingsStore : public SettingsStore {
public:
    QString value(const QString& section, const QString& key,
                  const QString& defaultValue) const override;
    void setValue(const QString& section, const QString& key, const QString& value) override;
    bool contains(const QString& section, const QString& key) const;

private:
    QMap<QString, QString> values_;
};

inline const QString kSettingsSection = QStringLiteral("Settings");
inline const QString kPortNoKey = QStringLiteral("PortNo");
// "1": a write first reads the controller's set into the history.
inline const QString kSnapshotKey = QStringLiteral("SnapshotBeforeWrite");

// The stored port number: the "PortNo" setting as a decimal integer; a
// missing setting, or one that is not a whole number of 16 bits, gives 1.
// An out-of-range number (0, 4, ...) is returned as stored; opening the port
// corrects it.
int storedPortNo(const SettingsStore& store);

// The devices the port numbers are mapped to in the store: "PortDevice1" to
// "PortDevice3" in "Settings", by port number; an empty or missing key maps
// nothing (the port opens its platform default).
QMap<int, QString> storedPortDevices(const SettingsStore& store);

} // namespace zz
