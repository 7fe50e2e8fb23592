/*
 * Derives addresses for the service from the one configured base address. The endpoint builders go
 * through withPrefix and return a path only, which the caller joins to the HTTP or WebSocket base.
 * The avatar functions return whole addresses instead: resolveAvatarUrlSafe first repairs the
 * text, then resolveAvatarUrl keeps its path and puts the base address before it.
 */
#include "core/foundation/net/api_config.h"

#include "base/app_settings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// Starts with "/" and ends without one, because it is joined directly to a base address before it
// and a segment after it.
const QString kPrefix = QStringLiteral("/mosstally");

// `segment` has to bring both its slashes: "/record/list/" with "7" gives
// "/mosstally/record/list/7".
QString withPrefix(QLatin1StringView segment, const QString& argument) {
    return kPrefix + segment + argument;
}
}  // namespace

QString ApiConfig::baseUrl() {
    return AppSettings::instance().apiBase();
}

QString ApiConfig::webSocketBaseUrl() {
    const QUrl base(baseUrl());
    QUrl ws;
    ws.setScheme(base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    ws.setHost(base.host());
    // A base without a port yields -1 here, and setPort(-1) leaves the port out again.
    ws.setPort(base.port());
    return ws.toString(QUrl::FullyEncoded);
}

QString ApiConfig::recordListPath(const QString& phone) {
    return withPrefix("/record/list/"_L1, phone);
}
QString ApiConfig::recordStatsPath(const QString& phone) {
    return withPrefix("/record/stats/"_L1, phone);
}
QString ApiConfig::recordCategoryStatsPath(const QString& phone) {
    return withPrefix("/record/stats/category/"_L1, phone);
}
QString ApiConfig::recordEarliestPath(const QString& phone) {
    return withPrefix("/record/earliest/"_L1, phone);
}
QString ApiConfig::attachmentListPath(qint64 recordId) {
    // Decimal digits, so both overloads build the same path for the same id.
    return attachmentListPath(QString::number(recordId));
}
QString ApiConfig::attachmentListPath(const QString& recordId) {
    return withPrefix("/attachment/list/"_L1, recordId);
}
QString ApiConfig::attachmentRefsPath(qint64 attachmentId) {
    return attachmentRefsPath(QString::number(attachmentId));
}
QString ApiConfig::attachmentRefsPath(const QString& attachmentId) {
    return withPrefix("/attachment/refs/"_L1, attachmentId);
}
QString ApiConfig::ledgerListPath(const QString& phone) {
    return withPrefix("/ledger/list/"_L1, phone);
}
QString ApiConfig::ledgerCurrentPath(const QString& phone) {
    return withPrefix("/ledger/current/"_L1, phone);
}
QString ApiConfig::categoryListPath(const QString& phone) {
    return withPrefix("/category/list/"_L1, phone);
}
QString ApiConfig::userInfoPath(const QString& phone) {
    return withPrefix("/user/info/"_L1, phone);
}
QString ApiConfig::checkPhoneRegisteredPath(const QString& phone) {
    // HttpService::pathRequiresAuth recognises this path by its beginning and sends it without a
    // token; change the segment in both places.
    return withPrefix("/api/check_phone/"_L1, phone);
}
QString ApiConfig::messageListPath(const QString& phone) {
    return withPrefix("/message/list/"_L1, phone);
}
QString ApiConfig::messageUnreadCountPath(const QString& phone) {
    return withPrefix("/message/unread/count/"_L1, phone);
}
QString ApiConfig::customerServiceUnreadCountPath(const QString& phone) {
    return withPrefix("/customer_service/unread/count/"_L1, phone);
}
QString ApiConfig::customerServiceHistoryPath(const QString& phone) {
    return withPrefix("/customer_service/messages/"_L1, phone);
}
QString ApiConfig::customerServiceWsPath(const QString& phone) {
    return withPrefix("/ws/customer_service/"_L1, phone);
}
QString ApiConfig::messageWsPath(const QString& phone) {
    return withPrefix("/ws/message/"_L1, phone);
}
QString ApiConfig::rankingPath(const QString& phone) {
    return withPrefix("/ranking/"_L1, phone);
}
QString ApiConfig::rankingAuthorizationPath(const QString& phone) {
    return withPrefix("/ranking/authorization/"_L1, phone);
}
QString ApiConfig::thresholdListPath(const QString& phone) {
    return withPrefix("/threshold/list/"_L1, phone);
}
QString ApiConfig::gameOverviewPath(const QString& phone) {
    return withPrefix("/game/overview/"_L1, phone);
}
QString ApiConfig::gameTasksPath(const QString& phone) {
    return withPrefix("/game/tasks/"_L1, phone);
}
QString ApiConfig::gameAchievementsPath(const QString& phone) {
    return withPrefix("/game/achievements/"_L1, phone);
}
QString ApiConfig::gameWeeklyPath(const QString& phone) {
    return withPrefix("/game/weekly/"_L1, phone);
}
QString ApiConfig::ttsConfigPath(const QString& phone) {
    return withPrefix("/tts/config/"_L1, phone);
}
QString ApiConfig::aiBatchPath() {
    // Spells the prefix out instead of using kPrefix, so a change of the prefix must be made here
    // too.
    return QStringLiteral("/mosstally/ai/batch");
}

QString ApiConfig::resolveAvatarUrl(const QString& url) {
    if (url.isEmpty()) return QString();
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) return QString();
    // Kept percent-encoded: a decoded "%3F" would turn into "?" and cut the path short when the
    // result is parsed again.
    QString path = parsed.path(QUrl::FullyEncoded);
    // A relative address ("avatar/1.png") must not run into the port ("…:443avatar/1.png").
    if (!path.isEmpty() && !path.startsWith(u'/')) path.prepend(u'/');
    return baseUrl() + path;
}

QString ApiConfig::resolveAvatarUrlSafe(const QString& url) {
    QString text = url.trimmed();
    if (text.isEmpty()) return QString();
    const QString base = baseUrl();
    // An empty base would match anywhere in the text, so it counts as not found.
    const qsizetype last = base.isEmpty() ? -1 : text.lastIndexOf(base);
    if (last > 0) text = text.mid(last + base.size());
    return resolveAvatarUrl(text);
}
