/*
 * Carries the ledger settings screen's data both ways. On the way in, the list is fetched and each
 * entry parsed; a separate step merges the server rows into the preset ones, and small functions
 * derive a row's key, card lines and menu. On the way out, body builders feed one posting
 * coroutine that boils the reply down to done, refused or failed. Parsing throws FormatError,
 * which fetchLedgerRows turns into an empty optional, so its callers see no exception for a
 * malformed list.
 */
#include "core/ledger/ledger_settings.h"

#include "base/app_error.h"
#include "base/result_codes.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_directory.h"
#include "core/ledger/ledger_settings_wire.h"
#include "core/ledger/ledger_share.h"
#include "core/ledger/ledger_type_store.h"
#include "core/ui/failure_text.h"

#include <QHash>
#include <QSet>

namespace {

const QString kNone = QStringLiteral("------");

// The text form of a value parsed as a decimal integer.
QString ledgerSettingsTrimmedText(const Json& entry, const char* key) {
    // Only trims; no number is read here, so it serves the type, address and permission texts
    // alike.
    return json::text(entry, key).trimmed();
}

}  // namespace

Ledger ledgerFromJson(const Json& entry) {
    if (!entry.is_object()) throw FormatError(QStringLiteral("账本列表的条目不是对象"));
    Ledger row;
    row.ledgerId = json::integerOfText(json::member(entry, "id"));

    const Json& name = json::member(entry, "name");
    // The name is the merge key and, without a usable id, part of the identity key, so another
    // JSON type is refused rather than converted to text.
    if (!name.is_null() && !name.is_string()) throw FormatError(QStringLiteral("账本列表的 name 不是文本"));
    row.name = json::text(name);

    const Json& isSystem = json::member(entry, "is_system");
    if (!isSystem.is_null() && !isSystem.is_boolean())
        throw FormatError(QStringLiteral("账本列表的 is_system 不是布尔值"));
    row.isSystem = isSystem.is_boolean() && isSystem.get<bool>();

    const QString type = ledgerSettingsTrimmedText(entry, "ledger_type").toLower();
    // The type text decides first, so " Business " is a business ledger; any other or missing type
    // falls back on the name, and only the preset business name then gives business.
    if (type == u"business")
        row.type = LedgerKind::business;
    else if (type == u"personal")
        row.type = LedgerKind::personal;
    else
        row.type = row.name == ledger_names::kBusiness ? LedgerKind::business : LedgerKind::personal;

    row.entityName = ledgerSettingsTrimmedText(entry, "entity_name");
    row.address = ledgerSettingsTrimmedText(entry, "address");
    // An unreadable year becomes 0, which openYearText shows as the placeholder, so it does not
    // fail the entry the way a wrongly typed name does.
    row.openYear = json::integerOfText(json::member(entry, "open_year")).value_or(0);
    row.shareCount = json::integerOfText(json::member(entry, "share_count")).value_or(0);
    row.isShared = json::isTrue(entry, "is_shared");
    row.sharePermission = ledgerSettingsTrimmedText(entry, "share_permission");
    row.ownerPhoneMasked = ledgerSettingsTrimmedText(entry, "owner_phone_masked");
    row.ownerRemark = ledgerSettingsTrimmedText(entry, "owner_remark");
    return row;
}

Ledger Ledger::system(const QString& name, LedgerKind kind) {
    Ledger row;
    row.name = name;
    row.isSystem = true;
    row.type = kind;
    return row;
}

QString Ledger::identityKey() const {
    // The scope keeps an own ledger 5 and a shared ledger 5 apart. An id of 0 or less stays in
    // ledgerId but is no identity, so such a row is keyed by name, as in "local:name:A".
    const QString scope = isShared ? QStringLiteral("shared") : QStringLiteral("local");
    if (ledgerId && *ledgerId >= 1) return scope + u':' + QString::number(*ledgerId);
    return scope + QStringLiteral(":name:") + name;
}

QString Ledger::typeText() const {
    return isBusiness() ? QStringLiteral("经营账本") : QStringLiteral("私人账本");
}

QString Ledger::sourceText() const {
    if (isShared) return QStringLiteral("他人共享");
    return isSystem ? QStringLiteral("系统预置") : QStringLiteral("自定义");
}

QString Ledger::sharedFromText() const {
    return ledgerSharedFromText(ownerPhoneMasked, ownerRemark);
}

QString Ledger::sharePermissionText() const {
    return sharePermission.trimmed().toLower() == u"write" ? QStringLiteral("可写") : QStringLiteral("只读");
}

