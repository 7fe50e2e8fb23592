// Recognition of pictures: names for pictures from the text printed on them (AI attachment
// naming), and the bills on payment and bill pages (screenshot bookkeeping).

#include "base/attachment_name.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/recognition/bill_reader.h"
#include "service/core/modules.h"
#include "service/core/routes.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"
#include "service/recognition/picture_names.h"
#include "service/recognition/text_recognizer.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <chrono>
#include <memory>

namespace {

const QString& kLogger = log_names::kService;
const QString kRecognizePath = QStringLiteral("/mosstally/ai/recognize");
// The most pictures named in one request; more are answered one by one as refused.
constexpr int kMaxNamedPictures = 9;
// Reading a bill stops after this long on the clock and keeps what was read, so that the answer
// reaches the client inside its 60 s.
constexpr std::chrono::milliseconds kBillDeadline{45000};

// The folder where pictures wait while they are read, made owner-only; pieces left by an earlier
// run are removed. Empty when it cannot be made.
QString prepareFolder(const QString& dataDir) {
    if (dataDir.isEmpty()) return {};
    const QString folder = QDir(dataDir).filePath(QStringLiteral("recognition"));
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) return {};
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
    return folder;
}

// One picture's entry when it could not be named.
Json refusedEntry(int code, const QString& message = QString()) {
    Json entry = Json::object();
    entry["name"] = "";
    entry["code"] = code;
    entry["message"] = json::str(message.isEmpty() ? ErrorCode::getMessage(code) : message);
    return entry;
}

Json namedEntry(const QString& name, const char* source) {
    Json entry = Json::object();
    entry["name"] = json::str(name);
    entry["source"] = source;
    return entry;
}

// `name`, or it with "-2", "-3", … when an earlier picture of the batch has that name already.
QString freeInBatch(const QString& name, QSet<QString>& used) {
    QString candidate = name;
    for (int n = 2; used.contains(attachmentNameKey(candidate)); ++n)
        candidate = name + u'-' + QString::number(n);
    used.insert(attachmentNameKey(candidate));
    return candidate;
}

Json nameEntry(TextRecognizer& recognizer, const FormFile& picture, QSet<QString>& used) {
    if (picture.tooLarge) return refusedEntry(codes::kAttachmentTooLarge);
    const PictureText text = recognizer.recognize(picture.path);
    switch (text.outcome) {
        case PictureText::Outcome::undecodable:
            return refusedEntry(codes::kImageRecognitionFailed, QStringLiteral("图片无法解码"));
        case PictureText::Outcome::tooManyPixels:
            return refusedEntry(codes::kImageRecognitionFailed, QStringLiteral("图片尺寸过大，无法识别"));
        case PictureText::Outcome::noEngine:
            return refusedEntry(codes::kAiUnavailable);
        case PictureText::Outcome::read:
            break;
    }
    if (const std::optional<QString> name = pictureNameFromLines(text.lines))
        return namedEntry(freeInBatch(*name, used), "text");
    return namedEntry(freeInBatch(datePictureName(Clock::instance().now()), used), "date");
}

// A bill item as the client reads it, keys in their order.
Json billItemJson(const BillItem& bill, bool business, const QString& attachmentName) {
    Json item = Json::object();
    item["category"] = json::str(business ? bill.categoryBusiness : bill.categoryPrivate);
    item["amount"] = double(bill.cents) / 100.0;
    item["is_expense"] = bill.isExpense;
    item["description"] = json::str(bill.description);
    item["record_date"] = json::str(bill.recordDate);
    item["record_time"] = json::str(bill.recordTime);
    item["attachment_name"] = json::str(attachmentName);
    item["category_private"] = json::str(bill.categoryPrivate);
    item["category_business"] = json::str(bill.categoryBusiness);
    return item;
}

