/*
 * Pins down how attachment names are cleaned, compared, shortened and made unique, how attachments
 * are sorted, and how JSON lists are read into records. A slot ending in _data fills a table, and
 * the slot of the same name runs once per row, with a new TestEnvironment each time. The naming
 * rules build on each other: the stored form leads to the comparison key, the key decides whether
 * a name is taken, and two different searches look for a name that is free. Tests whose result
 * depends on the current time put a FakeClock in place first.
 */
#include "base/seam.h"
#include "core/attachment/attachment_naming.h"
#include "core/attachment/attachment_record_wire.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTest>

namespace {

// A character outside the Basic Multilingual Plane: two UTF-16 units.
const QString kEmoji = QString::fromUcs4(U"\U0001F600");
// The full-width blank. The rules treat it like an ordinary one: it is trimmed at the ends, and a
// run of it collapses to a single plain blank.
const QChar kIdeographicSpace(0x3000);

// Counts copies, not units: 30 copies of kEmoji are 60 UTF-16 units long, which matters wherever a
// row aims at a length limit.
QString repeat(const QString& text, int times) {
    return text.repeated(times);
}

AttachmentTakenSet taken(const QStringList& names) {
    return attachmentTakenSet(names);
}

// A null createdAt leaves the key out altogether, so the object stands for an attachment without a
// creation time, not for one whose time is empty text.
Json attachmentObject(const char* createdAt, qint64 id) {
    Json object = Json::object();
    object["id"] = id;
    if (createdAt) object["created_at"] = createdAt;
    return object;
}

// Reduces a sorted list to its ids so that an order can be compared in one step. An element
// without an id shows up as 0.
QList<qint64> idsOf(const Json& list) {
    QList<qint64> ids;
    for (const Json& item : list) ids << json::integerOr(item, "id", 0);
    return ids;
}

}  // namespace

// The naming rules of attachments: every length in UTF-16 units, no cut through a surrogate pair.
class TestAttachmentNaming : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;

