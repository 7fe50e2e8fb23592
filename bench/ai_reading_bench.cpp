// The assistant's readers on a pasted 5,000-character message, by hand (not a test):
//
//     cmake --build build-release --target bench_ai_reading && build-release/bin/bench_ai_reading
//
// Builds a message of 5,000 characters from everyday bookkeeping sentences (times, day words,
// Chinese numerals, emoji, mixed punctuation) and times what the chat reads of
// it on a request thread: the form of the whole message (a correction, a delete, a question or the
// records it names). Prints the best and the median of 15 runs against the 20 ms target and exits
// with 1 when the median misses it.

#include "service/ai/ai_form.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kTargetMs = 20.0;
constexpr qsizetype kMessageChars = 5000;

QString pastedMessage() {
    const QStringList sentences{
        QStringLiteral("下午5点半打车回家28，"),
        QStringLiteral("晚上10点夜宵45；"),
        QStringLiteral("昨天中午吃饭 三十五块五 "),
        QStringLiteral("早上7点 ☕️咖啡 18、"),
        QStringLiteral("上周五 和朋友吃火锅 两百！"),
        QStringLiteral("3月5号买菜一百二。"),
        QStringLiteral("超市 ¥66.6 🛒，"),
        QStringLiteral("凌晨1点打车 56\n"),
        QStringLiteral("房租两千 "),
        QStringLiteral("奶茶16🧋，还有面包 9.9，"),
    };
    QString text;
    for (qsizetype i = 0; text.size() < kMessageChars; ++i) text += sentences.at(i % sentences.size());
    return text.left(kMessageChars);
}

}  // namespace

int main() {
    const QString message = pastedMessage();
    const AiBookingContext context{QDate(2026, 3, 9), false, {QStringLiteral("猫粮")}, {}};
    std::vector<double> runs;
    qsizetype records = 0;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        const AiMessageForm form = aiReadMessageForm(message, context);
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        records = form.drafts.size();
        if (form.kind != AiFormKind::booking) return 2;
    }
    std::sort(runs.begin(), runs.end());
    const double median = runs.at(runs.size() / 2);
    std::printf(
        "reading a %lld-character message (%lld records): best %.2f ms, median %.2f ms, worst %.2f ms, "
        "target %.0f ms: %s\n",
        static_cast<long long>(message.size()), static_cast<long long>(records), runs.front(), median,
        runs.back(), kTargetMs, median < kTargetMs ? "met" : "MISSED");
    return median < kTargetMs ? 0 : 1;
}
