/*
 * Takes pictures of invoices or tax-payment certificates from file choice to drafts, and words the
 * questions and results around saving them. acctInvoiceImagesFromPaths converts what is not named
 * as JPEG or PNG, asks for local recognition and numbers the pictures; the request builders send
 * them, and acctInvoiceDraftsFromResponse joins the answer back by those numbers. The name, number
 * and period checks then read the draft list without changing it. Converted copies lie in one
 * temporary folder and are recorded in a process-wide set, which acctInvoiceDeleteCachedCopy
 * consults before it removes one.
 */
#include "core/acct/registers/acct_invoice_ocr.h"
#include "core/acct/registers/acct_invoice_ocr_wire.h"

#include "base/app_error.h"
#include "base/attachment_name.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/money.h"
#include "core/attachment/acct_attachment_pick.h"
#include "core/foundation/files/temp_files.h"
#include "platform/file_picker.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {

const QString kConvertedFolder = QStringLiteral("ocr_converted");

// The extension after the name's last dot, lower case; "" when there is no dot, the dot comes
// first, or the name ends with it.
QString acctInvoiceOcrExtensionOf(const QString& path) {
    // Works on the last path segment, so a dot in a folder name is not mistaken for an extension:
    // "a.b/scan" gives "".
    const QString name = acctInvoiceFileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return QString();
    return name.mid(dot + 1).toLower();
}

// Judged by the name alone, without opening the file. A picture with no extension therefore goes
// through conversion.
bool takenAsIs(const QString& path) {
    const QString extension = acctInvoiceOcrExtensionOf(path);
    return extension == u"jpg" || extension == u"jpeg" || extension == u"png";
}

// Creation and deletion of copies both ask here, so the two agree on the folder.
QString convertedDir() {
    return QDir(privateTempDir()).filePath(kConvertedFolder);
}

// The canonical paths of the copies this process made: the only files the import ever deletes, so
// a picture the user picked never goes, wherever it lies.
QSet<QString>& madeCopies() {
    // The set has no lock. The worker lambda in acctInvoiceConvertToOcrImage leaves it alone, and
    // new users must keep it off other threads too.
    static QSet<QString> copies;
    return copies;
}

// The key under which two picture names clash: the stored form, trimmed, blanks (U+3000
// included) made one, lower case.
QString acctInvoiceOcrNameKey(const QString& name) {
    // U+3000 is named on its own because \s does not match it unless the expression uses Unicode
    // properties.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{3000}]+"));
    QString key = attachmentStoredName(name).trimmed();
    key.replace(blanks, QStringLiteral(" "));
    return key.toLower();
}

// The PNG bytes of the picture's first frame; empty when it cannot be decoded or encoded.
QByteArray pngOf(const QString& path) {
    QImageReader reader(path);
    // Must be set before read(): it applies the orientation stored in the photo, without which the
    // copy could lie on its side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

// A name in `dir` not yet taken: "scan.png", then "scan-2.png", "scan-3.png" …
QString freeNameIn(const QDir& dir, const QString& base) {
    // Needed because the copy drops the source's extension: scan.heic and scan.webp in one import
    // both ask for "scan.png", and the second becomes "scan-2.png".
    QString name = base + QStringLiteral(".png");
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = base + u'-' + QString::number(n) + QStringLiteral(".png");
    return name;
}

}  // namespace

Json AcctInvoiceImage::toJson() const {
    Json out = Json::object();
    out["id"] = json::str(id);
    out["file_name"] = json::str(fileName);
    out["text"] = json::str(text);
    // Anything but an array is sent as [], so the key holds an array in every request. The local
    // path is not sent at all.
    out["lines"] = lines.is_array() ? lines : Json::array();
    return out;
}

QCoro::Task<QStringList> pickAcctInvoiceImagesFromGallery() {
    // The kinds read as they are and those a copy is made of; other files are not offered.
    static const QStringList pictures{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("webp"),
                                      QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic"),
                                      QStringLiteral("heif")};
    co_return co_await FilePicker::instance().pickFilesOfTypes({QStringLiteral("图片"), pictures}, QString());
}

