#include "ai_amount_property.h"
#include "service_harness.h"
#include "support/test_registry.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

// Messages people wrote without looking at the assistant's readers, each with the outcome it must
// have (data/ai_written_messages.json, a second set written later, data/ai_written_messages_2.json, and a
// third, data/ai_written_messages_3.json), played for a fresh user through the chat route with the
// service's clock at the file's "today". A step's "names" are the amounts its text names: each is booked
// by that step or named in its reply, nothing else is booked ("book" lists the records it writes, on its
// "date" or on one of its "dates"), and the amount property holds with those names as the truth.
// "update" [[old, new]]: the record that had old has new, nothing booked; "delete" [old]: the record that
// had old is gone; "answered": amounts that waited, booked by this step, wait no more.
// "ask": the reply asks about these amounts and books nothing; "ask_ok": a question naming the amounts it did
// not book, with nothing wrong booked, is also right; "refuse": nothing booked and the reply holds one of the
// words; "waiting" / "dropped": amounts of earlier steps the reply names as still waiting or as
// dropped; "not_named": amounts the reply must not name; "must", "must_not": texts the reply (its
// words and its blocks) must and must not hold;
// "only_if_asked": sent only when the step before ended in a question. A case is right, right by
// an acceptable question, or wrong; the test fails on any wrong one.
class TestAiWrittenMessages : public QObject {
    Q_OBJECT

    struct Named {
        Money sum;
        QString words;
    };
    struct Booked {
        Money amount;
        QString category;
        QString date;
        QString time;
        bool isExpense = true;
        QString description;
    };

    std::optional<ServiceHarness> service_;
    ServiceHarness::User user_;
    QDateTime today_;
    Json file_;

    static QList<Named> amountsOf(const Json& list) {
        QList<Named> out;
        for (const Json& entry : list) {
            if (entry.is_array())
                out.append({*Money::fromJson(entry.at(0)), json::text(entry.at(1))});
            else
                out.append({*Money::fromJson(entry), Money::fromJson(entry)->toDecimalText()});
        }
        return out;
    }

    Json post(const QString& path, Json body) {
        body["phone"] = json::str(user_.phone);
        const ServiceReply r = service_->post(path, body, user_.token);
        return r.code() == 1000 ? r.data() : Json::object();
    }

    void seed(const Json& records) {
        int n = 0;
        for (const Json& r : records) {
            Json b = Json::object();
            b["category"] = r.at("category");
            b["amount"] = r.at("amount");
            b["description"] = "";
            b["is_expense"] = r.at("expense");
            b["is_posted"] = true;
            b["record_date"] = r.at("date");
            b["record_time"] = "12:00";
            b["client_request_id"] = json::str(u"seed-%1"_s.arg(++n));
            b["ledger"] = "私人";
            post(u"/mosstally/record/save"_s, b);
        }
    }

    // Every record's amount by its id.
    QMap<qint64, Money> recordAmounts() {
        QMap<qint64, Money> amounts;
        QSqlQuery q = service_->db().run(u"SELECT id, amount_micros FROM records"_s);
        while (q.next()) amounts.insert(q.value(0).toLongLong(), Money::fromMicros(q.value(1).toLongLong()));
        return amounts;
    }

    // "update" and "delete": what the step did to the records that were there before it.
    static void checkChanges(const Json& step, const QMap<qint64, Money>& before,
                             const QMap<qint64, Money>& after, QStringList& faults) {
        const auto withSum = [](const QMap<qint64, Money>& records, Money sum) {
            for (auto it = records.begin(); it != records.end(); ++it)
                if (it.value().roundedToCents() == sum.roundedToCents()) return it.key();
            return qint64(0);
        };
        if (step.contains("update"))
            for (const Json& pair : step.at("update")) {
                const Money from = *Money::fromJson(pair.at(0));
                const Money to = *Money::fromJson(pair.at(1));
                const qint64 id = withSum(before, from);
                if (!id || !after.contains(id) || after.value(id).roundedToCents() != to.roundedToCents())
                    faults.append(u"%1 not changed to %2"_s.arg(from.toDecimalText(), to.toDecimalText()));
            }
        if (step.contains("delete"))
            for (const Json& sum : step.at("delete")) {
                const qint64 id = withSum(before, *Money::fromJson(sum));
                if (!id || after.contains(id))
                    faults.append(u"%1 not deleted"_s.arg(Money::fromJson(sum)->toDecimalText()));
            }
    }