private slots:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so no row
    // sees the environment of the row before it.
    void init() { environment_ = std::make_unique<TestEnvironment>(); }
    void cleanup() { environment_.reset(); }

    void storedForm_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        QTest::newRow("backslash path, angle brackets")
            << QStringLiteral("..\\a<b>.txt") << QStringLiteral("a_b_.txt");
        // Dots are removed in pairs: both dots of a..b vanish, while a...b further down loses two
        // of its three and keeps one.
        QTest::newRow("double dot removed") << QStringLiteral("a..b.pdf") << QStringLiteral("ab.pdf");
        QTest::newRow("tab becomes a blank")
            << QStringLiteral("tab\tname.doc") << QStringLiteral("tab name.doc");
        // The folder part is not cut off here: a//b keeps both of its segments, and the two
        // slashes give one underscore. sanitizeAttachmentName differs, as it keeps the last
        // segment alone.
        QTest::newRow("slashes") << QStringLiteral("a//b") << QStringLiteral("a_b");
        QTest::newRow("leading dot") << QStringLiteral(".env") << QStringLiteral("env");
        QTest::newRow("empty") << QString() << QStringLiteral("附件");
        QTest::newRow("underscores") << QStringLiteral("___") << QStringLiteral("附件");
        QTest::newRow("question marks") << QStringLiteral("???") << QStringLiteral("附件");
        QTest::newRow("full-width blanks collapse")
            << QString(kIdeographicSpace) + QStringLiteral("发票") + kIdeographicSpace + kIdeographicSpace +
                   QStringLiteral("三月.pdf ")
            << QStringLiteral("发票 三月.pdf");
        QTest::newRow("other reserved characters")
            << QStringLiteral("a:b\"c|d*e") << QStringLiteral("a_b_c_d_e");
        QTest::newRow("control character")
            << QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") << QStringLiteral("a_b");
        QTest::newRow("three dots keep one") << QStringLiteral("a...b") << QStringLiteral("a.b");
        // The cut is made on the whole text and does not spare the extension: 130 letters and .png
        // are 134 units, and the first 120 of them are all letters. The next row is 116 + 4 = 120
        // and stays as it is.
        QTest::newRow("130 letters lose the extension")
            << repeat(QStringLiteral("x"), 130) + QStringLiteral(".png") << repeat(QStringLiteral("x"), 120);
        QTest::newRow("exactly 120 stays whole") << repeat(QStringLiteral("y"), 116) + QStringLiteral(".png")
                                                 << repeat(QStringLiteral("y"), 116) + QStringLiteral(".png");
        // 119 letters and a character of two units would end on its first half at 120.
        QTest::newRow("cut before a surrogate pair")
            << repeat(QStringLiteral("z"), 119) + kEmoji + QStringLiteral("z")
            << repeat(QStringLiteral("z"), 119);
        // 118 letters and the pair make exactly 120, so the pair fits and just the z after it is
        // dropped.
        QTest::newRow("surrogate pair kept whole")
            << repeat(QStringLiteral("z"), 118) + kEmoji + QStringLiteral("z")
            << repeat(QStringLiteral("z"), 118) + kEmoji;
    }
    void storedForm() {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QCOMPARE(attachmentStoredName(name), stored);
        // A stored form is its own stored form, and never holds half a character.
        QCOMPARE(attachmentStoredName(stored), stored);
        // back() needs a non-empty string, which holds in each row because a name with nothing
        // usable is stored as 附件. A pair cut in half would leave its high surrogate in the last
        // place.
        QVERIFY(!stored.back().isHighSurrogate());
    }

    // The key is the stored form in lower case, and two names clash when their keys are equal. In
    // the last row A/B? first becomes A_B_, loses the underscore at its end and is then lowered to
    // a_b.
    void nameKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("full-width blank and case")
            << QStringLiteral("  Invoice") + kIdeographicSpace + QStringLiteral("2024.PDF ")
            << QStringLiteral("invoice 2024.pdf");
        QTest::newRow("extension case") << QStringLiteral("发票.JPG") << QStringLiteral("发票.jpg");
        // The no-break space U+00A0 counts as a blank too, so it compares equal to an ordinary
        // one.
        QTest::newRow("run of blanks") << QStringLiteral("水  电\u00A0费") << QStringLiteral("水 电 费");
        QTest::newRow("stored form first") << QStringLiteral("A/B?") << QStringLiteral("a_b");
    }
    void nameKey() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(attachmentNameKey(name), key);
    }

    // Both sides are compared by key, so blanks around a name in the library matter as little as
    // the case of the name asked for. A counter such as (2) is part of the key and makes a
    // different name.
    void clashesUnderTheKey() {
        const AttachmentTakenSet library =
            taken({QStringLiteral("发票.jpg"), QStringLiteral("  Invoice 2024.pdf")});
        QVERIFY(isAttachmentNameTaken(QStringLiteral("发票.JPG"), library));
        QVERIFY(isAttachmentNameTaken(
            QStringLiteral("invoice") + kIdeographicSpace + QStringLiteral("2024.PDF"), library));
        QVERIFY(!isAttachmentNameTaken(QStringLiteral("发票(2).jpg"), library));
        QCOMPARE(library.size(), 2);
    }

    // The split is at the last dot of the last path segment, and the extension comes back in lower
    // case without its dot. A dot in first place does not start an extension, so .bashrc is all
    // stem, and a dot at the very end is dropped from the stem and leaves the extension empty.
    void stemAndExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper-case extension")
            << QStringLiteral("photo.JPG") << QStringLiteral("photo") << QStringLiteral("jpg");
        QTest::newRow("leading dot") << QStringLiteral(".bashrc") << QStringLiteral(".bashrc") << QString();
        QTest::newRow("trailing dot") << QStringLiteral("abc.") << QStringLiteral("abc") << QString();
        QTest::newRow("two dots") << QStringLiteral("a.b.c") << QStringLiteral("a.b") << QStringLiteral("c");
        QTest::newRow("no dot") << QStringLiteral("report") << QStringLiteral("report") << QString();
        QTest::newRow("last segment, trimmed")
            << QStringLiteral("C:\\scans\\ 发票.PDF ") << QStringLiteral("发票") << QStringLiteral("pdf");
        // The folder has to go before the dot is searched for. Otherwise a.b/readme would split
        // inside the folder name and give b/readme as its extension.
        QTest::newRow("dot in a folder")
            << QStringLiteral("a.b/readme") << QStringLiteral("readme") << QString();
    }
    void stemAndExtension() {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        QCOMPARE(attachmentNameStem(name), stem);
        QCOMPARE(attachmentNameExtension(name), extension);
    }

    // Unlike the stored form, the result may be empty, which tells a caller that the text held no
    // usable name. Callers must be ready for that.
    void sanitize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitized");
        QTest::newRow("last segment") << QStringLiteral("/tmp/x/发票 .pdf") << QStringLiteral("发票 .pdf");
        QTest::newRow("blank segment") << QStringLiteral("/tmp/  ") << QString();
        QTest::newRow("only filler") << QStringLiteral("_. _") << QString();
        QTest::newRow("only reserved characters") << QStringLiteral("???") << QStringLiteral("附件");
        QTest::newRow("backslash path") << QStringLiteral("C:\\a\\b<c>.txt") << QStringLiteral("b_c_.txt");
    }
    void sanitize() {
        QFETCH(QString, name);
        QFETCH(QString, sanitized);
        QCOMPARE(sanitizeAttachmentName(name), sanitized);
    }

    // The stem comes from the suggestion and the extension from the old name, in lower case; the
    // suggestion's own extension is used when the old name has none. A suggestion without a usable
    // stem leaves the old name in place.
    void displayName_data() {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("result");
        QTest::newRow("suggestion takes the old extension")
            << QStringLiteral("IMG_0001.JPG") << QStringLiteral("午餐 发票")
            << QStringLiteral("午餐 发票.jpg");
        QTest::newRow("old name without extension")
            << QStringLiteral("scan") << QStringLiteral("水电费.pdf") << QStringLiteral("水电费.pdf");
        QTest::newRow("old extension wins")
            << QStringLiteral("a.png") << QStringLiteral("b.jpg") << QStringLiteral("b.png");
        QTest::newRow("suggestion of filler")
            << QStringLiteral("a.png") << QStringLiteral("__") << QStringLiteral("a.png");
        QTest::newRow("suggestion with no stem")
            << QStringLiteral("a.png") << QStringLiteral(".") << QStringLiteral("a.png");
        // Here the stem gives way and the extension survives, in contrast to the stored form:
        // .jpeg takes 5 of the 120 units, which leaves 115 for the stem.
        QTest::newRow("long stem keeps the extension")
            << QStringLiteral("a.jpeg") << repeat(QStringLiteral("长"), 130)
            << repeat(QStringLiteral("长"), 115) + QStringLiteral(".jpeg");
        // With .jpg the stem may have 120 - 4 = 116 units, but unit 116 is the first half of the
        // pair. The cut moves back to 115, and the whole name ends at 119.
        QTest::newRow("long stem cut before a surrogate pair")
            << QStringLiteral("a.jpg")
            << repeat(QStringLiteral("s"), 115) + kEmoji + repeat(QStringLiteral("s"), 10)
            << repeat(QStringLiteral("s"), 115) + QStringLiteral(".jpg");
    }
    void displayName() {
        QFETCH(QString, oldName);
        QFETCH(QString, suggestion);
        QFETCH(QString, result);
        QCOMPARE(acctAttachmentDisplayName(oldName, suggestion), result);
    }

    void timeSuffix() {
        // The clock is declared before the override, so it is destroyed after it and the override
        // never refers to a clock that is gone.
        FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 0)));
        ScopedOverride<Clock> useClock(clock);
        const QDateTime morning(QDate(2024, 3, 5), QTime(9, 7, 2));
        QCOMPARE(acctAttachmentTimeSuffix(morning), QStringLiteral("_20240305-090702"));
        // One underscore, eight digits of date, a hyphen and six digits of time. The length tests
        // further down rely on these 16 units.
        QCOMPARE(acctAttachmentTimeSuffix(morning).size(), 16);
        // A given time of exactly midnight is taken as a day without a time, and the time part is
        // left out.
        QCOMPARE(acctAttachmentTimeSuffix(QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0))),
                 QStringLiteral("_20240305"));
        // Month, day and time parts are padded to two digits but the year is not, so the year 987
        // makes the suffix one unit shorter.
        QCOMPARE(acctAttachmentTimeSuffix(QDateTime(QDate(987, 11, 25), QTime(23, 0, 1))),
                 QStringLiteral("_9871125-230001"));
        // Without a time: now, with the clock's time of day even at midnight.
        QCOMPARE(acctAttachmentTimeSuffix(std::nullopt), QStringLiteral("_20261214-000000"));
        // The override works on this same object, so setting it changes what the next call sees.
        clock.set(QDateTime(QDate(2026, 1, 2), QTime(13, 4, 5)));
        QCOMPARE(acctAttachmentTimeSuffix(std::nullopt), QStringLiteral("_20260102-130405"));
    }

    // A free name comes back as it is. A taken one gets the time suffix between stem and
    // extension, and if that is taken too, a counter that starts at -2. When a suffix is added,
    // the extension is written in lower case.
    void availableNameWithTimeSuffix_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("library");
        QTest::addColumn<QString>("result");
        const QString suffix = QStringLiteral("_20240305-090702");
        QTest::newRow("free") << QStringLiteral("发票.jpg") << QStringList{QStringLiteral("收据.jpg")}
                              << QStringLiteral("发票.jpg");
        QTest::newRow("taken") << QStringLiteral("发票.jpg") << QStringList{QStringLiteral("发票.JPG")}
                               << QStringLiteral("发票") + suffix + QStringLiteral(".jpg");
        QTest::newRow("suffixed taken too")
            << QStringLiteral("发票.jpg")
            << QStringList{QStringLiteral("发票.jpg"),
                           QStringLiteral("发票") + suffix + QStringLiteral(".jpg")}
            << QStringLiteral("发票") + suffix + QStringLiteral("-2.jpg");
        QTest::newRow("extension in lower case")
            << QStringLiteral("Scan.PDF") << QStringList{QStringLiteral("scan.pdf")}
            << QStringLiteral("Scan") + suffix + QStringLiteral(".pdf");
        QTest::newRow("no extension") << QStringLiteral("report") << QStringList{QStringLiteral("REPORT")}
                                      << QStringLiteral("report") + suffix;
        // The suffix takes 16 units and .jpg takes 4, so 120 - 20 = 100 units are left for the
        // stem and ten of the 110 are cut.
        QTest::newRow("110-unit stem is cut to 120 in all")
            << repeat(QStringLiteral("票"), 110) + QStringLiteral(".jpg")
            << QStringList{repeat(QStringLiteral("票"), 110) + QStringLiteral(".jpg")}
            << repeat(QStringLiteral("票"), 100) + suffix + QStringLiteral(".jpg");
        // The stem is 99 + 2 = 101 units and has to fit in 100, which would split the pair. The
        // pair is dropped whole, and the name ends at 99 + 16 + 4 = 119 units.
        QTest::newRow("stem cut before a surrogate pair")
            << repeat(QStringLiteral("票"), 99) + kEmoji + QStringLiteral(".jpg")
            << QStringList{repeat(QStringLiteral("票"), 99) + kEmoji + QStringLiteral(".jpg")}
            << repeat(QStringLiteral("票"), 99) + suffix + QStringLiteral(".jpg");
    }
    void availableNameWithTimeSuffix() {
        QFETCH(QString, name);
        QFETCH(QStringList, library);
        QFETCH(QString, result);
        const QDateTime time(QDate(2024, 3, 5), QTime(9, 7, 2));
        const QString available = acctAvailableAttachmentName(name, time, taken(library));
        QCOMPARE(available, result);
        QVERIFY(available.size() <= 120);
    }

    void availableNameGivesUpAfterNinetyEight() {
        const QDateTime time(QDate(2024, 3, 5), QTime(0, 0, 0));
        // Midnight gives the suffix without a time. With the plain name, the suffixed name and the
        // counters 2 to 98 in the library, the expected result is -99, which the library does not
        // hold.
        QStringList library{QStringLiteral("a.pdf"), QStringLiteral("a_20240305.pdf")};
        for (int n = 2; n <= 98; ++n) library << QStringLiteral("a_20240305-%1.pdf").arg(n);
        QCOMPARE(acctAvailableAttachmentName(QStringLiteral("a.pdf"), time, taken(library)),
                 QStringLiteral("a_20240305-99.pdf"));
        // The counter runs upwards and stops at the first gap, so 57 is given out once it is free
        // although 99 is free as well.
        library.removeAll(QStringLiteral("a_20240305-57.pdf"));
        QCOMPARE(acctAvailableAttachmentName(QStringLiteral("a.pdf"), time, taken(library)),
                 QStringLiteral("a_20240305-57.pdf"));
    }

    // This search puts (2), (3) and so on after the stem and starts from the stored form, so even
    // a free name may come back changed, as 发票?.jpg does.
    void counterSuggestion_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("library");
        QTest::addColumn<QString>("result");
        QTest::newRow("free: stored form")
            << QStringLiteral(" 发票?.jpg ") << QStringList() << QStringLiteral("发票_.jpg");
        QTest::newRow("blank: 附件") << QStringLiteral("   ") << QStringList{QStringLiteral("其他")}
                                     << QStringLiteral("附件");
        // The extension keeps the case it was given in, unlike in the search with the time suffix.
        // The comparison still ignores case, so in the next row 发票(2).jpg blocks 发票(2).JPG and the
        // counter moves on to 3.
        QTest::newRow("extension keeps its case")
            << QStringLiteral("发票.JPG") << QStringList{QStringLiteral("发票.jpg")}
            << QStringLiteral("发票(2).JPG");
        QTest::newRow("next counter")
            << QStringLiteral("发票.JPG")
            << QStringList{QStringLiteral("发票.JPG"), QStringLiteral("发票(2).jpg")}
            << QStringLiteral("发票(3).JPG");
        QTest::newRow("no extension") << QStringLiteral("report") << QStringList{QStringLiteral("report")}
                                      << QStringLiteral("report(2)");
        QTest::newRow("double dot removed first")
            << QStringLiteral("..env") << QStringList{QStringLiteral("env")} << QStringLiteral("env(2)");
        // The tail (2).pdf takes 7 units, so the stem is cut from 116 to 120 - 7 = 113.
        QTest::newRow("long stem cut for the tail")
            << repeat(QStringLiteral("k"), 116) + QStringLiteral(".pdf")
            << QStringList{repeat(QStringLiteral("k"), 116) + QStringLiteral(".pdf")}
            << repeat(QStringLiteral("k"), 113) + QStringLiteral("(2).pdf");
        // Without an extension the tail is (2) alone and leaves 117 units, one short of the 118
        // that the stem has. That cut would split the pair, so the stem ends at 116.
        QTest::newRow("stem cut before a surrogate pair")
            << repeat(QStringLiteral("k"), 116) + kEmoji
            << QStringList{repeat(QStringLiteral("k"), 116) + kEmoji}
            << repeat(QStringLiteral("k"), 116) + QStringLiteral("(2)");
    }
    void counterSuggestion() {
        QFETCH(QString, name);
        QFETCH(QStringList, library);
        QFETCH(QString, result);
        QCOMPARE(suggestAvailableAttachmentName(name, taken(library)), result);
    }

    void counterSuggestionAfterNinetyNineUsesTheClock() {
        FakeClock clock(QDateTime::fromMSecsSinceEpoch(1700000000123));
        ScopedOverride<Clock> useClock(clock);
        // The plain name and the counters 2 to 99 are taken. After that the clock's milliseconds
        // since the epoch stand in the brackets instead of a counter, which is why the clock is
        // replaced here.
        QStringList library{QStringLiteral("单据.png")};
        for (int n = 2; n <= 99; ++n) library << QStringLiteral("单据(%1).png").arg(n);
        QCOMPARE(suggestAvailableAttachmentName(QStringLiteral("单据.png"), taken(library)),
                 QStringLiteral("单据(1700000000123).png"));
    }

    // An empty error means that the name is accepted. Blanks around the text are not counted, and
    // the limit is 60 UTF-16 units, far below the 120 of the stored form. A slash of either kind
    // is refused here, not replaced.
    void typedNameCheck_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("three blanks") << QStringLiteral("   ") << QStringLiteral("请填写附件名称");
        QTest::newRow("full-width blanks")
            << QString(3, kIdeographicSpace) << QStringLiteral("请填写附件名称");
        QTest::newRow("60 pass") << repeat(QStringLiteral("名"), 60) << QString();
        QTest::newRow("61 fail") << repeat(QStringLiteral("名"), 61)
                                 << QStringLiteral("附件名称不能超过 60 字");
        QTest::newRow("60 after trimming")
            << QStringLiteral("  ") + repeat(QStringLiteral("名"), 60) + QStringLiteral("  ") << QString();
        QTest::newRow("30 surrogate pairs are 60 units") << repeat(kEmoji, 30) << QString();
        QTest::newRow("31 surrogate pairs are 62 units")
            << repeat(kEmoji, 31) << QStringLiteral("附件名称不能超过 60 字");
        QTest::newRow("slash") << QStringLiteral("九月/房租") << QStringLiteral("附件名称不能包含斜杠");
        QTest::newRow("backslash") << QStringLiteral("九月\\房租") << QStringLiteral("附件名称不能包含斜杠");
        QTest::newRow("fine") << QStringLiteral("9 月房租发票.jpg") << QString();
    }
    void typedNameCheck() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(attachmentDisplayNameError(text).value_or(QString()), error);
    }

    // An invalid QDateTime stands for no result. The date must match, with a four-digit year,
    // hyphens and ASCII digits, whereas a time that is missing or does not match just gives
    // midnight.
    void pictureTime_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QDateTime>("result");
        QTest::newRow("short parts") << QStringLiteral("2024-3-5") << QStringLiteral("9:7")
                                     << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0));
        QTest::newRow("seconds, padded, trimmed")
            << QStringLiteral(" 2024-03-05 ") << QStringLiteral(" 09:07:02 ")
            << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2));
        QTest::newRow("slashes") << QStringLiteral("2024/3/5") << QStringLiteral("9:7") << QDateTime();
        QTest::newRow("time not matching") << QStringLiteral("2024-3-5") << QStringLiteral("noon")
                                           << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        QTest::newRow("no time") << QStringLiteral("2024-3-5") << QString()
                                 << QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        // Parts out of range are carried over, not refused. Month 13 of 2024 is January 2025, day
        // 30 of a February with 28 days is March 2, and hour 25 is one o'clock on the next day.
        QTest::newRow("month 13") << QStringLiteral("2024-13-5") << QString()
                                  << QDateTime(QDate(2025, 1, 5), QTime(0, 0));
        QTest::newRow("day 30 of February")
            << QStringLiteral("2023-2-30") << QString() << QDateTime(QDate(2023, 3, 2), QTime(0, 0));
        QTest::newRow("hour 25") << QStringLiteral("2024-3-5") << QStringLiteral("25:00")
                                 << QDateTime(QDate(2024, 3, 6), QTime(1, 0));
        QTest::newRow("full-width digits") << QStringLiteral("２０２４-3-5") << QString() << QDateTime();
        QTest::newRow("two-digit year") << QStringLiteral("24-3-5") << QString() << QDateTime();
    }
    void pictureTime() {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QDateTime, result);
        const std::optional<QDateTime> parsed = acctParseImageTime(date, time);
        QCOMPARE(parsed.has_value(), result.isValid());
        if (parsed) QCOMPARE(*parsed, result);
    }

    // Joins the two rules: a picture without a time is parsed as midnight, and a given midnight is
    // left out of the suffix, so no invented time gets into the name.
    void pictureTimeGivesTheDayOnlySuffix() {
        QCOMPARE(acctAttachmentTimeSuffix(acctParseImageTime(QStringLiteral("2024-3-5"), QString())),
                 QStringLiteral("_20240305"));
    }

    void newestFirst() {
        Json list = Json::array();
        list.push_back(attachmentObject("2024-05-01 10:00", 3));
        list.push_back(attachmentObject(nullptr, 9));
        list.push_back(attachmentObject("2024-05-01 10:00", 7));
        list.push_back(attachmentObject("2024-06-01", 1));
        // Kept to show that the sort returns a new list and leaves its argument in the order it
        // had.
        const Json before = list;
        // June comes before May, the two equal times are ordered by the greater id, 7 before 3,
        // and the one without a time goes last although its id is the greatest.
        QCOMPARE(idsOf(sortAttachmentsNewestFirst(list)), (QList<qint64>{1, 7, 3, 9}));
        QCOMPARE(list, before);
    }

    // A sign of -1 means that A comes first. Blank text counts as no time and goes after any text.
    // Texts are compared trimmed, and when they are equal or both missing, the greater id goes
    // first.
    void newestFirstComparison_data() {
        QTest::addColumn<QString>("createdA");
        QTest::addColumn<QString>("createdB");
        QTest::addColumn<qint64>("idA");
        QTest::addColumn<qint64>("idB");
        QTest::addColumn<int>("sign");
        QTest::newRow("text before none")
            << QStringLiteral("2024-01-01") << QStringLiteral("  ") << 1LL << 9LL << -1;
        QTest::newRow("none after text") << QString() << QStringLiteral("2024-01-01") << 9LL << 1LL << 1;
        QTest::newRow("greater text first")
            << QStringLiteral("2024-02-01") << QStringLiteral("2024-01-31") << 1LL << 2LL << -1;
        QTest::newRow("trimmed texts equal: id decides")
            << QStringLiteral(" 2024-02-01") << QStringLiteral("2024-02-01 ") << 2LL << 5LL << 1;
        QTest::newRow("both empty: greater id first") << QString() << QString() << 5LL << 2LL << -1;
        QTest::newRow("same") << QStringLiteral("x") << QStringLiteral("x") << 4LL << 4LL << 0;
    }
    void newestFirstComparison() {
        QFETCH(QString, createdA);
        QFETCH(QString, createdB);
        QFETCH(qint64, idA);
        QFETCH(qint64, idB);
        QFETCH(int, sign);
        const int order = compareAttachmentsNewestFirst(createdA, createdB, idA, idB);
        // Reduces the result to -1, 0 or 1, so the test relies on the sign and not on the size of
        // the number.
        QCOMPARE((order > 0) - (order < 0), sign);
    }

    // No element has a time, so the ids decide. The text 12 is read as a number and goes before 3,
    // which an ordering by text would reverse, and x, which is no number, goes last. The ids in
    // the result keep the type they came with.
    void newestFirstReadsIdText() {
        Json list = Json::array();
        Json a = attachmentObject(nullptr, 0);
        a["id"] = "12";
        Json b = attachmentObject(nullptr, 0);
        b["id"] = "x";
        list.push_back(b);
        list.push_back(attachmentObject(nullptr, 3));
        list.push_back(a);
        const Json sorted = sortAttachmentsNewestFirst(list);
        QCOMPARE(sorted[0]["id"], Json("12"));
        QCOMPARE(sorted[1]["id"], Json(3));
        QCOMPARE(sorted[2]["id"], Json("x"));
    }

    void recordsAreReadInTheirTypes() {
        const std::optional<Json> data = json::parse(QByteArrayLiteral(
            R"([{"id":5,"name":"发票.pdf","file_path":"/mosstally/attachment/file/5","file_size":2048,)"
            R"("created_at":"2024-03-05 10:00:00","ref_count":2,"voucher_ref_count":1},{"id":6}])"));
        QVERIFY(data);
        // The second argument is the reference count for elements that carry none. The first
        // element keeps its own 2, the second gets 1 here, and it gets 0 when the argument is left
        // out.
        const std::optional<QList<AttachmentRecord>> records = readAttachmentRecords(*data, 1);
        QVERIFY(records);
        QCOMPARE(records->size(), 2);
        const AttachmentRecord& first = records->at(0);
        QCOMPARE(first.id, qint64(5));
        QCOMPARE(first.name, QStringLiteral("发票.pdf"));
        QCOMPARE(first.filePath, QStringLiteral("/mosstally/attachment/file/5"));
        QCOMPARE(first.fileSize, qint64(2048));
        QCOMPARE(first.createdAt, QStringLiteral("2024-03-05 10:00:00"));
        QCOMPARE(first.refCount, qint64(2));
        QCOMPARE(first.voucherRefCount, qint64(1));
        QCOMPARE(records->at(1).refCount, qint64(1));
        QCOMPARE(records->at(1).name, QString());
        QCOMPARE(readAttachmentRecords(*data)->at(1).refCount, qint64(0));
        // Null data is an empty list and not a failure, in contrast to an object in place of the
        // list.
        QCOMPARE(readAttachmentRecords(Json())->size(), qsizetype(0));
    }

    // One bad value fails the whole list, even after a good element, and is not replaced by a
    // default as an absent one is. A text id is refused here although the sort can read one.
    void aValueOfAnotherTypeFailsTheList_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("id as text") << QByteArray(R"([{"id":1},{"id":"2"}])");
        QTest::newRow("size as a fraction") << QByteArray(R"([{"id":1,"file_size":1.5}])");
        QTest::newRow("ref count as text") << QByteArray(R"([{"id":1,"ref_count":"1"}])");
        QTest::newRow("created at as a number") << QByteArray(R"([{"id":1,"created_at":20240305}])");
        QTest::newRow("element not an object") << QByteArray(R"([{"id":1},3])");
        QTest::newRow("data not a list") << QByteArray(R"({"id":1})");
    }
    void aValueOfAnotherTypeFailsTheList() {
        QFETCH(QByteArray, data);
        // The parse result is dereferenced without a check, so the rows must hold well-formed JSON
        // and be wrong in their types alone.
        QVERIFY(!readAttachmentRecords(*json::parse(data)));
        // The library reader is held to the same rows, so a file_size of 1.5 must fail there too.
        QVERIFY(!readExistingAttachmentItems(*json::parse(data)));
    }

    // The second element has a null size and no counts. It must still be read: null is accepted
    // where a fraction or a text would fail the list.
    void libraryEntriesKeepAllButTheSize() {
        const std::optional<QList<ExistingAttachmentItem>> items =
            readExistingAttachmentItems(*json::parse(QByteArray(
                R"([{"id":5,"name":"发票.pdf","file_path":"/f/5","file_size":2048,"created_at":"2024-03-05",)"
                R"("ref_count":2,"voucher_ref_count":1},{"id":6,"file_size":null}])")));
        QVERIFY(items);
        QCOMPARE(items->size(), 2);
        const ExistingAttachmentItem& first = items->at(0);
        QCOMPARE(first.id, qint64(5));
        QCOMPARE(first.name, QStringLiteral("发票.pdf"));
        QCOMPARE(first.filePath, QStringLiteral("/f/5"));
        QCOMPARE(first.createdAt, QStringLiteral("2024-03-05"));
        QCOMPARE(first.refCount, qint64(2));
        QCOMPARE(first.voucherRefCount, qint64(1));
        // In the library an absent count is 0.
        QCOMPARE(items->at(1).refCount, qint64(0));
        QCOMPARE(items->at(1).voucherRefCount, qint64(0));
    }

    // The first element sets both flags and the ledger to something other than their defaults, so
    // a reader that ignored them would be noticed. The other two leave fields out or set them to
    // null, and both ways lead to the same defaults: expense, posted and the ledger 私人.
    void boundRecordsTakeTheirDefaults() {
        const std::optional<QList<BoundRecordItem>> records = readBoundRecordItems(*json::parse(QByteArray(
            R"([{"id":9,"category":"餐饮","amount":32.5,"description":"午饭","is_expense":false,)"
            R"("is_posted":false,"ledger":"个体户","record_date":"2024-03-05","record_time":"12:10"},)"
            R"({"amount":12},{"ledger":null,"is_posted":null}])")));
        QVERIFY(records);
        QCOMPARE(records->size(), 3);
        const BoundRecordItem& first = records->at(0);
        QCOMPARE(first.category, QStringLiteral("餐饮"));
        QCOMPARE(first.amount, 32.5);
        QCOMPARE(first.description, QStringLiteral("午饭"));
        QVERIFY(!first.isExpense);
        QVERIFY(!first.isPosted);
        QCOMPARE(first.ledger, QStringLiteral("个体户"));
        QCOMPARE(first.recordDate, QStringLiteral("2024-03-05"));
        QCOMPARE(first.recordTime, QStringLiteral("12:10"));
        for (const BoundRecordItem& other : {records->at(1), records->at(2)}) {
            QVERIFY(other.isExpense);
            QVERIFY(other.isPosted);
            QCOMPARE(other.ledger, QStringLiteral("私人"));
            QCOMPARE(other.category, QString());
        }
        // The amount is written as the integer 12 in the JSON and is accepted as a floating-point
        // number.
        QCOMPARE(records->at(1).amount, 12.0);
        QCOMPARE(readBoundRecordItems(Json())->size(), qsizetype(0));
    }

    // Values are not converted: the text 12.50 is not parsed as an amount, and 1 is not taken as
    // true. As with attachments, one such value fails the whole list.
    void aBoundRecordOfAnotherTypeFailsTheList_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("amount as text") << QByteArray(R"([{"amount":"12.50"}])");
        QTest::newRow("id as text") << QByteArray(R"([{"id":"9"}])");
        QTest::newRow("expense as a number") << QByteArray(R"([{"is_expense":1}])");
        QTest::newRow("ledger as a number") << QByteArray(R"([{"ledger":3}])");
        QTest::newRow("element not an object") << QByteArray(R"([{"amount":1},"x"])");
        QTest::newRow("data not a list") << QByteArray(R"({"amount":1})");
    }
    void aBoundRecordOfAnotherTypeFailsTheList() {
        QFETCH(QByteArray, data);
        QVERIFY(!readBoundRecordItems(*json::parse(data)));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output is included below, after the
// definition it needs.
MOSS_TEST(TestAttachmentNaming, unit)
#include "test_attachment_naming.moc"
