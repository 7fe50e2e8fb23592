// The assistant's turn on a pasted message of about 5,000 characters, by hand (not a test):
//
//     cmake --build build-release --target bench_ai_reading && build-release/bin/bench_ai_reading
//
// Builds the message from whole everyday bookkeeping sentences (times, day words, Chinese numerals,
// emoji, mixed punctuation) whose records are known by construction, and runs what the chat does with
// it on a request: the one reading of the message and the decision over it (ai_plan.h). Prints what
// was read beside what the sentences hold — the same on any machine, busy or quiet, since nothing
// read depends on the clock (today is a fixed day) — and the processor time of one turn (the median
// of 15 after 5 that warm the caches, counted on the bench's own thread, so a busy machine makes the
// run slower but leaves this figure to what the turn itself costs) against the 20 ms target. Exits 1
// on any miss.

#include "bench_targets.h"
#include "service/ai/ai_form.h"
#include "service/ai/ai_plan.h"
#include "service/ai/ai_reading.h"

#include <QStringList>
#include <ctime>
#include <vector>

namespace {

constexpr double kTargetMs = 20.0;
constexpr qsizetype kMessageChars = 5000;
constexpr int kRuns = 15;
constexpr int kWarmUps = 5;

// A sentence and the sums of the records it holds, in cents.
struct Sentence {
    QString text;
    QList<qint64> cents;
};

const QList<Sentence>& sentences() {
    static const QList<Sentence> list{
        {QStringLiteral("下午5点半打车回家28，"), {2800}},
        {QStringLiteral("晚上10点夜宵45；"), {4500}},
        {QStringLiteral("昨天中午吃饭 三十五块五 "), {3550}},
        {QStringLiteral("早上7点 ☕️咖啡 18、"), {1800}},
        {QStringLiteral("上周五 和朋友吃火锅 两百！"), {20000}},
        {QStringLiteral("3月5号买菜一百二。"), {12000}},
        {QStringLiteral("超市 ¥66.6 🛒，"), {6660}},
        {QStringLiteral("凌晨1点打车 56\n"), {5600}},
        {QStringLiteral("房租两千 "), {200000}},
        {QStringLiteral("奶茶16🧋，还有面包 9.9，"), {1600, 990}},
    };
    return list;
}

// Whole sentences, in turn, as long as the message stays within kMessageChars.
QString pastedMessage(QList<qint64>& cents) {
    QString text;
    for (qsizetype i = 0;; ++i) {
        const Sentence& s = sentences().at(i % sentences().size());
        if (text.size() + s.text.size() > kMessageChars) break;
        text += s.text;
        cents += s.cents;
    }
    return text;
}

double threadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main() {
    QList<qint64> truth;
    const QString message = pastedMessage(truth);
    const QDate today(2026, 3, 9);
    const AiBookingContext context{today, false, {QStringLiteral("猫粮")}, {}};
    AiTurnInput input;
    input.today = today;
    input.now = QStringLiteral("2026-03-09 14:00:00");
    input.ledgerId = 1;
    input.ledgers.insert(1, AiLedgerWords{false, {QStringLiteral("猫粮")}, {}});

    std::vector<double> runs;
    AiMessageForm form;
    AiPlan plan;
    // The first turns warm the caches and bring the processor's clock up; they are not counted.
    for (int i = 0; i < kWarmUps + kRuns; ++i) {
        const double start = threadMilliseconds();
        form = aiReadMessageForm(aiReadMessage(message, today), message.size(), context);
        plan = aiPlanTurn(form, input);
        if (i >= kWarmUps) runs.push_back(threadMilliseconds() - start);
    }

    qint64 read = 0;
    qsizetype sure = 0;
    for (const AiBookingDraft& draft : form.drafts)
        if (draft.amount) {
            ++sure;
            read += draft.amount->roundedToCents().micros() / 10000;
        }
    qint64 expected = 0;
    for (qint64 c : truth) expected += c;

    BenchTargets targets;
    std::printf("a pasted message of %lld characters, %lld records by construction\n",
                static_cast<long long>(message.size()), static_cast<long long>(truth.size()));
    targets.atLeast("records read with a sure amount (all of them)", double(sure), double(truth.size()), "");
    targets.holds("no record read that the message does not hold", form.drafts.size() == truth.size());
    targets.holds("the sums read add up to the sentences' own (cents)", read == expected);
    targets.holds("the message is read as bookings", form.kind == AiFormKind::booking);
    targets.holds("the turn books nothing past 200 records and says so",
                  plan.book.isEmpty() && plan.reply.contains(QStringLiteral("最多 200 笔")));
    targets.below("one turn, processor time, median of 15", benchPercentile(runs, 0.5), kTargetMs);
    targets.below("one turn, processor time, best of 15", benchPercentile(runs, 0.0), kTargetMs);
    return targets.finish();
}
