/*
 * Runs the data export on the event loop: pages of records are read first, then their attachment
 * lists, then the files, and the gathered input goes to a worker thread that builds the archive. A
 * cancelled run ends with an empty outcome, and downloads made by then are removed. The building
 * is forwarded to a module library loaded on first use, which in turn uses the name, width, field
 * and totals helpers defined here. Saving copies the finished archive to its destination and
 * removes the temporary one.
 */
#include "core/profile/export_archive.h"
#include "core/ledger/ledger_record_query_wire.h"
#include "core/profile/export_archive_worker.h"
#include "core/profile/export_fields.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/money.h"
#include "base/result_codes.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_record_query.h"
#include "platform/module_library.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// With kExportMaxPages this sets the ceiling at 200 × 500 = 100,000 records. The notice in
// buildExportArchive spells that number out as text, so it has to change along with either
// constant.
constexpr int kExportArchivePageSize = 500;
constexpr int kListLimit = 6;
constexpr int kDownloadLimit = 4;

// The ASCII test is needed because isLetterOrNumber also accepts letters such as 图. "jpg" and
// "mp4" pass; "图" and "a b" do not.
bool asciiAlnum(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.unicode() > 0x7F || !c.isLetterOrNumber()) return false;
    return true;
}

// The extension of `name` by the rule of attachmentNameWithExt, or "".
QString exportArchiveExtensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first or last place gives no extension: ".jpg" and "scan." have none, while
    // "a.tar.gz" gives "gz".
    if (dot <= 0 || dot >= name.size() - 1) return QString();
    const QString ext = name.mid(dot + 1);
    return asciiAlnum(ext) ? ext : QString();
}

}  // namespace

namespace export_fields {

QString textOf(const Json& record, const char* key, const QString& fallback) {
    const Json& value = json::member(record, key);
    // An empty text in the record is a value of its own and does not turn into the fallback.
    if (value.is_null()) return fallback;
    if (!value.is_string()) throw FormatError(u"%1 不是文本"_s.arg(QLatin1String(key)));
    return json::toQ(value.get<std::string>());
}

bool flagOf(const Json& record, const char* key, bool fallback) {
    const Json& value = json::member(record, key);
    if (value.is_null()) return fallback;
    if (!value.is_boolean()) throw FormatError(u"%1 不是布尔值"_s.arg(QLatin1String(key)));
    return value.get<bool>();
}

std::optional<qint64> idOf(const Json& record) {
    const Json& value = json::member(record, "id");
    if (value.is_null()) return std::nullopt;
    // Nothing is converted: 5.0 and "5" both fail, since the id later serves as the key that joins
    // records to their attachments.
    if (!value.is_number_integer()) throw FormatError(u"id 不是整数"_s);
    return value.get<qint64>();
}

}  // namespace export_fields

int exportDisplayWidth(const QString& text) {
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        uint point = c.unicode();
        // A surrogate pair is joined and its second half skipped, so a character such as U+20000
        // is measured once; it lies outside the wide ranges and adds 1.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        // "账单A1" comes to 2 + 2 + 1 + 1 = 6.
        const bool wide = (point >= 0x2E80 && point <= 0x9FFF) || (point >= 0x3000 && point <= 0x303F) ||
                          (point >= 0xFF00 && point <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

QString attachmentNameWithExt(const QString& name, const QString& filePath) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QString();
    // The name's own ending wins over the file's: "v1.2" counts as having the extension "2" and
    // stays as it is, while "receipt" with the path "/x/a.pdf" becomes "receipt.pdf".
    if (!exportArchiveExtensionOf(trimmed).isEmpty()) return trimmed;
    // Without a slash lastIndexOf gives -1, and -1 + 1 = 0 takes the whole path as the last
    // segment.
    const QString last = filePath.mid(filePath.lastIndexOf(u'/') + 1);
    const QString ext = exportArchiveExtensionOf(last);
    return ext.isEmpty() ? trimmed : trimmed + u'.' + ext;
}

QString safeExportNamePart(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool bad = c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control;
        out.append(bad ? QChar(u'_') : c);
    }
    // Works on the text already replaced above and stops at the first character that is neither a
    // dot nor a blank: "../a" is ".._a" by now and ends as "___a". Dots further in stay, so
    // extensions survive.
    for (qsizetype i = 0; i < out.size() && (out[i] == u'.' || out[i].isSpace()); ++i) out[i] = u'_';
    return out.isEmpty() ? u"_"_s : out;
}

