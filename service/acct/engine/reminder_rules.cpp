/*
 * Builds the list of bookkeeping and tax reminders for a ledger, with texts and due dates chosen
 * by book type. The setup deadlines count from the first day of the books, while the filing and
 * reporting ones are worked out from today, so the same ledger gets new dates as time passes. The
 * helpers at the top find quarter ends and format dates. Reminder codes appear both in the builder
 * and in the lookup at the end, and the two must agree.
 */
#include "service/acct/engine/reminder_rules.h"

namespace accounting {

namespace {

const QString kNoDate = QStringLiteral("—");
const QString kOrder17 = QStringLiteral("《个体工商户建账管理暂行办法》（17号令）");

QString reminderRulesDay(QDate date) {
    // An invalid start stays invalid after addDays, so its reminders show the dash instead of a
    // broken date.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : kNoDate;
}

QDate quarterEnd(QDate today) {
    // Integer division gives the quarter: for May, (5 - 1) / 3 + 1 is 2, and times 3 gives June,
    // the quarter's last month.
    const int lastMonth = ((today.month() - 1) / 3 + 1) * 3;
    // One day back from the first of the following month gives the last day whatever the month's
    // length, and December rolls over the year correctly.
    return QDate(today.year(), lastMonth, 1).addMonths(1).addDays(-1);
}

}  // namespace

std::vector<Reminder> remindersFor(BookType type, QDate start, QDate today) {
    const bool basic = type == BookType::basic;
    std::vector<Reminder> list;
    list.push_back(
        {QStringLiteral("SETUP_BOOKS"), QStringLiteral("设置账簿并办理账务"),
         basic
             ? QStringLiteral("自领取营业执照或发生纳税义务之日起 15 日内，设置收支凭证粘贴簿、进货销货登记簿"
                              "或使用税控装置，并开始登记。")
             : QStringLiteral(
                   "自领取营业执照或发生纳税义务之日起 15 日内设置账簿，根据合法、有效凭证记账核算。"),
         reminderRulesDay(start.addDays(15)), kOrder17 + QStringLiteral("第八条")});
    // Shares the setup reminder's deadline: books starting 2026-03-01 give 2026-03-16 for both.
    list.push_back(
        {QStringLiteral("FILING_METHOD"), QStringLiteral("账簿方式报税务机关备案"),
         basic ? QStringLiteral(
                     "把选用的账册（粘贴簿、登记簿或税控装置记录）报主管税务机关备案，当年内不得变更。")
               : QStringLiteral("把采用的建账方式（复式账或简易账）报主管税务机关备案，当年内不得变更。"),
         reminderRulesDay(start.addDays(15)), kOrder17 + QStringLiteral("第七条")});
    if (!basic) {
        // On 2026-05-20 the quarter ends on 2026-06-30, so the due date is 2026-07-15.
        const QDate prepay = quarterEnd(today).addDays(15);
        list.push_back({QStringLiteral("IT_PREPAY"), QStringLiteral("经营所得个人所得税预缴申报"),
                        QStringLiteral("按月或按季终了后 15 日内办理经营所得预缴纳税申报。"),
                        reminderRulesDay(prepay), QStringLiteral("《个人所得税法》第十二条")});
        list.push_back({QStringLiteral("IT_ANNUAL"), QStringLiteral("经营所得个人所得税汇算清缴"),
                        QStringLiteral("取得经营所得的，在取得所得的次年 3 月 31 日前办理汇算清缴。"),
                        reminderRulesDay(QDate(today.year() + 1, 3, 31)),
                        QStringLiteral("《个人所得税法》第十二条")});
        // Due on the 10th of the month after today's. The 10th exists in every month, so addMonths
        // has no day to clamp, and a day in December gives 10 January of the next year.
        if (type == BookType::full)
            list.push_back(
                {QStringLiteral("REPORT_MONTHLY"), QStringLiteral("报送月度会计报表"),
                 QStringLiteral("复式账按月向主管税务机关报送资产负债表、应税所得表，次月 10 日内报送。"),
                 reminderRulesDay(QDate(today.year(), today.month(), 10).addMonths(1)),
                 kOrder17 + QStringLiteral("第十一条")});
        // Thirty days after 31 December is 30 January of the next year.
        list.push_back({QStringLiteral("REPORT_ANNUAL"), QStringLiteral("报送年度会计报表"),
                        type == BookType::full
                            ? QStringLiteral("复式账在年度终了后 30 日内报送年度会计报表。")
                            : QStringLiteral("简易账在年度终了后 30 日内报送应税所得表。"),
                        reminderRulesDay(QDate(today.year(), 12, 31).addDays(30)),
                        type == BookType::full ? kOrder17 + QStringLiteral("第十一条")
                                               : QStringLiteral("财会字〔1997〕19号总则（八）")});
    }
    list.push_back(
        {QStringLiteral("ARCHIVE_KEEP"), QStringLiteral("会计资料按年限保管"),
         basic ? QStringLiteral("收支凭证粘贴簿、进货销货登记簿和税控装置记录等会计资料按年限妥善保管，不得丢"
                                "失或擅自销毁。")
               : QStringLiteral(
                     "会计凭证、账簿、报表和其他会计资料按年限妥善保管，保管期满须经鉴定后方可销毁。"),
         kNoDate, QStringLiteral("《会计档案管理办法》")});
    return list;
}

bool isReminderCode(const QString& code) {
    // Holds the codes of all book types together, so a match doesn't mean that a given ledger gets
    // that reminder. A code added to remindersFor must be added here too, or it will not be
    // recognised. The comparison is exact, case included.
    static const QStringList codes{QStringLiteral("SETUP_BOOKS"),    QStringLiteral("FILING_METHOD"),
                                   QStringLiteral("IT_PREPAY"),      QStringLiteral("IT_ANNUAL"),
                                   QStringLiteral("REPORT_MONTHLY"), QStringLiteral("REPORT_ANNUAL"),
                                   QStringLiteral("ARCHIVE_KEEP")};
    return codes.contains(code);
}

}  // namespace accounting
