/*
 * Turns lists of cell values into a workbook in two layers: a stream of typed records, then a file
 * of sectors around it. Sheets are kept as added until bytes() runs, which changes nothing and can
 * be called again. A sheet becomes its own run of records and adds its texts to one string table
 * for the workbook; the globals in front hold that table, the cell formats and the place of each
 * sheet. Numbers are little-endian.
 */
#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QtEndian>
#include <cstring>

// A minimal old-format Excel workbook (BIFF8 in a compound file), written at test time: enough for
// a reader to find its sheets, shared strings, numbers and date cells. Cells hold a QString
// (shared string), a double, a QDate (date format), a QDateTime (date-time format) or nothing.
//
//     XlsWriter xls;
//     xls.addSheet(u"账单"_s, {{u"交易时间"_s, u"金额"_s}, {QDateTime(...), 12.5}});
//     const QByteArray bytes = xls.bytes();
class XlsWriter {
public:
    using Row = QList<QVariant>;

    void addSheet(const QString& name, const QList<Row>& rows) { sheets_.append({name, rows}); }

    QByteArray bytes() const { return compoundFile(workbookStream()); }

private:
    struct Sheet {
        QString name;
        QList<Row> rows;
    };

    // Cell formats: 15 style formats, then general (15), date (16) and date-time (17).
    static constexpr quint16 kGeneralXf = 15;
    static constexpr quint16 kDateXf = 16;
    static constexpr quint16 kDateTimeXf = 17;

