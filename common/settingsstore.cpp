/*
 * Backs the settings store in two ways behind one section/key interface: the user's QSettings
 * under the application title, and a map held in memory. Both join section and key with '/', so
 * section "Settings" with key "PortNo" becomes "Settings/PortNo". The free functions read the port
 * number and the port devices from whichever store they are given.
 */
#include "common/settingsstore.h"

#include "common/apptitle.h"

#include <QMap>
#include <QSettings>

namespace zz {

namespace {

class UserSettingsStore : public SettingsStore {
public:
    UserSettingsStore()
        : settings_(QSettings::NativeFormat, QSettings::UserScope, appTitle()) {}

    QString value(const QString& section, const QString& key,
                  const QString& defaultValue) const override {
        return settings_.value(section + u'/' + key, defaultValue).toString();
    }
    void setValue(const QString& section, const QString& key, const QString& value) override {
        settings_.setValue(section + u'/' + key, value);
        // Syncing after every set writes the value out at once instead of leaving it to QSettings'
        // later flush.
        settings_.sync();
    }

private:
    mutable QSettings settings_;
};

QString joinKey(const QString& section, const QString& key) {
    return section + u'/' + key;
}

} // namespace

std::unique_ptr<SettingsStore> makeUserSettingsStore() {
    return std::make_unique<UserSettingsStore>();
}

QString MemorySettingsStore::value(const QString& section, const QString& key,
                                   const QString& defaultValue) const {
    return values_.value(joinKey(section, key), defaultValue);
}

void MemorySettingsStore::setValue(const QString& section, const QString& key,
                                   const QString& value) {
    values_.insert(joinKey(section, key), value);
}

bool MemorySettingsStore::contains(const QString& section, const QString& key) const {
    return values_.contains(joinKey(section, key));
}

int storedPortNo(const SettingsStore& store) {
    bool ok = false;
    // The text must parse as a 16-bit integer after trimming: " 2 " gives 2, while "70000", "1.5",
    // "abc" or an empty stored value give 1.
    const int port =
        store.value(kSettingsSection, kPortNoKey, QStringLiteral("1")).trimmed().toShort(&ok);
    return ok ? port : 1;
}

QMap<int, QString> storedPortDevices(const SettingsStore& store) {
    QMap<int, QString> devices;
    // Only ports 1 to 3 are read; any other PortDevice key is ignored.
    for (int portNo = 1; portNo <= 3; ++portNo) {
        const QString device =
            store.value(kSettingsSection, QStringLiteral("PortDevice%1").arg(portNo), {});
        if (!device.isEmpty())
            devices.insert(portNo, device);
    }
    return devices;
}

} // namespace zz