// A fixed answer that goes with acctInvoiceLocalOcrByOs below, which ignores its path and returns
// an empty result. Change the two together.
bool acctInvoiceLocalOcrAvailableByOs() {
    return false;
}

QCoro::Task<AcctOcrText> acctInvoiceLocalOcrByOs(QString) {
    co_return AcctOcrText();
}

QCoro::Task<std::optional<qint64>> uploadAcctInvoiceImageToLibrary(QString path, QString name, QObject*) {
    // The helper takes the name before the path, the reverse of this function. Both are QString,
    // so the compiler would not notice a swap.
    const AcctAttachmentUpload upload = co_await uploadAcctAttachmentToLibrary(name, path);
    if (!upload.pick) co_return std::nullopt;
    co_return upload.pick->attachmentId;
}

QCoro::Task<QString> acctInvoiceCreateConvertedImageDir() {
    const QString dir = convertedDir();
    // Empties the folder of earlier copies, so paths handed out before this call may no longer
    // exist. Call it once per import, before the first conversion.
    QDir(dir).removeRecursively();
    // mkpath also succeeds when the folder is already there. A failure throws and ends the whole
    // import, unlike a single unreadable picture, which is only skipped.
    if (!QDir().mkpath(dir)) throw AppError(QStringLiteral("无法创建图片转换目录"));
    co_return dir;
}

// Returns the path itself for a JPEG or PNG, otherwise the path of a new PNG in `dir`, and nothing
// when decoding or writing fails. The strings are taken by value because the coroutine suspends,
// and a reference could dangle by then.
QCoro::Task<std::optional<QString>> acctInvoiceConvertToOcrImage(QString path, QString dir) {
    if (takenAsIs(path)) co_return path;
    const QString fileName = acctInvoiceFileName(path);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A name that starts with its only dot is kept whole: ".heic" becomes ".heic.png". An empty
    // segment, as from a path ending in a slash, becomes "image".
    QString base = dot > 0 ? fileName.left(dot) : fileName;
    if (base.isEmpty()) base = QStringLiteral("image");
    // Decoding a large picture takes long: off the event loop.
    const QString source = path;
    // The lambda holds its own copy of the path, so the worker thread touches nothing in the
    // coroutine's frame.
    const QByteArray png = co_await QtConcurrent::run([source] { return pngOf(source); });
    if (png.isEmpty()) {
        Logger::logWarn(QStringLiteral("图片格式转换失败（按不支持处理）"),
                        {.error = QStringLiteral("无法解码：") + fileName, .logger = log_names::kAcct});
        co_return std::nullopt;
    }
    const QDir target(dir);
    const QString copy = target.filePath(freeNameIn(target, base));
    QSaveFile file(copy);
    // QSaveFile writes to a temporary file and renames it in commit(), so a short or failed write
    // leaves no half picture under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
        Logger::logWarn(QStringLiteral("图片格式转换失败（按不支持处理）"),
                        {.error = file.errorString(), .logger = log_names::kAcct});
        co_return std::nullopt;
    }
    // Has to follow commit(): canonicalFilePath() is empty for a file that does not exist yet, and
    // acctInvoiceDeleteCachedCopy could then never find the copy.
    madeCopies().insert(QFileInfo(copy).canonicalFilePath());
    co_return copy;
}