QString Ledger::entityNameText() const {
    const QString text = entityName.trimmed();
    return text.isEmpty() ? kNone : text;
}

QString Ledger::addressText() const {
    const QString text = address.trimmed();
    return text.isEmpty() ? kNone : text;
}

QString Ledger::openYearText() const {
    return openYear > 0 ? QString::number(openYear) : kNone;
}

QList<Ledger> systemLedgers() {
    return {Ledger::system(ledger_names::kAll, LedgerKind::personal),
            Ledger::system(ledger_names::kPersonal, LedgerKind::personal),
            Ledger::system(ledger_names::kBusiness, LedgerKind::business)};
}

QList<Ledger> ledgersFromListData(const Json& data) {
    if (data.is_null()) return {};
    if (!data.is_array()) throw FormatError(QStringLiteral("账本列表的 data 不是数组"));
    QList<Ledger> rows;
    rows.reserve(qsizetype(data.size()));
    for (const Json& entry : data) rows.append(ledgerFromJson(entry));
    return rows;
}

QList<Ledger> mergeWithSystemLedgers(const QList<Ledger>& serverRows) {
    QHash<QString, Ledger> ownByName;
    for (const Ledger& row : serverRows) {
        // insert replaces an earlier entry, so of two own rows with the same name the last one
        // fills the preset row. Shared rows stay out, or another user's ledger could lend its id
        // to a preset one.
        if (!row.isShared) ownByName.insert(row.name, row);
    }

    QList<Ledger> result = systemLedgers();
    QSet<QString> keys;
    QSet<QString> ownNames;
    for (Ledger& system : result) {
        if (const auto found = ownByName.constFind(system.name); found != ownByName.constEnd()) {
            system.ledgerId = found->ledgerId;
            // Only ever raises the kind: the preset business ledger stays business even when the
            // server row says personal.
            if (found->isBusiness()) system.type = LedgerKind::business;
            system.entityName = found->entityName;
            system.address = found->address;
            system.openYear = found->openYear;
            system.shareCount = found->shareCount;
        }
        // The key must be taken after the id is copied: with id 12 it is "local:12", which also
        // blocks a later own row with that id under another name.
        keys.insert(system.identityKey());
        ownNames.insert(system.name);
    }

    for (const Ledger& row : serverRows) {
        // An own row with a preset name was already folded in above, and an own row flagged as
        // system is dropped whatever its name. Shared rows skip this test, so one named like a
        // preset ledger keeps its own line.
        if (!row.isShared && (row.isSystem || ownNames.contains(row.name))) continue;
        const QString key = row.identityKey();
        if (keys.contains(key)) continue;
        keys.insert(key);
        // Only own names are recorded, so a shared row never hides an own row of the same name
        // that follows it.
        if (!row.isShared) ownNames.insert(row.name);
        result.append(row);
    }
    return result;
}

bool isCurrentLedger(const Ledger& row, const CurrentLedgerRef& current, const QList<Ledger>& list) {
    // An empty row id never equals a set one, so rows without an id cannot match here; the shared
    // flag settles the case of an own and a shared ledger with the same id.
    if (current.id && *current.id >= 1) return row.ledgerId == current.id && row.isShared == current.isShared;
    if (row.name != current.name) return false;
    if (!row.isShared) return true;
    // With no id to go by, an own ledger of that name wins over a shared one, so the two are not
    // both marked current. This is why the full list is needed, not just the row.
    for (const Ledger& other : list) {
        if (!other.isShared && other.name == row.name) return false;
    }
    return true;
}

QStringList ledgerCardLines(const Ledger& row) {
    QStringList lines{QStringLiteral("账本来源：") + row.sourceText(),
                      QStringLiteral("账本属性：") + row.typeText()};
    if (row.name == ledger_names::kAll)
        lines << QStringLiteral(
            "包含范围：本账号自己创建的账本，不含他人共享给你的账本（请在账本设置页切换到要查看的共享账本）");
    if (row.shareCount > 0) lines << QStringLiteral("已共享给 %1 人").arg(row.shareCount);
    if (row.isShared)
        lines << QStringLiteral("共享自 ") + row.sharedFromText() + QStringLiteral(" · ") +
                     row.sharePermissionText();
    if (row.isBusiness()) {
        lines << QStringLiteral("个体户名称：") + row.entityNameText()
              << QStringLiteral("经营地址：") + row.addressText()
              << QStringLiteral("开业年份：") + row.openYearText();
    }
    return lines;
}

