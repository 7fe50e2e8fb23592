#include "service/server/http_server.h"

#include "base/log_names.h"
#include "base/logger.h"
#include "service/server/read_deadlines.h"
#include "service/server/routes.h"
#include "service/server/socket_frames.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <dlfcn.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

const QString& kHttpServerLogger = log_names::kService;
// Bytes asked of the connection per read while a body comes in.
constexpr int kReadChunk = 16 * 1024;

// Debian's CivetWeb loads OpenSSL at run time by the name "libssl.so" and gives up on TLS when
// that library lacks SSL_get_peer_certificate, which OpenSSL 3 only has as a macro. Our small
// compatibility library (soname "libssl.so", beside this one) adds that symbol over libssl.so.3;
// loaded first, it is the library CivetWeb's dlopen finds.
bool loadTlsCompatibility(QString* error) {
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&loadTlsCompatibility), &self) == 0 || !self.dli_fname) {
            failure = QStringLiteral("无法确定服务库的位置");
            return;
        }
        const QString path = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath() +
                             QStringLiteral("/libmoss_civetweb_ssl.so");
        if (!dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL)) {
            failure = QString::fromLocal8Bit(dlerror());
            return;
        }
        if ((mg_init_library(MG_FEATURES_TLS) & MG_FEATURES_TLS) == 0)
            failure = QStringLiteral("OpenSSL 初始化失败");
    });
    if (!failure.isEmpty()) *error = failure;
    return failure.isEmpty();
}

QString openSslError() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return QStringLiteral("unknown");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(text);
}

void sendFile(mg_connection* conn, const FileBody& file);
qsizetype sendStream(mg_connection* conn, const Reply& reply, qint64 cutAfterBytes);
bool peerHasGone(int localPort, const QByteArray& peerAddress, int peerPort);

// How long a reply waits for a peer that takes none of it before the connection is given up: a
// client busy with what came before (a long list read, a window drawn) stops reading for seconds,
// and must still get the whole reply.
constexpr qint64 kStalledPeerMs = 60000;
// A write that fails sooner than this did not wait for the peer: the connection is broken (a write
// that gave up on a peer taking nothing waited at least CivetWeb's time-out).
constexpr qint64 kWriteWaitedMs = 10;
// Writes that waited on past a time-out for a peer that took nothing (tests read it).
std::atomic<quint64> peerStalls{0};

// Writes all of `size` bytes to the peer. CivetWeb's write gives up once the peer has taken nothing
// for its read time-out (5 s) and answers what it wrote so far; the rest is written on while the
// peer is still connected and takes some of it within kStalledPeerMs, so a client that stops
// reading a while still gets the whole reply. False when the peer left, stalled that long, or the
// connection broke.
bool writeAll(mg_connection* conn, const char* data, qsizetype size) {
    const mg_request_info* info = mg_get_request_info(conn);
    QElapsedTimer stalled;
    stalled.start();
    bool told = false;
    for (qsizetype done = 0; done < size;) {
        QElapsedTimer call;
        call.start();
        const int written = mg_write(conn, data + done, size_t(size - done));
        if (written > 0) {
            done += written;
            stalled.restart();
            continue;
        }
        if (written == 0 || call.elapsed() < kWriteWaitedMs || stalled.elapsed() >= kStalledPeerMs || !info ||
            peerHasGone(info->server_port, QByteArray(info->remote_addr), info->remote_port))
            return false;
        ++peerStalls;
        if (!std::exchange(told, true))
            Logger::logInfo(
                QStringLiteral("客户端暂未读取回复，继续等待发送"),
                {.ctx = {{QStringLiteral("left_bytes"), size - done}}, .logger = kHttpServerLogger});
    }
    return true;
}

bool writeAll(mg_connection* conn, const QByteArray& bytes) {
    return writeAll(conn, bytes.constData(), bytes.size());
}

