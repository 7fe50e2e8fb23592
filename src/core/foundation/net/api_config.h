#pragma once

// Networking: the one HTTP client with session refresh, logging and the write guard's hook, the
// service's addresses and paths, the reply envelope, the upload content guard that names files by
// what they hold, and remote pictures, loaded from the service's own host only.

#include <QString>

// Where the service is: the base address, the WebSocket base derived from it, the endpoint paths
// that carry an argument, and the rule that keeps avatars on the service host. No state; the base
// address is read from AppSettings on every call.
class ApiConfig {
public:
    ApiConfig() = delete;

    // The service base address, e.g. "https://host:443"; never ends in "/".
    static QString baseUrl();
    // "wss://" + host and port of the base address when it is https, otherwise "ws://" + the same.
    static QString webSocketBaseUrl();

    // Each returns "/mosstally" + its segment + the argument as given (no trimming, no escaping).
    static QString recordListPath(const QString& phone);
    static QString recordStatsPath(const QString& phone);
    static QString recordCategoryStatsPath(const QString& phone);
    static QString recordEarliestPath(const QString& phone);
    static QString attachmentListPath(qint64 recordId);
    static QString attachmentListPath(const QString& recordId);
    static QString attachmentRefsPath(qint64 attachmentId);
    static QString attachmentRefsPath(const QString& attachmentId);
    static QString ledgerListPath(const QString& phone);
    static QString ledgerCurrentPath(const QString& phone);
    static QString categoryListPath(const QString& phone);
    static QString userInfoPath(const QString& phone);
    static QString checkPhoneRegisteredPath(const QString& phone);
    static QString messageListPath(const QString& phone);
    static QString messageUnreadCountPath(const QString& phone);
    static QString customerServiceUnreadCountPath(const QString& phone);
    static QString customerServiceHistoryPath(const QString& phone);
    // Both appended to webSocketBaseUrl(), not to baseUrl().
    static QString customerServiceWsPath(const QString& phone);
    static QString messageWsPath(const QString& phone);
    static QString rankingPath(const QString& phone);
    static QString rankingAuthorizationPath(const QString& phone);
    static QString thresholdListPath(const QString& phone);
    static QString gameOverviewPath(const QString& phone);
    static QString gameTasksPath(const QString& phone);
    static QString gameAchievementsPath(const QString& phone);
    static QString gameWeeklyPath(const QString& phone);
    static QString ttsConfigPath(const QString& phone);
    static QString aiBatchPath();

    // The base address followed by the path of `url`; scheme, host, port, query and fragment are
    // dropped so an avatar is only ever fetched from the service host. "" for an empty or
    // unparsable address.
    static QString resolveAvatarUrl(const QString& url);
    // resolveAvatarUrl after trimming and cutting away everything up to and including the last
    // copy of the base address when that copy does not stand at the very start (repairs a base
    // address prefixed twice or behind other text).
    static QString resolveAvatarUrlSafe(const QString& url);
};
