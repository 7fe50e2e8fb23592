#include "base/result_codes.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/report_store.h"
#include "service/core/artefacts.h"
#include "service/core/database.h"
#include "service/core/service_clock.h"
#include "service/core/routes.h"
#include "base/clock.h"
#include "service/core/service_context.h"
#include "service/core/validate.h"

#include <QFile>
#include <QRegularExpression>

namespace accounting::routes {

namespace {

// How long a generated accounting file and its link live.
constexpr qint64 kDownloadLifetimeSecs = 30 * 60;

const QString kDownloadPrefix = QStringLiteral("/mosstally/api/acct/download/");

}  // namespace

Reply downloadFile(ServiceContext& ctx, Request& request) {
    // A token is 64 hexadecimal digits; anything else names no link.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!shape.match(request.arg()).hasMatch()) refuse(codes::kNotFound, 404);
    artefacts::Served served = artefacts::serveLink(ctx.db, ctx.dataDir, request.arg().toLower());
    if (!served.artefact) refuse(codes::kNotFound, 404);
    // Another user learns nothing more of the link, not even whether it is still good.
    if (served.artefact->ownerId != request.caller().userId)
        refuse(Reply::fail(codes::kLedgerReadOnly, 403, QStringLiteral("无权访问该文件")));
    if (served.problem == artefacts::LinkProblem::expired) refuse(codes::kDownloadLinkExpired, 410);
    if (served.problem == artefacts::LinkProblem::usedUp) refuse(codes::kDownloadLinkUsed, 410);
    if (!served.reply || !QFile::exists(served.artefact->path)) refuse(codes::kNotFound, 404);
    // A whole year's archive package counts as that year's export once its last byte has gone.
    static const QString kYearPackage = QStringLiteral("archive_package_year_");
    if (served.artefact->kind.startsWith(kYearPackage) && served.artefact->ledgerId && served.reply->file) {
        const int year = served.artefact->kind.mid(kYearPackage.size()).toInt();
        const qint64 ledgerId = *served.artefact->ledgerId;
        Database* db = &ctx.db;
        std::function<void()> usedUp = std::move(served.reply->file->lastByteSent);
        served.reply->file->lastByteSent = [usedUp = std::move(usedUp), db, ledgerId, year] {
            if (usedUp) usedUp();
            store::recordArchiveExport(*db, ledgerId, year, nowText());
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