// Whether the connection may carry another request after this one, as HTTP says and CivetWeb
// decides it: the client's "Connection" header when it sent one, else its version's default.
bool clientKeepsAlive(const mg_connection* conn) {
    if (const char* header = mg_get_header(conn, "Connection")) {
        for (const QByteArray& option : QByteArray(header).split(','))
            if (option.trimmed().compare("keep-alive", Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    const mg_request_info* info = mg_get_request_info(conn);
    return info && info->http_version && qstrcmp(info->http_version, "1.1") == 0;
}

// The current time as a "Date" header says it (always in English, whatever the locale).
QByteArray httpDate() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    char text[40];
    const int size = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                                   utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                                   utc.tm_sec);
    return QByteArray(text, std::max(0, size));
}

// An envelope reply's head, written by the service so that it leaves with the body in one write:
// CivetWeb's header functions write every line on its own, and with no delay on the socket each
// line was a segment of its own that woke the client. `framing` is the length's header line;
// `keepAlive` false closes the connection after the reply.
QByteArray envelopeHead(mg_connection* conn, const Reply& reply, QByteArrayView framing, bool keepAlive) {
    if (!keepAlive) mg_disable_connection_keep_alive(conn);
    const mg_request_info* info = mg_get_request_info(conn);
    const char* version = info && info->http_version ? info->http_version : "1.1";
    QByteArray head;
    head.append("HTTP/").append(version).append(' ').append(QByteArray::number(reply.httpStatus)).append(' ');
    head.append(mg_get_response_code_text(conn, reply.httpStatus));
    head.append("\r\nContent-Type: ").append(kEnvelopeContentType).append("\r\n").append(framing).append("\r\n");
    for (const auto& [name, value] : reply.headers) head.append(name).append(": ").append(value).append("\r\n");
    head.append("Date: ").append(httpDate());
    head.append(keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
    return head;
}

// An envelope reply, head and body, in one write.
void writeEnvelopeReply(mg_connection* conn, const Reply& reply, const QByteArray& body, bool keepAlive) {
    QByteArray answer = envelopeHead(conn, reply, "Content-Length: " + QByteArray::number(body.size()), keepAlive);
    answer.append(body);
    writeAll(conn, answer);
}

// From this many bytes of data given as text, the envelope's pieces are written one after another
// rather than copied into one buffer with the head: a copy of a long list costs more than the two
// more writes (a shorter reply still leaves in one write, so the peer wakes once).
constexpr qsizetype kWrittenApartFromBytes = 256 * 1024;

// An envelope reply whose data is long text: the head with what comes before the data in one write,
// the data as it stands, then the rest.
qsizetype writeEnvelopePieces(mg_connection* conn, const Reply& reply, bool keepAlive) {
    const EnvelopePieces pieces = envelopePieces(reply);
    const qsizetype size = pieces.before.size() + pieces.data.size() + pieces.after.size();
    QByteArray head = envelopeHead(conn, reply, "Content-Length: " + QByteArray::number(size), keepAlive);
    head.append(pieces.before);
    if (writeAll(conn, head) && writeAll(conn, pieces.data)) writeAll(conn, pieces.after);
    return size;
}

// `headWritten`: something (a "100 Continue") already went out, after which CivetWeb's header
// functions refuse to start a response; the head is then written by hand and the connection closed.
// Answers the bytes of the envelope written (0 for a file).
qsizetype sendReply(mg_connection* conn, const Reply& reply, bool close, bool headWritten = false) {
    if (reply.file && !headWritten) {
        if (close) mg_disable_connection_keep_alive(conn);
        sendFile(conn, *reply.file);
        return 0;
    }
    if (reply.stream && !headWritten) {
        if (close) mg_disable_connection_keep_alive(conn);
        return sendStream(conn, reply, 0);
    }
    const bool keepAlive = !close && !headWritten && clientKeepsAlive(conn);
    if (!reply.stream && reply.dataText.size() >= kWrittenApartFromBytes)
        return writeEnvelopePieces(conn, reply, keepAlive);
    QByteArray body;
    if (!reply.stream) {
        body = envelopeBytes(reply);
    } else {
        // Past a "100 Continue" the list goes whole, with its length; one that fails is cut.
        try {
            writeStreamedEnvelope(reply, [&body](QByteArrayView bytes) {
                body.append(bytes);
                return true;
            });
        } catch (const std::exception& e) {
            Logger::logError(QStringLiteral("列表发送中途失败，连接已关闭"),
                             {.error = QString::fromUtf8(e.what()), .logger = kHttpServerLogger});
            mg_disable_connection_keep_alive(conn);
            return 0;
        }
    }
    // A connection whose request body was left unread cannot carry another request.
    writeEnvelopeReply(conn, reply, body, keepAlive);
    return body.size();
}

// Past this many bytes of a request or reply, the freed heap goes back to the system at once:
// glibc would keep the peak of a large import or list for the process's life.
constexpr qsizetype kTrimAfterBytes = 8 * 1024 * 1024;

// The one range of a "Range" header over `size` bytes, from `first` to `last` inclusive.
struct ByteRange {
    qint64 first = 0;
    qint64 last = 0;
};

// Digits only; nothing otherwise. A number past qint64 (more than 18 digits after leading zeros)
// reads as the largest qint64: it lies past the end of any file, which is what it says.
std::optional<qint64> decimal(QByteArrayView text) {
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    int digits = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (digits == 0 && c == '0') continue;
        if (++digits > 18) {
            value = std::numeric_limits<qint64>::max();
            continue;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// A single "bytes=first-last", "bytes=first-" or "bytes=-suffix" range. Nothing when there is no
// header, when it is malformed or when it asks for several ranges: the whole file goes then, as
// HTTP allows. `unsatisfiable` when the one range lies wholly past the end.
std::optional<ByteRange> singleRange(const char* header, qint64 size, bool* unsatisfiable) {
    *unsatisfiable = false;
    if (!header) return std::nullopt;
    const QByteArray value = QByteArray(header).trimmed();
    if (!value.toLower().startsWith("bytes=")) return std::nullopt;
    const QByteArray asked = value.mid(6).trimmed();
    const qsizetype dash = asked.indexOf('-');
    if (dash < 0 || asked.contains(',')) return std::nullopt;
    const QByteArrayView from = QByteArrayView(asked).first(dash).trimmed();
    const QByteArrayView to = QByteArrayView(asked).sliced(dash + 1).trimmed();
    if (from.isEmpty()) {
        const std::optional<qint64> suffix = decimal(to);
        if (!suffix) return std::nullopt;
        if (*suffix == 0 || size == 0) {
            *unsatisfiable = true;
            return std::nullopt;
        }
        return ByteRange{std::max<qint64>(0, size - *suffix), size - 1};
    }
    const std::optional<qint64> first = decimal(from);
    const std::optional<qint64> last = to.isEmpty() ? first : decimal(to);
    if (!first || !last || *last < *first) return std::nullopt;
    if (*first >= size) {
        *unsatisfiable = true;
        return std::nullopt;
    }
    return ByteRange{*first, to.isEmpty() ? size - 1 : std::min(*last, size - 1)};
}

// A download: the file's bytes (or the asked range of them) after a head that says what they are.
// Uploaded content is never to be taken for a page of this host, hence nosniff and the sandbox.
void sendFile(mg_connection* conn, const FileBody& body) {
    QFile file(body.path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::logWarn(QStringLiteral("要下载的文件无法打开"),
                        {.ctx = {{QStringLiteral("file"), QFileInfo(body.path).fileName()}},
                         .error = file.errorString(),
                         .logger = kHttpServerLogger});
        sendReply(conn, Reply::fail(codes::kNotFound, 404), false);
        return;
    }
    const qint64 size = file.size();
    bool unsatisfiable = false;
    const std::optional<ByteRange> range = singleRange(mg_get_header(conn, "Range"), size, &unsatisfiable);
    if (unsatisfiable) {
        Reply refusal = Reply::fail(codes::kInvalidInput, 416);
        refusal.headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
        sendReply(conn, refusal, false);
        return;
    }
    const qint64 first = range ? range->first : 0;
    const qint64 length = range ? range->last - range->first + 1 : size;
    mg_response_header_start(conn, range ? 206 : 200);
    mg_response_header_add(conn, "Content-Type", body.contentType.constData(), int(body.contentType.size()));
    mg_response_header_add(conn, "Content-Length", QByteArray::number(length).constData(), -1);
    mg_response_header_add(conn, "Accept-Ranges", "bytes", -1);
    if (range) {
        const QByteArray contentRange = "bytes " + QByteArray::number(range->first) + '-' +
                                        QByteArray::number(range->last) + '/' + QByteArray::number(size);
        mg_response_header_add(conn, "Content-Range", contentRange.constData(), int(contentRange.size()));
    }
    for (const auto& [name, value] : body.headers)
        mg_response_header_add(conn, name.constData(), value.constData(), int(value.size()));
    mg_response_header_add(conn, "X-Content-Type-Options", "nosniff", -1);
    mg_response_header_add(conn, "Content-Security-Policy", "sandbox", -1);
    mg_response_header_send(conn);
    if (!file.seek(first)) {
        mg_disable_connection_keep_alive(conn);
        return;
    }
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 remaining = body.cutAfterBytes > 0 ? std::min(length, body.cutAfterBytes) : length;
    const bool cut = remaining < length;
    const bool reachesTheEnd = !cut && first + length == size && body.lastByteSent;
    bool lastByteTold = false;
    while (remaining > 0) {
        const qint64 got = file.read(chunk.data(), std::min<qint64>(chunk.size(), remaining));
        // A file that shrank: the announced length cannot be kept.
        if (got <= 0) {
            mg_disable_connection_keep_alive(conn);
            return;
        }
        if (reachesTheEnd && got == remaining) {
            body.lastByteSent();
            lastByteTold = true;
        }
        // A peer that left.
        if (!writeAll(conn, chunk.constData(), got)) {
            if (lastByteTold && body.lastByteFailed) body.lastByteFailed();
            mg_disable_connection_keep_alive(conn);
            return;
        }
        remaining -= got;
    }
    if (cut) {
        mg_disable_connection_keep_alive(conn);
        return;
    }
    if (reachesTheEnd && !lastByteTold) body.lastByteSent();
}

// A streamed list in chunks of about this size: few writes, and no more held at once.
constexpr qsizetype kStreamChunkBytes = 64 * 1024;

// A streamed envelope (Reply::stream), chunked as its rows are read. A failure after the head went
// out cannot be answered any more: the connection is closed without the last chunk, so the peer
// sees a cut reply, never a short list that looks whole. `cutAfterBytes` above 0 (tests only)
// breaks off after that many bytes of the body. Answers the bytes of the body written.
// The head leaves with the first chunk, each chunk in one write, and a list that fits in one chunk
// leaves whole, its last chunk included, in one write.
qsizetype sendStream(mg_connection* conn, const Reply& reply, qint64 cutAfterBytes) {
    // What is still to be written: the head until the first write, then each chunk as it is made.
    QByteArray out = envelopeHead(conn, reply, "Transfer-Encoding: chunked", clientKeepsAlive(conn));
    QByteArray pending;
    pending.reserve(kStreamChunkBytes * 2);
    qsizetype sent = 0;
    // Writes what is waiting, and the last chunk after it when `last`; false when the write failed
    // or the reply is to be cut here.
    const auto flush = [&](bool last) {
        qsizetype size = pending.size();
        if (cutAfterBytes > 0) size = qsizetype(std::min<qint64>(size, cutAfterBytes - sent));
        if (size > 0)
            out.append(QByteArray::number(size, 16)).append("\r\n").append(pending.constData(), size).append("\r\n");
        const bool cut = cutAfterBytes > 0 && sent + size >= cutAfterBytes;
        if (last && !cut) out.append("0\r\n\r\n");
        const bool written = out.isEmpty() || writeAll(conn, out);
        out.clear();
        pending.clear();
        if (written) sent += size;
        return written && !cut;
    };
    bool whole = false;
    try {
        whole = writeStreamedEnvelope(reply, [&](QByteArrayView bytes) {
            pending.append(bytes);
            return pending.size() < kStreamChunkBytes || flush(false);
        });
        whole = whole && flush(true);
    } catch (const std::exception& e) {
        Logger::logError(QStringLiteral("列表发送中途失败，连接已关闭"),
                         {.error = QString::fromUtf8(e.what()), .logger = kHttpServerLogger});
    }
    if (!whole) {
        // A failure before the first write still sends the head: the peer sees a cut reply.
        if (!out.isEmpty()) writeAll(conn, out);
        mg_disable_connection_keep_alive(conn);
    }
    return sent;
}

// A whole reply written by hand, status line first, and the connection closed after it: for
// answers where CivetWeb's own header functions do not apply (an upgrade request).
void writeWholeReply(mg_connection* conn, const Reply& reply) {
    writeEnvelopeReply(conn, reply, envelopeBytes(reply), false);
}

// Whether the path as sent holds an encoded NUL ("%00"), which would end a C string early and name
// something else.
bool hasEncodedNul(const mg_request_info* info) {
    return QByteArray::fromPercentEncoding(info->local_uri ? info->local_uri : "").contains('\0');
}

// Whether the client has closed or reset its end: the TCP state says so even when bytes are still
// waiting unread (a TLS close alert before the end of the stream).
bool peerHasGone(int localPort, const QByteArray& peerAddress, int peerPort) {
    const int fd = findConnection(localPort, peerAddress, peerPort);
    if (fd < 0) return true;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return false;
    return info.tcpi_state != TCP_ESTABLISHED;
}

const QString kSocketsFullMessage = QStringLiteral("服务繁忙，消息通道已满，请稍后重试");

Reply tooLarge(qint64 limit) {
    return Reply::fail(codes::kInvalidInput, 413, QStringLiteral("提交内容过大（上限 %1 字节）").arg(limit));
}

// "." and ".." segments resolved (RFC 3986, 5.2.4); ".." at the root stays at the root.
QString withoutDotSegments(const QString& path) {
    if (!path.contains(u'.')) return path;
    const QStringList segments = path.split(u'/');
    QStringList kept;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& segment = segments[i];
        const bool last = i + 1 == segments.size();
        if (segment == u"." || segment == u"..") {
            if (segment == u".." && kept.size() > 1) kept.removeLast();
            if (last) kept.append(QString());
            continue;
        }
        kept.append(segment);
    }
    return kept.join(u'/');
}

HttpHead headOf(const mg_request_info* info) {
    HttpHead head;
    head.method = QByteArray(info->request_method ? info->request_method : "");
    // CivetWeb leaves the path as sent (decode_url off): decoded here, where a NUL cannot cut it,
    // and then without its dot segments, as CivetWeb would have made it.
    head.path = withoutDotSegments(
        QString::fromUtf8(QByteArray::fromPercentEncoding(info->local_uri ? info->local_uri : "")));
    head.query = QByteArray(info->query_string ? info->query_string : "");
    head.clientAddress = QString::fromLatin1(info->remote_addr);
    head.serverPort = info->server_port;
    head.tls = info->is_ssl != 0;
    for (int i = 0; i < info->num_headers; ++i) {
        head.headers.append(
            {QByteArray(info->http_headers[i].name), QByteArray(info->http_headers[i].value)});
    }
    return head;
}

// Reads a multipart/form-data body with CivetWeb's form handling: text fields into memory, file
// parts straight to disk as they arrive. Each file is bounded by the route's file limit (beyond it
// its bytes are dropped as they come), each text field by kMaxFormFieldBytes, the parts by
// kMaxFormParts and the whole body by the route's body limit (beyond it the reading stops). The C
// callbacks never throw: they note what went wrong and stop the parsing, and read() refuses
// once CivetWeb has returned.
class FormBodyReader {
public:
    FormBodyReader(mg_connection* conn, qint64 bodyLimit) : conn_(conn), bodyLimit_(bodyLimit) {}
    ~FormBodyReader() { discardFiles(); }

    FormBody read(const FormOptions& options) {
        options_ = &options;
        if (options.folder.isEmpty()) {
            Logger::logError(QStringLiteral("上传文件没有存放目录"), {.logger = kHttpServerLogger});
            refuse(codes::kServiceUnavailable, 500);
        }
        const char* type = mg_get_header(conn_, "Content-Type");
        if (!type || qstrnicmp(type, "multipart/form-data", 19) != 0) refuse(codes::kBodyMalformed, 400);
        mg_form_data_handler handler{&FormBodyReader::onFieldFound, &FormBodyReader::onFieldGet,
                                     &FormBodyReader::onFieldStore, this};
        const int parsed = mg_handle_form_request(conn_, &handler);
        closePart();
        if (failure_ == Failure::none && parsed < 0) failure_ = Failure::malformed;
        if (failure_ != Failure::none) {
            discardFiles();
            switch (failure_) {
                case Failure::tooLarge:
                    refuse(tooLarge(bodyLimit_));
                case Failure::fieldTooLong:
                    refuse(codes::kInvalidInput, 400);
                case Failure::storage:
                    Logger::logError(QStringLiteral("上传文件写入失败"),
                                     {.error = storageError_, .logger = kHttpServerLogger});
                    refuse(codes::kServiceUnavailable, 500);
                default:
                    refuse(codes::kBodyMalformed, 400);
            }
        }
        handedOver_ = true;
        return std::move(body_);
    }

    // Reads and drops what is left of the body, within the body limit, so that a peer that sends
    // its whole body before it reads gets the answer on an intact connection. False when the rest
    // passes the limit or stops coming.
    bool drain() {
        if (failure_ == Failure::tooLarge) return false;
        char chunk[kReadChunk];
        int got = 0;
        while ((got = mg_read(conn_, chunk, sizeof chunk)) > 0) {
            received_ += got;
            if (received_ > bodyLimit_) {
                failure_ = Failure::tooLarge;
                return false;
            }
        }
        return got == 0;
    }

    // The body passed the route's limit: the rest of it was left unread.
    bool overLimit() const { return failure_ == Failure::tooLarge; }

private:
    enum class Failure { none, malformed, fieldTooLong, tooLarge, storage };

    static int onFieldFound(const char* key, const char* fileName, char*, size_t, void* data) {
        auto& self = *static_cast<FormBodyReader*>(data);
        self.closePart();
        if (++self.parts_ > Routes::kMaxFormParts) return self.stop(Failure::malformed);
        const QString field = QString::fromUtf8(key ? key : "");
        self.inFile_ = self.options_->fileFields.contains(field);
        if (!self.inFile_) {
            self.body_.fields.append({field, QString()});
            return MG_FORM_FIELD_STORAGE_GET;
        }
        FormFile file;
        file.field = field;
        file.fileName = QString::fromUtf8(fileName ? fileName : "");
        file.path = self.options_->folder + u'/' + randomName() + QStringLiteral(".part");
        self.file_.setFileName(file.path);
        if (!self.file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            self.storageError_ = self.file_.errorString();
            return self.stop(Failure::storage);
        }
        self.body_.files.append(file);
        return MG_FORM_FIELD_STORAGE_GET;
    }

    // Called with a part's bytes in pieces as they arrive (and once more with none at its end).
    static int onFieldGet(const char*, const char* value, size_t size, void* data) {
        auto& self = *static_cast<FormBodyReader*>(data);
        self.received_ += qint64(size);
        if (self.received_ > self.bodyLimit_) return self.stop(Failure::tooLarge);
        if (!self.inFile_) {
            if (self.text_.size() + qint64(size) > Routes::kMaxFormFieldBytes)
                return self.stop(Failure::fieldTooLong);
            self.text_.append(value, qsizetype(size));
            return MG_FORM_FIELD_HANDLE_GET;
        }
        FormFile& file = self.body_.files.last();
        file.size += qint64(size);
        if (file.tooLarge) return MG_FORM_FIELD_HANDLE_GET;
        if (file.size > self.options_->maxFileBytes) {
            // Nothing past the limit reaches the disk; the rest of the part is read and dropped.
            self.file_.close();
            QFile::remove(file.path);
            file.path.clear();
            file.tooLarge = true;
            return MG_FORM_FIELD_HANDLE_GET;
        }
        if (size > 0 && self.file_.write(value, qint64(size)) != qint64(size)) {
            self.storageError_ = self.file_.errorString();
            return self.stop(Failure::storage);
        }
        return MG_FORM_FIELD_HANDLE_GET;
    }

    static int onFieldStore(const char*, long long, void*) { return MG_FORM_FIELD_HANDLE_NEXT; }

    // 32 random hexadecimal digits.
    static QString randomName() {
        QString name;
        for (int i = 0; i < 2; ++i)
            name += QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
        return name;
    }

    // Notes the first failure and tells CivetWeb to stop (the same value ends both callbacks).
    int stop(Failure failure) {
        static_assert(int(MG_FORM_FIELD_STORAGE_ABORT) == int(MG_FORM_FIELD_HANDLE_ABORT));
        if (failure_ == Failure::none) failure_ = failure;
        return MG_FORM_FIELD_HANDLE_ABORT;
    }

    // Ends the part being read: a text field takes its bytes, a file is flushed and closed.
    void closePart() {
        if (!inFile_ && !body_.fields.isEmpty() && !text_.isNull()) {
            body_.fields.last().second = QString::fromUtf8(text_);
        }
        text_ = QByteArray();
        if (!file_.isOpen()) return;
        if (!file_.flush()) {
            storageError_ = file_.errorString();
            if (failure_ == Failure::none) failure_ = Failure::storage;
        }
        file_.close();
    }

    // The files of a body that is refused, or that never reached a handler.
    void discardFiles() {
        if (handedOver_) return;
        if (file_.isOpen()) file_.close();
        for (const FormFile& file : body_.files) {
            if (!file.path.isEmpty()) QFile::remove(file.path);
        }
        body_.files.clear();
    }

    mg_connection* conn_;
    qint64 bodyLimit_;
    const FormOptions* options_ = nullptr;
    FormBody body_;
    QFile file_;
    // The bytes of the text field being read.
    QByteArray text_;
    bool inFile_ = false;
    int parts_ = 0;
    qint64 received_ = 0;
    Failure failure_ = Failure::none;
    QString storageError_;
    // read() handed the body (and its files) to the router.
    bool handedOver_ = false;
};

// The server's side of one WebSocket. The worker thread that reads it calls the route's handlers;
// other threads only send. A send holds the socket's own lock, and the end of the socket takes the
// same lock to mark it closed, so nothing is written to a connection CivetWeb has moved on from.
class ServerSocket : public SocketConnection {
public:
    ServerSocket(mg_connection* conn, Caller caller, int localPort, QByteArray peerAddress, int peerPort)
        : SocketConnection(std::move(caller)),
          conn_(conn),
          localPort_(localPort),
          peerAddress_(std::move(peerAddress)),
          peerPort_(peerPort) {}

    bool sendText(const QByteArray& utf8) override { return sendFrame(socket_frames::kText, utf8); }

    // One frame of `opcode`; false when the socket has closed or the write failed.
    bool sendFrame(int opcode, QByteArrayView payload) {
        const std::lock_guard lock(mutex_);
        if (!conn_) return false;
        return mg_websocket_write(conn_, opcode, payload.data(), size_t(payload.size())) > 0;
    }

    // A close frame with `status` and `reason`, as the server's end of the socket; false when the
    // socket has closed already.
    bool sendClose(quint16 status, const QByteArray& reason) {
        const std::lock_guard lock(mutex_);
        if (!conn_) return false;
        const QByteArray payload = socket_frames::closePayload(status, reason);
        mg_websocket_write(conn_, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, payload.constData(),
                           size_t(payload.size()));
        return true;
    }

    void close(const QByteArray& reason) override {
        if (!sendClose(kClosedByServiceStatus, reason)) return;
        shutDownConnection(localPort_, peerAddress_, peerPort_);
    }

    void markClosed() {
        const std::lock_guard lock(mutex_);
        conn_ = nullptr;
    }

private:
    // Policy violation: the socket's account changed under it.
    static constexpr quint16 kClosedByServiceStatus = 1008;

    std::mutex mutex_;
    mg_connection* conn_;
    int localPort_;
    QByteArray peerAddress_;
    int peerPort_;
};

// What a socket connection carries from its handshake to its end (CivetWeb's user connection data).
struct SocketSlot {
    const SocketHandlers* handlers = nullptr;
    Caller caller;
    std::shared_ptr<ServerSocket> socket;
    // The TCP connection, to end it from another thread.
    int localPort = 0;
    QByteArray peerAddress;
    int peerPort = 0;
    // Closed to make room for a newer socket of its user (under the registry's lock).
    bool evicted = false;
};

// Status 1008 (policy violation) with its reason, for a socket closed for a newer one.
constexpr quint16 kSocketReplacedStatus = 1008;

// The most bytes of one message a client may send; more closes the socket (1009) unread.
constexpr qint64 kMaxSocketMessageBytes = 64 * 1024;

// The TLS session of each connection that has one, by its socket, so that a socket's frames can be
// read through it. Noted when the handshake is done and dropped when OpenSSL frees the session.
class TlsSessions {
public:
    static TlsSessions& instance() {
        static TlsSessions sessions;
        return sessions;
    }

    // Watches the sessions of `ctx` (CivetWeb's context, before it accepts anything).
    void watch(SSL_CTX* ctx) {
        static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &onFree);
        (void)index;
        SSL_CTX_set_info_callback(ctx, &onInfo);
    }

    SSL* session(int fd) {
        const std::lock_guard lock(mutex_);
        const auto it = byFd_.find(fd);
        return it == byFd_.end() ? nullptr : it->second;
    }

private:
    static void onInfo(const SSL* ssl, int where, int) {
        if ((where & SSL_CB_HANDSHAKE_DONE) == 0) return;
        const int fd = SSL_get_fd(ssl);
        if (fd < 0) return;
        TlsSessions& self = instance();
        const std::lock_guard lock(self.mutex_);
        self.byFd_[fd] = const_cast<SSL*>(ssl);
    }

    static void onFree(void* parent, void*, CRYPTO_EX_DATA*, int, long, void*) {
        TlsSessions& self = instance();
        const std::lock_guard lock(self.mutex_);
        std::erase_if(self.byFd_, [parent](const auto& entry) { return entry.second == parent; });
    }

    std::mutex mutex_;
    std::unordered_map<int, SSL*> byFd_;
};

// The bytes of an open socket's connection, read by the service itself (CivetWeb would read each
// frame whole before anyone sees its head). Plain TCP reads the socket; TLS reads its session,
// under the connection's lock so that it never runs beside a write of another thread.
SocketFrameIo socketIo(mg_connection* conn, int fd, SSL* tls, const std::shared_ptr<ServerSocket>& socket) {
    SocketFrameIo io;
    io.write = [socket](int opcode, QByteArrayView payload) { return socket->sendFrame(opcode, payload); };
    io.read = [conn, fd, tls](char* into, int size, int waitMs) -> int {
        const qint64 deadline = ReadDeadlines::nowMs() + waitMs;
        short events = POLLIN;
        for (;;) {
            if (tls) {
                mg_lock_connection(conn);
                ERR_clear_error();
                const int got = SSL_read(tls, into, size);
                const int error = got > 0 ? SSL_ERROR_NONE : SSL_get_error(tls, got);
                mg_unlock_connection(conn);
                if (got > 0) return got;
                if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return -1;
                events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
            } else if (events == 0) {
                const ssize_t got = ::recv(fd, into, size_t(size), 0);
                if (got > 0) return int(got);
                if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return -1;
                events = POLLIN;
            }
            const qint64 left = deadline - ReadDeadlines::nowMs();
            pollfd waiting{fd, events, 0};
            const int ready = ::poll(&waiting, 1, int(std::max<qint64>(0, left)));
            if (ready < 0 && errno != EINTR) return -1;
            if (ready == 0) return 0;
            if (!tls) events = 0;
        }
    };
    return io;
}

}  // namespace

struct HttpServer::Impl {
    const Routes& routes;
    HttpLimits limits;
    std::function<void()> release;
    mg_context* context = nullptr;
    quint16 port = 0;
    std::optional<TlsFiles> tls;
    QString tlsError;
    std::unique_ptr<ReadDeadlines> deadlines = std::make_unique<ReadDeadlines>();
    // Every open socket (from its accepted upgrade to its end), oldest first.
    std::mutex socketsMutex;
    std::vector<SocketSlot*> openSockets;
    // Set when the server stops: no socket is admitted any more (under socketsMutex).
    bool stopping = false;

    // A connection a worker thread holds. `idleSince` orders the keep-alive connections waiting
    // for their next request (0: a request is under way, or none has come yet).
    struct HeldConnection {
        int localPort = 0;
        QByteArray peerAddress;
        int peerPort = 0;
        quint64 idleSince = 0;
        // Shut down for want of threads; its worker has yet to notice.
        bool closing = false;
    };
    std::mutex heldMutex;
    std::unordered_map<const mg_connection*, HeldConnection> held;
    quint64 idleOrder = 0;

    static Impl& of(const mg_connection* conn) {
        return *static_cast<Impl*>(mg_get_user_data(mg_get_context(conn)));
    }

    // Threads kept free for new connections: with fewer free, idle keep-alive connections are
    // closed, oldest first, so that a new connection finds a thread rather than the queue.
    int spareThreads() const { return std::max(1, std::max(1, limits.workerThreads) / 16); }

    // A worker thread took a new connection (its addresses are known from its first request on).
    static int onInitConnection(const mg_connection* conn, void**) {
        Impl& self = of(conn);
        {
            const std::lock_guard lock(self.heldMutex);
            self.held[conn] = HeldConnection{};
        }
        self.closeIdleConnections();
        return 0;
    }

    // The first request of a connection beyond the limit (every thread but the spare ones held
    // by a connection that stays) is answered at once with 503, on a spare thread, and the
    // connection closed.
    static int onBeginRequest(mg_connection* conn) {
        Impl& self = of(conn);
        const mg_request_info* info = mg_get_request_info(conn);
        {
            const std::lock_guard lock(self.heldMutex);
            const auto it = self.held.find(conn);
            if (it == self.held.end()) return 0;
            it->second.idleSince = 0;
            if (it->second.peerPort != 0 || !info) return 0;
            it->second.localPort = info->server_port;
            it->second.peerAddress = QByteArray(info->remote_addr);
            it->second.peerPort = info->remote_port;
            if (self.staying() <= self.servedLimit()) return 0;
        }
        Logger::logWarn(QStringLiteral("工作线程已满，拒绝新的连接"), {.logger = kHttpServerLogger});
        const Reply refusal = Reply::fail(codes::kServiceUnavailable, 503);
        const char* upgrade = mg_get_header(conn, "Upgrade");
        if (upgrade && qstrnicmp(upgrade, "websocket", 9) == 0)
            writeWholeReply(conn, refusal);
        else
            sendReply(conn, refusal, true);
        return 503;
    }

    // Connections served at once; the spare threads beyond them answer refusals.
    int servedLimit() const { return std::max(1, limits.workerThreads) - spareThreads(); }

    // Held connections that are not being closed (under heldMutex).
    qsizetype staying() const {
        return std::count_if(held.begin(), held.end(), [](const auto& entry) { return !entry.second.closing; });
    }

    static void onEndRequest(const mg_connection* conn, int) {
        Impl& self = of(conn);
        if (self.release) self.release();
        {
            const std::lock_guard lock(self.heldMutex);
            if (const auto it = self.held.find(conn); it != self.held.end() && it->second.peerPort != 0)
                it->second.idleSince = ++self.idleOrder;
        }
        self.closeIdleConnections();
    }

    // While fewer than spareThreads() threads are free, closes that many idle keep-alive
    // connections, oldest first (a client opens a new connection for its next request).
    // Connections with a request under way, sockets included, are never closed here.
    void closeIdleConnections() {
        std::vector<HeldConnection> closing;
        {
            const std::lock_guard lock(heldMutex);
            const qsizetype over = staying() - servedLimit();
            if (over <= 0) return;
            std::vector<HeldConnection*> idle;
            for (auto& [conn, connection] : held)
                if (connection.idleSince != 0 && !connection.closing) idle.push_back(&connection);
            std::sort(idle.begin(), idle.end(),
                      [](const HeldConnection* a, const HeldConnection* b) { return a->idleSince < b->idleSince; });
            for (HeldConnection* connection : idle) {
                if (qsizetype(closing.size()) == over) break;
                connection->closing = true;
                closing.push_back(*connection);
            }
        }
        for (const HeldConnection& connection : closing) {
            shutDownConnection(connection.localPort, connection.peerAddress, connection.peerPort);
        }
        if (!closing.empty())
            Logger::logInfo(
                QStringLiteral("工作线程将满，已关闭空闲的长连接"),
                {.ctx = {{QStringLiteral("closed"), int(closing.size())}}, .logger = kHttpServerLogger});
    }

    static int onRequest(mg_connection* conn, void* data) {
        const Impl& self = *static_cast<Impl*>(data);
        const mg_request_info* info = mg_get_request_info(conn);
        HttpHead head = headOf(info);
        head.peerGone = [port = info->server_port, peer = QByteArray(info->remote_addr),
                         peerPort = info->remote_port] { return peerHasGone(port, peer, peerPort); };
        if (hasEncodedNul(info)) {
            sendReply(conn, Reply::fail(codes::kInvalidInput, 400), true);
            return 400;
        }
        const Routes::Match match = self.routes.match(head.method, head.path);
        const char* contentType = mg_get_header(conn, "Content-Type");
        const QByteArrayView type(contentType ? contentType : "");
        const qint64 limit = self.routes.bodyLimit(match, type);

        // The declared length decides before a byte of the body is read.
        const long long declared = info->content_length;
        if (declared > limit) {
            sendReply(conn, tooLarge(limit), true);
            return 413;
        }
        // A client that asked first ("Expect: 100-continue") waits for this before it sends the body;
        // CivetWeb does not send it for request handlers.
        const char* expect = mg_get_header(conn, "Expect");
        const bool continued = expect && qstricmp(expect, "100-continue") == 0 && declared > 0;
        if (continued) mg_printf(conn, "HTTP/1.1 100 Continue\r\n\r\n");
        if (self.routes.formOptions(match, type)) return serveForm(self, conn, info, head, match, limit, continued);
        if (self.routes.isStreamed(match))
            return serveStreamed(self, conn, info, head, match, limit, declared, continued);
        QByteArray body;
        if (declared > 0) body.reserve(qsizetype(declared));
        char chunk[kReadChunk];
        int got = 0;
        // The whole body must arrive within the request time-out, however it trickles in.
        const char* encoding = mg_get_header(conn, "Transfer-Encoding");
        const bool hasBody = declared > 0 || (declared < 0 && encoding);
        const quint64 ticket =
            hasBody
                ? self.deadlines->begin(ReadDeadlines::nowMs() + self.limits.requestTimeoutMs,
                                        info->server_port, QByteArray(info->remote_addr), info->remote_port)
                : 0;
        bool tooBig = false;
        // A body without a declared length (chunked) is bounded while it is read.
        while ((got = mg_read(conn, chunk, sizeof chunk)) > 0) {
            if (body.size() + got > limit) {
                tooBig = true;
                break;
            }
            body.append(chunk, got);
        }
        if (ticket != 0 && self.deadlines->end(ticket)) {
            Logger::logInfo(QStringLiteral("请求体读取超时，连接已关闭"),
                            {.ctx = {{QStringLiteral("path"), head.path}}, .logger = kHttpServerLogger});
            mg_disable_connection_keep_alive(conn);
            return 408;
        }
        if (tooBig) {
            sendReply(conn, tooLarge(limit), true, continued);
            return 413;
        }
        if (got < 0 || (declared > 0 && body.size() < declared)) {
            // The peer went away or stopped sending for the request time-out.
            sendReply(conn, Reply::fail(codes::kBodyMalformed, 400, QStringLiteral("请求内容不完整")), true,
                      continued);
            return 400;
        }
        const qsizetype received = body.size();
        int status = 0;
        qsizetype sent = 0;
        {
            Reply reply = self.routes.dispatch(match, head, std::move(body));
            if (reply.file && self.limits.cutFileRepliesAfterBytes > 0)
                reply.file->cutAfterBytes = self.limits.cutFileRepliesAfterBytes;
            if (reply.stream && !continued)
                sent = sendStream(conn, reply, self.limits.cutFileRepliesAfterBytes);
            else
                sent = sendReply(conn, reply, false, continued);
            status = reply.httpStatus;
        }
        if (received > kTrimAfterBytes || sent > kTrimAfterBytes) malloc_trim(0);
        return status;
    }

    // The body of a streamed route, read as its handler asks. The request time-out bounds the time
    // spent waiting for the body's bytes, not the handler's work between reads.
    class ConnectionBody : public BodySource {
    public:
        ConnectionBody(const Impl& self, mg_connection* conn, const mg_request_info* info, qint64 limit,
                       long long declared)
            : self_(self),
              conn_(conn),
              info_(info),
              limit_(limit),
              declared_(declared),
              leftMs_(self.limits.requestTimeoutMs) {}

        qint64 read(char* data, qint64 max) override {
            if (ended_) return 0;
            const qint64 start = ReadDeadlines::nowMs();
            const quint64 ticket =
                self_.deadlines->begin(start + std::max<qint64>(leftMs_, 0), info_->server_port,
                                       QByteArray(info_->remote_addr), info_->remote_port);
            const int got = mg_read(conn_, data, size_t(std::min<qint64>(max, kStreamedReadChunk)));
            timedOut_ = self_.deadlines->end(ticket);
            leftMs_ -= ReadDeadlines::nowMs() - start;
            if (got < 0 || timedOut_ || (got == 0 && declared_ > 0 && received_ < declared_))
                refuse(Reply::fail(codes::kBodyMalformed, 400, QStringLiteral("请求内容不完整")));
            if (got == 0) {
                ended_ = true;
                return 0;
            }
            received_ += got;
            if (received_ > limit_) refuse(tooLarge(limit_));
            return got;
        }
        // Reads and drops the rest of the body, within the limit and the time left. False when the
        // rest passes the limit, stops coming or breaks off.
        bool drain() {
            char chunk[16 * 1024];
            try {
                while (read(chunk, sizeof chunk) > 0) {
                }
            } catch (const Refusal&) {
                return false;
            }
            return ended_;
        }
        // The whole body has been read.
        bool ended() const { return ended_; }
        bool timedOut() const { return timedOut_; }
        qint64 received() const { return received_; }

    private:
        static constexpr qint64 kStreamedReadChunk = 256 * 1024;
        const Impl& self_;
        mg_connection* conn_;
        const mg_request_info* info_;
        const qint64 limit_;
        const long long declared_;
        qint64 leftMs_;
        qint64 received_ = 0;
        bool ended_ = false;
        bool timedOut_ = false;
    };

    // A streamed route: the handler reads the body as it comes. An answer given before the body's
    // end (a refusal as soon as the body shows it) goes out at once on a connection closed after
    // it; the rest of the body is then read and dropped (within the route's limit and the request
    // time-out) before the connection closes, since a client that reads nothing before it has sent
    // its whole body (Qt's network stack) would otherwise lose the answer to the reset of a socket
    // closed on unread bytes.
    static int serveStreamed(const Impl& self, mg_connection* conn, const mg_request_info* info,
                             const HttpHead& head, const Routes::Match& match, qint64 limit,
                             long long declared, bool continued) {
        ConnectionBody body(self, conn, info, limit, declared);
        int status = 0;
        qsizetype sent = 0;
        {
            Reply reply = self.routes.dispatchStreamed(match, head, body);
            if (body.timedOut()) {
                Logger::logInfo(QStringLiteral("请求体读取超时，连接已关闭"),
                                {.ctx = {{QStringLiteral("path"), head.path}}, .logger = kHttpServerLogger});
                mg_disable_connection_keep_alive(conn);
                return 408;
            }
            const bool whole = body.ended();
            if (reply.stream && !continued && whole)
                sent = sendStream(conn, reply, self.limits.cutFileRepliesAfterBytes);
            else
                sent = sendReply(conn, reply, !whole, continued);
            status = reply.httpStatus;
            if (!whole) body.drain();
        }
        if (body.received() > kTrimAfterBytes || sent > kTrimAfterBytes) malloc_trim(0);
        return status;
    }

    // A form route: the router learns the caller before the body is read, the body is read with
    // the files going to disk, and whatever is left of it is read and dropped before the answer.
    static int serveForm(const Impl& self, mg_connection* conn, const mg_request_info* info,
                         const HttpHead& head, const Routes::Match& match, qint64 limit, bool continued) {
        // The watch covers the reading of the body only, not the handler's work on it.
        quint64 ticket =
            self.deadlines->begin(ReadDeadlines::nowMs() + self.limits.requestTimeoutMs, info->server_port,
                                  QByteArray(info->remote_addr), info->remote_port);
        bool timedOut = false;
        const auto endWatch = [&] {
            if (ticket != 0) timedOut = self.deadlines->end(ticket);
            ticket = 0;
        };
        FormBodyReader reader(conn, limit);
        Reply reply = self.routes.dispatchForm(match, head, [&](const FormOptions& options) {
            FormBody body = reader.read(options);
            endWatch();
            return body;
        });
        // A refusal before the body was read whole leaves the rest to read (still watched).
        const bool drained = reader.drain();
        endWatch();
        if (timedOut) {
            Logger::logInfo(QStringLiteral("请求体读取超时，连接已关闭"),
                            {.ctx = {{QStringLiteral("path"), head.path}}, .logger = kHttpServerLogger});
            mg_disable_connection_keep_alive(conn);
            return 408;
        }
        if (reader.overLimit()) reply = tooLarge(limit);
        sendReply(conn, reply, !drained, continued);
        return reply.httpStatus;
    }

    // CivetWeb's own refusals (a malformed or oversized head, a time-out) in the envelope.
    static int onHttpError(mg_connection* conn, int status, const char* message) {
        Logger::logInfo(QStringLiteral("HTTP 请求被拒绝"),
                        {.ctx = {{QStringLiteral("status"), status},
                                 {QStringLiteral("reason"), QString::fromUtf8(message ? message : "")}},
                         .logger = kHttpServerLogger});
        const int code = status >= 500 ? codes::kServiceUnavailable : codes::kBodyMalformed;
        // On an upgrade request CivetWeb has left HTTP mode and its header functions write
        // nothing: the status line would be missing.
        const char* upgrade = mg_get_header(conn, "Upgrade");
        if (upgrade && qstrnicmp(upgrade, "websocket", 9) == 0) {
            writeWholeReply(conn, Reply::fail(code, status));
            return 0;
        }
        sendReply(conn, Reply::fail(code, status), true);
        return 0;
    }

    // Before a WebSocket handshake: the route, the token and the phone. A refusal is written whole
    // by hand (CivetWeb's error writer sends no status line here) and the connection is closed, so
    // the client reads a plain HTTP refusal and never an accepted socket that closes at once.
    static int onSocketConnect(const mg_connection* constConn, void* data) {
        const Impl& self = *static_cast<Impl*>(data);
        auto* conn = const_cast<mg_connection*>(constConn);
        HttpHead head = headOf(mg_get_request_info(conn));
        const Routes::Match match = self.routes.matchSocket(head.path);
        Caller caller;
        std::optional<Reply> refusal = self.routes.admitSocket(match, head, &caller);
        if (!refusal && hasEncodedNul(mg_get_request_info(conn)))
            refusal = Reply::fail(codes::kInvalidInput, 400);
        if (refusal) {
            writeWholeReply(conn, *refusal);
            return 1;
        }
        const mg_request_info* info = mg_get_request_info(conn);
        auto slot = std::make_unique<SocketSlot>();
        slot->handlers = self.routes.socketHandlers(match);
        slot->caller = std::move(caller);
        slot->localPort = info->server_port;
        slot->peerAddress = QByteArray(info->remote_addr);
        slot->peerPort = info->remote_port;
        if (!const_cast<Impl&>(self).admitToRegistry(slot.get())) {
            Logger::logWarn(QStringLiteral("消息通道已达上限，拒绝新的连接"),
                            {.ctx = {{QStringLiteral("path"), head.path}}, .logger = kHttpServerLogger});
            writeWholeReply(conn, Reply::fail(codes::kServiceUnavailable, 503, kSocketsFullMessage));
            return 1;
        }
        mg_set_user_connection_data(conn, slot.release());
        return 0;
    }

    // Takes `slot` into the registry of open sockets: false when the sockets together hold their
    // share of the threads already. Beyond the per-user limit of its route the user's oldest
    // sockets are closed: a close frame, then the TCP connection, so a peer that ignores the frame
    // still gives its thread back.
    bool admitToRegistry(SocketSlot* slot) {
        struct Eviction {
            std::shared_ptr<ServerSocket> socket;
            int localPort;
            QByteArray peerAddress;
            int peerPort;
        };
        std::vector<Eviction> evictions;
        {
            const std::lock_guard lock(socketsMutex);
            if (stopping) return false;
            int mine = 0;
            int live = 0;
            for (const SocketSlot* open : openSockets) {
                if (open->evicted) continue;
                ++live;
                if (open->handlers == slot->handlers && open->caller.userId == slot->caller.userId) ++mine;
            }
            const int perUser = std::max(1, limits.maxSocketsPerUser);
            int toClose = std::max(0, mine + 1 - perUser);
            if (live - toClose >= maxSockets()) return false;
            for (SocketSlot* open : openSockets) {
                if (toClose == 0) break;
                if (open->evicted || open->handlers != slot->handlers ||
                    open->caller.userId != slot->caller.userId)
                    continue;
                open->evicted = true;
                --toClose;
                // A socket whose ready handler has not run yet has no server end to send the close
                // frame on: that handler finds it evicted and closes it itself.
                if (open->socket)
                    evictions.push_back({open->socket, open->localPort, open->peerAddress, open->peerPort});
            }
            openSockets.push_back(slot);
        }
        for (const Eviction& e : evictions) closeReplaced(*e.socket, e.localPort, e.peerAddress, e.peerPort);
        if (!evictions.empty())
            Logger::logInfo(
                QStringLiteral("同一用户的消息通道过多，已关闭最早的连接"),
                {.ctx = {{QStringLiteral("closed"), int(evictions.size())}}, .logger = kHttpServerLogger});
        return true;
    }

    // A socket closed for a newer one of its user: the close frame (1008 with its reason), then the
    // end of its connection.
    static void closeReplaced(ServerSocket& socket, int localPort, const QByteArray& peerAddress, int peerPort) {
        socket.sendClose(kSocketReplacedStatus, "replaced by a newer socket");
        shutDownConnection(localPort, peerAddress, peerPort);
    }

    int maxSockets() const {
        return std::max(1,
                        int(qint64(std::max(1, limits.workerThreads)) * limits.maxSocketThreadPercent / 100));
    }

    void leaveRegistry(const SocketSlot* slot) {
        const std::lock_guard lock(socketsMutex);
        std::erase(openSockets, slot);
    }

    // After the handshake: the socket is served here, on its worker thread, until it ends; the
    // frames are read by socket_frames, head first. CivetWeb's own frame loop then does not run.
    static void onSocketReady(mg_connection* conn, void* data) {
        Impl& self = *static_cast<Impl*>(data);
        mg_disable_connection_keep_alive(conn);
        auto* slot = static_cast<SocketSlot*>(mg_get_user_connection_data(conn));
        if (!slot) return;
        auto socket =
            std::make_shared<ServerSocket>(conn, slot->caller, slot->localPort, slot->peerAddress, slot->peerPort);
        // The server end is handed to the registry under its lock: a newer socket of the same user
        // either finds it and closes it, or has marked this one evicted before it was ready.
        bool evicted = false;
        {
            const std::lock_guard lock(self.socketsMutex);
            evicted = slot->evicted;
            if (!evicted) slot->socket = socket;
        }
        if (evicted) {
            closeReplaced(*socket, slot->localPort, slot->peerAddress, slot->peerPort);
            socket->markClosed();
            return;
        }
        if (slot->handlers->opened) slot->handlers->opened(socket);
        const int fd = findConnection(slot->localPort, slot->peerAddress, slot->peerPort);
        if (fd < 0) return;
        SSL* tls = nullptr;
        if (mg_get_request_info(conn)->is_ssl) {
            tls = TlsSessions::instance().session(fd);
            if (!tls) {
                Logger::logError(QStringLiteral("消息通道找不到 TLS 会话，连接已关闭"),
                                 {.logger = kHttpServerLogger});
                return;
            }
        }
        const SocketFrameLimits limits{.maxMessageBytes = kMaxSocketMessageBytes,
                                       .pingIntervalMs = std::max(100, self.limits.socketPingIntervalMs)};
        const SocketHandlers* handlers = slot->handlers;
        const quint16 closed = socket_frames::serve(socketIo(conn, fd, tls, socket), limits, [&](QByteArray text) {
            if (handlers->text) handlers->text(socket, text);
        });
        if (closed == socket_frames::kProtocolError || closed == socket_frames::kMessageTooBig)
            Logger::logInfo(QStringLiteral("消息通道收到不合规的帧，连接已关闭"),
                            {.ctx = {{QStringLiteral("status"), int(closed)}}, .logger = kHttpServerLogger});
    }

    static void onSocketClose(const mg_connection* conn, void*) { releaseSocket(conn); }

    // The end of a socket, or of a connection whose handshake was accepted but never completed.
    static void releaseSocket(const mg_connection* conn) {
        auto* slot = static_cast<SocketSlot*>(mg_get_user_connection_data(conn));
        if (!slot) return;
        mg_set_user_connection_data(conn, nullptr);
        static_cast<Impl*>(mg_get_user_data(mg_get_context(conn)))->leaveRegistry(slot);
        if (slot->socket) {
            if (slot->handlers->closed) slot->handlers->closed(slot->socket);
            slot->socket->markClosed();
        }
        delete slot;
    }

    // Every connection's end. A socket's own end has run by then; what is left here is a socket
    // whose handshake was accepted but never completed.
    static void onConnectionClose(const mg_connection* conn) {
        {
            Impl& self = of(conn);
            const std::lock_guard lock(self.heldMutex);
            self.held.erase(conn);
        }
        releaseSocket(conn);
    }

    static int onLog(const mg_connection*, const char* message) {
        Logger::logWarn(QStringLiteral("HTTP 层消息"),
                        {.error = QString::fromUtf8(message ? message : ""), .logger = kHttpServerLogger});
        return 1;
    }

    static void onThreadExit(const mg_context* context, int, void*) {
        const Impl& self = *static_cast<Impl*>(mg_get_user_data(context));
        if (self.release) self.release();
    }

    static int onInitTls(void* sslContext, void* data) {
        Impl& self = *static_cast<Impl*>(data);
        SSL_CTX* ctx = static_cast<SSL_CTX*>(sslContext);
        const QByteArray certificate = QFile::encodeName(self.tls->certificate);
        const QByteArray key = QFile::encodeName(self.tls->key);
        if (SSL_CTX_use_certificate_chain_file(ctx, certificate.constData()) != 1) {
            self.tlsError = QStringLiteral("无法读取服务器证书：") + openSslError();
            return -1;
        }
        if (SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx) != 1) {
            self.tlsError = QStringLiteral("无法读取服务器私钥：") + openSslError();
            return -1;
        }
        TlsSessions::instance().watch(ctx);
        return 1;
    }
};

