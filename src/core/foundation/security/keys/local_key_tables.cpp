/*
 * Supplies the four tables from which the local keys are assembled, either from the configured key
 * file or from the data built in. An empty path selects the built-in tables; otherwise the file is
 * read, checked line by line and turned into bytes, and an AppError on the way is logged and
 * passed on. Nothing is kept between calls, so each one reads the file again.
 */
#include "core/foundation/security/keys/local_key_tables.h"

#include "base/app_error.h"
#include "base/app_settings.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "local_key_material.h"

#include <QFile>
#include <QRegularExpression>

namespace {

constexpr int kPieces = 4;
constexpr int kLocalKeyTablesPieceBytes = 8;
// A key file is a few lines; anything far larger is not one.
constexpr qint64 kMaxKeyFileSize = 64 * 1024;

// Taking the array by reference keeps both dimensions in its type, so a table of another shape
// does not compile.
KeyTable fromBuiltIn(const unsigned char (&table)[kPieces][kLocalKeyTablesPieceBytes]) {
    KeyTable pieces;
    for (const auto& piece : table)
        pieces.append(QByteArray(reinterpret_cast<const char*>(piece), kLocalKeyTablesPieceBytes));
    return pieces;
}

// The pointer leads into `tables`, so the caller fills that table in place. Names are
// case-sensitive, and an unknown one gives null.
KeyTable* tableNamed(LocalKeyTables& tables, const QString& name) {
    if (name == u"encrypt_first") return &tables.encryptFirst;
    if (name == u"encrypt_second") return &tables.encryptSecond;
    if (name == u"cmac_first") return &tables.cmacFirst;
    if (name == u"cmac_second") return &tables.cmacSecond;
    return nullptr;
}

LocalKeyTables readKeyFile(const QString& path) {
    QFile file(path);
    // The size is tested before reading, so an oversized file is never loaded; exactly 65536 bytes
    // still pass.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxKeyFileSize)
        throw AppError(QStringLiteral("本地密钥文件无法读取：%1").arg(path));
    return parseLocalKeyTables(file.readAll(), path);
}

// The texts name the line and the table, never the line's content: it may hold key bytes.
[[noreturn]] void failAt(const QString& origin, qsizetype line, const QString& fault) {
    throw FormatError(
        QStringLiteral("本地密钥文件格式错误：%1 第 %2 行，%3").arg(origin).arg(line).arg(fault));
}

}  // namespace

LocalKeyTables builtInKeyTables() {
    using namespace local_key_material;
    return {fromBuiltIn(kEncryptFirst), fromBuiltIn(kEncryptSecond), fromBuiltIn(kCmacFirst),
            fromBuiltIn(kCmacSecond)};
}

LocalKeyTables parseLocalKeyTables(const QByteArray& text, const QString& origin) {
    static const QRegularExpression linePattern(QStringLiteral("^([A-Za-z_]+)[ \\t]*=(.*)$"));
    static const QRegularExpression piecePattern(QStringLiteral("^[0-9A-Fa-f]{16}$"));

    LocalKeyTables tables;
    QList<QString> seen;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const qsizetype lineNumber = index + 1;
        QString line = QString::fromUtf8(lines[index]);
        // The comment is cut before trimming, so a line with nothing else becomes empty and is
        // skipped, though it still counts in the line number.
        const qsizetype comment = line.indexOf(u'#');
        if (comment >= 0) line.truncate(comment);
        // This also drops the "\r" that Windows line endings leave after the split.
        line = line.trimmed();
        if (line.isEmpty()) continue;

        const QRegularExpressionMatch match = linePattern.match(line);
        if (!match.hasMatch()) failAt(origin, lineNumber, QStringLiteral("应为“表名 = 片段 片段 片段 片段”"));
        const QString name = match.captured(1);
        KeyTable* table = tableNamed(tables, name);
        if (!table) failAt(origin, lineNumber, QStringLiteral("未知的表 %1").arg(name));
        // Without this test a repeated line would append to the same table and leave it with eight
        // pieces.
        if (seen.contains(name)) failAt(origin, lineNumber, QStringLiteral("表 %1 重复").arg(name));
        seen.append(name);

        // Skipping empty parts drops the one produced by the blank after "=".
        const QStringList pieces =
            match.captured(2).split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
        if (pieces.size() != kPieces)
            failAt(origin, lineNumber, QStringLiteral("表 %1 必须是 4 段").arg(name));
        for (const QString& piece : pieces) {
            // fromHex skips characters that are not hexadecimal instead of failing, so the digits
            // are checked first; 16 of them give 8 bytes.
            if (!piecePattern.match(piece).hasMatch())
                failAt(origin, lineNumber, QStringLiteral("表 %1 的每段必须是 16 位十六进制数字").arg(name));
            table->append(QByteArray::fromHex(piece.toLatin1()));
        }
    }
    // A name is in `seen` only if its line passed every check, so finding all four means that all
    // tables are full.
    for (const char* name : {"encrypt_first", "encrypt_second", "cmac_first", "cmac_second"}) {
        if (!seen.contains(QLatin1String(name)))
            throw FormatError(
                QStringLiteral("本地密钥文件格式错误：%1 缺少表 %2").arg(origin, QLatin1String(name)));
    }
    return tables;
}

LocalKeyTables localKeyTables() {
    const QString path = AppSettings::instance().keyFile();
    if (path.isEmpty()) return builtInKeyTables();
    try {
        return readKeyFile(path);
    } catch (const AppError& e) {
        Logger::logWarn(QStringLiteral("本地密钥文件无法使用：") + e.message(),
                        {.logger = log_names::kSystem});
        throw;
    }
}

bool localKeyUsable() {
    try {
        // The tables are read in full and dropped, so an unusable key file logs its warning on
        // every call.
        localKeyTables();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
