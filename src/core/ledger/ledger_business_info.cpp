/*
 * Reads, checks and saves the business name, address and opening year of one ledger. Reading goes
 * through the shared ledger list and picks the row with the wanted id; saving validates first and
 * then posts to its own path. Both give back a LedgerBusinessInfo that holds either the values or
 * a message for the user. The missing-items text builds on the read and on the joining helper at
 * the end.
 */
#include "core/ledger/ledger_business_info.h"

#include "base/clock.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_directory.h"

namespace {

const QString kBusinessInfoPath = QStringLiteral("/mosstally/ledger/business-info");
const QString kLedgerBusinessInfoNetworkFailure = QStringLiteral("网络连接失败，请检查网络后重试");
const QString kCheckAgain = QStringLiteral(
    "；请稍后重试，或先到「个人中心 → 服务 → 账本」核对本账本的个体户名称、经营地址与开业年份");

LedgerBusinessInfo failure(const QString& message) {
    return LedgerBusinessInfo{.ok = false, .message = message};
}

// The reply's "code" and "message" only: "success" does not count.
constexpr ServiceReadOptions kLedgerBusinessInfoReading{.missingCode = codes::kUnknown,
                                                        .successFlagCounts = false};

}  // namespace

bool LedgerBusinessInfo::complete() const {
    return !entityName.trimmed().isEmpty() && !address.trimmed().isEmpty() && openYear > 0;
}

// Outcomes are sorted in order: no usable reply gives the network message, a refusal gives the
// read-failed message, and an ok reply without a matching row means the ledger does not exist. The
// list read may be shared with other callers, but this reader does not ask for it to be noted in
// the store.
QCoro::Task<LedgerBusinessInfo> fetchLedgerBusinessInfo(QString phone, qint64 ledgerId) {
    const ServiceResult result =
        (co_await LedgerDirectory::read(phone, {.reading = kLedgerBusinessInfoReading, .noteInStore = false}))
            .result;
    // Null data is not counted as unreadable: it passes on as a list without rows and ends in the
    // message that the ledger does not exist.
    const bool listUnreadable = result.isOk() && !result.data.is_null() && !result.data.is_array();
    if (result.isFailed() || result.isUnreadable() || listUnreadable) {
        Logger::logError(
            QStringLiteral("读取账本个体户名称与经营地址失败"),
            {.error = listUnreadable ? QStringLiteral("账本列表的 data 不是数组") : result.error});
        co_return failure(kLedgerBusinessInfoNetworkFailure);
    }
    if (!result.isOk()) co_return failure(QStringLiteral("账本信息读取失败，请稍后重试"));
    if (result.data.is_array()) {
        for (const Json& entry : result.data) {
            // A row without a readable id yields an empty optional, which never equals ledgerId,
            // so it is skipped like a row of another ledger. The first match wins.
            if (!entry.is_object() || json::integerOfText(json::member(entry, "id")) != ledgerId) continue;
            co_return LedgerBusinessInfo{
                .ok = true,
                .entityName = json::text(entry, "entity_name").trimmed(),
                .address = json::text(entry, "address").trimmed(),
                .openYear = json::integerOfText(json::member(entry, "open_year")).value_or(0),
            };
        }
    }
    co_return failure(QStringLiteral("账本不存在或已删除"));
}

QCoro::Task<std::optional<QString>> ledgerBusinessInfoMissingMessage(QString phone, qint64 ledgerId) {
    const LedgerBusinessInfo info = co_await fetchLedgerBusinessInfo(std::move(phone), ledgerId);
    // A failed read must not pass for empty fields, so its own message is returned, with the
    // advice on where to check the ledger added.
    if (!info.ok) co_return info.message + kCheckAgain;
    if (info.complete()) co_return std::nullopt;
    // These three tests mirror complete(), so at least one item is listed whenever this point is
    // reached. With the address and year missing, the text names "经营地址与开业年份". A field added to
    // complete() needs its line here too, or the list could be empty.
    QStringList missing;
    if (info.entityName.trimmed().isEmpty()) missing << QStringLiteral("个体户名称");
    if (info.address.trimmed().isEmpty()) missing << QStringLiteral("经营地址");
    if (info.openYear < 1) missing << QStringLiteral("开业年份");
    co_return QStringLiteral("本账本还没有填写") + joinLedgerBusinessInfoItems(missing) +
        QStringLiteral("。请先到「个人中心 → 服务 → 账本」完善本账本信息，再回来建账。");
}

QCoro::Task<LedgerBusinessInfo> saveLedgerBusinessInfo(QString phone, qint64 ledgerId, QString entityName,
                                                       QString address, qint64 openYear) {
    // Trimming comes before the checks, so text of blanks only counts as empty, outer blanks don't
    // use up the length limits, and the trimmed values are what is sent and returned.
    entityName = entityName.trimmed();
    address = address.trimmed();
    if (entityName.isEmpty()) co_return failure(QStringLiteral("请填写个体户名称"));
    if (address.isEmpty()) co_return failure(QStringLiteral("请填写经营地址"));
    // Both ends are allowed: 1900 and the current year pass, 1899 and next year do not. The year
    // comes from Clock, the same source a caller's clock would have to agree with.
    if (openYear < 1900 || openYear > Clock::instance().now().date().year())
        co_return failure(QStringLiteral("开业年份不合法"));
    if (entityName.size() > 50) co_return failure(QStringLiteral("个体户名称不能超过 50 字"));
    if (address.size() > 100) co_return failure(QStringLiteral("经营地址不能超过 100 字"));

    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["entity_name"] = json::str(entityName);
    body["address"] = json::str(address);
    body["open_year"] = openYear;
    const ServiceResult result = co_await callService(ServiceMethod::post, kBusinessInfoPath, std::move(body),
                                                      {.reading = kLedgerBusinessInfoReading});
    // Has to come before the isOk test, which would otherwise treat a lost or unreadable reply as
    // a refusal and show the save-failed text instead of the network one.
    if (result.isFailed() || result.isUnreadable()) {
        Logger::logError(QStringLiteral("保存账本个体户名称与经营地址失败"), {.error = result.error});
        co_return failure(kLedgerBusinessInfoNetworkFailure);
    }
    if (!result.isOk()) {
        const QString message = result.message.trimmed();
        co_return failure(message.isEmpty() ? QStringLiteral("保存失败，请稍后重试") : message);
    }
    // Built from the values just sent; the list is not read again.
    co_return LedgerBusinessInfo{
        .ok = true, .entityName = entityName, .address = address, .openYear = openYear};
}

QString joinLedgerBusinessInfoItems(const QStringList& items) {
    if (items.isEmpty()) return QString();
    if (items.size() == 1) return items.first();
    // Three items A, B and C give "A、B与C"; for two, the joined part is A alone, giving "A与B".
    return items.mid(0, items.size() - 1).join(QStringLiteral("、")) + QStringLiteral("与") + items.last();
}