// Handles the pictures one after another and keeps their order. A picture that cannot be converted
// is logged and left out, so the result may be shorter than the input.
QCoro::Task<QList<AcctInvoiceImage>> acctInvoiceImagesFromPaths(QStringList paths) {
    QList<AcctInvoiceImage> images;
    std::optional<QString> dir;
    // The limit counts the paths looked at, not the pictures kept: a skipped one still uses up a
    // place.
    for (qsizetype i = 0; i < paths.size() && i < kAcctInvoiceMaxImages; ++i) {
        QString path = paths[i];
        if (!takenAsIs(path)) {
            // Created on the first picture that needs it and then reused. Creating it again for
            // each picture would wipe the copies just made, while an import of JPEG and PNG files
            // leaves the folder untouched.
            if (!dir) dir = co_await acctInvoiceCreateConvertedImageDir();
            const std::optional<QString> copy = co_await acctInvoiceConvertToOcrImage(path, *dir);
            if (!copy) {
                Logger::logWarn(
                    QStringLiteral("图片来源格式不支持且无法转换，已跳过：") + acctInvoiceFileName(path),
                    {.logger = log_names::kAcct});
                continue;
            }
            path = *copy;
        }
        const AcctOcrText recognized = co_await acctInvoiceLocalOcr(path);
        AcctInvoiceImage image;
        // Numbered by pictures kept, not by path position: when the second of three paths is
        // skipped, the third becomes "i2". The response names its picture by this id in
        // "source_id".
        image.id = QStringLiteral("i") + QString::number(images.size() + 1);
        image.path = path;
        image.fileName = acctInvoiceFileName(path);
        image.text = recognized.text;
        if (recognized.lines.is_array()) image.lines = recognized.lines;
        images.append(std::move(image));
    }
    co_return images;
}

Json acctInvoiceRecognizeBody(const QString& entityName, const QList<AcctInvoiceImage>& images,
                              AcctInvoiceKind kind, qint64 ledgerId, const QString& phone) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["kind"] = json::str(acctInvoiceKindWire(kind));
    body["entity_name"] = json::str(entityName.trimmed());
    Json list = Json::array();
    for (const AcctInvoiceImage& image : images) list.push_back(image.toJson());
    body["images"] = std::move(list);
    return body;
}

// The same phone, ledger_id, kind and entity_name as in acctInvoiceRecognizeBody, here all as text
// because form fields carry no JSON types. A change to one list belongs in the other as well.
QList<QPair<QString, QString>> acctInvoiceRecognizeMultipartFields(const QString& entityName,
                                                                   AcctInvoiceKind kind, qint64 ledgerId,
                                                                   const QString& phone) {
    return {{QStringLiteral("phone"), phone},
            {QStringLiteral("ledger_id"), QString::number(ledgerId)},
            {QStringLiteral("kind"), acctInvoiceKindWire(kind)},
            {QStringLiteral("entity_name"), entityName.trimmed()}};
}

QString acctInvoiceFieldText(const Json& value) {
    if (value.is_null()) return QString();
    if (value.is_number()) {
        const double number = value.get<double>();
        if (std::isfinite(number)) {
            // Numbers take a fixed two-decimal form, so 12.5 becomes "12.50" and -5 becomes
            // "-5.00", with the minus sign still in front. A number that Money does not accept
            // falls back to its plain JSON text.
            if (const std::optional<Money> money = Money::fromDouble(number)) return money->toFixed(2);
        }
        return json::text(value).trimmed();
    }
    return json::text(value).trimmed();
}

QString acctTaxPaymentAttachmentName(const QString& date, const QString& taxType) {
    const QString day = date.trimmed();
    const QString type = taxType.trimmed();
    // An empty result is meaningful: the draft's constructor then takes the picture's file name
    // instead.
    if (day.isEmpty() && type.isEmpty()) return QString();
    return type + day;
}

// Brings every value to trimmed text first and judges only that text. An amount of -5 arrives as
// "-5.00", and its leading minus is enough to mark an invoice red, even without a "red" flag. The
// draft keeps its image exactly when the image path is not blank.
AcctInvoiceDraft acctInvoiceDraftFromJson(const Json& entry, AcctInvoiceKind kind, int orderInSource,
                                          const QString& sourceId, int imageIndex, const QString& imagePath) {
    const auto field = [&entry](const char* key) { return acctInvoiceFieldText(json::member(entry, key)); };
    const QString date = field("date");
    AcctInvoiceDraft::Fields fields;
    fields.orderInSource = orderInSource;
    fields.no = field("no");
    fields.amount = field("amount");
    fields.tax = field("tax");
    fields.partner = field("partner");
    fields.period = field("period");
    fields.taxType = field("tax_type");
    fields.sellerName = field("seller_name");
    fields.buyerName = field("buyer_name");
    const QString direction = field("direction");
    // Only the two exact words are accepted. Anything else leaves the direction empty, so
    // validationError makes the user choose rather than letting a misreading through.
    if (direction == u"开票" || direction == u"收票") fields.direction = direction;
    fields.attachmentName = kind == AcctInvoiceKind::invoice
                                ? field("attachment_name")
                                : acctTaxPaymentAttachmentName(date, fields.taxType);
    // A red invoice: said so, or read with its amount negative.
    fields.red =
        kind == AcctInvoiceKind::invoice &&
        (json::isTrue(entry, "red") || fields.amount.startsWith(u'-') || fields.tax.startsWith(u'-'));
    // Used only in the text of unsavedReason, so a draft that is not red carries no blue number.
    if (fields.red) fields.blueNo = field("blue_no");
    return AcctInvoiceDraft(date, !imagePath.trimmed().isEmpty(), kind, sourceId, imageIndex, imagePath,
                            std::move(fields));
}