// The bills on one picture: data {"items": [...]}, possibly empty. Nothing is stored.
Reply readBillPicture(TextRecognizer& recognizer, Request& request) {
    const std::optional<QString> ledgerType = request.field(QStringLiteral("ledger_type"));
    if (ledgerType && *ledgerType != u"business" && *ledgerType != u"personal") validate::malformed();
    const QList<const FormFile*> pictures = request.files(QStringLiteral("image"));
    if (pictures.size() != 1) validate::malformed();
    const FormFile& picture = *pictures.first();
    if (picture.tooLarge) refuse(codes::kAttachmentTooLarge);
    const PictureText text = recognizer.recognize(picture.path, kBillDeadline);
    switch (text.outcome) {
        case PictureText::Outcome::undecodable:
            refuse(Reply::fail(codes::kImageRecognitionFailed, 200, QStringLiteral("图片识别失败，请重试")));
        case PictureText::Outcome::tooManyPixels:
            refuse(
                Reply::fail(codes::kImageRecognitionFailed, 200, QStringLiteral("图片尺寸过大，无法识别")));
        case PictureText::Outcome::noEngine:
            refuse(codes::kAiUnavailable);
        case PictureText::Outcome::read:
            break;
    }
    QStringList lines;
    for (const RecognizedLine& line : text.lines) lines << line.text;
    const QDateTime now = Clock::instance().now();
    const QString attachmentName = pictureNameFromLines(text.lines).value_or(datePictureName(now));
    const bool business = ledgerType && *ledgerType == u"business";
    Json items = Json::array();
    for (const BillItem& bill : readBills(lines, now.date()))
        items.push_back(billItemJson(bill, business, attachmentName));
    Json data = Json::object();
    data["items"] = std::move(items);
    return Reply::ok(std::move(data));
}

}  // namespace

void registerRecognitionModule(Routes& routes, ServiceContext& ctx) {
    const QString folder = prepareFolder(ctx.dataDir);
    if (folder.isEmpty()) Logger::logError(QStringLiteral("识别目录无法创建"), {.logger = kLogger});
    auto recognizer = std::make_shared<TextRecognizer>(TextRecognizer::defaultThreads());

    // Multipart: text fields "phone" (the caller's, when given) and "name_only" ("true"), one part
    // "image" per picture. data.names holds one entry per picture in the order sent: {name,
    // source: "text" | "date"}, or {name: "", code, message} for a picture that could not be named.
    // One picture's failure never fails the batch.
    // Without "name_only": the bills of exactly one picture, with "ledger_type" ("business" or
    // "personal") choosing the category, and "ledger" accepted unused.
    routes.form(kRecognizePath, Access::owner,
                [recognizer](Request& request) {
                    if (const std::optional<QString> phone = request.field(QStringLiteral("phone")))
                        request.requireOwner(phone->trimmed());
                    const std::optional<QString> nameOnly = request.field(QStringLiteral("name_only"));
                    if (!nameOnly) return readBillPicture(*recognizer, request);
                    if (nameOnly->trimmed() != u"true") validate::malformed();
                    const QList<const FormFile*> pictures = request.files(QStringLiteral("image"));
                    if (pictures.isEmpty()) validate::malformed();
                    Json names = Json::array();
                    QSet<QString> used;
                    for (qsizetype i = 0; i < pictures.size(); ++i) {
                        if (i >= kMaxNamedPictures) {
                            names.push_back(refusedEntry(codes::kInvalidInput,
                                                         QStringLiteral("一次最多为 9 张图片取名")));
                            continue;
                        }
                        names.push_back(nameEntry(*recognizer, *pictures[i], used));
                    }
                    Json data = Json::object();
                    data["names"] = std::move(names);
                    return Reply::ok(std::move(data));
                },
                {.fileFields = {QStringLiteral("image")},
                 .folder = folder,
                 .maxFileBytes = ctx.maxUploadBytes,
                 .maxFiles = kMaxNamedPictures});
}
