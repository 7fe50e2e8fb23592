#include "core/profile/export_archive.h"

#include "base/app_error.h"
#include "base/logger.h"
#include "base/money.h"
#include "base/result_codes.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/ledger/ledger_record_query.h"

#include <xlsxwriter.h>
#include <zip.h>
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

// The most characters a workbook cell holds.
constexpr qsizetype kMaxCellChars = 32767;
constexpr int kPageSize = 500;
constexpr int kListLimit = 6;
constexpr int kDownloadLimit = 4;

bool asciiAlnum(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.unicode() > 0x7F || !c.isLetterOrNumber()) return false;
    return true;
}

// The extension of `name` by the rule of attachmentNameWithExt, or "".
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot >= name.size() - 1) return QString();
    const QString ext = name.mid(dot + 1);
    return asciiAlnum(ext) ? ext : QString();
}

// A text of a record: the member as text, `fallback` when absent or null; another type fails.
QString textOf(const Json& record, const char* key, const QString& fallback = QString()) {
    const Json& value = json::member(record, key);
    if (value.is_null()) return fallback;
    if (!value.is_string()) throw FormatError(u"%1 不是文本"_s.arg(QLatin1String(key)));
    return json::toQ(value.get<std::string>());
}

// A flag of a record: `fallback` when absent or null; another type fails.
bool flagOf(const Json& record, const char* key, bool fallback) {
    const Json& value = json::member(record, key);
    if (value.is_null()) return fallback;
    if (!value.is_boolean()) throw FormatError(u"%1 不是布尔值"_s.arg(QLatin1String(key)));
    return value.get<bool>();
}

// The id of a record: none when absent or null; another type than an integer fails.
std::optional<qint64> idOf(const Json& record) {
    const Json& value = json::member(record, "id");
    if (value.is_null()) return std::nullopt;
    if (!value.is_number_integer()) throw FormatError(u"id 不是整数"_s);
    return value.get<qint64>();
}

// A cell text cut to the workbook's limit (by code points); `cut` is set when it was.
QByteArray cellText(const QString& text, bool& cut) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= kMaxCellChars) return text.toUtf8();
    cut = true;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kMaxCellChars).toUtf8();
}

QString stampOf(const QDateTime& now) {
    return now.toString(u"yyyy-MM-dd HH-mm-ss"_s);
}

// Reads every entry of a ZIP in memory; none when it cannot be read.
std::optional<QList<QPair<QString, QByteArray>>> readZip(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_error_fini(&error);
    if (!source) return std::nullopt;
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    QList<QPair<QString, QByteArray>> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    bool ok = true;
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0) {
            ok = false;
            break;
        }
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            ok = false;
            break;
        }
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        if (read != zip_int64_t(stat.size)) ok = false;
        entries.append({QString::fromUtf8(stat.name), content});
    }
    zip_discard(archive);
    if (!ok) return std::nullopt;
    return entries;
}

