#include "core/foundation/files/streamed_download.h"

#include "base/logger.h"
#include "base/ticker.h"
#include "core/foundation/net/http_service.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <coroutine>
#include <memory>
#include <utility>

namespace {

constexpr qint64 kStreamedDownloadPieceBytes = 64 * 1024;
// A fast transfer hands the event loop back after this many bytes, so that a burst of received
// data never holds the window; the reply buffers at most this much more meanwhile.
constexpr qint64 kBytesBetweenYields = 1024 * 1024;

// Lets the download's coroutine sleep until something happens: the reply has news, a time limit
// passed or the owner cancelled. The coroutine resumes from the event loop, never inside a signal
// of the reply, so that it may abort and drop the reply; a wake without a waiter is harmless, as
// the coroutine looks at the state again before every wait.
class Wakeup {
public:
    void wake() {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (std::coroutine_handle<> waiting = std::exchange(waiting_, nullptr)) waiting.resume();
            },
            Qt::QueuedConnection);
    }

    auto wait() {
        struct Awaiter {
            Wakeup& wakeup;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { wakeup.waiting_ = handle; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

    // Receiver of the connections that wake it: they end with it.
    QObject* context() { return &context_; }

private:
    QObject context_;
    std::coroutine_handle<> waiting_;
};

// A reply that is aborted when dropped unfinished, and deleted from the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (!reply->isFinished()) reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

struct ManagerDeleter {
    void operator()(QNetworkAccessManager* manager) const { manager->deleteLater(); }
};

bool hasHead(const QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// The start offset of a "content-range" header ("bytes 500-999/1000" gives 500); nothing when the
// header or its number is missing.
std::optional<qint64> contentRangeStart(const QByteArray& header) {
    static const QRegularExpression pattern(QStringLiteral("bytes\\s+(\\d+)-"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 start = match.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

void emptyQuietly(const QString& path) {
    QFile file(path);
    if (file.exists() && !file.remove())
        Logger::logWarn(QStringLiteral("下载的临时文件无法删除（已忽略）：") + file.errorString());
}

}  // namespace

// Ties a control to the running download's wake-up for as long as it runs.
struct StreamedDownloadRun {
    DownloadControl* control;
    StreamedDownloadRun(DownloadControl* c, Wakeup& wakeup) : control(c) {
        if (control) control->wake_ = [&wakeup] { wakeup.wake(); };
    }
    ~StreamedDownloadRun() {
        if (control) control->wake_ = nullptr;
    }
    bool cancelled() const { return control && control->cancelRequested_; }
};

QCoro::Task<StreamedDownloadResult> streamToPartialFile(StreamedDownload job, DownloadControl* control) {
    using Status = StreamedDownloadStatus;
    qint64 have = QFileInfo(job.partialPath).isFile() ? QFileInfo(job.partialPath).size() : 0;
    bool restarted = false;
    const auto result = [&have, &restarted](Status status, QString error = {}, int httpStatus = 0) {
        return StreamedDownloadResult{status, httpStatus, std::move(error), have, {}, restarted};
    };
    if (job.maxBytes && have > *job.maxBytes) {
        emptyQuietly(job.partialPath);
        have = 0;
        if (job.onRestart) job.onRestart();
    }

    Wakeup wakeup;
    const StreamedDownloadRun run(control, wakeup);
    bool timedOut = false;
    const std::unique_ptr<Ticker> limit(TickerFactory::instance().create(nullptr));
    QObject::connect(limit.get(), &Ticker::ticked, wakeup.context(), [&timedOut, &wakeup] {
        timedOut = true;
        wakeup.wake();
    });
    const std::unique_ptr<QNetworkAccessManager, ManagerDeleter> manager(NetworkAccessFactory::instance().create());

    auto send = [&](qint64 from) {
        QNetworkRequest request = serviceRequest(job.url, job.headers);
        if (from > 0) request.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-');
        ReplyPtr reply(manager->get(request));
        reply->setReadBufferSize(4 * kBytesBetweenYields);
        const auto wake = [&wakeup] { wakeup.wake(); };
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, wakeup.context(), wake);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, wakeup.context(), wake);
        QObject::connect(reply.get(), &QNetworkReply::finished, wakeup.context(), wake);
        return reply;
    };

    ReplyPtr reply;
    for (;;) {
        reply = send(have);
        timedOut = false;
        limit->start(job.headTimeout);
        while (!run.cancelled() && !timedOut && !reply->isFinished() && !hasHead(reply.get()))
            co_await wakeup.wait();
        limit->stop();
        if (run.cancelled()) co_return result(Status::cancelled);
        if (!hasHead(reply.get())) {
            co_return result(Status::unreachable, timedOut ? QStringLiteral("等待响应超过 %1 秒")
                                                                 .arg(job.headTimeout.count())
                                                           : reply->errorString());
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 416) co_return result(Status::rangeNotSatisfiable, QString(), status);
        if (status != 200 && status != 206) co_return result(Status::refused, QString(), status);
        if (status == 200 && (have == 0 || restarted)) break;
        if (status == 206) {
            // A part nobody asked for is no file, unless the caller takes it.
            if (have == 0 && !job.acceptUnaskedPart) co_return result(Status::refused, QString(), status);
            const std::optional<qint64> start = contentRangeStart(reply->rawHeader("content-range"));
            if (have == 0 || !start || *start == have || restarted) break;
        }
        // The server cannot continue what is on disk: once, from the start.
        reply.reset();
        emptyQuietly(job.partialPath);
        have = 0;
        if (job.onRestart) job.onRestart();
        restarted = true;
    }

    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (job.maxBytes && announced > 0 && have + announced > *job.maxBytes)
        co_return result(Status::tooLarge, QStringLiteral("文件超过 %1 字节").arg(*job.maxBytes));
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();

    QString interruption;
    bool tooLarge = false;
    QFile file(job.partialPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) interruption = file.errorString();
    qint64 received = 0;
    qint64 sinceYield = 0;
    timedOut = false;
    limit->start(job.stallTimeout);
    while (interruption.isEmpty() && !run.cancelled()) {
        if (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kStreamedDownloadPieceBytes);
            if (job.maxBytes && have + piece.size() > *job.maxBytes) {
                tooLarge = true;
                interruption = QStringLiteral("文件超过 %1 字节").arg(*job.maxBytes);
                break;
            }
            if (file.write(piece) != piece.size()) {
                interruption = file.errorString();
                break;
            }
            if (job.onPiece) job.onPiece(piece);
            have += piece.size();
            received += piece.size();
            limit->start(job.stallTimeout);
            if (job.progress) job.progress(have);
            sinceYield += piece.size();
            if (sinceYield >= kBytesBetweenYields) {
                sinceYield = 0;
                wakeup.wake();
                co_await wakeup.wait();
            }
            continue;
        }
        if (reply->isFinished()) {
            if (reply->error() != QNetworkReply::NoError)
                interruption = reply->errorString();
            else if (announced > 0 && received < announced)
                interruption = QStringLiteral("连接在 %1 / %2 字节处结束").arg(received).arg(announced);
            break;
        }
        if (timedOut) {
            interruption = QStringLiteral("%1 秒内没有收到数据").arg(job.stallTimeout.count());
            break;
        }
        co_await wakeup.wait();
    }
    limit->stop();
    reply.reset();
    if (file.isOpen() && !file.flush() && interruption.isEmpty()) interruption = file.errorString();
    file.close();

    if (run.cancelled()) co_return result(Status::cancelled);
    if (tooLarge) co_return result(Status::tooLarge, interruption);
    if (!interruption.isEmpty()) co_return result(Status::interrupted, interruption);
    StreamedDownloadResult done = result(Status::complete);
    done.httpStatus = 200;
    done.contentType = contentType;
    co_return done;
}