QList<QPair<QString, QString>> exportRecordQuery(QDate start, QDate end, const QString& ledgerName,
                                                 std::optional<qint64> ledgerId,
                                                 const QString& postingFilter) {
    QList<QPair<QString, QString>> query{{u"start"_s, start.toString(u"yyyy-MM-dd"_s)},
                                         {u"end"_s, end.toString(u"yyyy-MM-dd"_s)}};
    query += ledgerRecordQueryParams(ledgerId.has_value(), ledgerId, ledgerName);
    // A filter that is neither of these two texts adds no parameter, which leaves the posting
    // state open.
    if (postingFilter == u"入账") query.append({u"is_posted"_s, u"true"_s});
    if (postingFilter == u"未入账") query.append({u"is_posted"_s, u"false"_s});
    return query;
}

ExportColumnWidths exportColumnWidths(const QStringList& attachmentLines, const QStringList& descriptions,
                                      const QStringList& dates) {
    int attachments = exportDisplayWidth(u"附件"_s);
    for (const QString& line : attachmentLines) attachments = std::max(attachments, exportDisplayWidth(line));
    int description = exportDisplayWidth(u"描述"_s);
    for (const QString& text : descriptions)
        for (const QString& line : text.split(u'\n'))
            description = std::max(description, exportDisplayWidth(line));
    int date = exportDisplayWidth(u"日期"_s);
    for (const QString& text : dates) date = std::max(date, exportDisplayWidth(text));
    // A description line of width 60 gives 63 and is held at 50; the date "2024-05-01" gives 10 +
    // 3 = 13; with no dates the heading alone gives 4 + 3 = 7, raised to 10.
    return {std::min(50, std::max(12, attachments + 3)), std::min(50, std::max(12, description + 3)),
            std::min(20, std::max(10, date + 3))};
}

QStringList exportTotalsTexts(const QList<Json>& records) {
    Money income;
    Money expense;
    for (const Json& record : records) {
        // Entries that are not objects are passed over here and in buildArchiveFile alike, so the
        // totals cover the same records as the rows.
        if (!record.is_object()) continue;
        const Json& amount = json::member(record, "amount");
        Money value;
        if (!amount.is_null()) {
            const std::optional<Money> read = amount.is_number() ? Money::fromJson(amount) : std::nullopt;
            if (!read) throw FormatError(u"amount 不是数字"_s);
            value = *read;
        }
        // A record without the flag counts as an expense, the same default that the type column of
        // the workbook uses; the two must stay equal for the totals to match the rows.
        if (export_fields::flagOf(record, "is_expense", true))
            expense += value;
        else
            income += value;
    }
    const Money balance = income - expense;
    return {u"总收入："_s + formatFixed(income, 2), u"总支出："_s + formatFixed(expense, 2),
            u"结余："_s + (balance > Money() ? u"+"_s : QString()) + formatFixed(balance, 2)};
}


namespace {

// The writer of the library beside this one (libmoss_export), loaded on the first export:
// libxlsxwriter and libzip stay out of the process until then. Never unloaded.
template <typename Function>
Function exportWriter(const char* symbol) {
    // The cast is unchecked: Function has to match the signature of the extern "C" function that
    // `symbol` names, and the compiler cannot notice a mismatch.
    return reinterpret_cast<Function>(resolveModuleSymbol(u"libmoss_export.so"_s, symbol));
}

}  // namespace

QByteArray injectFreezePane(const QByteArray& workbook) {
    using Inject = void (*)(const QByteArray*, QByteArray*);
    // The lookup runs once and its result is kept, a null one too, so a failed lookup is not tried
    // again here while the process runs.
    static const Inject inject = exportWriter<Inject>("mossInjectFreezePane");
    if (!inject) return workbook;
    QByteArray result;
    inject(&workbook, &result);
    return result;
}

