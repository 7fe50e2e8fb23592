// Recognition of pictures: names for pictures from the text printed on them (AI attachment
// naming), and the bills on payment and bill pages (screenshot bookkeeping).

#include "base/attachment_name.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/ledger_categories.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/recognition/bill_reader.h"
#include "base/record_category_choice.h"
#include "service/acct/acct_api.h"
#include "service/ledger/ledger_api.h"
#include "service/recognition/document_fields.h"
#include "service/recognition/picture_names.h"
#include "service/recognition/text_recognizer.h"
#include "service/server/modules.h"
#include "service/server/picture_decoding.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <future>
#include <memory>
#include <vector>

namespace {

const QString& kRecognitionModuleLogger = log_names::kService;
const QString kRecognizePath = QStringLiteral("/mosstally/ai/recognize");
// The most pictures named in one request; more are answered one by one as refused.
constexpr int kMaxNamedPictures = 9;

// The folder where pictures wait while they are read, made owner-only; pieces left by an earlier
// run are removed. Empty when it cannot be made.
QString recognitionModulePrepareFolder(const QString& dataDir) {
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

Json nameEntry(TextRecognizer& recognizer, qint64 userId, const FormFile& picture, QSet<QString>& used) {
    if (picture.tooLarge) return refusedEntry(codes::kAttachmentTooLarge);
    const PictureText text = recognizer.recognize(userId, picture.path);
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

// The ledger bills are read for, with its own category names by direction.
struct BillLedger {
    bool business = false;
    QStringList ownExpense;
    QStringList ownIncome;
};

// The ledger the caller names: "ledger_id" above 0 when given (an own ledger or one shared with the
// caller), else "ledger" by name ("" and "全部" are 私人), an own ledger first, then one shared under
// that name. None when neither is given; 3507 when the named ledger is out of the caller's reach.
std::optional<BillLedger> billLedger(ServiceContext& ctx, qint64 userId, const std::optional<QString>& name,
                                     std::optional<qint64> ledgerId) {
    if (!name && !ledgerId) return std::nullopt;
    std::optional<ledger_access::Access> access;
    if (ledgerId && *ledgerId > 0) {
        access = ledger_access::ofLedger(ctx.db, userId, *ledgerId);
    } else {
        QString trimmed = name.value_or(QString()).trimmed();
        if (trimmed.isEmpty() || trimmed == ledgers::kAll) trimmed = ledgers::kPersonal;
        std::optional<qint64> id = ledgers::ownIdByName(ctx.db, userId, trimmed);
        if (!id) id = ledgers::sharedIdByName(ctx.db, userId, trimmed);
        if (id) access = ledger_access::ofLedger(ctx.db, userId, *id);
    }
    if (!access) refuse(codes::kLedgerNotFound);
    BillLedger ledger;
    ledger.business = ledgers::isBusinessLedger(ctx.db, access->ledgerId);
    for (const auto& [own, isExpense] : ctx.hooks.ledgerCategories(ctx.db, access->ledgerId))
        (isExpense ? ledger.ownExpense : ledger.ownIncome).append(own);
    return ledger;
}

// A bill item as the client reads it, keys in their order. With a ledger, the category of the
// ledger's kind is mapped onto the ledger's own categories by the bill's text (the reader's
// suggestion stays when the mapper finds nothing allowed in that ledger).
Json billItemJson(BillItem bill, bool business, const std::optional<BillLedger>& ledger,
                  const QString& attachmentName) {
    if (ledger) {
        business = ledger->business;
        const QStringList& own = bill.isExpense ? ledger->ownExpense : ledger->ownIncome;
        const std::optional<QString> mapped =
            chooseRecordCategory(bill.description, own, ledger->business, bill.isExpense);
        if (mapped && isCategoryAllowed(*mapped, own, ledger->business, bill.isExpense))
            (ledger->business ? bill.categoryBusiness : bill.categoryPrivate) = *mapped;
    }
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

// The reply of both forms: data {"items": [...] (possibly empty), "is_ai": false}.
Reply billsReply(const QList<RecognizedLine>& recognized, bool business,
                 const std::optional<BillLedger>& ledger) {
    QStringList lines;
    for (const RecognizedLine& line : recognized) lines << line.text;
    const QDateTime now = Clock::instance().now();
    const QString attachmentName = pictureNameFromLines(recognized).value_or(datePictureName(now));
    Json items = Json::array();
    for (const BillItem& bill : readBills(lines, now.date()))
        items.push_back(billItemJson(bill, business, ledger, attachmentName));
    Json data = Json::object();
    data["items"] = std::move(items);
    data["is_ai"] = false;
    return Reply::ok(std::move(data));
}

bool isBusinessType(const std::optional<QString>& ledgerType) {
    if (ledgerType && *ledgerType != u"business" && *ledgerType != u"personal") validate::malformed();
    return ledgerType && *ledgerType == u"business";
}

// The bills on one picture. Nothing is stored.
Reply readBillPicture(ServiceContext& ctx, TextRecognizer& recognizer, Request& request) {
    const bool business = isBusinessType(request.field(QStringLiteral("ledger_type")));
    std::optional<qint64> ledgerId;
    if (const std::optional<QString> idText = request.field(QStringLiteral("ledger_id"))) {
        bool ok = false;
        ledgerId = idText->trimmed().toLongLong(&ok);
        if (!ok) validate::malformed();
    }
    const QList<const FormFile*> pictures = request.files(QStringLiteral("image"));
    if (pictures.size() != 1) validate::malformed();
    const std::optional<BillLedger> ledger =
        billLedger(ctx, request.caller().userId, request.field(QStringLiteral("ledger")), ledgerId);
    const FormFile& picture = *pictures.first();
    if (picture.tooLarge) refuse(codes::kAttachmentTooLarge);
    const PictureText text = recognizer.recognize(request.caller().userId, picture.path);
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
    return billsReply(text.lines, business, ledger);
}

// The most text of the JSON form, in UTF-8 bytes, and the body that carries it.
constexpr qsizetype kMaxBillTextBytes = 64 * 1024;
constexpr qint64 kBillJsonBytes = 512 * 1024;

// The JSON form: text recognised on the device, split into lines and read by the same reader.
Reply readBillText(ServiceContext& ctx, Request& request) {
    request.requireOwner(validate::string(request, "phone").trimmed());
    const QString text = validate::string(request, "text");
    const bool business = isBusinessType(validate::optionalString(request, "ledger_type"));
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");
    const std::optional<BillLedger> ledger =
        billLedger(ctx, request.caller().userId, validate::optionalString(request, "ledger"), ledgerId);
    if (text.toUtf8().size() > kMaxBillTextBytes)
        refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("识别文字过长")));
    QList<RecognizedLine> lines;
    for (const QString& line : text.split(u'\n')) lines.append({line, 100});
    return billsReply(lines, business, ledger);
}

const QString kDocumentPath = QStringLiteral("/mosstally/api/acct/document/recognize");
// The most pictures of one document import.
constexpr int kMaxDocumentPictures = 9;
// The largest JSON body of given texts.
constexpr qint64 kDocumentJsonBytes = 4 * 1024 * 1024;

[[noreturn]] void refuseTooManyDocuments() {
    refuse(Reply::fail(codes::kInvalidInput, 200, QStringLiteral("一次最多识别 9 张图片")));
}

// The ledger whose registered books the documents are read for: the caller's own (a ledger shared
// read-only: 2310; out of reach: 3507), with books registered (3816 otherwise).
void requireDocumentLedger(Database& db, const Request& request, const QString& phone, qint64 ledgerId) {
    request.requireOwner(phone);
    if (ledgerId < 1) refuse(codes::kLedgerNotFound);
    if (!ledgers::ownsLedger(db, request.caller().userId, ledgerId)) {
        ledger_access::requireWrite(db, request.caller().userId, ledgerId);
        refuse(codes::kLedgerNotFound);
    }
    const std::optional<acct_api::Books> books = acct_api::booksOf(db, ledgerId);
    if (!books || !books->enabled)
        refuse(Reply::fail(codes::kAcctNotEnabled, 200, acct_api::kNotEnabledMessage));
}

DocumentKind documentKindOf(const QString& kind) {
    if (kind == u"invoice") return DocumentKind::invoice;
    if (kind == u"tax_payment") return DocumentKind::taxPayment;
    validate::malformed();
}

// The entry of one picture, when its rules read at least one field.
void appendDocument(Json& vouchers, Json fields, const QString& sourceId) {
    if (!fields.is_object() || fields.empty()) return;
    Json entry = Json::object();
    entry["source_id"] = json::str(sourceId);
    for (auto& [key, value] : fields.items()) entry[key] = std::move(value);
    vouchers.push_back(std::move(entry));
}

Reply documentsReply(Json vouchers) {
    Json data = Json::object();
    data["vouchers"] = std::move(vouchers);
    return Reply::ok(std::move(data));
}

[[noreturn]] void refuseDocumentPicture(PictureText::Outcome outcome) {
    switch (outcome) {
        case PictureText::Outcome::noEngine:
            refuse(codes::kAiUnavailable);
        case PictureText::Outcome::tooManyPixels:
            refuse(
                Reply::fail(codes::kImageRecognitionFailed, 200, QStringLiteral("图片尺寸过大，无法识别")));
        case PictureText::Outcome::undecodable:
        case PictureText::Outcome::read:
            break;
    }
    refuse(Reply::fail(codes::kImageRecognitionFailed, 200, QStringLiteral("图片无法解码")));
}

// Multipart: the pictures are recognised, all queued at once in the caller's turn on the recognition
// threads (in their order), each with its whole budget however long it waits behind the others.
Reply readDocumentPictures(Database& db, TextRecognizer& recognizer, Request& request) {
    const auto field = [&request](const char* name) {
        return request.field(QString::fromLatin1(name)).value_or(QString());
    };
    bool ok = false;
    const qint64 ledgerId = field("ledger_id").trimmed().toLongLong(&ok);
    if (!ok) validate::malformed();
    requireDocumentLedger(db, request, field("phone").trimmed(), ledgerId);
    const DocumentKind kind = documentKindOf(field("kind").trimmed());
    const QString entityName = field("entity_name").trimmed();
    const QList<const FormFile*> pictures = request.files(QStringLiteral("image"));
    if (pictures.isEmpty()) validate::malformed();
    if (pictures.size() > kMaxDocumentPictures) refuseTooManyDocuments();

    // A picture that cannot be read fails the import, as the bills of one picture do; its header
    // tells most of them before any picture takes recognition time.
    for (const FormFile* picture : pictures) {
        if (picture->tooLarge) refuse(codes::kAttachmentTooLarge);
        if (picture->path.isEmpty()) continue;
        const std::optional<picture_decoding::Header> header = picture_decoding::readHeader(picture->path);
        if (!header) refuseDocumentPicture(PictureText::Outcome::undecodable);
        if (header->width * header->height > TextRecognizer::kMaxPixels)
            refuseDocumentPicture(PictureText::Outcome::tooManyPixels);
    }
    std::vector<std::future<PictureText>> reads;
    for (const FormFile* picture : pictures) {
        if (picture->path.isEmpty()) {
            reads.push_back({});
            continue;
        }
        const QString path = picture->path;
        const qint64 userId = request.caller().userId;
        reads.push_back(std::async(std::launch::async, [&recognizer, userId, path] {
            return recognizer.recognize(userId, path, PictureLayout::printedForm);
        }));
    }
    Json vouchers = Json::array();
    for (size_t i = 0; i < reads.size(); ++i) {
        if (!reads[i].valid()) continue;
        const PictureText text = reads[i].get();
        if (text.outcome != PictureText::Outcome::read) refuseDocumentPicture(text.outcome);
        const auto textOf = [](const QList<RecognizedLine>& recognized) {
            QStringList lines;
            for (const RecognizedLine& line : recognized) lines << line.text;
            return lines;
        };
        appendDocument(vouchers,
                       readDocumentPicture(kind, entityName, textOf(text.lines), textOf(text.chineseLines),
                                           textOf(text.capitalLines), textOf(text.figureLines)),
                       QStringLiteral("i") + QString::number(i + 1));
    }
    return documentsReply(std::move(vouchers));
}

// JSON: the texts recognised elsewhere, read by the same rules.
Reply readDocumentTexts(Database& db, Request& request) {
    requireDocumentLedger(db, request, validate::string(request, "phone"),
                          validate::integer(request, "ledger_id"));
    const DocumentKind kind = documentKindOf(validate::string(request, "kind"));
    const QString entityName = validate::optionalString(request, "entity_name").value_or(QString()).trimmed();
    const Json& images = json::member(request.body(), "images");
    if (!images.is_array() || images.empty()) validate::malformed();
    if (images.size() > size_t(kMaxDocumentPictures)) refuseTooManyDocuments();
    Json vouchers = Json::array();
    for (const Json& image : images) {
        if (!image.is_object()) validate::malformed();
        const Json& id = json::member(image, "id");
        const Json& text = json::member(image, "text");
        const Json& given = json::member(image, "lines");
        if (!id.is_string() || !(text.is_string() || text.is_null()) ||
            !(given.is_array() || given.is_null()))
            validate::malformed();
        QStringList lines;
        if (given.is_array()) {
            for (const Json& line : given) {
                const Json& lineText = line.is_object() ? json::member(line, "text") : line;
                if (!lineText.is_string()) validate::malformed();
                lines << json::text(lineText);
            }
        }
        if (lines.isEmpty() && text.is_string()) lines = json::text(text).split(u'\n');
        appendDocument(vouchers, readDocumentFields(kind, entityName, lines), json::text(id));
    }
    return documentsReply(std::move(vouchers));
}

}  // namespace

void registerRecognitionModule(Routes& routes, ServiceContext& ctx) {
    const QString folder = recognitionModulePrepareFolder(ctx.dataDir);
    if (folder.isEmpty())
        Logger::logError(QStringLiteral("识别目录无法创建"), {.logger = kRecognitionModuleLogger});
    auto recognizer = std::make_shared<TextRecognizer>(TextRecognizer::defaultThreads());

    // Multipart: text fields "phone" (the caller's, when given) and "name_only" ("true"), one part
    // "image" per picture. data.names holds one entry per picture in the order sent: {name,
    // source: "text" | "date"}, or {name: "", code, message} for a picture that could not be named.
    // One picture's failure never fails the batch.
    // Without "name_only": the bills of exactly one picture, with "ledger_type" ("business" or
    // "personal") choosing the category, and an optional ledger ("ledger" by name or "ledger_id")
    // whose own categories the bills are mapped onto.
    // JSON {phone, text, ledger?, ledger_type?, ledger_id?}: the bills of text recognised elsewhere.
    routes.formOrJson(
        kRecognizePath, Access::owner,
        [recognizer, &ctx](Request& request) {
            if (!request.isForm()) return readBillText(ctx, request);
            if (const std::optional<QString> phone = request.field(QStringLiteral("phone")))
                request.requireOwner(phone->trimmed());
            const std::optional<QString> nameOnly = request.field(QStringLiteral("name_only"));
            if (!nameOnly) return readBillPicture(ctx, *recognizer, request);
            if (nameOnly->trimmed() != u"true") validate::malformed();
            const QList<const FormFile*> pictures = request.files(QStringLiteral("image"));
            if (pictures.isEmpty()) validate::malformed();
            Json names = Json::array();
            QSet<QString> used;
            for (qsizetype i = 0; i < pictures.size(); ++i) {
                if (i >= kMaxNamedPictures) {
                    names.push_back(
                        refusedEntry(codes::kInvalidInput, QStringLiteral("一次最多为 9 张图片取名")));
                    continue;
                }
                names.push_back(nameEntry(*recognizer, request.caller().userId, *pictures[i], used));
            }
            Json data = Json::object();
            data["names"] = std::move(names);
            return Reply::ok(std::move(data));
        },
        {.fileFields = {QStringLiteral("image")},
         .folder = folder,
         .maxFileBytes = ctx.maxUploadBytes,
         .maxFiles = kMaxNamedPictures},
        kBillJsonBytes);

    // Invoices and tax-payment certificates for the registers: multipart with "phone", "ledger_id",
    // "kind" ("invoice" or "tax_payment"), "entity_name" and one to nine parts "image"; or JSON
    // {phone, ledger_id, kind, entity_name, images: [{id, file_name, text, lines}]} with texts
    // recognised elsewhere. data.vouchers holds one entry per picture with a field read, its
    // "source_id" "i" + the part's position (or the image's "id"). Nothing is stored.
    routes.formOrJson(
        kDocumentPath, Access::owner,
        [recognizer, &db = ctx.db](Request& request) {
            if (request.isForm()) return readDocumentPictures(db, *recognizer, request);
            return readDocumentTexts(db, request);
        },
        {.fileFields = {QStringLiteral("image")},
         .folder = folder,
         .maxFileBytes = ctx.maxUploadBytes,
         .maxFiles = kMaxDocumentPictures + 1},
        kDocumentJsonBytes);
}