    QList<Booked> bookedBy(const Json& data) {
        QList<Booked> out;
        if (!data.contains("written_records")) return out;
        for (const Json& entry : data.at("written_records")) {
            if (json::text(entry, "action") != u"create") continue;
            QSqlQuery q = service_->db().run(
                u"SELECT amount_micros, category, record_date, record_time, is_expense, description FROM "
                "records WHERE id = ?"_s,
                {json::integerOr(entry, "id", 0)});
            if (!q.next()) continue;
            out.append({Money::fromMicros(q.value(0).toLongLong()), q.value(1).toString(),
                        q.value(2).toString(), q.value(3).toString(), q.value(4).toBool(),
                        q.value(5).toString()});
        }
        return out;
    }

    static bool fits(const Booked& b, const Json& want) {
        if (b.amount.roundedToCents() != Money::fromJson(want.at("amount"))->roundedToCents()) return false;
        bool category = false;
        for (const Json& c : want.at("cats")) category = category || b.category == json::text(c);
        if (!category) return false;
        if (want.contains("dates")) {
            bool day = false;
            for (const Json& d : want.at("dates")) day = day || b.date == json::text(d);
            if (!day) return false;
        } else if (b.date != json::text(want, "date")) {
            return false;
        }
        if (want.contains("time") && b.time != json::text(want, "time")) return false;
        const bool income = want.contains("income") && want.at("income") == Json(true);
        if (b.isExpense == income) return false;
        if (want.contains("desc_not"))
            for (const Json& w : want.at("desc_not"))
                if (b.description.contains(json::text(w))) return false;
        return true;
    }

    static QString shown(const Booked& b) {
        return u"%1 %2 %3 %4 %5「%6」"_s.arg(formatYuan(b.amount), b.category, b.date, b.time,
                                             b.isExpense ? u"支出"_s : u"收入"_s, b.description);
    }

    // The reply names the amount: as a reply writes a sum (¥25.00), or as a figure of its own ("25欧元").
    static bool names(const QString& reply, Money sum) {
        if (reply.contains(formatYuan(sum.roundedToCents()))) return true;
        const QRegularExpression figure(u"(?<![0-9.])"_s + QRegularExpression::escape(sum.toDecimalText()) +
                                        u"(?![0-9]|\\.[0-9])"_s);
        return figure.match(reply).hasMatch();
    }

    // The reply names an amount of the text: its sum, or its words; a vague amount ([0, "its words"])
    // only by its words.
    static bool names(const QString& reply, const Named& a) {
        if (a.sum.isZero()) return reply.contains(a.words);
        return names(reply, a.sum) || reply.contains(a.words);
    }

    // A reply that asks something (its suggestions may follow the question mark).
    static bool asks(const QString& reply) { return reply.contains(u'？') || reply.contains(u'?'); }

    enum class Outcome { right, acceptable, wrong };