// Groups the entries by "source_id", then walks the pictures in order, then the ids that belong to
// none. With pictures i1 and i2 and entries for i2, i2 and x, the result is a blank draft for i1,
// two drafts for i2 numbered 1 and 2, and one for x.
QList<AcctInvoiceDraft> acctInvoiceDraftsFromResponse(const QList<AcctInvoiceImage>& images,
                                                      AcctInvoiceKind kind, const Json& data) {
    QStringList order;
    // The pointers refer into `data`, so nothing may modify it while the groups are in use.
    QHash<QString, QList<const Json*>> groups;
    const Json& vouchers = json::member(data, "vouchers");
    if (vouchers.is_array()) {
        for (const Json& entry : vouchers) {
            if (!entry.is_object()) continue;
            const QString source = json::text(json::member(entry, "source_id")).trimmed();
            // QHash has no stable order; this list remembers the order in which ids first appear,
            // for the second pass below.
            if (!groups.contains(source)) order.append(source);
            groups[source].append(&entry);
        }
    }
    QList<AcctInvoiceDraft> drafts;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const AcctInvoiceImage& image = images[i];
        // take() removes the group, so the second pass finds nothing left for this id and no entry
        // becomes two drafts.
        const QList<const Json*> entries = groups.take(image.id);
        if (entries.isEmpty()) {
            // A picture from which nothing was read still gets a draft, with its image and no
            // values, so that it does not drop out of the import unnoticed.
            drafts.append(AcctInvoiceDraft(QString(), !image.path.trimmed().isEmpty(), kind, image.id,
                                           int(i + 1), image.path));
            continue;
        }
        for (qsizetype k = 0; k < entries.size(); ++k)
            drafts.append(
                acctInvoiceDraftFromJson(*entries[k], kind, int(k + 1), image.id, int(i + 1), image.path));
    }
    // Entries with an unknown or blank source are kept too, with picture index 0 and no path, and
    // therefore without an image to store. For ids already used above, take() returns an empty
    // list.
    for (const QString& source : order) {
        const QList<const Json*> entries = groups.take(source);
        for (qsizetype k = 0; k < entries.size(); ++k)
            drafts.append(acctInvoiceDraftFromJson(*entries[k], kind, int(k + 1), source, 0, QString()));
    }
    return drafts;
}

// Reports the first fault of the trimmed name only. Whether the name is already taken is a
// separate question for acctInvoiceAttachmentNameConflicts.
std::optional<QString> acctInvoiceAttachmentNameError(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("请填写图片名称");
    if (trimmed.size() > 60) return QStringLiteral("图片名称不能超过 60 字");
    if (trimmed.contains(u'/') || trimmed.contains(u'\\')) return QStringLiteral("图片名称不能包含斜杠");
    return std::nullopt;
}

