#include "acct_older_schema.h"
#include "base/acct_books_start_text.h"
#include "base/result_codes.h"
#include "service/acct/engine/audit.h"
#include "service/acct/routes/acct_register_sheets.h"
#include "service/server/artefacts.h"
#include "service_harness.h"
#include "support/fakes.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUrlQuery>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// The books start in June 2026; today is March 2027, so every month of 2026 has ended. June and
// July are closed, a voucher of July is posted (the openings are locked).
constexpr int kStartYear = 2026;
constexpr int kStartMonth = 6;

// The kinds of date a write can carry.
enum class Day { beforeStart, closedMonth, lockedOpenings, openMonth };

QDate dayOf(Day day) {
    switch (day) {
        case Day::beforeStart:
            return QDate(2026, 3, 15);
        case Day::closedMonth:
            return QDate(2026, 7, 15);
        case Day::lockedOpenings:
            // The start month, whose openings are locked (and which is closed).
            return QDate(2026, 6, 10);
        case Day::openMonth:
            break;
    }
    return QDate(2026, 10, 15);
}

QString dayName(Day day) {
    switch (day) {
        case Day::beforeStart:
            return u"before the start"_s;
        case Day::closedMonth:
            return u"in a closed month"_s;
        case Day::lockedOpenings:
            return u"on locked openings"_s;
        case Day::openMonth:
            break;
    }
    return u"in an open month"_s;
}

// What the rules answer.
enum class Answer { taken, beforeStart, closed, locked, refusedInput };

// The books a case starts from: "FULL", "SIMPLE" or "BASIC" with an entry in the books, or the same
// type followed by ", nothing posted": June and July closed with nothing in the books.
QString typeOf(const char* books) {
    return QString::fromLatin1(books).section(u',', 0, 0);
}
bool nothingPosted(const char* books) {
    return QString::fromLatin1(books).contains(u"nothing posted"_s);
}

}  // namespace

