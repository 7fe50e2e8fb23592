#include "base/clock.h"
#include "base/log_mask.h"
#include "base/result_codes.h"
#include "service/acct/engine/audit.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/audit_store.h"
#include "service/acct/store/report_store.h"
#include "service/server/artefacts.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace accounting::routes {

const QString kDownloadPrefix = QStringLiteral("/mosstally/api/acct/download/");

Reply downloadFile(ServiceContext& ctx, Request& request) {
    // A token is the 64 lower-case hexadecimal digits it was issued as; anything else, an upper-case
    // copy included, names no link (and spends none).
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{64}$"));
    if (!shape.match(request.arg()).hasMatch()) refuse(codes::kNotFound, 404);
    artefacts::Served served = artefacts::serveLink(ctx.db, ctx.dataDir, request.arg());
    if (!served.artefact) refuse(codes::kNotFound, 404);
    // Another user learns nothing more of the link, not even whether it is still good.
    if (served.artefact->ownerId != request.caller().userId)
        refuse(Reply::fail(codes::kLedgerReadOnly, 403, QStringLiteral("无权访问该文件")));
    if (served.problem == artefacts::LinkProblem::expired) refuse(codes::kDownloadLinkExpired, 410);
    if (served.problem == artefacts::LinkProblem::usedUp) refuse(codes::kDownloadLinkUsed, 410);
    if (!served.reply || !QFile::exists(served.artefact->path)) refuse(codes::kNotFound, 404);
    // Once the last byte has gone: the download joins the ledger's audit log, and a whole year's
    // archive package counts as that year's export. Everything the callback needs is taken now.
    if (served.artefact->ledgerId && served.reply->file) {
        static const QString kYearPackage = QStringLiteral("archive_package_year_");
        const QString kind = served.artefact->kind;
        const std::optional<int> year =
            kind.startsWith(kYearPackage) ? std::optional(kind.mid(kYearPackage.size()).toInt()) : std::nullopt;
        const qint64 ledgerId = *served.artefact->ledgerId;
        const qint64 userId = request.caller().userId;
        const QString actor = maskPhone(request.caller().phone);
        const QString artefactId = QString::number(served.artefact->id);
        const QString detail =
            accounting::AuditDetail().add(QStringLiteral("file"), served.artefact->displayName).text();
        Database* db = &ctx.db;
        std::function<void()> usedUp = std::move(served.reply->file->lastByteSent);
        served.reply->file->lastByteSent = [=, usedUp = std::move(usedUp)] {
            if (usedUp) usedUp();
            store::addAuditRow(*db, ledgerId, userId, actor, QStringLiteral("EXPORT_DOWNLOAD"),
                               QStringLiteral("download"), artefactId, detail);
            if (year) store::recordArchiveExport(*db, ledgerId, *year, nowText());
        };
    }
    return std::move(*served.reply);
}

Reply issueTestDownload(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const QString fileName = validate::string(request, "file_name").trimmed();
    const QString contentType = validate::string(request, "content_type").trimmed();
    const QByteArray content = validate::string(request, "content").toUtf8();
    if (fileName.isEmpty() || contentType.isEmpty()) validate::malformed();
    // Both go into the reply's headers: a line break would let the caller write headers of its own.
    const auto hasControl = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    };
    if (hasControl(fileName) || hasControl(contentType)) validate::malformed();
    const QDateTime expires = Clock::instance().now().addSecs(kDownloadLifetimeSecs);
    const std::optional<qint64> id = artefacts::create(
        ctx.db, ctx.dataDir,
        {request.caller().userId, ledgerId, QStringLiteral("test_download"), fileName, contentType.toUtf8(), expires},
        [&content](QFile& file) { return file.write(content) == content.size(); });
    if (!id) refuse(codes::kServiceUnavailable, 500);
    Json data = Json::object();
    data["download_url"] = json::str(kDownloadPrefix + artefacts::issueLink(ctx.db, *id, expires));
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
