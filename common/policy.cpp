/*
 * Decides the site's two rules and the name of the operator. Each rule is the OR of three sources,
 * checked in this order: the system INI file, the environment, then the user's store when one is
 * given. The first source that says yes ends the check. The operator name falls back from
 * ZOZAVADO_OPERATOR to the password database, then to USER and USERNAME.
 */
#include "common/policy.h"

#include "common/settingsstore.h"

#include <QSettings>

#include <pwd.h>
#include <unistd.h>

namespace zz::policy {

namespace {

bool systemSays(const char* key) {
    // The file is read anew on every call, so an edit counts at the next check; a missing file or
    // key gives false.
    QSettings file(systemPolicyPath(), QSettings::IniFormat);
    return file.value(QStringLiteral("Policy/") + QLatin1StringView(key), false).toBool();
}

bool environmentSays(const char* name) {
    // Blanks and case are ignored, so " Yes " turns the rule on, while "0", any other word or an
    // unset variable leaves it off.
    const QString value = qEnvironmentVariable(name).trimmed().toLower();
    return value == u"1" || value == u"true" || value == u"yes" || value == u"on";
}

bool userSays(const SettingsStore* user, const QString& key) {
    // Only the exact text "1" counts; a null store adds nothing.
    return user && user->value(kSettingsSection, key, QStringLiteral("0")) == u"1";
}

} // namespace

QString systemPolicyPath() {
    const QString other = qEnvironmentVariable("ZOZAVADO_POLICY_FILE");
    return other.isEmpty() ? QStringLiteral("/etc/zozavado/policy.conf") : other;
}

bool reasonRequiredBySystem() {
    return systemSays("RequireReason");
}

bool approverSeparateBySystem() {
    return systemSays("SeparateApprover");
}

bool reasonRequired(const SettingsStore* user) {
    return reasonRequiredBySystem() || environmentSays("ZOZAVADO_REQUIRE_REASON") ||
           userSays(user, kRequireReasonKey);
}

bool approverSeparate(const SettingsStore* user) {
    return approverSeparateBySystem() || environmentSays("ZOZAVADO_SEPARATE_APPROVER") ||
           userSays(user, kSeparateApproverKey);
}

QString loginName() {
    // An entry without a name, or no entry at all, falls through to the environment.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? qEnvironmentVariable("USERNAME") : name;
}

QString operatorFromEnvironment() {
    const QString given = qEnvironmentVariable("ZOZAVADO_OPERATOR").trimmed();
    return given.isEmpty() ? loginName() : given;
}

} // namespace zz::policy