QList<LedgerMenuEntry> ledgerMenuEntries(const Ledger& row) {
    QList<LedgerMenuEntry> entries{{QStringLiteral("share"), QStringLiteral("共享账本")}};
    if (row.isShared) entries.append({QStringLiteral("owner_remark"), QStringLiteral("设置作者备注名")});
    if (row.isBusiness())
        entries.append(
            {QStringLiteral("business_info"), QStringLiteral("设置个体户名称、经营地址与开业年份")});
    if (!row.isSystem && !row.isShared) {
        entries.append({QStringLiteral("rename"), QStringLiteral("重命名")});
        entries.append({QStringLiteral("delete"), QStringLiteral("删除"), true});
    }
    return entries;
}

bool isValidOpenYear(const QString& text, int currentYear) {
    bool ok = false;
    // Text that is not a whole number leaves ok false, empty text included. With currentYear 2024,
    // "1900" and "2024" pass and "1899" and "2025" do not.
    const qint64 year = text.toLongLong(&ok, 10);
    return ok && year >= 1900 && year <= currentYear;
}

QCoro::Task<std::optional<QList<Ledger>>> fetchLedgerRows(QString phone) {
    const ServiceResult result =
        (co_await LedgerDirectory::read(
             phone,
             {.reading = {.codeForm = CodeForm::integerOnly, .strictCode = true, .successFlagCounts = false},
              .sharing = LedgerListSharing::fresh}))
            .result;
    // An empty optional means failure, while null data on a good reply gives a set but empty list,
    // so a caller can tell no ledgers from no usable answer.
    if (!result.isOk()) co_return std::nullopt;
    try {
        co_return ledgersFromListData(result.data);
    } catch (const FormatError&) {
        co_return std::nullopt;
    }
}

Json ledgerAddBody(const QString& phone, const LedgerAddInput& input) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["name"] = json::str(input.name);
    body["ledger_type"] = json::str(ledgerKindText(input.kind));
    if (input.kind == LedgerKind::business) {
        body["entity_name"] = json::str(input.entityName);
        body["address"] = json::str(input.address);
        body["open_year"] = json::str(input.openYear);
    }
    return body;
}

Json ledgerRenameBody(const QString& phone, const QString& oldName, const QString& newName) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["old_name"] = json::str(oldName);
    body["new_name"] = json::str(newName);
    return body;
}

Json ledgerDeleteBody(const QString& phone, const QString& name) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["name"] = json::str(name);
    return body;
}

Json ledgerOwnerRemarkBody(const QString& phone, qint64 ledgerId, const QString& remark) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["remark"] = json::str(remark);
    return body;
}

QCoro::Task<LedgerChangeReply> postLedgerChange(QString path, Json body) {
    // A reply without a code is read as codes::kUnknown and so ends as refused with that code's
    // text, not as failed.
    const ServiceResult result = co_await callService(ServiceMethod::post, path, std::move(body),
                                                      {.reading = {.missingCode = codes::kUnknown,
                                                                   .codeForm = CodeForm::integerOnly,
                                                                   .strictCode = true,
                                                                   .successFlagCounts = false}});
    if (result.isOk()) co_return LedgerChangeReply{LedgerChangeReply::Kind::done, {}};
    if (result.isRefused())
        co_return LedgerChangeReply{LedgerChangeReply::Kind::refused, refusalCodeText(result.code)};
    co_return LedgerChangeReply{};
}

// Coroutine arguments are taken by value so the texts live in the coroutine's frame until the
// reply arrives, even if the caller's copies are gone.
QCoro::Task<LedgerChangeReply> addLedger(QString phone, LedgerAddInput input) {
    co_return co_await postLedgerChange(ledger_paths::kAdd, ledgerAddBody(phone, input));
}

QCoro::Task<LedgerChangeReply> renameLedger(QString phone, QString oldName, QString newName) {
    co_return co_await postLedgerChange(ledger_paths::kRename, ledgerRenameBody(phone, oldName, newName));
}

QCoro::Task<LedgerChangeReply> deleteLedger(QString phone, QString name) {
    co_return co_await postLedgerChange(ledger_paths::kDelete, ledgerDeleteBody(phone, name));
}

QCoro::Task<LedgerChangeReply> setLedgerOwnerRemark(QString phone, qint64 ledgerId, QString remark) {
    co_return co_await postLedgerChange(ledger_paths::kOwnerRemark,
                                        ledgerOwnerRemarkBody(phone, ledgerId, remark));
}
