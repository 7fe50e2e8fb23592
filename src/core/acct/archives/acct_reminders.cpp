/*
 * Reads a ledger's reminders into cards and reports one of them back as done. load() hands the
 * list state to acctLoadCardList(), which builds the cards through acctReminderCard() and emits
 * changed(). A card holds the shown texts and also the code and title as sent, so markDone() can
 * name the reminder without its original row. markDone() leaves the list alone, so a caller sees
 * the new state only after another load().
 */
#include "core/acct/archives/acct_reminders.h"
#include "core/acct/archives/acct_reminders_wire.h"

#include "core/acct/acct_service.h"
#include "core/acct/archives/acct_card_list_load.h"
#include "core/acct/archives/acct_reminder_text.h"

AcctReminderCard acctReminderCard(const Json& reminder) {
    AcctReminderCard card;
    card.title = json::text(json::member(reminder, "title"));
    card.detail = json::text(json::member(reminder, "detail"));
    card.dueLine = QStringLiteral("截止：") + acctReminderDueText(json::member(reminder, "due")) +
                   QStringLiteral("　依据：") + json::text(json::member(reminder, "basis"));
    // Case and surrounding blanks do not matter, so " done " counts; another status leaves the
    // card open.
    card.done = json::text(json::member(reminder, "status")).trimmed().toUpper() == u"DONE";
    const QString doneAt = json::text(json::member(reminder, "done_at")).trimmed();
    if (card.done && !doneAt.isEmpty()) card.doneLine = QStringLiteral("完成时间：") + doneAt;
    // Only a JSON string is kept. A code sent as a number stays unset and goes back as null.
    if (const Json& code = json::member(reminder, "code"); code.is_string()) card.code = json::text(code);
    if (const Json& title = json::member(reminder, "title"); title.is_string())
        card.sentTitle = json::text(title);
    return card;
}

QString acctRemindersGuideBody(const QString& bookType) {
    // The match is exact, so "basic" in small letters gets the second text.
    if (bookType == u"BASIC")
        return QStringLiteral(
            "第三档账册（未达建账标准）的合规时限：① 自领取营业执照或发生纳税义务之日起 15 "
            "日内设置账簿并办理账务（17号令第八条）；"
            "② 账簿方式报主管税务机关备案、当年内不得变更（第七条）；③ "
            "使用税控装置的，完整书面记录可视同经营收入账（第十三条）；"
            "④ "
            "被认定为定期定额户的，按税务机关核定的期限申报，并在**定额执行期结束后**"
            "以该期每月实际发生的经营额、所得额申报"
            "（16号令第八、九、十七条）；⑤ 会计资料按年限保管（《会计档案管理办法》）。");
    return QStringLiteral(
        "复式账 / 简易账的合规时限：① 自领取营业执照或发生纳税义务之日起 15 "
        "日内设置账簿并办理账务（17号令第八条）；"
        "② 账簿方式报主管税务机关备案、当年内不得变更（第七条）；③ 经营所得按月或按季终了后 15 "
        "日内预缴、次年 3 月 31 日前汇算清缴"
        "（《个人所得税法》第十二条）；④ 会计报表报送——复式账按月（次月 10 日内）与按年（年终后 30 "
        "日内，第十一条），"
        "简易账按年报送应税所得表（财会字〔1997〕19号总则（八））；⑤ "
        "会计资料按年限保管（《会计档案管理办法》）。"
        "系统会在这里提示到期时间；实际备案与报送需要你或代账机构到税务机关办理，办理完成后点「标记为已完成」"
        "，系统会留痕。"
        "每一项都以你手动标记为准：建账、备案、结账这些动作本身不会自动把提醒置为已完成，只有你办完并点了「标"
        "记为已完成」，"
        "这一项才会变成已完成并留下完成时间。");
}

AcctReminders::AcctReminders(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent), phone_(std::move(phone)), ledgerId_(ledgerId) {}

QCoro::Task<> AcctReminders::load() {
    // list_ lives inside this object, so the helper's one check on its owner covers both.
    return acctLoadCardList(this, list_, QStringLiteral("/mosstally/api/acct/reminders"), phone_, ledgerId_,
                            &acctReminderCard);
}

QCoro::Task<std::optional<QString>> AcctReminders::markDone(AcctReminderCard reminder) {
    // A default Json is null, so the key stays in the body even when the card has no value for it.
    const auto textOrNull = [](const std::optional<QString>& text) {
        return text ? json::str(*text) : Json();
    };
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["code"] = textOrNull(reminder.code);
    body["title"] = textOrNull(reminder.sentTitle);
    body["action"] = "done";
    const AcctResult result =
        co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/reminders"), std::move(body));
    if (result.success()) co_return std::nullopt;
    co_return result.message();
}