std::optional<ExportWorkerResult> buildExportArchiveFile(const ExportWorkerInput& input) {
    using Build = void (*)(const ExportWorkerInput*, std::optional<ExportWorkerResult>*);
    // The export calls this from a worker thread; the language initialises a local static once
    // even when two threads arrive together.
    static const Build build = exportWriter<Build>("mossBuildExportArchiveFile");
    if (!build) {
        Logger::logError(u"❌ 后台生成导出文件失败: 缺少导出组件 libmoss_export"_s);
        return std::nullopt;
    }
    std::optional<ExportWorkerResult> result;
    build(&input, &result);
    return result;
}

QStringList exportAttachmentEntryNames(const QList<ExportAttachment>& attachments) {
    // Grouped by record, records in the order of their first attachment.
    QList<qint64> order;
    // Holds indices, not attachments, so that a name can go back to its input position. For the
    // records 7, 3, 7 the order is [7, 3] and the attachments are named in the order 0, 2, 1.
    QHash<qint64, QList<int>> byRecord;
    for (int i = 0; i < attachments.size(); ++i) {
        const qint64 id = attachments[i].recordId;
        if (!byRecord.contains(id)) order.append(id);
        byRecord[id].append(i);
    }
    QStringList names(attachments.size());
    // One set serves all records because their files share one folder, and the writer adds entries
    // without overwriting, so a repeated name would fail the archive.
    QSet<QString> taken;
    for (const qint64 id : order) {
        for (const int i : byRecord.value(id)) {
            const ExportAttachment& a = attachments[i];
            const QString base = safeExportNamePart(attachmentNameWithExt(a.name, a.filePath));
            const QString stem =
                (a.recordDate.isEmpty() ? QString() : safeExportNamePart(a.recordDate) + u'_') + base;
            QString name = stem;
            const QString ext = exportArchiveExtensionOf(stem);
            // "2024-05-01_a.jpg" has 16 characters and an extension of 3, so the head is the first
            // 12, "2024-05-01_a"; a second such name becomes "2024-05-01_a (2).jpg".
            const QString head = ext.isEmpty() ? stem : stem.left(stem.size() - ext.size() - 1);
            for (int n = 2; taken.contains(name); ++n)
                name = head + u" (%1)"_s.arg(n) + (ext.isEmpty() ? QString() : u'.' + ext);
            taken.insert(name);
            names[i] = name;
        }
    }
    return names;
}


namespace {

// Runs `task(i)` for every i below `count`, at most `limit` at once, on the event loop; each loop
// asks `isCancelled` before it takes an index.
QCoro::Task<> runLimited(int count, int limit, std::function<QCoro::Task<>(int)> task,
                         std::function<bool()> isCancelled) {
    auto next = std::make_shared<int>(0);
    // The state comes in as parameters because those are copied into each coroutine's frame, while
    // captures would stay in the closure. The counter is shared: with 10 indices and a limit of 4,
    // the loops take 0 to 3 and the first to finish takes 4.
    const auto loop = [](std::shared_ptr<int> next, int count, std::function<QCoro::Task<>(int)> task,
                         std::function<bool()> isCancelled) -> QCoro::Task<> {
        while (true) {
            // There is no suspension between reading and advancing the counter, so loops on one
            // event loop cannot take the same index and no lock is needed.
            const int i = (*next)++;
            if (i >= count || isCancelled()) co_return;
            co_await task(i);
        }
    };
    std::vector<QCoro::Task<>> loops;
    for (int w = 0; w < std::min(limit, count); ++w) loops.push_back(loop(next, count, task, isCancelled));
    // Waiting for the loops here keeps the caller suspended, and with it the locals that the tasks
    // hold by reference.
    for (QCoro::Task<>& running : loops) co_await std::move(running);
}

// One file to fetch. Its position in the list also picks its slot in localFiles and the number in
// its temporary name, so the list must keep its order while downloads run.
struct Task {
    QString filePath;
    QString name;
    QString recordDate;
    qint64 recordId = 0;
};

}  // namespace