HttpServer::HttpServer(const Routes& routes, HttpLimits limits, std::function<void()> release)
    : d_(new Impl{routes, limits, std::move(release)}) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::hasTls() {
    return mg_check_feature(MG_FEATURES_TLS) != 0;
}

quint64 HttpServer::stalledPeerWaits() {
    return peerStalls;
}

bool HttpServer::hasWebSockets() {
    return mg_check_feature(MG_FEATURES_WEBSOCKET) != 0;
}

bool HttpServer::start(quint16 port, const std::optional<TlsFiles>& tls, QString* error) {
    if (d_->context) return true;
    d_->tls = tls;
    if (tls && !hasTls()) {
        *error = QStringLiteral("CivetWeb 未带 TLS");
        return false;
    }
    if (tls && !loadTlsCompatibility(error)) return false;

    const HttpLimits& l = d_->limits;
    const int threads = std::max(1, l.workerThreads);
    const QByteArray listen = "127.0.0.1:" + QByteArray::number(port) + (tls ? "s" : "");
    const QByteArray threadCount = QByteArray::number(threads);
    const QByteArray queue = QByteArray::number(std::max(1, l.maxConnections - threads));
    // CivetWeb's one time-out bounds the wait for a head and each wait for body bytes.
    const QByteArray requestTimeout = QByteArray::number(std::min(l.headTimeoutMs, l.requestTimeoutMs));
    const QByteArray keepAliveTimeout = QByteArray::number(l.keepAliveTimeoutMs);
    const QByteArray headBytes = QByteArray::number(l.maxHeadBytes);
    const char* options[] = {"listening_ports", listen.constData(), "num_threads", threadCount.constData(),
                             "connection_queue", queue.constData(), "listen_backlog", queue.constData(),
                             "request_timeout_ms", requestTimeout.constData(), "keep_alive_timeout_ms",
                             keepAliveTimeout.constData(), "enable_keep_alive", "yes",
                             // Head and body leave in two writes; without this the body waits
                             // for the peer's delayed acknowledgement (40 ms).
                             "tcp_nodelay", "1", "max_request_size", headBytes.constData(),
                             // No cross-origin grants: only the client calls this service.
                             "access_control_allow_origin", "", "access_control_allow_methods", "",
                             "access_control_allow_headers", "",
                             // The path reaches the router as sent and is decoded there.
                             "decode_url", "no",
                             // An absolute-form request line to this port is served like any other
                             // (the check would drop it silently: it compares the host with a
                             // digest-authentication domain this service does not use).
                             "enable_auth_domain_check", "no", nullptr};
    mg_callbacks callbacks{};
    callbacks.http_error = &Impl::onHttpError;
    callbacks.log_message = &Impl::onLog;
    callbacks.exit_thread = &Impl::onThreadExit;
    callbacks.connection_close = &Impl::onConnectionClose;
    callbacks.init_connection = &Impl::onInitConnection;
    callbacks.begin_request = &Impl::onBeginRequest;
    callbacks.end_request = &Impl::onEndRequest;
    if (tls) callbacks.init_ssl = &Impl::onInitTls;

    char text[256] = {};
    unsigned code = 0;
    mg_error_data failure{&code, text, sizeof text};
    mg_init_data init{&callbacks, d_.get(), options};
    d_->context = mg_start2(&init, &failure);
    if (!d_->context) {
        *error = !d_->tlsError.isEmpty() ? d_->tlsError : QString::fromUtf8(text);
        return false;
    }
    mg_set_request_handler(d_->context, "/", &Impl::onRequest, d_.get());
    mg_set_websocket_handler(d_->context, "/", &Impl::onSocketConnect, &Impl::onSocketReady, nullptr,
                             &Impl::onSocketClose, d_.get());
    mg_server_port ports[1] = {};
    if (mg_get_server_ports(d_->context, 1, ports) < 1) {
        stop();
        *error = QStringLiteral("无法读取监听端口");
        return false;
    }
    d_->port = quint16(ports[0].port);
    return true;
}

quint16 HttpServer::port() const {
    return d_->port;
}

void HttpServer::stop() {
    if (!d_->context) return;
    // Open sockets are served until their connection ends: end them, and admit no more.
    {
        const std::lock_guard lock(d_->socketsMutex);
        d_->stopping = true;
        for (const SocketSlot* open : d_->openSockets) {
            shutDownConnection(open->localPort, open->peerAddress, open->peerPort);
        }
    }
    // CivetWeb's accepting thread looks at its stop flag only between waits of up to two seconds;
    // a connection made (and dropped at once) after the flag is set ends the wait.
    std::atomic<bool> stopped{false};
    std::thread waker([&stopped, port = d_->port] {
        while (!stopped) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd >= 0) {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    mg_stop(d_->context);
    stopped = true;
    waker.join();
    d_->context = nullptr;
    d_->stopping = false;
    d_->port = 0;
}