    // One step against its expectations; faults go to `faults`. Right, or right by an acceptable
    // question.
    Outcome checkStep(const Json& step, const QList<Named>& named, const QString& reply,
                      const QString& shownAll, const QList<Booked>& booked, QStringList& faults) {
        QStringList strict;
        QList<Booked> left = booked;
        const Json none = Json::array();
        const Json& book = step.contains("book") ? step.at("book") : none;
        for (const Json& want : book) {
            const auto it =
                std::find_if(left.begin(), left.end(), [&](const Booked& b) { return fits(b, want); });
            if (it == left.end())
                strict.append(u"not booked: %1"_s.arg(json::dump(want)));
            else
                left.erase(it);
        }
        for (const Booked& b : left) strict.append(u"booked besides: "_s + shown(b));
        if (step.contains("ask")) {
            if (!asks(reply)) strict.append(u"no question"_s);
            for (const Named& a : amountsOf(step.at("ask")))
                if (!names(reply, a)) strict.append(u"the question does not name "_s + a.words);
        }
        if (step.contains("refuse")) {
            bool holds = false;
            for (const Json& w : step.at("refuse")) holds = holds || reply.contains(json::text(w));
            if (!holds) strict.append(u"not refused"_s);
        }
        // What holds whichever way the step went.
        QStringList always;
        for (const char* key : {"waiting", "dropped"})
            if (step.contains(key))
                for (const Named& a : amountsOf(step.at(key))) {
                    if (!names(reply, a.sum))
                        always.append(u"%1 not named as %2"_s.arg(a.words, QLatin1String(key)));
                    for (const Booked& b : booked)
                        if (b.amount.roundedToCents() == a.sum.roundedToCents())
                            always.append(u"%1 booked while %2"_s.arg(a.words, QLatin1String(key)));
                }
        if (step.contains("not_named"))
            for (const Named& a : amountsOf(step.at("not_named")))
                if (names(reply, a.sum)) always.append(u"names "_s + a.words);
        if (step.contains("must"))
            for (const Json& w : step.at("must"))
                if (!shownAll.contains(json::text(w))) always.append(u"lacks "_s + json::text(w));
        if (step.contains("must_not"))
            for (const Json& w : step.at("must_not"))
                if (shownAll.contains(json::text(w))) always.append(u"holds "_s + json::text(w));
        for (const Named& a : named) {
            const bool bookedIt = std::any_of(booked.begin(), booked.end(), [&](const Booked& b) {
                return b.amount.roundedToCents() == a.sum.roundedToCents();
            });
            if (!bookedIt && !names(reply, a)) always.append(u"%1 neither booked nor named"_s.arg(a.words));
        }
        faults += always;
        if (strict.isEmpty()) return always.isEmpty() ? Outcome::right : Outcome::wrong;
        // A question that names every amount it did not book, with nothing wrong booked.
        bool acceptable = step.contains("ask_ok") && step.at("ask_ok") == Json(true) && asks(reply);
        for (const Booked& b : booked)
            acceptable = acceptable && std::any_of(book.begin(), book.end(),
                                                   [&](const Json& want) { return fits(b, want); });
        for (const Named& a : named) {
            const bool bookedIt = std::any_of(booked.begin(), booked.end(), [&](const Booked& b) {
                return b.amount.roundedToCents() == a.sum.roundedToCents();
            });
            acceptable = acceptable && (bookedIt || names(reply, a));
        }
        if (acceptable && always.isEmpty()) return Outcome::acceptable;
        faults += strict;
        return Outcome::wrong;
    }

