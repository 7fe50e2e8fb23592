/*
 * Composes the explanation under an adjustment item in a fixed order: the service's note is
 * cleaned, advice about negative numbers is reworded for the deduction, and the list of common
 * contents is appended. The deduction test also decides the sign handling in the item conversion
 * and the save, so wording and arithmetic depend on the same code.
 */
#include "core/acct/reports/acct_tax_adjust_guide.h"

#include "core/acct/acct_text.h"
#include "core/acct/acct_text_json.h"

bool acctIsTaxAdjustDeductCode(const QString& code) {
    return code.trimmed().toUpper() == u"OTHER_DEDUCT";
}

QString acctTaxAdjustExtraNoteOf(const QString& code) {
    // Normalised just as in acctIsTaxAdjustDeductCode, so " other_deduct " gets both the note and
    // the sign handling.
    const QString key = code.trimmed().toUpper();
    if (key == u"OTHER_ADD")
        return QStringLiteral(
            "常见包含（按税法规定不得扣除、需要调增的项目）：① 个人所得税税款；② 税收滞纳金；③ "
            "罚金、罚款和被没收财物的损失；④ 不符合扣除规定的捐赠支出；⑤ 赞助支出；⑥ "
            "用于个人和家庭的支出（已在本页「经营与家庭混用支出」单独调整的除外）；⑦ "
            "与取得生产经营收入无关的其他支出；⑧ 资本性支出等按规定不得在发生当期扣除的支出；⑨ "
            "国家税务总局规定不准扣除的其他支出。（依据：35号令第十四条、第十五条）");
    if (key == u"OTHER_DEDUCT")
        return QStringLiteral(
            "常见包含（按税法规定可以调减的项目，填正数即可，系统自动按调减处理）：① "
            "国债和国家发行的金融债券利息等免税所得（已计入账上收入的部分）；② "
            "按国家统一规定发给的补贴、津贴等免税所得（已计入账上收入的部分）；③ "
            "上一年度多缴、本年抵减的税款；④ 以前年度应扣未扣、本年取得合法凭证后按规定追补扣除的支出；⑤ "
            "经主管税务机关确认的其他可调减项目。（依据：个人所得税法第四条；35号令第七条、第十七条）");
    return QString();
}

QString acctTaxAdjustItemNoteText(const QString& code, const QString& note) {
    QString text = acctUserFacingText(note);
    if (acctIsTaxAdjustDeductCode(code)) {
        const QString positive = QStringLiteral("填正数即可，系统自动按调减处理");
        // Longer phrases come first because each contains the last one: replacing "负数填写" at once
        // would leave a stray "均按" or "以" in front of the new text.
        for (const QString& advice : {QStringLiteral("均按负数填写"), QStringLiteral("按负数填写"),
                                      QStringLiteral("以负数填写"), QStringLiteral("负数填写")})
            text.replace(advice, positive);
        // Must follow the loop: "按负数填写即可" has by then become "填正数即可，系统自动按调减处理即可", and this drops
        // the doubled "即可" at the end.
        text.replace(QStringLiteral("按调减处理即可"), QStringLiteral("按调减处理"));
    }
    const QString extra = acctTaxAdjustExtraNoteOf(code);
    if (extra.isEmpty() || text.contains(QStringLiteral("常见包含"))) return text;
    return text.trimmed().isEmpty() ? extra : text + QLatin1Char('\n') + extra;
}
