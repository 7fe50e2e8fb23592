/*
 * Serves two requests for a ledger's tax period: the tax summary, kept as display rows, and the
 * archive export, whose downloadable items go straight to the caller. The setters store the new
 * period first and then start load(), which reads it from the members; generation_ lets only the
 * latest read change rows_ and error_. In archive-only mode the setters start no summary read and
 * the month stays unset. The free functions turn reply JSON into the typed rows and items.
 */
#include "core/acct/reports/acct_tax_export.h"
#include "core/acct/reports/acct_tax_export_wire.h"

#include "base/life_guard.h"
#include "base/money.h"
#include "base/spawn.h"
#include "core/acct/acct_service.h"
#include "core/acct/acct_text.h"
#include "core/acct/acct_text_json.h"

#include <cmath>

QString acctTaxExportGroupOf(const QString& item) {
    if (item.startsWith(u"VAT_")) return QStringLiteral("增值税口径");
    if (item.startsWith(u"IT_")) return QStringLiteral("经营所得口径");
    return QStringLiteral("其他");
}

namespace {

QString itemOf(const Json& row) { return json::text(json::member(row, "item")).trimmed(); }

}  // namespace

AcctTaxExportDivider acctTaxExportDividerAbove(const Json& rows, int index) {
    if (!rows.is_array() || index <= 0 || size_t(index) >= rows.size()) return AcctTaxExportDivider::none;
    const QString previous = itemOf(rows[size_t(index - 1)]);
    // The group change is tested before the subgroup, so a row of another group after IT_OPERATING
    // gets the group divider. For example, the items VAT_A, IT_OPERATING, IT_B give none, group,
    // subgroup.
    if (acctTaxExportGroupOf(itemOf(rows[size_t(index)])) != acctTaxExportGroupOf(previous))
        return AcctTaxExportDivider::group;
    if (previous == u"IT_OPERATING") return AcctTaxExportDivider::subgroup;
    return AcctTaxExportDivider::thin;
}

QString acctTaxExportRowItem(const Json& row) { return itemOf(row); }

QString acctTaxExportRowTitle(const Json& row) {
    const QString title = json::text(json::member(row, "title"));
    // A title that is present but empty stays empty; only an absent or null one falls back to the
    // item. The contains test must precede row["title"], because a const lookup needs an existing
    // key.
    if (!title.isEmpty() || (row.is_object() && row.contains("title") && !row["title"].is_null())) return title;
    return json::text(json::member(row, "item"));
}

QString acctTaxExportRowNote(const Json& row) { return acctUserFacingText(json::member(row, "note")).trimmed(); }

QString acctTaxExportRowAmount(const Json& row) { return json::text(json::member(row, "amount")); }

QList<AcctTaxExportRow> acctTaxExportRowsOf(const Json& rows) {
    QList<AcctTaxExportRow> out;
    if (!rows.is_array()) return out;
    for (int i = 0; i < int(rows.size()); ++i) {
        const Json& row = rows[size_t(i)];
        // Every element yields a row, even one that is no object, so positions match the source
        // list and each divider describes the row really shown above.
        out.append({acctTaxExportRowItem(row), acctTaxExportRowTitle(row), acctTaxExportRowNote(row),
                    acctTaxExportRowAmount(row), acctTaxExportDividerAbove(rows, i)});
    }
    return out;
}

QString acctArchiveSizeText(const Json& value) {
    double size = 0;
    if (value.is_number()) {
        size = value.get<double>();
    } else {
        bool ok = false;
        size = json::text(value).trimmed().toDouble(&ok);
        if (!ok) return QString();
    }
    // An unknown, zero or negative size gives no text instead of a misleading "0 B".
    if (!std::isfinite(size) || size <= 0) return QString();
    // Units are powers of 1024: 1572864 gives "1.5 MB", 2048 gives "2 KB" and 500 gives "500 B".
    if (size >= 1048576) return formatFixed(size / 1048576, 1) + QStringLiteral(" MB");
    if (size >= 1024) return formatFixed(size / 1024, 0) + QStringLiteral(" KB");
    return QString::number(qint64(size)) + QStringLiteral(" B");
}

