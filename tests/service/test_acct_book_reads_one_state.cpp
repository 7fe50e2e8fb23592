#include "base/result_codes.h"
#include "service_harness.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QUrlQuery>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The books' year; the service's clock stands in its June, so a red voucher made today falls in
// June, the month whose books are read.
constexpr int kYear = 2026;
constexpr int kMonth = 6;
// The parent whose journal is read: 103 with its four children.
const QString kParent = u"103"_s;
const QStringList kChildren{u"10301"_s, u"10302"_s, u"10303"_s, u"10304"_s};
const QStringList kOthers{u"101"_s, u"102"_s, u"501"_s, u"504"_s};

// The books read: the parent's journal and every subject's detail ledger, of the year and of June.
enum Query { yearJournal, monthJournal, monthDetail, yearDetail, kQueries };
const char* const kQueryNames[] = {"year's journal", "June's journal", "June's detail", "year's detail"};

bool journalQuery(int query) {
    return query == yearJournal || query == monthJournal;
}
bool monthQuery(int query) {
    return query == monthJournal || query == monthDetail;
}

quint64 mix(quint64 x) {
    // splitmix64's finaliser: every bit of the input moves every bit of the output.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}
quint64 mixAll(std::initializer_list<quint64> parts) {
    quint64 h = 0x51ED270B27D4F3A5ULL;
    for (const quint64 part : parts) h = mix(h ^ part);
    return h;
}
quint64 textHash(QStringView text) {
    return qHash(text, 158);
}

struct Line {
    QString subject;
    Money debit;
    Money credit;
};
enum class Status { draft, posted, reversed };
bool inBooks(Status status) {
    return status != Status::draft;
}
QString statusText(Status status) {
    return status == Status::reversed ? u"REVERSED"_s : u"POSTED"_s;
}

// One line of a book as its reply shows it: its voucher with the status it has, and its amounts.
quint64 lineHash(qint64 voucher, QStringView subject, Money debit, Money credit, QStringView status,
                 qint64 reversalOf, QDate day) {
    return mixAll({quint64(voucher), textHash(subject), quint64(debit.micros()), quint64(credit.micros()),
                   textHash(status), quint64(reversalOf), quint64(day.toJulianDay())});
}
// A running balance at the period's start, of one subject (the details) or of the journal's ("").
quint64 startHash(QStringView key, Money balance) {
    return mixAll({textHash(key), quint64(balance.micros()), 0x0B5ULL});
}

struct Voucher {
    QDate day;
    std::vector<Line> lines;
    Status status = Status::draft;
    qint64 reversalOf = 0;
    // The red voucher that reversed it.
    qint64 reversedBy = 0;
};

// What one book shows in a state of the books, kept up as the writer's commits change them: the
// lines of its period as a sum of their hashes, and its running balances at the period's start.
class BookTruth {
public:
    explicit BookTruth(int query) : query_(query) {}

    void setOpening(const QString& subject, Money balance) {
        if (inScope(subject)) opening_[keyOf(subject)] += balance;
    }
    // Adds (1) or takes out (−1) a voucher's lines with the status they show with.
    void change(qint64 id, const Voucher& v, int sign) {
        if (!inBooks(v.status) || v.day.year() != kYear) return;
        for (const Line& line : v.lines) {
            if (!inScope(line.subject)) continue;
            const QString key = keyOf(line.subject);
            if (!monthQuery(query_) || v.day.month() == kMonth) {
                lineSum_ += quint64(sign) * lineHash(id, line.subject, line.debit, line.credit,
                                                     statusText(v.status), v.reversalOf, v.day);
                periodLines_[key] += sign;
            } else if (v.day.month() < kMonth) {
                const Money moved = line.debit - line.credit;
                before_[key] += sign > 0 ? moved : -moved;
            }
        }
    }
    quint64 digest() const {
        quint64 sum = lineSum_;
        for (const auto& [key, lines] : periodLines_)
            if (lines > 0) sum += startHash(key, opening_.value(key) + before_.value(key));
        return sum;
    }
    bool inScope(const QString& subject) const {
        return !journalQuery(query_) || subject == kParent || kChildren.contains(subject);
    }
    QString keyOf(const QString& subject) const { return journalQuery(query_) ? QString() : subject; }

private:
    int query_;
    quint64 lineSum_ = 0;
    QHash<QString, Money> opening_;
    QHash<QString, Money> before_;
    std::map<QString, int> periodLines_;
};

// A reply that matched none of the states it may show, kept to be told by what it shows wrong.
struct Mismatch {
    int query = 0;
    bool chainBroken = false;
    struct Shown {
        std::vector<Line> lines;
        QString status;
    };
    std::map<qint64, Shown> vouchers;
};

Money amountOf(const QJsonValue& value) {
    // Every amount of the books is whole cents, well inside a double's exact range.
    return Money::fromMicros(qRound64(value.toDouble() * 100) * 10000);
}

// What the rows of a book reply add up to as BookTruth counts them, and whether each running
// balance follows from the one before; `shown` (when given) takes the vouchers as shown.
std::pair<quint64, bool> digestOf(const QJsonArray& rows, int query, Mismatch* shown = nullptr) {
    std::map<QString, Money> running;
    quint64 sum = 0;
    bool chainBroken = false;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const qint64 voucher = row.value("voucher_id"_L1).toInteger();
        const QString subject = row.value("subject_code"_L1).toString();
        const Money debit = amountOf(row.value("debit"_L1));
        const Money credit = amountOf(row.value("credit"_L1));
        const QString status = row.value("voucher_status"_L1).toString();
        sum += lineHash(voucher, subject, debit, credit, status, row.value("reversal_of"_L1).toInteger(),
                        QDate::fromString(row.value("date"_L1).toString(), Qt::ISODate));
        const Money balance = row.value("balance_direction"_L1).toString() == u"CREDIT"
                                  ? -amountOf(row.value("balance"_L1))
                                  : amountOf(row.value("balance"_L1));
        const QString key = journalQuery(query) ? QString() : subject;
        const auto found = running.find(key);
        if (found == running.end()) {
            sum += startHash(key, balance - (debit - credit));
            running.emplace(key, balance);
        } else {
            if (found->second + (debit - credit) != balance) chainBroken = true;
            found->second = balance;
        }
        if (shown) {
            Mismatch::Shown& one = shown->vouchers[voucher];
            one.lines.push_back({subject, debit, credit});
            one.status = status;
        }
    }
    return {sum, chainBroken};
}