QCoro::Task<ExportOutcome> buildExportArchive(ExportRequest request, std::function<bool()> isCancelled,
                                              std::function<bool()> isShown) {
    ExportOutcome outcome;
    QStringList downloaded;
    const auto removeDownloads = [&downloaded] {
        for (const QString& path : std::as_const(downloaded)) QFile::remove(path);
    };
    try {
        const QList<QPair<QString, QString>> base = exportRecordQuery(
            request.start, request.end, request.ledgerName, request.ledgerId, request.postingFilter);
        QList<Json> records;
        bool full = false;
        for (int page = 1; page <= kExportMaxPages; ++page) {
            if (isCancelled()) co_return outcome;
            QList<QPair<QString, QString>> query = base;
            query.append({u"page"_s, QString::number(page)});
            query.append({u"page_size"_s, QString::number(kExportArchivePageSize)});
            const ServiceResult reply =
                co_await callService(ServiceMethod::get, ApiConfig::recordListPath(request.phone), nullptr,
                                     {.reading = {.codeForm = CodeForm::integerOnly,
                                                  .strictCode = true,
                                                  .successFlagCounts = false},
                                      .query = query});
            // Asked before the reply is examined, so a failed request brings no toast once this is
            // false.
            if (!isShown()) co_return outcome;
            // Thrown to the handler below, which logs it and shows the general toast; a reply with
            // another code gets its own toast and no log line.
            if (!reply.answered()) throw AppError(reply.error.isEmpty() ? u"请求失败"_s : reply.error);
            if (reply.code != codes::kOk) {
                outcome.toast = u"获取数据失败"_s;
                co_return outcome;
            }
            Json items = Json::array();
            std::optional<qint64> total;
            // Two shapes are taken. A bare array carries no total, so paging goes on until an
            // empty page or the page limit; data of another type leaves the items empty and ends
            // the paging.
            if (reply.data.is_array()) {
                items = reply.data;
            } else if (reply.data.is_object()) {
                const Json& list = json::member(reply.data, "list");
                if (list.is_array()) items = list;
                const Json& count = json::member(reply.data, "total");
                if (count.is_number()) total = qint64(count.get<double>());
            }
            if (items.empty()) break;
            for (Json& item : items) {
                if (!item.is_object()) throw FormatError(u"记录不是 JSON 对象"_s);
                records.append(std::move(item));
            }
            // With a total of 1200, pages of 500, 500 and 200 reach it after the third, which
            // spares a fourth request.
            if (total && records.size() >= *total) break;
            // Moving the items out leaves the array's size as it was, so it can still be compared.
            // A total of exactly 100,000 leaves the loop above and gives no notice.
            if (page == kExportMaxPages && qsizetype(items.size()) == kExportArchivePageSize) full = true;
        }

        QList<qint64> ids;
        for (const Json& record : std::as_const(records))
            if (const std::optional<qint64> id = export_fields::idOf(record)) ids.append(*id);
        QHash<qint64, QList<Json>> lists;
        co_await runLimited(
            int(ids.size()), kListLimit,
            [&ids, &lists](int i) -> QCoro::Task<> {
                const qint64 id = ids[i];
                const ServiceResult reply =
                    co_await callService(ServiceMethod::get, ApiConfig::attachmentListPath(id), nullptr,
                                         {.reading = {.successFlagCounts = false}});
                if (!reply.isOk() || (!reply.data.is_null() && !reply.data.is_array())) co_return;
                QList<Json> kept;
                if (reply.data.is_array())
                    for (const Json& item : reply.data)
                        if (item.is_object()) kept.append(item);
                lists.insert(id, kept);
            },
            isCancelled);
        // When cancelled, runLimited returns normally with the lists partly filled, so this has to
        // come before they are used. Nothing has been downloaded yet, so there is nothing to
        // remove.
        if (isCancelled()) co_return outcome;

        QList<Task> tasks;
        // Walks the records and not the hash, whose order is arbitrary, so that the entry names
        // and their " (2)" numbers follow the record list.
        for (const Json& record : std::as_const(records)) {
            const std::optional<qint64> id = export_fields::idOf(record);
            if (!id || !lists.contains(*id)) continue;
            for (const Json& attachment : lists.value(*id)) {
                const QString name = export_fields::textOf(attachment, "name");
                const QString path = export_fields::textOf(attachment, "file_path");
                if (!name.isEmpty() && !path.isEmpty())
                    tasks.append({path, name, export_fields::textOf(record, "record_date"), *id});
            }
        }
        const QString runKey = QString::number(QDateTime::currentMSecsSinceEpoch());
        // Sized beforehand so that each download fills its own slot in whatever order they finish;
        // a slot left empty marks a failed one.
        QList<QString> localFiles(tasks.size());
        co_await runLimited(
            int(tasks.size()), kDownloadLimit,
            [&tasks, &localFiles, &downloaded, runKey](int i) -> QCoro::Task<> {
                // Caught inside the task, so one failed file does not end the loop that would
                // fetch the next ones.
                try {
                    const QString local =
                        co_await fetchToPrivateCopy(tasks[i].filePath, u"export-%1-%2"_s.arg(runKey).arg(i));
                    downloaded.append(local);
                    localFiles[i] = local;
                } catch (const std::exception&) {
                    Logger::logWarn(u"⚠️ 附件下载失败: "_s + tasks[i].name);
                }
            },
            isCancelled);
        if (isCancelled()) {
            removeDownloads();
            co_return outcome;
        }

        ExportWorkerInput input;
        input.records = records;
        input.ledger = request.ledgerName;
        input.now = QDateTime::currentDateTime();
        input.folder = privateTempDir();
        for (int i = 0; i < tasks.size(); ++i) {
            // The size is 0 for a missing file as well as for an empty one, and both are left out.
            if (localFiles[i].isEmpty() || QFileInfo(localFiles[i]).size() == 0) continue;
            input.attachments.append(
                {tasks[i].recordId, tasks[i].name, tasks[i].filePath, tasks[i].recordDate, localFiles[i]});
        }
        // The arguments are copied for the worker, which therefore shares no variables with this
        // coroutine. Cancellation is not asked from here on.
        QFuture<std::optional<ExportWorkerResult>> worker = QtConcurrent::run(exportArchiveBuilder, input);
        std::optional<ExportWorkerResult> built = co_await worker;
        // Has to wait for the worker, which packs the archive from these files.
        removeDownloads();
        if (!built) {
            outcome.toast = u"生成文件失败"_s;
            co_return outcome;
        }
        if (full) outcome.notices << u"数据超过 100000 条，仅导出了前 100000 条"_s;
        // Read before the move below, which empties the result.
        outcome.notices += built->warnings;
        outcome.archive = std::move(built);
        co_return outcome;
    } catch (const std::exception& e) {
        removeDownloads();
        Logger::logError(u"❌ 导出数据失败: "_s + errorText(e));
        outcome.toast = u"导出失败，请稍后重试"_s;
        co_return outcome;
    }
}