QList<AcctArchiveItem> acctArchiveItemsOf(const Json& items, int year) {
    QList<AcctArchiveItem> out;
    if (!items.is_array()) return out;
    for (const Json& entry : items) {
        if (!entry.is_object()) continue;
        const QString url = json::text(json::member(entry, "download_url")).trimmed();
        // Without a link there is nothing to download, so the entry is left out.
        if (url.isEmpty()) continue;
        AcctArchiveItem item;
        item.key = json::text(json::member(entry, "key")).trimmed();
        // Numbered by the items kept, not by the position in the reply: if the first entry was
        // skipped, a second one without a key becomes ITEM_1.
        if (item.key.isEmpty()) item.key = QStringLiteral("ITEM_") + QString::number(out.size() + 1);
        item.title = json::text(json::member(entry, "title")).trimmed();
        if (item.title.isEmpty()) item.title = QStringLiteral("归档文件");
        item.fileName = json::text(json::member(entry, "file_name")).trimmed();
        if (item.fileName.isEmpty()) item.fileName = QStringLiteral("归档文件_") + QString::number(year);
        item.downloadUrl = url;
        item.sizeText = acctArchiveSizeText(json::member(entry, "file_size"));
        out.append(item);
    }
    return out;
}

// Matches the key exactly, including case; other keys, such as the generated ITEM_ ones, get the
// plain file icon.
QString acctArchiveIconOf(const QString& key) {
    if (key == u"PACKAGE") return QStringLiteral("folder_zip");
    if (key == u"REPORT_PDF") return QStringLiteral("picture_as_pdf");
    if (key == u"LEDGER_XLSX") return QStringLiteral("table_chart");
    if (key == u"MANIFEST_TXT") return QStringLiteral("description");
    if (key == u"OTHER_DOCS") return QStringLiteral("account_balance");
    return QStringLiteral("insert_drive_file");
}

// loading_ starts true only where a summary is expected. The constructor starts no read, so it
// stays true until the first load() ends; in archive-only mode the setters start none that could
// clear it.
AcctTaxExportController::AcctTaxExportController(QString phone, qint64 ledgerId, bool archiveOnly, int year,
                                                 std::optional<int> month, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      archiveOnly_(archiveOnly),
      year_(year),
      month_(archiveOnly ? std::nullopt : month),
      loading_(!archiveOnly) {}

void AcctTaxExportController::setYear(int year) {
    year_ = year;
    // Emitted here too because in archive-only mode no load() follows to announce the new year.
    emit changed();
    if (!archiveOnly_) spawn(load(), this, [] {});
}

void AcctTaxExportController::setMonth(std::optional<int> month) {
    if (archiveOnly_) return;
    month_ = month;
    emit changed();
    spawn(load(), this, [] {});
}

QCoro::Task<> AcctTaxExportController::load() {
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    // rows_ is left alone here, so the previous period's rows remain until the reply replaces or
    // clears them.
    loading_ = true;
    emit changed();
    const AcctResult result = co_await AcctService::taxSummary(phone_, ledgerId_, month_, year_);
    // Outside archive-only mode each setter starts a new load(), so the counter alone reveals a
    // reply for an outdated year or month.
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    if (result.success()) {
        error_.clear();
        rows_ = acctTaxExportRowsOf(result.list());
    } else {
        error_ = result.message();
        rows_.clear();
    }
    emit changed();
}

QCoro::Task<AcctTaxExportController::ExportOutcome> AcctTaxExportController::exportPackage() {
    auto alive = lifeGuard(this);
    // Copied because the selection may change during the export; fallback file names must carry
    // the year that was requested.
    const int year = year_;
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["year"] = year;
    // With no month selected the key is omitted altogether, not sent as null.
    if (month_ && !archiveOnly_) body["month"] = *month_;
    const AcctResult result = co_await AcctService::archiveExport(std::move(body));
    // An empty outcome, with neither items nor text, means that the controller was destroyed
    // meanwhile.
    if (!alive) co_return {};
    if (!result.success()) co_return {{}, QStringLiteral("导出失败：") + result.message()};
    QList<AcctArchiveItem> items = acctArchiveItemsOf(json::member(result.data(), "items"), year);
    // The export can succeed while no entry has a link; the caller then gets a message rather than
    // an empty list without explanation.
    if (items.isEmpty())
        co_return {{}, QStringLiteral("归档包已生成，但暂时无法获取可下载的文件，请稍后重试或联系客服")};
    co_return {std::move(items), QString()};
}