// Works in two passes: the first settles one name key per picture, the second gives each draft the
// verdict on its picture. The result has one entry per draft in the same order, so callers can
// match them by index.
QList<std::optional<QString>> acctInvoiceAttachmentNameConflicts(const QList<AcctInvoiceDraft>& drafts,
                                                                 const QStringList& libraryNames,
                                                                 const QHash<QString, QString>& namesByPath) {
    const auto takesPart = [](const AcctInvoiceDraft& draft) {
        return draft.keepsImage() && !draft.imagePath().trimmed().isEmpty();
    };
    QHash<QString, QString> keyByPath;
    QHash<QString, QSet<QString>> pathsByKey;
    for (const AcctInvoiceDraft& draft : drafts) {
        if (!takesPart(draft)) continue;
        const QString path = draft.imagePath().trimmed();
        // Several invoices on one picture share its path. The first draft settles the name, and
        // the picture is not in conflict with itself.
        if (keyByPath.contains(path)) continue;
        // A name from namesByPath wins over the draft's own unless it is blank. The lookup uses
        // the trimmed path, so the map's keys must be trimmed as well.
        const QString given = namesByPath.value(path);
        const QString name = given.trimmed().isEmpty() ? draft.attachmentName() : given;
        const QString key = name.trimmed().isEmpty() ? QString() : acctInvoiceOcrNameKey(name);
        keyByPath.insert(path, key);
        // A set of paths, so its size is the number of different pictures that want this name;
        // above 1 means a clash within the import.
        if (!key.isEmpty()) pathsByKey[key].insert(path);
    }
    QSet<QString> libraryKeys;
    for (const QString& name : libraryNames) {
        if (name.trimmed().isEmpty()) continue;
        const QString key = acctInvoiceOcrNameKey(name);
        if (!key.isEmpty()) libraryKeys.insert(key);
    }
    QList<std::optional<QString>> conflicts;
    for (const AcctInvoiceDraft& draft : drafts) {
        std::optional<QString> conflict;
        if (takesPart(draft)) {
            const QString key = keyByPath.value(draft.imagePath().trimmed());
            if (!key.isEmpty()) {
                // A clash with the library is reported ahead of one within the import when both
                // apply.
                if (libraryKeys.contains(key))
                    conflict = QStringLiteral("附件库里已经有同名附件，请改名后再保存");
                else if (pathsByKey.value(key).size() > 1)
                    conflict = QStringLiteral("本次导入里有重名附件，请改名后再保存");
            }
        }
        conflicts.append(conflict);
    }
    return conflicts;
}

// Lists each kept picture once, as name and path, in draft order. Three invoices on one picture
// give a single pair, named after the first of them.
QList<QPair<QString, QString>> acctInvoiceBoundImages(const QList<AcctInvoiceDraft>& drafts) {
    QList<QPair<QString, QString>> bound;
    QSet<QString> seen;
    for (const AcctInvoiceDraft& draft : drafts) {
        const QString path = draft.imagePath().trimmed();
        if (!draft.keepsImage() || path.isEmpty() || seen.contains(path)) continue;
        seen.insert(path);
        bound.append({draft.attachmentName().trimmed(), path});
    }
    return bound;
}

QStringList acctInvoiceDuplicateNos(const QList<AcctInvoiceDraft>& drafts,
                                    const QHash<QString, QString>& knownNos) {
    // Ordered by the upper-case form in code-unit order.
    QMap<QString, QString> spellings;
    for (const AcctInvoiceDraft& draft : drafts) {
        const QString no = draft.no().trimmed();
        if (no.isEmpty()) continue;
        const QString key = no.toUpper();
        // The keys of knownNos must be in upper case for this lookup to match. Two spellings of
        // one number share a key and the later wins: "ab12" followed by "AB12" gives only "AB12".
        if (knownNos.contains(key)) spellings.insert(key, no);
    }
    return spellings.values();
}

QString acctInvoiceDuplicateNosConfirmText(const QStringList& nos) {
    return QStringLiteral("以下发票号已经登记过：") + nos.join(QStringLiteral("、")) +
           QStringLiteral("。重复登记会让「已开票金额」被算两次，请先核对是否同一张发票。确认仍然登记吗？");
}