QCoro::Task<QList<LedgerScopeOption>> loadExportLedgerOptions(QString phone) {
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::ledgerListPath(phone), nullptr,
                                                     {.reading = {.successFlagCounts = false}});
    // An empty list gives the fallback choices, made once for the three ways out below.
    const QList<LedgerScopeOption> all = ledgerScopeOptionsFromList(Json::array());
    if (!reply.answered()) {
        Logger::logWarn(u"个人中心可选操作失败（已忽略）："_s + (reply.error.isEmpty() ? u"请求失败"_s : reply.error));
        co_return all;
    }
    if (reply.code != codes::kOk) co_return all;
    if (!reply.data.is_null() && !reply.data.is_array()) {
        Logger::logWarn(u"个人中心可选操作失败（已忽略）：账本列表不是数组"_s);
        co_return all;
    }
    co_return ledgerScopeOptionsFromList(reply.data.is_null() ? Json::array() : reply.data);
}

QCoro::Task<std::optional<QString>> saveExportArchive(QString from, QString to) {
    // The paths are captured by value because the copy runs on another thread.
    QFuture<std::optional<QString>> copy = QtConcurrent::run([from, to]() -> std::optional<QString> {
        std::optional<QString> error;
        QFile source(from);
        QSaveFile target(to);
        if (!source.open(QIODevice::ReadOnly)) {
            error = source.errorString();
        } else if (!target.open(QIODevice::WriteOnly)) {
            error = target.errorString();
        } else {
            QByteArray piece;
            // Copies in pieces of 1 MiB, so a large archive is not held in memory. After a short
            // write the loop stops, and commit then fails with the target's error.
            while (!(piece = source.read(1 << 20)).isEmpty())
                if (target.write(piece) != piece.size()) break;
            // An empty read means the end or an error, so the source is asked before the commit;
            // without a commit, an existing file at the destination stays untouched.
            if (source.error() != QFile::NoError) error = source.errorString();
            else if (!target.commit()) error = target.errorString();
        }
        source.close();
        QFile::remove(from);
        return error;
    });
    co_return co_await copy;
}
