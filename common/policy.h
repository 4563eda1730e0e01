#pragma once

// The rules a site sets for the records of who changed a controller and
// why: a reason required before a write, the approver of a recipe kept
// apart from the one who writes it. Each rule is on when the user's
// setting, the environment or the system-wide file says so; the system
// file is the site's floor, which no user turns off.

#include <QString>

namespace zz {

class SettingsStore;

namespace policy {

// The user's settings (the options window): "1" turns a rule on.
inline const QString kRequireReasonKey = QStringLiteral("RequireReason");
inline const QString kSeparateApproverKey = QStringLiteral("SeparateApprover");

// /etc/zozavado/policy.conf, an INI file:
//   [Policy]
//   RequireReason=true
//   SeparateApprover=true
// ZOZAVADO_POLICY_FILE names another file (for a test or a site's own place).
QString systemPolicyPath();

// Whether a write, a restore or a changeover needs a reason: the system
// file, ZOZAVADO_REQUIRE_REASON=1, or the user's setting (when `user` is given).
bool reasonRequired(const SettingsStore* user = nullptr);
// Whether a recipe's approver may not apply it: the system file,
// ZOZAVADO_SEPARATE_APPROVER=1, or the user's setting.
bool approverSeparate(const SettingsStore* user = nullptr);
// Whether the system file alone turns the rule on (the window shows the
// user's tick box ticked and disabled then).
bool reasonRequiredBySystem();
bool approverSeparateBySystem();

// The user's login name ("" when it cannot be had).
QString loginName();
// The operator's name kqctl records: ZOZAVADO_OPERATOR, else the login name.
QString operatorFromEnvironment();

} // namespace policy
} // namespace zz
