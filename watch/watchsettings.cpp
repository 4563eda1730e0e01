/*
 * Stores the watch choices field by field in the "LineWatch" section of the settings store, and
 * reads them back. When stored values are absent, the broker and topic root fall back to the
 * struct's defaults and the other fields to empty. The keep flag is stored as "1" or "0". The
 * password never goes into the store: it travels only through the separate file at passwordPath,
 * written when the flag is set and removed when it is not.
 */
#include "watch/watchsettings.h"

#include "common/apptitle.h"
#include "common/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zz::watch {

namespace {

const QString kSection = QStringLiteral("LineWatch");
const QString kBroker = QStringLiteral("Broker");
const QString kCaFile = QStringLiteral("CaFile");
const QString kUser = QStringLiteral("User");
const QString kRoot = QStringLiteral("TopicRoot");
const QString kLine = QStringLiteral("Line");
const QString kKeep = QStringLiteral("KeepPassword");

} // namespace

QString keptPasswordPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           appTitle() + QStringLiteral("/broker-password");
}

WatchSettings loadWatchSettings(const SettingsStore& store, const QString& passwordPath) {
    WatchSettings s;
    s.broker = store.value(kSection, kBroker, s.broker);
    s.caFile = store.value(kSection, kCaFile, {});
    s.user = store.value(kSection, kUser, {});
    s.line.root = store.value(kSection, kRoot, s.line.root);
    s.line.line = store.value(kSection, kLine, {});
    // Any stored value other than "1", including a missing one, means the password is not kept.
    s.keepPassword = store.value(kSection, kKeep, QStringLiteral("0")) == u"1";
    if (s.keepPassword) {
        QFile f(passwordPath);
        // A missing or unreadable file leaves the password empty, with no error.
        if (f.open(QIODevice::ReadOnly))
            s.password = QString::fromUtf8(f.readAll());
    }
    return s;
}

bool saveWatchSettings(SettingsStore& store, const WatchSettings& s, const QString& passwordPath,
                       QString* error) {
    store.setValue(kSection, kBroker, s.broker);
    store.setValue(kSection, kCaFile, s.caFile);
    store.setValue(kSection, kUser, s.user);
    store.setValue(kSection, kRoot, s.line.root);
    store.setValue(kSection, kLine, s.line.line);
    store.setValue(kSection, kKeep, s.keepPassword ? QStringLiteral("1") : QStringLiteral("0"));
    if (!s.keepPassword) {
        // A file that is already absent counts as success.
        if (QFileInfo::exists(passwordPath) && !QFile::remove(passwordPath)) {
            *error =
                QCoreApplication::translate("LineWatch", "保存したパスワード %1 を削除できません。")
                    .arg(QDir::toNativeSeparators(passwordPath));
            return false;
        }
        return true;
    }
    // A folder that cannot be made shows up as the open failing below.
    QDir().mkpath(QFileInfo(passwordPath).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any earlier password file untouched.
    QSaveFile f(passwordPath);
    // Owner only before a byte of it is written.
    const bool kept = f.open(QIODevice::WriteOnly) &&
                      f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                      f.write(s.password.toUtf8()) == s.password.toUtf8().size() && f.commit();
    if (!kept) {
        *error = QCoreApplication::translate("LineWatch", "パスワードを %1 に保存できません。%2")
                     .arg(QDir::toNativeSeparators(passwordPath), f.errorString());
        return false;
    }
    return true;
}

} // namespace zz::watch
