// Archive handovers: the registration with its receipt (a PDF behind a one-time link), the list of
// past handovers, and a receipt made again for one of them.

#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "service/acct/engine/handover_rules.h"
#include "service/acct/engine/year_end_rules.h"
#include "service/acct/export/report_pdf.h"
#include "service/acct/routes/acct_archive_records.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/routes/long_work.h"
#include "service/acct/store/archive_store.h"
#include "service/acct/store/handover_store.h"
#include "service/server/artefacts.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QFile>

namespace accounting::routes {

namespace {

// A key the request leaves out and one holding only blanks both come back as empty text, so the
// form rules meet one kind of missing value.
QString optionalText(const Request& request, const char* key) {
    return validate::optionalString(request, key).value_or(QString()).trimmed();
}

// Checks only the shape of archive_ids. An empty array passes and gives an empty list; whether the
// ids exist is settled later, in archiveHandover.
QList<qint64> archiveIds(const Request& request) {
    const Json& ids = json::member(request.body(), "archive_ids");
    if (!ids.is_array()) validate::malformed();
    QList<qint64> out;
    for (const Json& id : ids) {
        // One element of the wrong type turns the whole request away: "12" as text or 12.5 is
        // malformed, not skipped or rounded.
        if (!id.is_number_integer()) validate::malformed();
        out.append(id.get<qint64>());
    }
    return out;
}

// The date is derived from the handover's year alone, so 2024-01-02 and 2024-12-31 give the same
// result. It is worked out on each listing from handoverDate, which must be in yyyy-MM-dd form.
QString keepUntilOf(const store::HandoverRow& row) {
    return archiveKeepUntil(kArchiveHandover,
                            QDate::fromString(row.handoverDate, QStringLiteral("yyyy-MM-dd")).year());
}

QString fileNameOf(const QString& receiptNo) {
    return QStringLiteral("会计档案移交清册_") + receiptNo + QStringLiteral(".pdf");
}

// Builds the receipt from the stored row plus the archive records as they read now. The first
// receipt and one made again both come through here, so a later change to a record's title or
// keep-until date shows in the new one.
report_pdf::Document receiptOf(Database& db, qint64 ledgerId, const store::HandoverRow& row) {
    report_pdf::Document document;
    document.title = QStringLiteral("会计档案移交清册 ") + row.receiptNo;
    document.cover.heading = QStringLiteral("会计档案移交清册");
    document.cover.fields = {
        {QStringLiteral("清册编号"), row.receiptNo},
        {QStringLiteral("移交日期"), row.handoverDate},
        {QStringLiteral("移交人"), row.handoverPerson},
        {QStringLiteral("接收人"), row.receiver},
        {QStringLiteral("监督人"), row.supervisor},
        {QStringLiteral("移交单位"), row.handoverUnit},
        {QStringLiteral("接收单位"), row.receiverUnit},
        {QStringLiteral("备注"), row.remark},
        {QStringLiteral("移交档案"), QStringLiteral("%1 份").arg(row.archiveIds.size())},
    };
    document.cover.signatures = {QStringLiteral("移交人"), QStringLiteral("接收人"),
                                 QStringLiteral("监督人")};
    report_pdf::Table table;
    table.title = QStringLiteral("移交档案清单");
    table.subtitle = QStringLiteral("清册编号：") + row.receiptNo;
    // The headings, alignments, widths and the cells of each row are parallel lists of four. A
    // column added to one has to be added to the others at the same place.
    table.headings = {QStringLiteral("序号"), QStringLiteral("档案名称"), QStringLiteral("类别"),
                      QStringLiteral("保管至")};
    table.rightAligned = {false, false, false, false};
    table.widths = {1, 5, 5, 3};
    int n = 0;
    for (const qint64 id : row.archiveIds) {
        const std::optional<store::ArchiveRecordRow> record = store::archiveRecordOf(db, ledgerId, id);
        // A record that is not found is passed over before n moves on, so the rows stay numbered
        // 1, 2, 3 without a gap. The cover still counts every id stored with the handover.
        if (!record) continue;
        // A year of 9999 marks a record kept for ever: "9999-12-31" prints as 永久, while
        // "2034-12-31" prints unchanged.
        const QString keep =
            record->keepUntil.startsWith(u"9999") ? QStringLiteral("永久") : record->keepUntil;
        table.rows.push_back({QString::number(++n), record->title, archiveKindText(record->kind), keep});
        // One flag goes in for each row, keeping totals as long as rows; no line of this table is
        // a total.
        table.totals.push_back(false);
    }
    document.tables.push_back(std::move(table));
    return document;
}

// Renders the receipt within the request and issues its link: {receipt_no, download_url,
// file_name}; download_url is "" when the file could not be made, or the caller holds their share of
// long work already (the handover stands either way).
Json receiptReply(ServiceContext& ctx, const Request& request, qint64 ledgerId,
                  const store::HandoverRow& row) {
    const QString fileName = fileNameOf(row.receiptNo);
    Json data = Json::object();
    data["receipt_no"] = json::str(row.receiptNo);
    // Set before any early exit, so a reply without a file still carries the field.
    data["download_url"] = "";
    data["file_name"] = json::str(fileName);
    // The share is held in a local until the function returns, so it covers the whole rendering.
    // Without one nothing is rendered and no link is issued.
    const std::optional<JobRunner::Share> share = tryWorkShare(ctx, request);
    if (!share) return data;
    // The file and its link take the same expiry moment, so neither is issued to outlast the
    // other.
    const QDateTime expires = Clock::instance().now().addSecs(kDownloadLifetimeSecs);
    try {
        const report_pdf::Document document = receiptOf(ctx.db, ledgerId, row);
        // The callback writes the PDF and reports whether rendering gave a result. When no id
        // comes back there is nothing to link to, and download_url stays empty.
        const std::optional<qint64> id =
            artefacts::create(ctx.db, ctx.dataDir,
                              {request.caller().userId, ledgerId, QStringLiteral("receipt"), fileName,
                               QByteArrayLiteral("application/pdf"), expires},
                              [&](QFile& file) { return report_pdf::render(document, file).has_value(); });
        if (id)
            data["download_url"] = json::str(kDownloadPrefix + artefacts::issueLink(ctx.db, *id, expires));
    } catch (const std::exception& error) {
        // The error is logged and goes no further. In archiveHandover the handover is already
        // committed by now, and an error reply would make it look as if it had not been
        // registered.
        Logger::logError(QStringLiteral("移交清册生成失败"),
                         {.error = QString::fromUtf8(error.what()), .logger = log_names::kService});
    }
    return data;
}

// Gathers the fields without judging them; archiveHandover passes the form to handoverFormProblem
// before anything is stored.
HandoverForm handoverFormOf(const Request& request) {
    HandoverForm form;
    form.handoverDate = optionalText(request, "handover_date");
    form.handoverPerson = optionalText(request, "handover_person");
    form.receiver = optionalText(request, "receiver");
    form.supervisor = optionalText(request, "supervisor");
    form.handoverUnit = optionalText(request, "handover_unit");
    form.receiverUnit = optionalText(request, "receiver_unit");
    form.remark = optionalText(request, "remark");
    form.archiveIds = archiveIds(request);
    return form;
}

// Stores the handover of the form under the next receipt number of `today` with the year's
// handover archive record; its row.
store::HandoverRow storeHandover(Database& db, qint64 ledgerId, const HandoverForm& form, QDate today) {
    // Must run inside the caller's transaction: the number taken, the handover and the archive
    // record belong together, and a failure between them must leave none behind.
    store::HandoverRow row;
    // The prefix comes from the day of registration, not from the handover date: on 5 March 2024
    // it is "YJ20240305-".
    const QString prefix = QStringLiteral("YJ") + today.toString(QStringLiteral("yyyyMMdd")) + u'-';
    // The store's figure for this ledger and prefix plus one gives the running number, so a figure
    // of 2 leads to number 3.
    row.receiptNo = handoverReceiptNumber(today, store::receiptsWithPrefix(db, ledgerId, prefix) + 1);
    row.handoverDate = form.handoverDate;
    row.handoverPerson = form.handoverPerson;
    row.receiver = form.receiver;
    row.supervisor = form.supervisor;
    row.handoverUnit = form.handoverUnit;
    row.receiverUnit = form.receiverUnit;
    row.remark = form.remark;
    row.createdAt = nowText();
    row.archiveIds = form.archiveIds;
    // The new id is kept in the row because the audit entry names the handover by it.
    row.id = store::insertHandover(db, ledgerId, row);
    // The archive record goes under the year of the handover date. A handover dated 2023-12-30 but
    // registered on 2024-01-02 has a 2024 receipt number and a 2023 archive record.
    keepArchiveRecord(db, ledgerId, kArchiveHandover,
                      QDate::fromString(form.handoverDate, QStringLiteral("yyyy-MM-dd")).year());
    return row;
}

}  // namespace

// Registers a handover of archive records of this ledger; data {receipt_no, download_url,
// file_name}.
Reply archiveHandover(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const HandoverForm form = handoverFormOf(request);
    // Read once, so the form check and the receipt number use the same day even when the request
    // runs across midnight.
    const QDate today = Clock::instance().now().date();
    // The form is judged before the transaction opens, as this needs nothing from the database.
    if (const std::optional<QString> problem = handoverFormProblem(form, today))
        refuse(Reply::fail(codes::kInvalidInput, 200, *problem));

    Database::Transaction transaction(ctx.db);
    requireEnabled(ctx.db, ledgerId);
    for (const qint64 id : form.archiveIds) {
        const std::optional<store::ArchiveRecordRow> record = store::archiveRecordOf(ctx.db, ledgerId, id);
        // A destroyed record gets the same answer as an unknown one. A single such id refuses the
        // whole handover, before anything of it is written.
        if (!record || record->status == kArchiveDestroyed) refuse(codes::kNotFound);
    }
    const store::HandoverRow row = storeHandover(ctx.db, ledgerId, form, today);
    // Written before the commit, so the handover and its audit entry are stored together or not at
    // all.
    audit(ctx.db, request, ledgerId, QStringLiteral("ARCHIVE_HANDOVER"), QStringLiteral("archive_handover"),
          QString::number(row.id),
          AuditDetail()
              .add(QStringLiteral("receipt_no"), row.receiptNo)
              .add(QStringLiteral("count"), qint64(row.archiveIds.size())));
    // The commit comes before the receipt is rendered. The slow PDF work then holds no transaction
    // open, and a failure there cannot undo the handover.
    transaction.commit();
    return Reply::ok(receiptReply(ctx, request, ledgerId, row));
}

// data {list}: the ledger's handovers, newest first.
Reply archiveHandovers(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireEnabled(ctx.db, ledgerId);
    Json list = Json::array();
    // The order is the one the store returns; nothing is sorted here.
    for (const store::HandoverRow& row : store::handoversOf(ctx.db, ledgerId)) {
        Json item = Json::object();
        item["id"] = row.id;
        item["receipt_no"] = json::str(row.receiptNo);
        item["handover_date"] = json::str(row.handoverDate);
        item["handover_person"] = json::str(row.handoverPerson);
        item["receiver"] = json::str(row.receiver);
        item["supervisor"] = json::str(row.supervisor);
        item["handover_unit"] = json::str(row.handoverUnit);
        item["receiver_unit"] = json::str(row.receiverUnit);
        item["remark"] = json::str(row.remark);
        item["archive_count"] = row.archiveIds.size();
        item["keep_until"] = json::str(keepUntilOf(row));
        list.push_back(std::move(item));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

// A new receipt file and link for a handover of this ledger; nothing else changes.
Reply regenerateHandoverReceipt(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    // The id is looked up together with the ledger, so a handover is found only under the ledger
    // of the request.
    const qint64 handoverId = validate::integer(request, "handover_id");
    requireEnabled(ctx.db, ledgerId);
    const std::optional<store::HandoverRow> row = store::handoverOf(ctx.db, ledgerId, handoverId);
    if (!row) refuse(codes::kNotFound);
    // The stored row goes in unchanged, so the new file has the same receipt number and file name
    // as before. An empty download_url is possible here too and still comes in an ok reply.
    return Reply::ok(receiptReply(ctx, request, ledgerId, *row));
}

}  // namespace accounting::routes