    static void put16(QByteArray& out, quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    }
    static void put32(QByteArray& out, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    static void putDouble(QByteArray& out, double v) {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        out.append(b, 8);
    }
    // The length field has 16 bits, so `data` must stay below 65536 bytes.
    static void record(QByteArray& out, quint16 type, const QByteArray& data) {
        put16(out, type);
        put16(out, quint16(data.size()));
        out.append(data);
    }
    // Writes UTF-16 code units without a terminator, the same units QString::size() counts for the
    // length fields.
    static QByteArray utf16(const QString& text) {
        QByteArray out;
        for (const QChar c : text) put16(out, c.unicode());
        return out;
    }
    static QByteArray bof(quint16 kind) {
        QByteArray d;
        put16(d, 0x0600);
        put16(d, kind);
        put16(d, 0x0DBB);
        put16(d, 0x07CC);
        put32(d, 0);
        put32(d, 0x06);
        return d;
    }
    static QByteArray xf(quint16 format, bool style) {
        QByteArray d;
        put16(d, 0);  // font
        put16(d, format);
        put16(d, style ? 0xFFF5 : 0x0001);
        d.append(QByteArray(14, '\0'));
        return d;
    }

    // Days since 1899-12-30, with the time as a fraction of a day: noon on 2024-01-01 gives
    // 45292.5. The count agrees with Excel's from 1900-03-01 on.
    static double serialOf(const QDate& day, const QTime& time) {
        return double(QDate(1899, 12, 30).daysTo(day)) + time.msecsSinceStartOfDay() / 86400000.0;
    }

    // Adds the sheet's new texts to `strings`, so the string table can be written only after this
    // has run for the sheets.
    QByteArray sheetStream(const Sheet& sheet, QStringList& strings) const {
        QByteArray s;
        record(s, 0x0809, bof(0x0010));
        int columns = 0;
        for (const Row& row : sheet.rows) columns = std::max(columns, int(row.size()));
        // The used range, its ends one past the last row and column: 2 rows with at most 3 cells
        // give 0, 2, 0, 3.
        QByteArray dimension;
        put32(dimension, 0);
        put32(dimension, quint32(sheet.rows.size()));
        put16(dimension, 0);
        put16(dimension, quint16(columns));
        put16(dimension, 0);
        record(s, 0x0200, dimension);
        for (int r = 0; r < sheet.rows.size(); ++r) {
            for (int c = 0; c < sheet.rows[r].size(); ++c) {
                const QVariant& value = sheet.rows[r][c];
                QByteArray cell;
                put16(cell, quint16(r));
                put16(cell, quint16(c));
                switch (value.typeId()) {
                    case QMetaType::QString: {
                        // A text met before, in this sheet or an earlier one, keeps its index, so
                        // the table has no duplicates.
                        qsizetype index = strings.indexOf(value.toString());
                        if (index < 0) {
                            index = strings.size();
                            strings << value.toString();
                        }
                        put16(cell, kGeneralXf);
                        put32(cell, quint32(index));
                        record(s, 0x00FD, cell);
                        break;
                    }
                    case QMetaType::QDate:
                        put16(cell, kDateXf);
                        putDouble(cell, serialOf(value.toDate(), QTime(0, 0)));
                        record(s, 0x0203, cell);
                        break;
                    case QMetaType::QDateTime:
                        put16(cell, kDateTimeXf);
                        putDouble(cell, serialOf(value.toDateTime().date(), value.toDateTime().time()));
                        record(s, 0x0203, cell);
                        break;
                    case QMetaType::Double:
                    case QMetaType::Int:
                        put16(cell, kGeneralXf);
                        putDouble(cell, value.toDouble());
                        record(s, 0x0203, cell);
                        break;
                    // An empty value or another type, such as a bool, writes no record; the cells
                    // after it keep their columns.
                    default:
                        break;
                }
            }
        }
        record(s, 0x000A, {});
        return s;
    }

    QByteArray workbookStream() const {
        QStringList strings;
        QList<QByteArray> sheetStreams;
        for (const Sheet& sheet : sheets_) sheetStreams << sheetStream(sheet, strings);

        QByteArray sst;
        put32(sst, quint32(strings.size()));
        put32(sst, quint32(strings.size()));
        for (const QString& text : strings) {
            // The length in UTF-16 units, then a flag byte of 1 for two bytes per character.
            put16(sst, quint16(text.size()));
            sst.append('\x01');
            sst.append(utf16(text));
        }

        // The globals, with the sheets' offsets filled in once their place is known.
        const auto globals = [&](const QList<quint32>& offsets) {
            QByteArray g;
            record(g, 0x0809, bof(0x0005));
            QByteArray codepage;
            put16(codepage, 0x04B0);
            record(g, 0x0042, codepage);
            QByteArray dateMode;
            // 0 makes dates count from 1900, as serialOf() assumes.
            put16(dateMode, 0);
            record(g, 0x0022, dateMode);
            // Cells name a format by its place in this sequence, so the order must yield the 15,
            // 16 and 17 of the constants above. 14 and 22 are Excel's built-in date and date-time
            // formats.
            for (int i = 0; i < 15; ++i) record(g, 0x00E0, xf(0, true));
            record(g, 0x00E0, xf(0, false));
            record(g, 0x00E0, xf(14, false));
            record(g, 0x00E0, xf(22, false));
            for (int i = 0; i < sheets_.size(); ++i) {
                QByteArray bound;
                put32(bound, offsets.value(i));
                bound.append('\0');
                bound.append('\0');
                bound.append(char(sheets_[i].name.size()));
                bound.append('\x01');
                bound.append(utf16(sheets_[i].name));
                record(g, 0x0085, bound);
            }
            record(g, 0x00FC, sst);
            record(g, 0x000A, {});
            return g;
        };
        QList<quint32> offsets;
        // Offsets have a fixed width, so globals filled with zeros are as long as the final ones.
        // If they take 1000 bytes and the first sheet 300, the sheets start at 1000 and 1300.
        quint32 at = quint32(globals(QList<quint32>(sheets_.size(), 0)).size());
        for (const QByteArray& stream : sheetStreams) {
            offsets << at;
            at += quint32(stream.size());
        }
        QByteArray book = globals(offsets);
        for (const QByteArray& stream : sheetStreams) book += stream;
        return book;
    }

    // A compound file of 512-byte sectors holding one stream, "Workbook", kept at 4096 bytes or
    // more so that it lives in ordinary sectors.
    static QByteArray compoundFile(QByteArray stream) {
        constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
        if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
        // The recorded size leaves out the fill added below: 5000 bytes take 10 sectors, 5120
        // bytes, but stay 5000 here.
        const quint32 streamSize = quint32(stream.size());
        const quint32 streamSectors = (streamSize + 511) / 512;
        stream.append(QByteArray(int(streamSectors * 512 - streamSize), '\0'));

        // 76 bytes of fields and 109 four-byte FAT places make up the 512 bytes before sector 0.
        QByteArray header;
        header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        header.append(QByteArray(16, '\0'));
        put16(header, 0x003E);
        put16(header, 0x0003);
        put16(header, 0xFFFE);
        put16(header, 0x0009);
        put16(header, 0x0006);
        header.append(QByteArray(6, '\0'));
        put32(header, 0);     // directory sectors (version 3)
        put32(header, 1);     // FAT sectors
        put32(header, 1);     // first directory sector
        put32(header, 0);     // transaction
        put32(header, 4096);  // mini stream cut-off
        put32(header, kEnd);  // mini FAT
        put32(header, 0);
        put32(header, kEnd);  // DIFAT
        put32(header, 0);
        put32(header, 0);  // the FAT is sector 0
        for (int i = 1; i < 109; ++i) put32(header, kFree);

        // Entry n names the sector that follows n. Sector 0 is this table, 1 the directory, and
        // the stream starts at 2: with 8 sectors, entry 2 holds 3 and entry 9 the end mark. One
        // sector has 128 entries, so the stream can take 126 sectors, 64512 bytes, at most.
        QByteArray fat;
        put32(fat, kFatSector);
        put32(fat, kEnd);
        for (quint32 i = 0; i < streamSectors; ++i) put32(fat, i + 1 < streamSectors ? 2 + i + 1 : kEnd);
        while (fat.size() < 512) put32(fat, kFree);

        // An entry is 128 bytes, 64 of them for the name. The name's length counts its two-byte
        // terminator, so "Workbook" has 18, and a name can have at most 31 characters.
        const auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
            QByteArray e;
            QByteArray n = utf16(name);
            if (!name.isEmpty()) n.append(2, '\0');
            e.append(n);
            e.append(QByteArray(64 - n.size(), '\0'));
            put16(e, quint16(n.size()));
            e.append(char(type));
            e.append(char(type ? 1 : 0));
            put32(e, 0xFFFFFFFF);
            put32(e, 0xFFFFFFFF);
            put32(e, child);
            e.append(QByteArray(16 + 4 + 16, '\0'));
            put32(e, start);
            put32(e, size);
            put32(e, 0);
            return e;
        };
        // Four entries fill the directory's sector. The root's child is entry 1, the stream; the
        // last two are unused.
        QByteArray directory = entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
        directory += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, streamSize);
        directory += entry(QString(), 0, 0xFFFFFFFF, 0, 0);
        directory += entry(QString(), 0, 0xFFFFFFFF, 0, 0);

        // This order must match the sector numbers used above: FAT 0, directory 1, stream from 2.
        return header + fat + directory + stream;
    }

    QList<Sheet> sheets_;
};