// One invariant over every write route of the books: for each kind of date (before the start, in a
// closed month, on locked openings, in an open month after the start) the route takes or refuses
// the write as the rules say, and a refusal leaves every table of the books as it was, byte for
// byte (a checksum over all their rows, the audit log included). Each case starts from the same
// books, built once through the routes.
class TestAcctBooksGuard : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;
    // The books of each type as buildBooks leaves them, built once; a case starts on a copy.
    struct Model {
        std::unique_ptr<ServiceHarness> harness;
        ServiceHarness::User user;
        qint64 ledger = 0;
    };
    std::map<QString, Model> models_;

    Database& db() { return service_->db(); }

    // A service of its own on the user's ledger, the clock in March 2027.
    void startService(const QString& copyFrom = QString()) {
        service_.reset();
        service_.emplace(ServiceHarnessOptions{.standingClock = true, .copyFrom = copyFrom});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        service_->clock().set(QDateTime(QDate(2027, 3, 10), QTime(10, 0)));
    }
    // Starts on a copy of the books `type` names (typeOf, nothingPosted), built the first time they
    // are asked for.
    void startOnBooks(const char* type) {
        const QString key = QString::fromLatin1(type);
        if (!models_.contains(key)) {
            startService();
            user_ = service_->addUser(u"13800000146"_s);
            ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
            buildBooks(type);
            if (QTest::currentTestFailed()) return;
            db().run(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
            Model model;
            model.harness = std::make_unique<ServiceHarness>(ServiceHarnessOptions{.copyFrom = service_->dataDir()});
            model.user = user_;
            model.ledger = ledger_;
            models_.emplace(key, std::move(model));
        }
        const Model& model = models_.at(key);
        model.harness->db().run(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
        startService(model.harness->dataDir());
        user_ = model.user;
        ledger_ = model.ledger;
    }

public:
    ServiceReply post(const QString& endpoint, const Json& rest) {
        Json body = Json::object();
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        for (auto it = rest.begin(); it != rest.end(); ++it) body[it.key()] = it.value();
        return service_->post(u"/mosstally/api/acct/"_s + endpoint, body, user_.token);
    }
    static qint64 idOf(const ServiceReply& reply, const char* key = "voucher_id") {
        return json::integerOr(reply.data(), key, 0);
    }
    static QString text(QDate day) { return day.toString(Qt::ISODate); }

    Json profile(const QString& type, int startYear, int startMonth, double monthlySales = 100.0) {
        return Json{{"enabled", true},
                    {"book_type", json::str(type)},
                    {"registered_capital", 1000.0},
                    {"monthly_sales", monthlySales},
                    {"filed", false},
                    {"filed_at", ""},
                    {"basic_forms", Json::array()},
                    {"start_year", startYear},
                    {"start_month", startMonth}};
    }
    static Json cashPaid() {
        return Json::array({Json{{"summary", "房租"}, {"subject_code", "504"}, {"debit", 100}, {"credit", 0}},
                            Json{{"summary", "房租"}, {"subject_code", "101"}, {"debit", 0}, {"credit", 100}}});
    }
    qint64 draft(QDate day) {
        return idOf(post(u"voucher/save"_s, Json{{"voucher_id", nullptr},
                                                 {"voucher_date", json::str(text(day))},
                                                 {"year", day.year()},
                                                 {"month", day.month()},
                                                 {"entries", cashPaid()}}));
    }
    // A voucher moved to another day behind the routes' back, as books written before the guards
    // hold them.
    void moveVoucher(qint64 id, QDate day) {
        db().run(u"UPDATE acct_vouchers SET voucher_date = ?, year = ?, month = ? WHERE id = ?"_s,
                 {text(day), day.year(), day.month(), id});
    }
    void setStatus(qint64 id, const char* status) {
        db().run(u"UPDATE acct_vouchers SET status = ?, posted_at = '2026-10-20 10:00:00' WHERE id = ?"_s,
                 {QString::fromLatin1(status), id});
    }
    void bindPaper(qint64 voucher) {
        const qint64 attachment =
            db().run(u"INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
                     "created_at) VALUES (?, '票据.png', '票据.png', ?, 'image/png', 3, '2026-10-01 10:00:00')"_s,
                     {user_.id, u"paper-%1"_s.arg(voucher)})
                .lastInsertId()
                .toLongLong();
        QCOMPARE(post(u"voucher/attachment/bind"_s,
                      Json{{"voucher_id", voucher}, {"action", "bind"}, {"attachment_ids", Json::array({attachment})}})
                     .code(),
                 codes::kOk);
    }
    qint64 record(QDate day) {
        return db()
            .run(u"INSERT INTO records (user_id, ledger_id, category, amount_micros, is_expense, is_posted, "
                 "record_date, record_time, created_at) VALUES (?, ?, '销售', 100000000, 0, 1, ?, '12:00', "
                 "'2026-10-01 12:00:00')"_s,
                 {user_.id, ledger_, text(day)})
            .lastInsertId()
            .toLongLong();
    }
    qint64 asset() {
        return idOf(post(u"fixed-assets"_s, Json{{"name", "货车"},
                                                 {"original_value", 12000},
                                                 {"start_date", "2026-01-10"},
                                                 {"useful_life", 5},
                                                 {"residual_rate", 0.05},
                                                 {"method", "straight_line"}}),
                    "id");
    }

    // The books every case starts from, of `books`: FULL with saved openings; every type with a July
    // entry in the books (a posted voucher, or a register row) unless nothing is posted, and June
    // and July closed.
    void buildBooks(const char* books) {
        const QString bookType = typeOf(books);
        QCOMPARE(post(u"profile/save"_s, profile(bookType, kStartYear, kStartMonth)).code(), codes::kOk);
        if (bookType == u"FULL") {
            const ServiceReply opened =
                post(u"opening/save"_s,
                     Json{{"year", kStartYear},
                          {"rows", Json::array({Json{{"subject_code", "101"}, {"debit_balance", 1000}, {"credit_balance", 0}},
                                                Json{{"subject_code", "301"}, {"debit_balance", 0}, {"credit_balance", 1000}}})}});
            QVERIFY2(opened.code() == codes::kOk, qPrintable(opened.message()));
            if (!nothingPosted(books)) {
                const qint64 july = draft(QDate(2026, 7, 5));
                QVERIFY(july > 0);
                setStatus(july, "POSTED");
            }
        } else if (nothingPosted(books)) {
        } else if (bookType == u"SIMPLE") {
            QCOMPARE(post(u"simple-books"_s,
                          Json{{"book", "经营收入账"}, {"date", "2026-07-05"}, {"summary", "零售"}, {"amount", 300}})
                         .code(),
                     codes::kOk);
        } else {
            QCOMPARE(post(u"simple-ledger"_s, Json{{"book", "收支凭证粘贴簿"},
                                                   {"date", "2026-07-05"},
                                                   {"summary", "零售"},
                                                   {"amount", 300},
                                                   {"direction", "INCOME"}})
                         .code(),
                     codes::kOk);
        }
        for (const int month : {6, 7}) {
            const ServiceReply closed = post(u"period/close"_s, Json{{"year", 2026}, {"month", month}});
            QVERIFY2(closed.code() == codes::kOk, qPrintable(closed.message()));
        }
    }

    // Every row of every table of the books, in a stable order, hashed.
    QByteArray booksChecksum() {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QSqlQuery tables = db().run(
            u"SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'acct\\_%' ESCAPE '\\' ORDER BY name"_s);
        QStringList names;
        while (tables.next()) names << tables.value(0).toString();
        for (const QString& name : names) {
            QSqlQuery rows = db().run(u"SELECT * FROM \"%1\""_s.arg(name));
            QStringList texts;
            while (rows.next()) {
                QStringList cells;
                for (int i = 0; i < rows.record().count(); ++i) {
                    const QVariant value = rows.value(i);
                    cells << (value.isNull() ? u"∅"_s : QString::fromLatin1(value.typeName()) + u':' + value.toString());
                }
                texts << cells.join(u'\x1f');
            }
            texts.sort();
            hash.addData(name.toUtf8());
            for (const QString& row : texts) hash.addData(row.toUtf8() + '\n');
        }
        return hash.result();
    }

    // One write of a route with a date of one kind: what it prepares (before the checksum) and the
    // request itself.
    struct Case {
        QString route;
        const char* bookType;
        Day day;
        Answer answer;
        std::function<std::function<ServiceReply()>(TestAcctBooksGuard&, QDate)> prepare;
    };

    static std::vector<Case> cases() {
        using Make = std::function<std::function<ServiceReply()>(TestAcctBooksGuard&, QDate)>;
        std::vector<Case> all;
        const auto each = [&all](const QString& route, const char* type, std::array<Answer, 4> answers,
                                 const Make& make) {
            const Day days[] = {Day::beforeStart, Day::closedMonth, Day::lockedOpenings, Day::openMonth};
            for (int i = 0; i < 4; ++i) all.push_back({route, type, days[i], answers[i], make});
        };
        const std::array<Answer, 4> dated{Answer::beforeStart, Answer::closed, Answer::closed, Answer::taken};

        each(u"voucher/save (new)"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            return std::function<ServiceReply()>([&t, day] {
                return t.post(u"voucher/save"_s, Json{{"voucher_id", nullptr},
                                                      {"voucher_date", json::str(text(day))},
                                                      {"year", day.year()},
                                                      {"month", day.month()},
                                                      {"entries", cashPaid()}});
            });
        });
        each(u"voucher/save (draft moved)"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            const qint64 id = t.draft(dayOf(Day::openMonth));
            return std::function<ServiceReply()>([&t, day, id] {
                return t.post(u"voucher/save"_s, Json{{"voucher_id", id},
                                                      {"voucher_date", json::str(text(day))},
                                                      {"year", day.year()},
                                                      {"month", day.month()},
                                                      {"entries", cashPaid()}});
            });
        });
        each(u"voucher/submit"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            const qint64 id = t.draft(dayOf(Day::openMonth));
            t.bindPaper(id);
            t.moveVoucher(id, day);
            return std::function<ServiceReply()>(
                [&t, id] { return t.post(u"voucher/submit"_s, Json{{"voucher_id", id}}); });
        });
        each(u"voucher/post"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            const qint64 id = t.draft(dayOf(Day::openMonth));
            t.setStatus(id, "AUDITED");
            t.moveVoucher(id, day);
            return std::function<ServiceReply()>(
                [&t, id] { return t.post(u"voucher/post"_s, Json{{"voucher_id", id}}); });
        });
        each(u"voucher/reverse"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            const qint64 id = t.draft(dayOf(Day::openMonth));
            t.setStatus(id, "POSTED");
            t.moveVoucher(id, day);
            return std::function<ServiceReply()>(
                [&t, id] { return t.post(u"voucher/reverse"_s, Json{{"voucher_id", id}, {"reason", "金额录错"}}); });
        });
        // A draft that wrongly lies before the start may be cleared away; nothing else changes.
        each(u"voucher/delete"_s, "FULL", {Answer::taken, Answer::closed, Answer::closed, Answer::taken},
             [](TestAcctBooksGuard& t, QDate day) {
                 const qint64 id = t.draft(dayOf(Day::openMonth));
                 t.moveVoucher(id, day);
                 return std::function<ServiceReply()>([&t, id] {
                     return t.post(u"voucher/delete"_s, Json{{"voucher_id", id}, {"reason", "重复录入"}});
                 });
             });
        each(u"simple-books (hand row)"_s, "SIMPLE", dated, [](TestAcctBooksGuard& t, QDate day) {
            return std::function<ServiceReply()>([&t, day] {
                return t.post(u"simple-books"_s,
                              Json{{"book", "经营费用账"}, {"date", json::str(text(day))}, {"summary", "房租"}, {"amount", 80}});
            });
        });
        each(u"simple-books (correction)"_s, "SIMPLE", dated, [](TestAcctBooksGuard& t, QDate day) {
            const qint64 kept = idOf(t.post(u"simple-books"_s, Json{{"book", "经营费用账"},
                                                                    {"date", json::str(text(dayOf(Day::openMonth)))},
                                                                    {"summary", "房租"},
                                                                    {"amount", 80}}),
                                     "id");
            return std::function<ServiceReply()>([&t, day, kept] {
                return t.post(u"simple-books"_s, Json{{"book", "经营费用账"},
                                                      {"date", json::str(text(day))},
                                                      {"summary", "房租"},
                                                      {"amount", 90},
                                                      {"action", "correct"},
                                                      {"correct_of", kept}});
            });
        });
        each(u"simple-ledger (hand row)"_s, "BASIC", dated, [](TestAcctBooksGuard& t, QDate day) {
            return std::function<ServiceReply()>([&t, day] {
                return t.post(u"simple-ledger"_s, Json{{"book", "收支凭证粘贴簿"},
                                                       {"date", json::str(text(day))},
                                                       {"summary", "零售"},
                                                       {"amount", 50},
                                                       {"direction", "INCOME"}});
            });
        });
        each(u"simple-ledger (record row)"_s, "BASIC", dated, [](TestAcctBooksGuard& t, QDate day) {
            const qint64 recordId = t.record(day);
            return std::function<ServiceReply()>([&t, day, recordId] {
                return t.post(u"simple-ledger"_s, Json{{"book", "收支凭证粘贴簿"},
                                                       {"date", json::str(text(day))},
                                                       {"summary", "销售"},
                                                       {"amount", 100},
                                                       {"direction", "INCOME"},
                                                       {"source", "record"},
                                                       {"record_id", recordId}});
            });
        });
        // Locked openings take no save, whatever the year.
        each(u"opening/save"_s, "FULL", {Answer::locked, Answer::locked, Answer::locked, Answer::locked},
             [](TestAcctBooksGuard& t, QDate day) {
                 return std::function<ServiceReply()>([&t, day] {
                     return t.post(u"opening/save"_s,
                                   Json{{"year", day.year()},
                                        {"rows", Json::array({Json{{"subject_code", "101"}, {"debit_balance", 900}, {"credit_balance", 0}},
                                                              Json{{"subject_code", "301"}, {"debit_balance", 0}, {"credit_balance", 900}}})}});
                 });
             });
        // The start moved into the day's month (the open month's case keeps the frame and changes
        // another answer); on locked openings the book type changes.
        each(u"profile/save"_s, "FULL", {Answer::locked, Answer::locked, Answer::locked, Answer::taken},
             [](TestAcctBooksGuard& t, QDate day) {
                 Json body = t.profile("FULL", day.year(), day.month());
                 if (day == dayOf(Day::lockedOpenings)) body = t.profile("SIMPLE", kStartYear, kStartMonth);
                 if (day == dayOf(Day::openMonth)) body = t.profile("FULL", kStartYear, kStartMonth, 250.0);
                 return std::function<ServiceReply()>([&t, body] { return t.post(u"profile/save"_s, body); });
             });
        // A closed month locks the frame as a posted voucher does, with nothing in the books: the
        // start moved under the closed months (March, leaving June and July closed above open
        // months), over them (August, leaving them closed before the start), the book type
        // changed (on locked openings); another answer still saves (the open month's case).
        for (const char* books :
             {"FULL, nothing posted", "SIMPLE, nothing posted", "BASIC, nothing posted"}) {
            each(u"profile/save"_s, books, {Answer::locked, Answer::locked, Answer::locked, Answer::taken},
                 [books](TestAcctBooksGuard& t, QDate day) {
                     const QString type = typeOf(books);
                     Json body = t.profile(type, kStartYear, kStartMonth, 250.0);
                     if (day == dayOf(Day::beforeStart)) body = t.profile(type, 2026, 3);
                     if (day == dayOf(Day::closedMonth)) body = t.profile(type, 2026, 8);
                     if (day == dayOf(Day::lockedOpenings))
                         body =
                             t.profile(type == u"SIMPLE" ? u"FULL"_s : u"SIMPLE"_s, kStartYear, kStartMonth);
                     return std::function<ServiceReply()>(
                         [&t, body] { return t.post(u"profile/save"_s, body); });
                 });
        }
        // Nor do the openings under closed months change.
        each(u"opening/save"_s, "FULL, nothing posted",
             {Answer::locked, Answer::locked, Answer::locked, Answer::locked},
             [](TestAcctBooksGuard& t, QDate) {
                 return std::function<ServiceReply()>([&t] {
                     return t.post(u"opening/save"_s,
                                   Json{{"year", kStartYear},
                                        {"rows", Json::array({Json{{"subject_code", "101"},
                                                                   {"debit_balance", 900},
                                                                   {"credit_balance", 0}},
                                                              Json{{"subject_code", "301"},
                                                                   {"debit_balance", 0},
                                                                   {"credit_balance", 900}}})}});
                 });
             });
        // The month's close; on locked openings the December before the start, whose close once
        // replaced the start year's openings; the open month's case closes August, next in turn.
        const auto closeOf = [](TestAcctBooksGuard& t, QDate day) {
            QDate month = day;
            if (day == dayOf(Day::lockedOpenings)) month = QDate(kStartYear - 1, 12, 1);
            if (day == dayOf(Day::openMonth)) month = QDate(2026, 8, 1);
            return std::function<ServiceReply()>([&t, month] {
                return t.post(u"period/close"_s, Json{{"year", month.year()}, {"month", month.month()}});
            });
        };
        each(u"period/close"_s, "FULL", {Answer::beforeStart, Answer::closed, Answer::beforeStart, Answer::taken},
             closeOf);
        each(u"period/close"_s, "SIMPLE", {Answer::beforeStart, Answer::closed, Answer::beforeStart, Answer::taken},
             closeOf);
        each(u"period/close"_s, "BASIC", {Answer::beforeStart, Answer::closed, Answer::beforeStart, Answer::taken},
             closeOf);
        // A year: before the start the year before it, else the start year (the closed and locked
        // months lie in it too; its December is open).
        each(u"year-end/carry-forward"_s, "FULL",
             {Answer::refusedInput, Answer::taken, Answer::taken, Answer::taken}, [](TestAcctBooksGuard& t, QDate day) {
                 const int year = day.year() < kStartYear || day < QDate(kStartYear, kStartMonth, 1) ? kStartYear - 1
                                                                                                     : kStartYear;
                 return std::function<ServiceReply()>(
                     [&t, year] { return t.post(u"year-end/carry-forward"_s, Json{{"year", year}}); });
             });
        each(u"bank-reconciliation"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            return std::function<ServiceReply()>([&t, day] {
                return t.post(u"bank-reconciliation"_s, Json{{"year", day.year()},
                                                             {"month", day.month()},
                                                             {"book_balance", 0},
                                                             {"bank_balance", 0},
                                                             {"items", Json::array()}});
            });
        });
        each(u"fixed-assets (depreciate)"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            t.asset();
            return std::function<ServiceReply()>([&t, day] {
                return t.post(u"fixed-assets"_s,
                              Json{{"action", "depreciate"}, {"period", json::str(day.toString(u"yyyy-MM"_s))}});
            });
        });
        each(u"fixed-assets (dispose)"_s, "FULL", dated, [](TestAcctBooksGuard& t, QDate day) {
            const qint64 id = t.asset();
            return std::function<ServiceReply()>([&t, day, id] {
                return t.post(u"fixed-assets"_s, Json{{"action", "dispose"},
                                                      {"id", id},
                                                      {"dispose_type", "SELL"},
                                                      {"dispose_date", json::str(text(day))},
                                                      {"income", 100},
                                                      {"expense", 0}});
            });
        });
        // The year's figures: a year before the start year is not the books'.
        const auto yearOf = [](QDate day) { return day == dayOf(Day::beforeStart) ? kStartYear - 1 : kStartYear; };
        each(u"report/inputs"_s, "FULL", {Answer::beforeStart, Answer::taken, Answer::taken, Answer::taken},
             [yearOf](TestAcctBooksGuard& t, QDate day) {
                 const int year = yearOf(day);
                 return std::function<ServiceReply()>([&t, year] {
                     return t.post(u"report/inputs"_s,
                                   Json{{"year", year}, {"loss_compensation", 10}, {"overdue_loss", 0}});
                 });
             });
        each(u"tax/adjust"_s, "FULL", {Answer::beforeStart, Answer::taken, Answer::taken, Answer::taken},
             [yearOf](TestAcctBooksGuard& t, QDate day) {
                 const int year = yearOf(day);
                 return std::function<ServiceReply()>(
                     [&t, year] { return t.post(u"tax/adjust"_s, Json{{"year", year}, {"rows", Json::array()}}); });
             });
        return all;
    }

