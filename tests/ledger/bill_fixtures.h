#pragma once

// Bill files made at test time: workbooks through libxlsxwriter, hand-written packages through
// libzip (for cell forms libxlsxwriter never writes), and text in GBK. Only this area's tests link
// the two libraries.

#include <xlsxwriter.h>
#include <zip.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringEncoder>
#include <functional>

namespace bill_fixtures {

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Writes a workbook to `path` with `fill` and answers its bytes (empty when writing failed).
inline QByteArray writeWorkbook(const QString& path, const std::function<void(lxw_workbook*)>& fill) {
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book) return {};
    fill(book);
    if (workbook_close(book) != LXW_NO_ERROR) return {};
    return readAll(path);
}

inline void writeText(lxw_worksheet* sheet, int row, int col, const QString& text,
                      lxw_format* format = nullptr) {
    worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text.toUtf8().constData(), format);
}

inline lxw_format* numberFormat(lxw_workbook* book, const char* code) {
    lxw_format* format = workbook_add_format(book);
    format_set_num_format(format, code);
    return format;
}

// A package of the given parts, each stored as written, at `path`; its bytes.
inline QByteArray writePackage(const QString& path, const QList<QPair<QString, QByteArray>>& parts) {
    QFile::remove(path);
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return {};
    QList<QByteArray> keep;  // libzip reads the buffers when it closes
    for (const auto& [name, content] : parts) {
        keep << content;
        zip_source_t* source =
            zip_source_buffer(zip, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return {};
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return {};
    }
    return readAll(path);
}

// The parts of a minimal workbook around one sheet's <sheetData> content; `styles` is the
// content of <styleSheet>, `strings` the <si> items of the shared strings.
inline QList<QPair<QString, QByteArray>> minimalParts(const QByteArray& sheetData,
                                                      const QByteArray& styles = {},
                                                      const QByteArray& strings = {},
                                                      const QByteArray& workbookPr = {}) {
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QList<QPair<QString, QByteArray>> parts{
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" +
             rel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns=")" + main + R"(" xmlns:r=")" + rel +
             R"(">)" + workbookPr +
             R"(<sheets><sheet name="账单" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" +
             rel +
             R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
             R"(<Relationship Id="rId2" Type=")" +
             rel +
             R"(/styles" Target="/xl/styles.xml"/>)"
             R"(<Relationship Id="rId3" Type=")" +
             rel + R"(/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns=")" + main +
                                         R"("><sheetData>)" + sheetData + "</sheetData></worksheet>"},
        {"xl/styles.xml", R"(<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns=")" + main + R"(">)" +
                              styles + "</styleSheet>"},
        {"xl/sharedStrings.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns=")" + main + R"(">)" + strings + "</sst>"},
    };
    return parts;
}

inline QByteArray gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

}  // namespace bill_fixtures
