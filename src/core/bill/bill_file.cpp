#include "core/bill/bill_file.h"

#include "base/app_error.h"

#include <dlfcn.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPromise>
#include <QStringDecoder>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

std::optional<QString> billFileFormatOf(const QString& fileName) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(".xlsx"_L1)) return u"xlsx"_s;
    if (lower.endsWith(".xls"_L1)) return u"xls"_s;
    if (lower.endsWith(".txt"_L1)) return u"txt"_s;
    return std::nullopt;
}

QString decodeText(const QByteArray& bytes) {
    // A spreadsheet's "Unicode text" is UTF-16 after its byte-order mark, which the decoder drops.
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        const QString text = utf16.decode(bytes);
        // The decoder lets a surrogate without its pair through.
        if (utf16.hasError() || bytes.size() % 2 != 0 || !text.isValidUtf16())
            throw FormatError(u"文件以 UTF-16 字节序标记开头，但内容不是有效的 UTF-16 文本"_s);
        return text;
    }
    // No text of a bill holds a NUL: these bytes are in an encoding read neither as UTF-8 nor as
    // GBK (UTF-16 without its mark), and any text made of them would be wrong.
    if (bytes.contains('\0'))
        throw FormatError(u"无法识别文件的文字编码（含有空字符，可能是没有字节序标记的 UTF-16），请另存为 UTF-8 后导入"_s);
    // Both decoders drop a byte-order mark at the start. Each reads the bytes as the whole text
    // (stateless): a character cut off at the end is an error, not one that waits for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        text = gbk.decode(bytes);
        if (!gbk.hasError()) return text;
    }
    return QString::fromLatin1(bytes);
}

QString extractXlsx(const QByteArray& bytes, const std::function<bool()>& canceled) {
    using Extract = void (*)(const QByteArray*, const std::function<bool()>*, QString*);
    // The reader of the library beside this one (libmoss_workbook), loaded on the first workbook:
    // libzip stays out of the process until then. Never unloaded.
    static const Extract extract = []() -> Extract {
        Dl_info self{};
        if (!dladdr(reinterpret_cast<const void*>(&billFileFormatOf), &self) || !self.dli_fname) return nullptr;
        QLibrary library(QFileInfo(QString::fromLocal8Bit(self.dli_fname))
                             .dir()
                             .filePath(u"libmoss_workbook.so"_s));
        return reinterpret_cast<Extract>(library.resolve("mossExtractXlsx"));
    }();
    if (!extract) throw FormatError(u"无法读取 xlsx 文件（缺少工作簿读取组件）"_s);
    QString text;
    extract(&bytes, &canceled, &text);
    return text;
}

QFuture<BillFileRead> readBillFile(QString path, QString format) {
    return QtConcurrent::run(
        [](QPromise<BillFileRead>& promise, const QString& path, const QString& format) {
            BillFileRead read;
            const auto canceled = [&promise] { return promise.isCanceled(); };
            try {
                const QFileInfo info(path);
                if (!info.exists()) throw AppError(u"文件不存在：%1"_s.arg(path));
                if (info.size() > kMaxBillFileBytes) {
                    read.outcome = BillFileRead::Outcome::tooLarge;
                    promise.addResult(read);
                    return;
                }
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
                const QByteArray bytes = file.readAll();
                if (file.error() != QFileDevice::NoError) throw AppError(file.errorString());
                file.close();
                if (bytes.isEmpty()) {
                    read.outcome = BillFileRead::Outcome::empty;
                } else if (format == "txt"_L1) {
                    read = {BillFileRead::Outcome::read, decodeText(bytes).toStdString(), u"text"_s, {}};
                } else if (format == "xlsx"_L1) {
                    read = {BillFileRead::Outcome::read, extractXlsx(bytes, canceled).toStdString(), u"text"_s,
                            {}};
                } else {
                    read = {BillFileRead::Outcome::read, bytes.toBase64().toStdString(), u"base64"_s, {}};
                }
            } catch (const std::exception& e) {
                read = {BillFileRead::Outcome::failed, {}, {}, errorText(e)};
            }
            if (canceled()) read = {BillFileRead::Outcome::canceled, {}, {}, {}};
            promise.addResult(read);
        },
        std::move(path), std::move(format));
}
