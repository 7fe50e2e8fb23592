#include "service/acct/export/archive_files.h"

#include <xlsxwriter.h>
#include <zip.h>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>

namespace archive_files {

bool writeWorkbook(const QString& path, const std::vector<Sheet>& sheets) {
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook) return false;
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* amount = workbook_add_format(workbook);
    format_set_num_format(amount, "0.00");
    for (const Sheet& sheet : sheets) {
        const QByteArray name = sheet.name.left(31).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(workbook, name.constData());
        if (!ws) continue;
        for (int c = 0; c < sheet.headings.size(); ++c) {
            worksheet_write_string(ws, 0, lxw_col_t(c), sheet.headings[c].toUtf8().constData(), bold);
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), c == 0 ? 14 : 18, nullptr);
        }
        lxw_row_t row = 1;
        for (const std::vector<Cell>& cells : sheet.rows) {
            for (size_t c = 0; c < cells.size(); ++c) {
                if (const double* number = std::get_if<double>(&cells[c])) {
                    worksheet_write_number(ws, row, lxw_col_t(c), *number, amount);
                } else {
                    worksheet_write_string(ws, row, lxw_col_t(c), std::get<QString>(cells[c]).toUtf8().constData(),
                                           nullptr);
                }
            }
            ++row;
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

QString sheetDigest(const Sheet& sheet) {
    QString text = sheet.headings.join(u'\t') + u'\n';
    for (const std::vector<Cell>& cells : sheet.rows) {
        QStringList texts;
        for (const Cell& cell : cells) {
            if (const double* number = std::get_if<double>(&cell)) {
                // Amounts are whole cents: two decimals give them back exactly.
                texts.append(QString::number(*number, 'f', 2));
            } else if (const QString trimmed = std::get<QString>(cell).trimmed(); !trimmed.isEmpty()) {
                // An empty cell holds nothing in the workbook.
                texts.append(trimmed);
            }
        }
        text += texts.join(u'\t') + u'\n';
    }
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QStringList entryNames(const QStringList& names) {
    QStringList out;
    QSet<QString> taken;
    for (const QString& given : names) {
        QString name = given;
        name.replace(u'\\', u'/');
        QStringList parts;
        for (QString part : name.split(u'/', Qt::SkipEmptyParts)) {
            for (QChar& c : part)
                if (c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
                    c == u'?' || c == u'*')
                    c = u'_';
            part = part.trimmed();
            if (part.isEmpty() || part == u"." || part == u"..") continue;
            parts.append(part);
        }
        name = parts.join(u'/').left(200);
        if (name.isEmpty()) name = QStringLiteral("file");
        QString unique = name;
        const int slash = int(name.lastIndexOf(u'/'));
        const int dot = int(name.lastIndexOf(u'.'));
        const bool hasExtension = dot > slash + 1;
        for (int n = 2; taken.contains(unique.toLower()); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            unique = hasExtension ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
        }
        taken.insert(unique.toLower());
        out.append(unique);
    }
    return out;
}

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    const QByteArray file = path.toLocal8Bit();
    zip_t* archive = zip_open(file.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    for (const ZipEntry& entry : entries) {
        const QByteArray source = entry.source.toLocal8Bit();
        zip_source_t* data = zip_source_file(archive, source.constData(), 0, -1);
        if (!data) {
            zip_discard(archive);
            return false;
        }
        const QByteArray name = entry.name.toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    return zip_close(archive) == 0;
}

}  // namespace archive_files