// Set on a reader's thread for a read that waits, once it has taken its state of the books, until
// the writer has committed once more.
thread_local bool holdThisRead = false;

}  // namespace

// Every reply of a book read is one state the books were in. A writer saves, edits, submits,
// posts, reverses and deletes generated vouchers through the routes, one commit after another,
// and keeps what each commit made of the books (the generator's own account, never what the
// service reads back); readers meanwhile ask for the parent subject's journal and the detail
// ledger, of one month and of the year. Each reply must equal the books after one of the commits
// that may have landed while it was read: every voucher with all its lines and the status it had
// with them, a reversed voucher beside its red one, the balances at the period's start those of
// the same commit. Every other read is held, once it has taken its state of the books and before it
// reads on, until a commit of the writer has landed: at least half the reads have a commit land
// while they read, by construction.
class TestAcctBookReadsOneState : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> environment_;
    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    qint64 ledger_ = 0;

    ServiceReply post(const char* path, Json body) {
        body["phone"] = json::str(user_.phone);
        body["ledger_id"] = ledger_;
        return service_->post(u"/mosstally/api/acct/"_s + QLatin1String(path), body, user_.token);
    }

    static Json entriesJson(const std::vector<Line>& lines) {
        Json out = Json::array();
        for (const Line& line : lines)
            out.push_back(Json{{"summary", "更正登记"},
                               {"subject_code", json::str(line.subject)},
                               {"debit", line.debit.toJson()},
                               {"credit", line.credit.toJson()}});
        return out;
    }
    // Two to four lines (`mostLines`), one of them on a child of the parent, debits equal to
    // credits.
    static std::vector<Line> someLines(QRandomGenerator& random, int mostLines = 4) {
        const Money amount = Money::fromMicros(qint64(random.bounded(1, 500000)) * 10000);
        const QString child = kChildren[int(random.bounded(kChildren.size()))];
        const bool childDebit = random.bounded(2) == 0;
        std::vector<Line> lines{{child, childDebit ? amount : Money(), childDebit ? Money() : amount}};
        const int parts = int(random.bounded(1, mostLines));
        Money left = amount;
        for (int i = 0; i < parts && !left.isZero(); ++i) {
            const Money part = i + 1 == parts ? left : Money::fromMicros(left.micros() / 20000 * 10000);
            if (part.isZero()) continue;
            left = left - part;
            const QString subject = kOthers[int(random.bounded(kOthers.size()))];
            lines.push_back({subject, childDebit ? Money() : part, childDebit ? part : Money()});
        }
        return lines;
    }

    // The seeded year: vouchers of every month already posted, written straight into the file.
    void seed(std::map<qint64, Voucher>& vouchers, int count) {
        QRandomGenerator random(20261217);
        Database& db = service_->db();
        Database::Transaction transaction(db, Database::Transaction::Grouping::alone);
        for (int n = 0; n < count; ++n) {
            Voucher v;
            v.day = QDate(kYear, int(random.bounded(1, 13)), int(random.bounded(1, 29)));
            v.status = Status::posted;
            v.lines = someLines(random, 2);
            const qint64 id =
                db.run(
                      u"INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, "
                      "source, summary, posted_at) VALUES (?, ?, ?, ?, ?, 'POSTED', 'manual', '更正登记', ?)"_s,
                      {ledger_, u"种-%1"_s.arg(n, 5, 10, QLatin1Char('0')), v.day.toString(Qt::ISODate),
                       kYear, v.day.month(), v.day.toString(Qt::ISODate) + u" 09:00:00"_s})
                    .lastInsertId()
                    .toLongLong();
            int position = 0;
            for (const Line& line : v.lines)
                db.run(
                    u"INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, "
                    "debit_micros, credit_micros) VALUES (?, ?, '更正登记', ?, ?, ?)"_s,
                    {id, position++, line.subject, line.debit.micros(), line.credit.micros()});
            vouchers.emplace(id, std::move(v));
        }
        transaction.commit();
    }

    // One book asked for as the HTTP layer hands the request over. The rows are read with Qt's
    // JSON reader: the tests' own takes long replies many times slower in a debug build, and the
    // readers should spend their time in the service.
    Reply askBook(int query) const {
        QUrlQuery q;
        q.addQueryItem(u"phone"_s, user_.phone);
        q.addQueryItem(u"ledger_id"_s, QString::number(ledger_));
        q.addQueryItem(u"year"_s, QString::number(kYear));
        if (monthQuery(query)) q.addQueryItem(u"month"_s, QString::number(kMonth));
        if (journalQuery(query)) q.addQueryItem(u"subject_code"_s, kParent);
        HttpHead head;
        head.method = "GET";
        head.path = journalQuery(query) ? u"/mosstally/api/acct/book/journal"_s
                                        : u"/mosstally/api/acct/book/detail"_s;
        head.query = q.toString(QUrl::FullyEncoded).toUtf8();
        head.clientAddress = u"127.0.0.1"_s;
        head.serverPort = 8443;
        head.headers.emplaceBack("Authorization", "Bearer " + user_.token.toUtf8());
        const Routes& routes = service_->routes();
        return routes.dispatch(routes.match(head.method, head.path), head, QByteArray());
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        QVERIFY2(service_->isOpen(), qPrintable(service_->error()));
        service_->clock().set(QDateTime(QDate(kYear, kMonth, 20), QTime(10, 0)));
        user_ = service_->addUser(u"13800000158"_s);
        ledger_ = *ledgers::ownIdByName(service_->db(), user_.id, ledgers::kBusiness);
        QCOMPARE(service_->registerBooks(user_, ledger_, "FULL").code(), codes::kOk);
    }
    void cleanup() {
        service_.reset();
        environment_.reset();
    }

    void everyReplyIsOneStateOfTheBooks() {
        // Openings, then the seeded year: more lines on the parent's children than its year's
        // journal looks up one by one, so that journal reads its lines and then walks the heads
        // (in parts where threads are idle).
        const std::vector<std::pair<QString, Money>> openings{{u"10301"_s, Money::fromYuan(500)},
                                                              {u"101"_s, Money::fromYuan(1000)},
                                                              {u"301"_s, -Money::fromYuan(1500)}};
        Json rows = Json::array();
        for (const auto& [subject, balance] : openings)
            rows.push_back(Json{{"subject_code", json::str(subject)},
                                {"debit_balance", (balance.isNegative() ? Money() : balance).toJson()},
                                {"credit_balance", (balance.isNegative() ? -balance : Money()).toJson()}});
        QCOMPARE(post("opening/save", Json{{"year", kYear}, {"rows", rows}}).code(), codes::kOk);
        std::map<qint64, Voucher> vouchers;
        seed(vouchers, 2700);

        std::vector<BookTruth> truths;
        for (int q = 0; q < kQueries; ++q) {
            truths.emplace_back(q);
            for (const auto& [subject, balance] : openings) truths.back().setOpening(subject, balance);
            for (const auto& [id, v] : vouchers) truths.back().change(id, v, 1);
        }
        // What each book shows after each commit of the writer, by the commit's number (0: as
        // seeded). A commit's entry is written before `done` reaches it.
        constexpr int kMostCommits = 400000;
        std::vector<std::array<quint64, kQueries>> states(kMostCommits + 1);
        const auto keep = [&](int commit) {
            for (int q = 0; q < kQueries; ++q)
                states[std::size_t(commit)][std::size_t(q)] = truths[std::size_t(q)].digest();
        };
        keep(0);
        std::atomic<int> begun = 0;
        std::atomic<int> done = 0;
        std::atomic<bool> writing = true;
        std::atomic<bool> readersDone = false;
        // The writer keeps a few commits ahead of the replies read: enough for many to land in
        // every read, few enough to leave the readers the machine.
        constexpr int kCommitsPerReply = 3;
        std::atomic<int> repliesRead = 0;
        // Reads held until the writer commits once more.
        int heldReads = 0;
        std::mutex readMutex;
        std::condition_variable replyRead;
        std::mutex doneMutex;
        std::condition_variable doneMoved;
        QString writerFailure;

        // The writer: one route at a time, each one commit, what it made of the books kept
        // before the next begins.
        std::thread writer([&] {
            QRandomGenerator random(158);
            std::vector<qint64> drafts;
            std::vector<qint64> posted;
            for (const auto& [id, v] : vouchers) posted.push_back(id);
            int commit = 0;
            const auto call = [&](const char* path, Json body) {
                begun = ++commit;
                const ServiceReply reply = post(path, std::move(body));
                if (reply.code() != codes::kOk && writerFailure.isEmpty())
                    writerFailure = QString::fromLatin1(path) + u": "_s + reply.message();
                return reply;
            };
            const auto committed = [&] {
                keep(commit);
                {
                    const std::lock_guard lock(doneMutex);
                    done = commit;
                }
                doneMoved.notify_all();
            };
            const auto save = [&](std::optional<qint64> id, const Voucher& v) {
                const ServiceReply reply =
                    call("voucher/save", Json{{"voucher_id", id ? Json(*id) : Json(nullptr)},
                                              {"voucher_date", json::str(v.day.toString(Qt::ISODate))},
                                              {"year", kYear},
                                              {"month", v.day.month()},
                                              {"entries", entriesJson(v.lines)}});
                committed();
                return json::integerOr(reply.data(), "voucher_id", 0);
            };
            // A voucher of the books changed: its old lines out of every book, the new ones in.
            const auto change = [&](qint64 id, const std::function<void(Voucher&)>& how) {
                Voucher& v = vouchers[id];
                for (BookTruth& truth : truths) truth.change(id, v, -1);
                how(v);
                for (BookTruth& truth : truths) truth.change(id, v, 1);
            };
            while (!readersDone && commit + 8 < kMostCommits && writerFailure.isEmpty()) {
                {
                    std::unique_lock lock(readMutex);
                    replyRead.wait(lock, [&] {
                        return readersDone || heldReads > 0 ||
                               commit < kCommitsPerReply * (repliesRead + 1) + 20;
                    });
                }
                const int action = int(random.bounded(100));
                if (action < 30 || drafts.empty()) {
                    Voucher v;
                    v.day = QDate(kYear, int(random.bounded(1, 13)), int(random.bounded(1, 29)));
                    v.lines = someLines(random);
                    const qint64 id = save(std::nullopt, v);
                    if (id <= 0) break;
                    vouchers[id] = v;
                    drafts.push_back(id);
                } else if (action < 45) {
                    // A draft's lines replaced, its day kept.
                    const qint64 id = drafts[std::size_t(random.bounded(int(drafts.size())))];
                    vouchers[id].lines = someLines(random);
                    save(id, vouchers[id]);
                } else if (action < 55) {
                    const std::size_t at = std::size_t(random.bounded(int(drafts.size())));
                    call("voucher/delete", Json{{"voucher_id", drafts[at]}, {"reason", "重复录入"}});
                    committed();
                    vouchers.erase(drafts[at]);
                    drafts.erase(drafts.begin() + qsizetype(at));
                } else if (action < 80) {
                    // A draft, often edited just before, submitted and posted: its lines enter the
                    // books.
                    const std::size_t at = std::size_t(random.bounded(int(drafts.size())));
                    const qint64 id = drafts[at];
                    if (random.bounded(2) == 0) {
                        vouchers[id].lines = someLines(random);
                        save(id, vouchers[id]);
                    }
                    call("voucher/submit", Json{{"voucher_id", id}});
                    committed();
                    call("voucher/post", Json{{"voucher_id", id}});
                    change(id, [](Voucher& v) { v.status = Status::posted; });
                    committed();
                    drafts.erase(drafts.begin() + qsizetype(at));
                    posted.push_back(id);
                } else if (!posted.empty()) {
                    // A posted voucher reversed: it stays in the books beside a red voucher of today.
                    const std::size_t at = std::size_t(random.bounded(int(posted.size())));
                    const qint64 id = posted[at];
                    const ServiceReply reply =
                        call("voucher/reverse", Json{{"voucher_id", id}, {"reason", "金额录错"}});
                    const qint64 red = json::integerOr(reply.data(), "voucher_id", 0);
                    if (red <= 0) break;
                    change(id, [red](Voucher& v) {
                        v.status = Status::reversed;
                        v.reversedBy = red;
                    });
                    Voucher redVoucher;
                    redVoucher.day = QDate(kYear, kMonth, 20);
                    redVoucher.status = Status::posted;
                    redVoucher.reversalOf = id;
                    for (const Line& line : vouchers[id].lines)
                        redVoucher.lines.push_back({line.subject, -line.debit, -line.credit});
                    for (BookTruth& truth : truths) truth.change(red, redVoucher, 1);
                    vouchers[red] = redVoucher;
                    committed();
                    posted.erase(posted.begin() + qsizetype(at));
                }
            }
            service_->db().releaseThisThread();
            {
                const std::lock_guard lock(doneMutex);
                writing = false;
            }
            doneMoved.notify_all();
        });

        // A held read waits here, in its state of the books, for the writer's next commit.
        service_->db().onSnapshotTaken([&] {
            if (!holdThisRead) return;
            // A commit begun after the read took its state.
            const int at = begun;
            {
                const std::lock_guard lock(readMutex);
                ++heldReads;
            }
            replyRead.notify_all();
            {
                std::unique_lock lock(doneMutex);
                doneMoved.wait(lock, [&] { return done > at || !writing; });
            }
            const std::lock_guard lock(readMutex);
            --heldReads;
        });

        // Readers, each asking for the books in turn: in every 50 replies June's journal 24 times,
        // June's detail 18, the year's journal 7 and the year's detail (the longest) once.
        constexpr int kReaders = 3;
        const int repliesEach = 700;
        const auto queryOf = [](int n, int reader) {
            const int slot = (n * 7 + reader * 13) % 50;
            return slot == 0 ? yearDetail : slot <= 7 ? yearJournal : slot <= 31 ? monthJournal : monthDetail;
        };
        struct Tally {
            std::array<int, kQueries> replies{};
            std::array<int, kQueries> failed{};
            int overlapping = 0;
            std::vector<Mismatch> kept;
            QString failure;
        };
        std::vector<Tally> tallies(kReaders);
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r) {
            readers.emplace_back([&, r] {
                Tally& tally = tallies[std::size_t(r)];
                for (int n = 0; n < repliesEach && tally.failure.isEmpty(); ++n) {
                    const int query = queryOf(n, r);
                    const int from = done;
                    holdThisRead = n % 2 == 0;
                    const Reply reply = askBook(query);
                    holdThisRead = false;
                    const int to = begun;
                    if (reply.code != codes::kOk || reply.dataText.isEmpty()) {
                        tally.failure = u"%1 refused: %2 %3"_s.arg(QLatin1String(kQueryNames[query]))
                                            .arg(reply.code)
                                            .arg(reply.message);
                        break;
                    }
                    ++tally.replies[std::size_t(query)];
                    {
                        const std::lock_guard lock(readMutex);
                        ++repliesRead;
                    }
                    replyRead.notify_all();
                    if (to > from) ++tally.overlapping;
                    const QJsonArray rows =
                        QJsonDocument::fromJson(reply.dataText).object().value("list"_L1).toArray();
                    const auto [digest, chainBroken] = digestOf(rows, query);
                    {
                        std::unique_lock lock(doneMutex);
                        doneMoved.wait(lock, [&] { return done >= to || !writing; });
                    }
                    if (done < to) break;
                    bool found = false;
                    for (int k = from; k <= to && !found; ++k)
                        found = states[std::size_t(k)][std::size_t(query)] == digest;
                    if (found && !chainBroken) continue;
                    ++tally.failed[std::size_t(query)];
                    if (tally.kept.size() < 40) {
                        Mismatch& kept = tally.kept.emplace_back();
                        kept.query = query;
                        kept.chainBroken = chainBroken;
                        digestOf(rows, query, &kept);
                    }
                }
                service_->db().releaseThisThread();
            });
        }
        for (std::thread& reader : readers) reader.join();
        {
            const std::lock_guard lock(readMutex);
            readersDone = true;
        }
        replyRead.notify_all();
        writer.join();
        service_->db().onSnapshotTaken({});
        QVERIFY2(writerFailure.isEmpty(), qPrintable(writerFailure));

        std::array<int, kQueries> replies{};
        std::array<int, kQueries> failed{};
        int overlapping = 0;
        for (const Tally& tally : tallies) {
            QVERIFY2(tally.failure.isEmpty(), qPrintable(tally.failure));
            overlapping += tally.overlapping;
            for (int q = 0; q < kQueries; ++q) {
                replies[std::size_t(q)] += tally.replies[std::size_t(q)];
                failed[std::size_t(q)] += tally.failed[std::size_t(q)];
            }
        }
        // A reply that is none of its states, told by what it shows wrong against the books as the
        // writer left them (a posted voucher's lines never change after).
        int staleLines = 0;
        int reversedAlone = 0;
        int unbalanced = 0;
        int brokenChains = 0;
        QStringList examples;
        for (const Tally& tally : tallies) {
            for (const Mismatch& one : tally.kept) {
                if (one.chainBroken) ++brokenChains;
                const BookTruth scope(one.query);
                for (const auto& [id, shown] : one.vouchers) {
                    const auto truth = vouchers.find(id);
                    std::multiset<std::tuple<QString, qint64, qint64>> wanted, got;
                    if (truth != vouchers.end())
                        for (const Line& line : truth->second.lines)
                            if (scope.inScope(line.subject))
                                wanted.insert({line.subject, line.debit.micros(), line.credit.micros()});
                    Money debit, credit;
                    for (const Line& line : shown.lines) {
                        got.insert({line.subject, line.debit.micros(), line.credit.micros()});
                        debit += line.debit;
                        credit += line.credit;
                    }
                    if (got != wanted) {
                        ++staleLines;
                        if (examples.size() < 6)
                            examples << u"%1: voucher %2 shown %3 with lines it never had in the books"_s
                                            .arg(QLatin1String(kQueryNames[one.query]))
                                            .arg(id)
                                            .arg(shown.status);
                    }
                    if (!journalQuery(one.query) && debit != credit) ++unbalanced;
                    if (shown.status == u"REVERSED" && truth != vouchers.end()) {
                        const auto red = vouchers.find(truth->second.reversedBy);
                        const bool redInPeriod = red != vouchers.end() && (!monthQuery(one.query) ||
                                                                           red->second.day.month() == kMonth);
                        if (redInPeriod && !one.vouchers.contains(red->first)) {
                            ++reversedAlone;
                            if (examples.size() < 6)
                                examples << u"%1: voucher %2 shown REVERSED without its red voucher %3"_s
                                                .arg(QLatin1String(kQueryNames[one.query]))
                                                .arg(id)
                                                .arg(red->first);
                        }
                    }
                }
            }
        }
        int total = 0;
        int failures = 0;
        QStringList counts;
        for (int q = 0; q < kQueries; ++q) {
            total += replies[std::size_t(q)];
            failures += failed[std::size_t(q)];
            counts << u"%1 %2 of %3"_s.arg(QLatin1String(kQueryNames[q]))
                          .arg(failed[std::size_t(q)])
                          .arg(replies[std::size_t(q)]);
        }
        qInfo(
            "%d replies (%d with commits landing while read) over %d commits; not a state of the books: %s; "
            "in the first %d of those: vouchers with lines they never had %d, reversed without their red "
            "voucher %d, unbalanced %d, balances not following %d",
            total, overlapping, done.load(), qPrintable(counts.join(u", "_s)),
            int(std::min(failures, kReaders * 40)), staleLines, reversedAlone, unbalanced, brokenChains);
        QVERIFY2(failures == 0, qPrintable(examples.join(u"; "_s)));
        // The run means something only when commits landed while books were read: the held half did.
        QVERIFY2(overlapping * 2 >= total, qPrintable(u"%1 of %2"_s.arg(overlapping).arg(total)));
    }
};

MOSS_TEST(TestAcctBookReadsOneState, unit)
#include "test_acct_book_reads_one_state.moc"