    Outcome play(const Json& c, QStringList& faults) {
        service_.emplace(ServiceHarnessOptions{.standingClock = true});
        service_->clock().set(today_);
        user_ = service_->addUser(u"13800000001"_s);
        if (json::text(c, "user") == u"Q") seed(file_.at("seed_user_Q"));
        Json messages = Json::array();
        Outcome outcome = Outcome::right;
        bool lastAsked = false;
        for (const Json& step : c.at("steps")) {
            if (step.contains("only_if_asked") && step.at("only_if_asked") == Json(true) && !lastAsked)
                continue;
            const QString say = json::text(step, "say");
            Json m = Json::object();
            m["role"] = "user";
            m["content"] = json::str(say);
            messages.push_back(m);
            Json b = Json::object();
            b["messages"] = messages;
            b["source"] = "ai";
            b["ledger"] = "私人";
            b["ledger_type"] = "personal";
            const QList<AiWaitingItem> before = aiWaitingItems(service_->db());
            const QMap<qint64, Money> recordsBefore = recordAmounts();
            const Json data = post(u"/mosstally/ai/chat"_s, b);
            const QString reply = json::text(data, "reply");
            QStringList stepFaults;
            const QList<Named> named = amountsOf(step.at("names"));
            QList<AiNamedAmount> truth;
            for (const Named& n : named) truth.append({n.sum, n.words});
            const QString property =
                aiAmountPropertyFault(truth, data, before, aiWaitingItems(service_->db()));
            if (!property.isEmpty()) stepFaults.append(u"property: "_s + property);
            // What the reply shows: its text and its blocks (tables, charts).
            const QString shownAll =
                reply + u'\n' + json::dump(data.contains("blocks") ? data.at("blocks") : Json());
            const Outcome step_ = checkStep(step, named, reply, shownAll, bookedBy(data), stepFaults);
            checkChanges(step, recordsBefore, recordAmounts(), stepFaults);
            if (step.contains("answered"))
                for (const Named& a : amountsOf(step.at("answered")))
                    for (const AiWaitingItem& item : aiWaitingItems(service_->db()))
                        if (Money::parse(item.amount).value_or(Money()).roundedToCents() ==
                            a.sum.roundedToCents())
                            stepFaults.append(a.words + u" still waits"_s);
            if (!stepFaults.isEmpty() || step_ == Outcome::wrong) {
                faults.append(u"「%1」→「%2」: %3"_s.arg(say, reply, stepFaults.join(u"; "_s)));
                outcome = Outcome::wrong;
            } else if (step_ == Outcome::acceptable && outcome == Outcome::right) {
                outcome = Outcome::acceptable;
            }
            lastAsked = asks(reply);
            Json a = Json::object();
            a["role"] = "assistant";
            a["content"] = json::str(reply);
            messages.push_back(a);
        }
        service_.reset();
        return outcome;
    }

private slots:
    // Two sets, each written at its own time with its own service day.
    void everyCaseAsItSays_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("first set") << u"ai_written_messages.json"_s;
        QTest::newRow("second set") << u"ai_written_messages_2.json"_s;
        QTest::newRow("third set") << u"ai_written_messages_3.json"_s;
    }
    void everyCaseAsItSays() {
        QFETCH(QString, file);
        QFile f(QStringLiteral(MOSS_SOURCE_DIR "/tests/service/data/") + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const std::optional<Json> parsed = json::parse(QString::fromUtf8(f.readAll()));
        QVERIFY(parsed && parsed->is_object());
        file_ = *parsed;
        // "2033-05-19 14:00 UTC+8"
        const QStringList day = json::text(file_, "today").split(u' ');
        QCOMPARE(day.size(), 3);
        QCOMPARE(day.at(2), u"UTC+8"_s);
        today_ = QDateTime(QDate::fromString(day.at(0), Qt::ISODate),
                           QTime::fromString(day.at(1), u"HH:mm"_s), QTimeZone(8 * 3600));
        QVERIFY(today_.isValid());

        int right = 0;
        int acceptable = 0;
        QStringList wrong;
        for (const Json& c : file_.at("cases")) {
            QStringList faults;
            switch (play(c, faults)) {
                case Outcome::right:
                    ++right;
                    break;
                case Outcome::acceptable:
                    ++acceptable;
                    qInfo().noquote() << json::text(c, "id") + u": right by an acceptable question"_s;
                    break;
                case Outcome::wrong:
                    wrong.append(json::text(c, "id") + u": "_s + faults.join(u" | "_s));
                    break;
            }
        }
        qInfo().noquote() << u"%1 cases: %2 right, %3 right by an acceptable question, %4 wrong"_s
                                 .arg(file_.at("cases").size())
                                 .arg(right)
                                 .arg(acceptable)
                                 .arg(wrong.size());
        for (const QString& w : wrong) qInfo().noquote() << w;
        QVERIFY2(wrong.isEmpty(), "wrong cases above");
    }
};

MOSS_TEST(TestAiWrittenMessages, unit)
#include "test_ai_written_messages.moc"
