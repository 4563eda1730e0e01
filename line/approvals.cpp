/*
 * Keeps, in a JSON file beside a line file, one approval per station: the absolute recipe path,
 * its 64-character hash, who approved it, on which computer, when and why. readApprovals accepts
 * the file only if the format, the version and every entry check out. writeApprovals writes the
 * whole file at once. approve builds an approval from the recipe as it is now, and approvalRefusal
 * later checks a recipe against the stored approval before it is applied. recordApproval also puts
 * the approval into the history, with the recipe's bytes.
 */
#include "line/approvals.h"

#include "line/plan.h"

#include "devices/devices.h"
#include "files/kqdfile.h"
#include "history/history.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zz::line {

namespace {

constexpr const char* kFormat = "zozavado-approvals";
constexpr int kVersion = 1;

QString absolute(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// Returns the first match, which is the only one if entries are added through put().
const Approval* Approvals::find(const QString& station) const {
    for (const Approval& a : approvals) {
        if (a.station == station)
            return &a;
    }
    return nullptr;
}

// An approval for a station already present replaces it in place and keeps its position; otherwise
// it is appended.
void Approvals::put(Approval approval) {
    for (Approval& a : approvals) {
        if (a.station == approval.station) {
            a = std::move(approval);
            return;
        }
    }
    approvals.push_back(std::move(approval));
}

QString approvalsPath(const QString& linePath) {
    return linePath + QStringLiteral(".approvals");
}

// Returns nothing both when the file is absent (then *missing is true, if asked) and when it is
// unreadable. In the second case error is written, so it must not be null.
std::optional<Approvals> readApprovals(const QString& linePath, QString* error, bool* missing) {
    const QString path = approvalsPath(linePath);
    if (missing)
        *missing = false;
    QFile file(path);
    if (!file.exists()) {
        if (missing)
            *missing = true;
        return std::nullopt;
    }
    const auto unreadable = [&] {
        *error =
            QCoreApplication::translate("Line", "承認ファイル %1 を読めません。").arg(shown(path));
        return std::nullopt;
    };
    // Files over 16 MiB are refused before reading.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return unreadable();
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parsed);
    const QJsonObject o = doc.object();
    if (parsed.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(QStringLiteral("format")).toString() != QLatin1StringView(kFormat) ||
        o.value(QStringLiteral("version")).toInt() != kVersion ||
        !o.value(QStringLiteral("approvals")).isArray())
        return unreadable();
    Approvals approvals;
    for (const QJsonValue& v : o.value(QStringLiteral("approvals")).toArray()) {
        const QJsonObject a = v.toObject();
        Approval approval{
            a.value(QStringLiteral("station")).toString(),
            a.value(QStringLiteral("recipe")).toString(),
            a.value(QStringLiteral("sha256")).toString(),
            a.value(QStringLiteral("operator")).toString(),
            a.value(QStringLiteral("computer")).toString(),
            QDateTime::fromString(a.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs),
            a.value(QStringLiteral("reason")).toString()};
        // A single bad entry rejects the whole file: an empty station or recipe, a hash that is
        // not 64 characters, or an unparsable time.
        if (approval.station.isEmpty() || approval.recipe.isEmpty() ||
            approval.sha256.size() != 64 || !approval.time.isValid())
            return unreadable();
        approvals.approvals.push_back(std::move(approval));
    }
    return approvals;
}

QJsonObject approvalJson(const Approval& a) {
    return {{QStringLiteral("station"), a.station},
            {QStringLiteral("recipe"), a.recipe},
            {QStringLiteral("sha256"), a.sha256},
            {QStringLiteral("operator"), a.operatorName},
            {QStringLiteral("computer"), a.computer},
            {QStringLiteral("time"), a.time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("reason"), a.reason}};
}

bool writeApprovals(const QString& linePath, const Approvals& approvals, QString* error) {
    QJsonArray list;
    for (const Approval& a : approvals.approvals)
        list.append(approvalJson(a));
    const QJsonObject doc{{QStringLiteral("format"), QLatin1StringView(kFormat)},
                          {QStringLiteral("version"), kVersion},
                          {QStringLiteral("approvals"), list}};
    // files::writeFileAtomically writes the whole document in one go, so a reader sees either the
    // old file or the new one.
    return files::writeFileAtomically(approvalsPath(linePath),
                                      QJsonDocument(doc).toJson(QJsonDocument::Indented), error);
}

QString approvalText(const Approval& a) {
    // With no computer recorded, only the operator's name is shown.
    const QString who =
        a.computer.isEmpty()
            ? a.operatorName
            : QCoreApplication::translate("Line", "%1（%2）").arg(a.operatorName, a.computer);
    return QCoreApplication::translate("Line", "%1が %2 に承認")
        .arg(who, a.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// Returns one line of refusal, or an empty list when the recipe may be applied. The checks run in
// order: no approval for the station, a different recipe path, recipe content changed, then the
// same person approving and applying when separate is set. For example, a relative "a.kqd" is made
// absolute against the working directory before it is compared with the stored path.
QStringList approvalRefusal(const Approvals& approvals, const QString& station,
                            const QString& recipePath, const QString& applier, bool separate) {
    const Approval* a = approvals.find(station);
    const QString path = absolute(recipePath);
    if (!a)
        return {QCoreApplication::translate("Line",
                                            "ステーション %1 のレシピ %2 は承認されていません。")
                    .arg(station, shown(path))};
    if (a->recipe != path)
        return {QCoreApplication::translate(
                    "Line", "ステーション %1 で承認されたレシピは %2 です（%3）。レシピ %4 は"
                            "承認されていません。")
                    .arg(station, shown(a->recipe), approvalText(*a), shown(path))};
    if (fileHash(path) != a->sha256)
        return {QCoreApplication::translate(
                    "Line", "レシピ %1 は承認の後に変わりました（%2）。承認し直してください。")
                    .arg(shown(path), approvalText(*a))};
    if (separate && a->operatorName == applier)
        return {QCoreApplication::translate(
                    "Line", "レシピ %1 は %2 自身が承認しました（%3）。承認者と書き込み者を"
                            "分ける設定のため、ほかの作業者が書き込んでください。")
                    .arg(shown(path), applier, approvalText(*a))};
    return {};
}

std::optional<Approval> approve(const QString& station, const QString& recipePath,
                                const QString& operatorName, const QString& computer,
                                const QString& reason, QString* error) {
    const QString path = absolute(recipePath);
    const QString hash = fileHash(path);
    // An empty hash is taken to mean the recipe could not be read.
    if (hash.isEmpty()) {
        *error = QCoreApplication::translate("Line", "レシピ %1 を読めません。").arg(shown(path));
        return std::nullopt;
    }
    return Approval{station, path, hash, operatorName, computer, QDateTime::currentDateTimeUtc(),
                    reason};
}

void recordApproval(history::Recorder& recorder, const Approval& approval, const QString& device) {
    history::Entry e;
    e.operation = history::Operation::Approve;
    e.outcome = history::Outcome::Ok;
    e.device = devices::stableDevice(device);
    e.file = approval.recipe;
    e.station = approval.station;
    // At most 1 MiB of the recipe is stored.
    QFile file(approval.recipe);
    if (file.open(QIODevice::ReadOnly))
        e.kqd = file.read(1024 * 1024);
    // A failed open leaves kqd null, so it is set to an empty, non-null array instead.
    if (e.kqd.isNull())
        e.kqd = QByteArray("");
    e.blocks = QStringList();
    e.who = history::Who{approval.operatorName, approval.computer, approval.reason};
    e.time = approval.time;
    recorder.record(std::move(e));
}

} // namespace zz::line