private slots:
    void init() { environment_ = std::make_unique<TestEnvironment>(); }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }
    void cleanupTestCase() { models_.clear(); }

    void everyWriteKeepsTheRules_data() {
        QTest::addColumn<int>("index");
        const std::vector<Case> all = cases();
        for (int i = 0; i < int(all.size()); ++i) {
            const Case& c = all[size_t(i)];
            QTest::addRow("%s %s %s", c.bookType, qPrintable(c.route), qPrintable(dayName(c.day))) << i;
        }
    }
    void everyWriteKeepsTheRules() {
        QFETCH(int, index);
        const Case c = cases()[size_t(index)];
        startOnBooks(c.bookType);
        if (QTest::currentTestFailed()) return;
        const std::function<ServiceReply()> write = c.prepare(*this, dayOf(c.day));
        if (QTest::currentTestFailed()) return;
        const QByteArray before = booksChecksum();
        const ServiceReply reply = write();
        switch (c.answer) {
            case Answer::taken:
                QVERIFY2(reply.code() == codes::kOk, qPrintable(reply.message()));
                return;
            case Answer::beforeStart:
                QCOMPARE(reply.code(), codes::kPeriodClosed);
                QCOMPARE(reply.message(), acctBeforeBooksStartMessage(kStartYear, kStartMonth));
                break;
            case Answer::closed:
                QCOMPARE(reply.code(), codes::kPeriodClosed);
                QVERIFY2(reply.message() != acctBeforeBooksStartMessage(kStartYear, kStartMonth),
                         qPrintable(reply.message()));
                break;
            case Answer::locked:
                QCOMPARE(reply.code(), codes::kAcctSetupLocked);
                break;
            case Answer::refusedInput:
                QCOMPARE(reply.code(), codes::kInvalidInput);
                break;
        }
        QCOMPARE(booksChecksum().toHex(), before.toHex());
    }

    // The close of December before the start in FULL books with locked openings, as it was found:
    // refused, and the openings stay two rows that read as the user saved them.
    void aDecemberBeforeTheStartLeavesTheOpenings() {
        startOnBooks("FULL");
        const ServiceReply refused = post(u"period/close"_s, Json{{"year", 2025}, {"month", 12}});
        QCOMPARE(refused.code(), codes::kPeriodClosed);
        QCOMPARE(refused.message(), acctBeforeBooksStartMessage(kStartYear, kStartMonth));
        QCOMPARE(db().value(u"SELECT COUNT(*) FROM acct_openings WHERE ledger_id = ?"_s, {ledger_}).toInt(), 2);
        QCOMPARE(db().value(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND year = 2025"_s, {ledger_})
                     .toInt(),
                 0);
    }

    // Once the openings are locked the start and the type stay; the other answers still save.
    void aLockedProfileKeepsItsFrame() {
        startOnBooks("FULL");
        QCOMPARE(post(u"profile/save"_s, profile("FULL", 2026, 8)).code(), codes::kAcctSetupLocked);
        QCOMPARE(post(u"profile/save"_s, profile("FULL", 2027, 6)).code(), codes::kAcctSetupLocked);
        QCOMPARE(post(u"profile/save"_s, profile("FULL", 2026, 6, 321.0)).code(), codes::kOk);
        QCOMPARE(db().value(u"SELECT monthly_sales_micros FROM acct_profiles WHERE ledger_id = ?"_s, {ledger_})
                     .toLongLong(),
                 qint64(321'000'000));
    }

    // The audit row of a profile save names the start it left and the one it took.
    void theAuditRowNamesTheStartsOfAMove() {
        startService();
        user_ = service_->addUser(u"13800000147"_s);
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
        QCOMPARE(post(u"profile/save"_s, profile(u"FULL"_s, 2026, 6)).code(), codes::kOk);
        QCOMPARE(post(u"profile/save"_s, profile(u"FULL"_s, 2026, 9)).code(), codes::kOk);
        QCOMPARE(post(u"profile/save"_s, profile(u"FULL"_s, 2026, 9, 250.0)).code(), codes::kOk);
        QSqlQuery rows = db().run(
            u"SELECT detail FROM acct_audit_logs WHERE ledger_id = ? AND action = 'PROFILE_SAVE' ORDER BY id"_s,
            {ledger_});
        QStringList details;
        while (rows.next()) details << rows.value(0).toString();
        QCOMPARE(details, (QStringList{u"book_type=FULL;enabled=true;start=2026.06"_s,
                                       u"book_type=FULL;enabled=true;start=2026.06->2026.09"_s,
                                       u"book_type=FULL;enabled=true;start=2026.09"_s}));
        // The start is no subject: the search by SIMPLE books' 06 or 09 does not find the rows.
        QVERIFY(!accounting::containsWholeCode(details[1], u"06") &&
                !accounting::containsWholeCode(details[1], u"09"));
    }

    // A backup made while an older release kept months closed before the start puts the books
    // back without them: each month, its snapshots and its archive records are left out and
    // logged, as the first start of this release did; the months after the start stay closed.
    void anOlderBackupBringsNoCloseBeforeTheStartBack_data() {
        QTest::addColumn<QString>("books");
        QTest::newRow("FULL") << u"FULL"_s;
        QTest::newRow("SIMPLE") << u"SIMPLE"_s;
        QTest::newRow("BASIC") << u"BASIC"_s;
    }
    void anOlderBackupBringsNoCloseBeforeTheStartBack() {
        QFETCH(QString, books);
        startOnBooks(books == u"FULL" ? "FULL" : books == u"SIMPLE" ? "SIMPLE" : "BASIC");
        const auto before = [&](const QString& table) {
            return db()
                .value(u"SELECT COUNT(*) FROM %1 WHERE ledger_id = ? AND (year < 2026 OR month < 6)"_s.arg(
                           table),
                       {ledger_})
                .toInt();
        };
        // What the older release kept: December 2025 and March 2026 closed, with a snapshot and an
        // archive record each, and December's year record.
        closeBeforeTheStart(db(), ledger_, {{2025, 12}, {2026, 3}}, "TAXABLE_INCOME", "VOUCHER");
        const ServiceReply backup = post(u"backup"_s, Json{{"scope", "ALL"}});
        QVERIFY2(backup.code() == codes::kOk, qPrintable(backup.message()));
        // The first start of this release took them out.
        for (const char* table : {"acct_periods", "acct_report_snapshots", "acct_archive_records"})
            db().run(u"DELETE FROM %1 WHERE ledger_id = ? AND (year < 2026 OR month < 6)"_s.arg(
                         QLatin1String(table)),
                     {ledger_});
        const int closedAfter =
            db().value(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND closed <> 0"_s, {ledger_})
                .toInt();
        QCOMPARE(closedAfter, 2);

        LogCapture log;
        const ServiceReply restored = post(u"restore"_s, Json{{"backup_id", idOf(backup, "id")}});
        QVERIFY2(restored.code() == codes::kOk, qPrintable(restored.message()));
        for (const char* table : {"acct_periods", "acct_report_snapshots", "acct_archive_records"})
            QCOMPARE(before(QLatin1String(table)), 0);
        QCOMPARE(
            db().value(u"SELECT COUNT(*) FROM acct_periods WHERE ledger_id = ? AND closed <> 0"_s, {ledger_})
                .toInt(),
            closedAfter);
        const QStringList removed = log.linesContaining(u"已移除账套启用月份之前的结账月份"_s);
        QCOMPARE(removed.size(), qsizetype(2));
        QVERIFY2(removed[0].contains(u"2025-12"_s), qPrintable(removed[0]));
        QVERIFY2(removed[1].contains(u"2026-03"_s), qPrintable(removed[1]));
    }

    // The 利润表 register's list (and the page that shows its totals) and the archive's sheet split
    // the profit alike: what the vouchers gave, what was entered by hand in the registers feeding
    // it (and in the 利润表 itself), each as the generator put it in.
    void theProfitRegisterSplitsAsItsSheet() {
        startService();
        user_ = service_->addUser(u"13800000148"_s);
        ledger_ = *ledgers::ownIdByName(db(), user_.id, ledgers::kBusiness);
        QCOMPARE(post(u"profile/save"_s, profile(u"SIMPLE"_s, 2026, 1)).code(), codes::kOk);
        const auto postVoucher = [&](const char* day, const char* debit, const char* credit, double amount) {
            const ServiceReply saved =
                post(u"voucher/save"_s,
                     Json{{"voucher_id", nullptr},
                          {"voucher_date", day},
                          {"year", 2026},
                          {"month", QDate::fromString(QString::fromLatin1(day), Qt::ISODate).month()},
                          {"entries", Json::array({Json{{"summary", "更正登记"},
                                                        {"subject_code", debit},
                                                        {"debit", amount},
                                                        {"credit", 0}},
                                                   Json{{"summary", "更正登记"},
                                                        {"subject_code", credit},
                                                        {"debit", 0},
                                                        {"credit", amount}}})}});
            QVERIFY2(saved.code() == codes::kOk, qPrintable(saved.message()));
            QCOMPARE(post(u"voucher/submit"_s, Json{{"voucher_id", idOf(saved)}}).code(), codes::kOk);
            QCOMPARE(post(u"voucher/post"_s, Json{{"voucher_id", idOf(saved)}}).code(), codes::kOk);
        };
        // Vouchers give 1,000.00 − 542.08 = 457.92.
        postVoucher("2026-03-05", "01", "31", 1000.00);
        postVoucher("2026-04-08", "32", "01", 542.08);
        // By hand: 800.00 − 155.50 = 644.50 through the registers, 10.00 in the 利润表 itself.
        for (const auto& [book, day, amount] :
             {std::tuple{"经营收入账", "2026-03-20", 800.00}, std::tuple{"经营费用账", "2026-05-02", 155.50},
              std::tuple{"利润表", "2026-05-31", 10.00}})
            QCOMPARE(post(u"simple-books"_s,
                          Json{{"book", book}, {"date", day}, {"summary", "手记"}, {"amount", amount}})
                         .code(),
                     codes::kOk);

        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        q.addQueryItem(u"book"_s, u"利润表"_s);
        const ServiceReply list = service_->get(
            u"/mosstally/api/acct/simple-books?"_s + q.toString(QUrl::FullyEncoded), user_.token);
        QCOMPARE(list.code(), codes::kOk);
        const Json& totals = json::member(list.data(), "totals");
        const auto money = [](const Json& value) {
            return Money::fromJson(value).value_or(Money()).toFixed(2);
        };
        QCOMPARE(money(json::member(totals, "voucher")), u"457.92"_s);
        QCOMPARE(money(json::member(totals, "manual")), u"654.50"_s);
        QCOMPARE(money(json::member(totals, "all")), u"1112.42"_s);

        const std::vector<archive_files::Sheet> sheets =
            accounting::routes::simpleRegisterSheets(db(), ledger_, 2026, 1, 12);
        const auto sheet = std::find_if(sheets.begin(), sheets.end(),
                                        [](const archive_files::Sheet& s) { return s.name == u"利润表"; });
        QVERIFY(sheet != sheets.end());
        QVERIFY(sheet->rows.size() >= 3);
        const auto figure = [&](std::size_t fromEnd) {
            const std::vector<archive_files::Cell>& row = sheet->rows[sheet->rows.size() - fromEnd];
            return std::pair{std::get<QString>(row[1]), std::get<Money>(row[2]).toFixed(2)};
        };
        QCOMPARE(figure(3), (std::pair{u"本账册合计"_s, money(json::member(totals, "all"))}));
        QCOMPARE(figure(2), (std::pair{u"其中：凭证汇总"_s, money(json::member(totals, "voucher"))}));
        QCOMPARE(figure(1), (std::pair{u"其中：手工登记"_s, money(json::member(totals, "manual"))}));
    }
};

MOSS_TEST(TestAcctBooksGuard, unit)
#include "test_acct_books_guard.moc"