// Writes entries into a new ZIP in memory (deflate, UTF-8 names); none on failure.
std::optional<QByteArray> writeZip(const QList<QPair<QString, QByteArray>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(target);
        zip_source_free(target);
        return std::nullopt;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        zip_source_t* piece =
            zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        const zip_int64_t index = piece ? zip_file_add(archive, name.toUtf8().constData(), piece,
                                                       ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                                        : -1;
        if (index < 0) {
            if (piece) zip_source_free(piece);
            ok = false;
            break;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    if (!ok || zip_close(archive) != 0) {
        if (ok)
            zip_discard(archive);
        else
            zip_discard(archive);
        zip_source_free(target);
        return std::nullopt;
    }
    std::optional<QByteArray> out;
    if (zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(target);
        zip_source_seek(target, 0, SEEK_SET);
        QByteArray bytes(qsizetype(std::max<zip_int64_t>(size, 0)), Qt::Uninitialized);
        if (size >= 0 && zip_source_read(target, bytes.data(), zip_uint64_t(size)) == size) out = bytes;
        zip_source_close(target);
    }
    zip_source_free(target);
    return out;
}

}  // namespace

int exportDisplayWidth(const QString& text) {
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        uint point = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        const bool wide = (point >= 0x2E80 && point <= 0x9FFF) || (point >= 0x3000 && point <= 0x303F) ||
                          (point >= 0xFF00 && point <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

QString attachmentNameWithExt(const QString& name, const QString& filePath) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QString();
    if (!extensionOf(trimmed).isEmpty()) return trimmed;
    const QString last = filePath.mid(filePath.lastIndexOf(u'/') + 1);
    const QString ext = extensionOf(last);
    return ext.isEmpty() ? trimmed : trimmed + u'.' + ext;
}

QString safeExportNamePart(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool bad = c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control;
        out.append(bad ? QChar(u'_') : c);
    }
    for (qsizetype i = 0; i < out.size() && (out[i] == u'.' || out[i].isSpace()); ++i) out[i] = u'_';
    return out.isEmpty() ? u"_"_s : out;
}

QList<QPair<QString, QString>> exportRecordQuery(QDate start, QDate end, const QString& ledgerName,
                                                 std::optional<qint64> ledgerId,
                                                 const QString& postingFilter) {
    QList<QPair<QString, QString>> query{{u"start"_s, start.toString(u"yyyy-MM-dd"_s)},
                                         {u"end"_s, end.toString(u"yyyy-MM-dd"_s)}};
    query += ledgerRecordQueryParams(ledgerId.has_value(), ledgerId, ledgerName);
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
    return {std::min(50, std::max(12, attachments + 3)), std::min(50, std::max(12, description + 3)),
            std::min(20, std::max(10, date + 3))};
}

QStringList exportTotalsTexts(const QList<Json>& records) {
    Money income;
    Money expense;
    for (const Json& record : records) {
        if (!record.is_object()) continue;
        const Json& amount = json::member(record, "amount");
        Money value;
        if (!amount.is_null()) {
            const std::optional<Money> read = amount.is_number() ? Money::fromJson(amount) : std::nullopt;
            if (!read) throw FormatError(u"amount 不是数字"_s);
            value = *read;
        }
        if (flagOf(record, "is_expense", true))
            expense += value;
        else
            income += value;
    }
    const Money balance = income - expense;
    return {u"总收入："_s + formatFixed(income, 2), u"总支出："_s + formatFixed(expense, 2),
            u"结余："_s + (balance > Money() ? u"+"_s : QString()) + formatFixed(balance, 2)};
}

QByteArray injectFreezePane(const QByteArray& workbook) {
    const std::optional<QList<QPair<QString, QByteArray>>> entries = readZip(workbook);
    if (!entries) return workbook;
    static const QRegularExpression views(u"<sheetViews>.*?</sheetViews>"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    const QString fragment = QString::fromUtf8(kFreezePaneFragment);
    QList<QPair<QString, QByteArray>> rewritten;
    for (const auto& [name, content] : *entries) {
        if (!name.startsWith(u"xl/worksheets/sheet")) {
            rewritten.append({name, content});
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(content);
        if (decoder.hasError()) return workbook;
        if (text.contains(u"<sheetViews>")) {
            const QRegularExpressionMatch match = views.match(text);
            if (match.hasMatch()) text.replace(match.capturedStart(), match.capturedLength(), fragment);
        } else if (const qsizetype at = text.indexOf(u"<sheetData>"); at >= 0) {
            text.insert(at, fragment);
        }
        rewritten.append({name, text.toUtf8()});
    }
    return writeZip(rewritten).value_or(workbook);
}

QStringList exportAttachmentEntryNames(const QList<ExportAttachment>& attachments) {
    // Grouped by record, records in the order of their first attachment.
    QList<qint64> order;
    QHash<qint64, QList<int>> byRecord;
    for (int i = 0; i < attachments.size(); ++i) {
        const qint64 id = attachments[i].recordId;
        if (!byRecord.contains(id)) order.append(id);
        byRecord[id].append(i);
    }
    QStringList names(attachments.size());
    QSet<QString> taken;
    for (const qint64 id : order) {
        for (const int i : byRecord.value(id)) {
            const ExportAttachment& a = attachments[i];
            const QString base = safeExportNamePart(attachmentNameWithExt(a.name, a.filePath));
            const QString stem =
                (a.recordDate.isEmpty() ? QString() : safeExportNamePart(a.recordDate) + u'_') + base;
            QString name = stem;
            const QString ext = extensionOf(stem);
            const QString head = ext.isEmpty() ? stem : stem.left(stem.size() - ext.size() - 1);
            for (int n = 2; taken.contains(name); ++n)
                name = head + u" (%1)"_s.arg(n) + (ext.isEmpty() ? QString() : u'.' + ext);
            taken.insert(name);
            names[i] = name;
        }
    }
    return names;
}

std::optional<ExportWorkerResult> buildExportArchiveFile(const ExportWorkerInput& input) {
    const QString ledger = input.ledger.isEmpty() ? u"全部"_s : input.ledger;
    const QString stamp = stampOf(input.now);
    const QString baseName = u"记账数据-"_s + safeExportNamePart(ledger) + u"账本_"_s + stamp;
    const QString workbookPath =
        QDir(input.folder).filePath(u"export-%1.xlsx"_s.arg(input.now.toMSecsSinceEpoch()));
    const QString archivePath = QDir(input.folder).filePath(baseName + u".zip"_s);
    try {
        const QStringList entryNames = exportAttachmentEntryNames(input.attachments);
        // The attachment lines of each record, from the packed names.
        QHash<qint64, QStringList> lines;
        for (int i = 0; i < input.attachments.size(); ++i)
            lines[input.attachments[i].recordId].append(entryNames[i]);

        lxw_workbook* workbook = workbook_new(workbookPath.toUtf8().constData());
        if (!workbook) throw AppError(u"无法创建工作簿"_s);
        // Closed on every way out.
        std::unique_ptr<lxw_workbook, void (*)(lxw_workbook*)> closer(workbook, [](lxw_workbook* w) {
            if (w) workbook_close(w);
        });
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "记账数据");
        lxw_format* header = workbook_add_format(workbook);
        format_set_bold(header);
        format_set_font_color(header, 0xFFFFFF);
        format_set_bg_color(header, 0x4472C4);
        format_set_align(header, LXW_ALIGN_CENTER);
        format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
        lxw_format* centred = workbook_add_format(workbook);
        format_set_align(centred, LXW_ALIGN_CENTER);
        format_set_align(centred, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(centred);
        lxw_format* left = workbook_add_format(workbook);
        format_set_align(left, LXW_ALIGN_LEFT);
        format_set_align(left, LXW_ALIGN_VERTICAL_CENTER);
        format_set_text_wrap(left);
        lxw_format* totals = workbook_add_format(workbook);
        format_set_bold(totals);
        format_set_align(totals, LXW_ALIGN_LEFT);
        format_set_align(totals, LXW_ALIGN_VERTICAL_CENTER);

        bool cut = false;
        const auto text = [&](lxw_row_t row, lxw_col_t col, const QString& value, lxw_format* format) {
            if (worksheet_write_string(sheet, row, col, cellText(value, cut).constData(), format) !=
                LXW_NO_ERROR)
                throw AppError(u"无法写入单元格"_s);
        };
        const QStringList headers = {u"类别"_s, u"金额"_s, u"类型"_s, u"入账状态"_s, u"日期"_s,
                                     u"时间"_s, u"账本"_s, u"描述"_s, u"附件"_s};
        for (int c = 0; c < headers.size(); ++c) text(0, lxw_col_t(c), headers[c], header);

        QStringList allLines;
        QStringList descriptions;
        QStringList dates;
        lxw_row_t row = 1;
        for (const Json& record : input.records) {
            if (!record.is_object()) continue;
            const std::optional<qint64> id = idOf(record);
            QStringList recordLines = id ? lines.value(*id) : QStringList();
            if (recordLines.size() > 1)
                for (int k = 0; k < recordLines.size(); ++k)
                    recordLines[k] = u"%1. "_s.arg(k + 1) + recordLines[k];
            allLines += recordLines;
            const Json& amount = json::member(record, "amount");
            if (!amount.is_null() && !amount.is_number()) throw FormatError(u"amount 不是数字"_s);
            const QString date = textOf(record, "record_date");
            const QString description = textOf(record, "description");
            dates << date;
            descriptions << description;
            text(row, 0, textOf(record, "category"), centred);
            worksheet_write_number(sheet, row, 1, amount.is_null() ? 0.0 : amount.get<double>(), centred);
            text(row, 2, flagOf(record, "is_expense", true) ? u"支出"_s : u"收入"_s, centred);
            text(row, 3, flagOf(record, "is_posted", true) ? u"入账"_s : u"未入账"_s, centred);
            text(row, 4, date, centred);
            text(row, 5, textOf(record, "record_time"), centred);
            text(row, 6, textOf(record, "ledger", u"私人"_s), centred);
            text(row, 7, description, left);
            text(row, 8, recordLines.join(u'\n'), left);
            ++row;
        }
        for (const QString& line : exportTotalsTexts(input.records)) {
            if (worksheet_merge_range(sheet, row, 1, row, 3, cellText(line, cut).constData(), totals) !=
                LXW_NO_ERROR)
                throw AppError(u"无法合并单元格"_s);
            worksheet_set_row(sheet, row, 20, nullptr);
            ++row;
        }
        const ExportColumnWidths widths = exportColumnWidths(allLines, descriptions, dates);
        worksheet_set_column(sheet, 8, 8, widths.attachments, nullptr);
        worksheet_set_column(sheet, 7, 7, widths.description, nullptr);
        worksheet_set_column(sheet, 4, 4, widths.date, nullptr);
        const lxw_error closed = workbook_close(closer.release());
        if (closed != LXW_NO_ERROR) throw AppError(QString::fromUtf8(lxw_strerror(closed)));

        QFile workbookFile(workbookPath);
        if (!workbookFile.open(QIODevice::ReadOnly)) throw AppError(workbookFile.errorString());
        const QByteArray workbookBytes = injectFreezePane(workbookFile.readAll());
        workbookFile.close();
        QFile::remove(workbookPath);

        // The archive, written into its file: the workbook, then the attachments from their files.
        int zipError = 0;
        QFile::remove(archivePath);
        zip_t* archive = zip_open(archivePath.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
        if (!archive) throw AppError(u"无法创建压缩包"_s);
        const auto add = [archive](const QString& name, zip_source_t* source) {
            const zip_int64_t index =
                source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                if (source) zip_source_free(source);
                throw AppError(QString::fromUtf8(zip_strerror(archive)));
            }
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        };
        try {
            add(baseName + u".xlsx"_s,
                zip_source_buffer(archive, workbookBytes.constData(), zip_uint64_t(workbookBytes.size()), 0));
            // In the grouped order of the names.
            QList<int> packOrder;
            {
                QList<qint64> order;
                QHash<qint64, QList<int>> byRecord;
                for (int i = 0; i < input.attachments.size(); ++i) {
                    if (!byRecord.contains(input.attachments[i].recordId))
                        order.append(input.attachments[i].recordId);
                    byRecord[input.attachments[i].recordId].append(i);
                }
                for (const qint64 id : order) packOrder += byRecord.value(id);
            }
            for (const int i : packOrder)
                add(u"附件/"_s + entryNames[i],
                    zip_source_file(archive, input.attachments[i].localFile.toUtf8().constData(), 0, -1));
            // The workbook's bytes live until the archive is written.
            if (zip_close(archive) != 0) throw AppError(QString::fromUtf8(zip_strerror(archive)));
        } catch (...) {
            zip_discard(archive);
            throw;
        }
        ExportWorkerResult result{baseName + u".zip"_s, archivePath, {}};
        if (cut) result.warnings << u"部分单元格内容超过 32767 个字符，已截断"_s;
        return result;
    } catch (const std::exception& e) {
        QFile::remove(workbookPath);
        QFile::remove(archivePath);
        Logger::logError(u"❌ 后台生成导出文件失败: "_s + errorText(e));
        return std::nullopt;
    }
}

namespace {

// Runs `task(i)` for every i below `count`, at most `limit` at once, on the event loop; each loop
// asks `isCancelled` before it takes an index.
QCoro::Task<> runLimited(int count, int limit, std::function<QCoro::Task<>(int)> task,
                         std::function<bool()> isCancelled) {
    auto next = std::make_shared<int>(0);
    const auto loop = [](std::shared_ptr<int> next, int count, std::function<QCoro::Task<>(int)> task,
                         std::function<bool()> isCancelled) -> QCoro::Task<> {
        while (true) {
            const int i = (*next)++;
            if (i >= count || isCancelled()) co_return;
            co_await task(i);
        }
    };
    std::vector<QCoro::Task<>> loops;
    for (int w = 0; w < std::min(limit, count); ++w) loops.push_back(loop(next, count, task, isCancelled));
    for (QCoro::Task<>& running : loops) co_await std::move(running);
}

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
            query.append({u"page_size"_s, QString::number(kPageSize)});
            const ServiceResult reply =
                co_await callService(ServiceMethod::get, ApiConfig::recordListPath(request.phone), nullptr,
                                     {.reading = {.codeForm = CodeForm::integerOnly,
                                                  .strictCode = true,
                                                  .successFlagCounts = false},
                                      .query = query});
            if (!isShown()) co_return outcome;
            if (!reply.answered()) throw AppError(reply.error.isEmpty() ? u"请求失败"_s : reply.error);
            if (reply.code != codes::kOk) {
                outcome.toast = u"获取数据失败"_s;
                co_return outcome;
            }
            Json items = Json::array();
            std::optional<qint64> total;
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
            if (total && records.size() >= *total) break;
            if (page == kExportMaxPages && qsizetype(items.size()) == kPageSize) full = true;
        }

        QList<qint64> ids;
        for (const Json& record : std::as_const(records))
            if (const std::optional<qint64> id = idOf(record)) ids.append(*id);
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
        if (isCancelled()) co_return outcome;

        QList<Task> tasks;
        for (const Json& record : std::as_const(records)) {
            const std::optional<qint64> id = idOf(record);
            if (!id || !lists.contains(*id)) continue;
            for (const Json& attachment : lists.value(*id)) {
                const QString name = textOf(attachment, "name");
                const QString path = textOf(attachment, "file_path");
                if (!name.isEmpty() && !path.isEmpty())
                    tasks.append({path, name, textOf(record, "record_date"), *id});
            }
        }
        const QString runKey = QString::number(QDateTime::currentMSecsSinceEpoch());
        QList<QString> localFiles(tasks.size());
        co_await runLimited(
            int(tasks.size()), kDownloadLimit,
            [&tasks, &localFiles, &downloaded, runKey](int i) -> QCoro::Task<> {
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
            if (localFiles[i].isEmpty() || QFileInfo(localFiles[i]).size() == 0) continue;
            input.attachments.append(
                {tasks[i].recordId, tasks[i].name, tasks[i].filePath, tasks[i].recordDate, localFiles[i]});
        }
        QFuture<std::optional<ExportWorkerResult>> worker = QtConcurrent::run(buildExportArchiveFile, input);
        std::optional<ExportWorkerResult> built = co_await worker;
        removeDownloads();
        if (!built) {
            outcome.toast = u"生成文件失败"_s;
            co_return outcome;
        }
        if (full) outcome.notices << u"数据超过 100000 条，仅导出了前 100000 条"_s;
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
            while (!(piece = source.read(1 << 20)).isEmpty())
                if (target.write(piece) != piece.size()) break;
            if (source.error() != QFile::NoError) error = source.errorString();
            else if (!target.commit()) error = target.errorString();
        }
        source.close();
        QFile::remove(from);
        return error;
    });
    co_return co_await copy;
}