QStringList acctInvoiceClosedPeriods(const QList<AcctInvoiceDraft>& drafts,
                                     const QHash<QString, bool>& closedPeriods) {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    QSet<QString> periods;
    for (const AcctInvoiceDraft& draft : drafts) {
        const QString date = draft.date().trimmed();
        // left(7) is a period only for a date of this shape, so a blank or half-typed date is
        // passed over here.
        if (!shape.match(date).hasMatch()) continue;
        const QString period = date.left(7);
        // "2030-03-15" looks up "2030-03". A period missing from the map counts as open and raises
        // no question.
        if (closedPeriods.value(period, false)) periods.insert(period);
    }
    QStringList sorted(periods.begin(), periods.end());
    // A set has no order; year and month have fixed widths, so sorting them as text is also
    // sorting by time.
    sorted.sort();
    return sorted;
}

QString acctInvoiceClosedPeriodsConfirmText(AcctInvoiceKind kind, const QStringList& periods) {
    // A single period opens the sentence itself; several, or none, go into the list form, which
    // also keeps first() away from an empty list.
    const QString head = periods.size() == 1
                             ? periods.first() + QStringLiteral(" 已经结账")
                             : QStringLiteral("以下期间已经结账：") + periods.join(QStringLiteral("、"));
    return head + QStringLiteral("：这些") +
           (kind == AcctInvoiceKind::invoice ? QStringLiteral("发票") : QStringLiteral("完税凭证")) +
           QStringLiteral(
               "只会进入台账（台账属辅助账簿），不会修改已记账凭证、账簿与已出的报表口径；"
               "如果本期申报还需要用它核对，请以台账为准手工调整。确认仍然登记吗？");
}

// Chooses between three sentences: all saved, none saved, some saved. With 3 saved, 1 not saved
// and 2 pictures missing, the text names 3, then 1 with the first failure, then the 2 pictures in
// brackets. When nothing was saved, the pictures are not mentioned.
QString acctInvoiceImportResultText(int picturesNotUploaded, int entriesNotSaved, const QString& firstFailure,
                                    AcctInvoiceKind kind, int entriesSaved) {
    const QString noun =
        kind == AcctInvoiceKind::invoice ? QStringLiteral("发票记录") : QStringLiteral("完税凭证");
    const QString pictures = picturesNotUploaded < 1
                                 ? QString()
                                 : QStringLiteral("（另有 ") + QString::number(picturesNotUploaded) +
                                       QStringLiteral(" 张来源图片没有保存成功）");
    if (entriesNotSaved < 1)
        return QStringLiteral("已保存 ") + QString::number(entriesSaved) + QStringLiteral(" 条") + noun +
               pictures;
    if (entriesSaved < 1) {
        if (!firstFailure.isEmpty()) return QStringLiteral("没有保存成功：") + firstFailure;
        return QStringLiteral("这 ") + QString::number(entriesNotSaved) + QStringLiteral(" 条") + noun +
               QStringLiteral("没有保存成功，请稍后重试");
    }
    return QStringLiteral("已保存 ") + QString::number(entriesSaved) + QStringLiteral(" 条") + noun +
           QStringLiteral("，另有 ") + QString::number(entriesNotSaved) + QStringLiteral(" 条没有保存成功") +
           (firstFailure.isEmpty() ? QString() : QStringLiteral("：") + firstFailure) + pictures;
}

// May be called with any path of an import, the user's own pictures included: whatever is not a
// recorded copy is left alone without an error.
QCoro::Task<> acctInvoiceDeleteCachedCopy(QString path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) co_return;
    try {
        const QFileInfo file(trimmed);
        const QString canonical = file.canonicalFilePath();
        // Only a copy this process made, found by its canonical path (".." and links resolved),
        // and only inside the folder of converted copies.
        if (canonical.isEmpty() || !madeCopies().contains(canonical)) co_return;
        // The parent folder must equal the copies' folder exactly, so a file in a subfolder is
        // refused. Both sides are canonical, as a link in the temporary path would otherwise make
        // them differ.
        const QString dir = QFileInfo(convertedDir()).canonicalFilePath();
        if (dir.isEmpty() || QFileInfo(canonical).absolutePath() != dir) co_return;
        // The record is dropped only after the file is really gone, so a failed removal can be
        // tried again.
        if (QFileInfo(canonical).isFile() && QFile::remove(canonical)) madeCopies().remove(canonical);
    } catch (const std::exception&) {
        // Removing a copy never fails outward.
    }
    co_return;
}
