/*
 * Builds what the accounting home shows of a ledger from its profile reply. acctLoadHomeState
 * fetches the profile and hands the reply to acctHomeStateOf; the text functions and the entry
 * list then work on the resulting state or on its book type alone. Nothing is cached between
 * calls, so a changed ledger shows after another load. A book type other than SIMPLE and BASIC is
 * handled as FULL throughout.
 */
#include "core/acct/home/acct_home.h"
#include "core/acct/home/acct_home_wire.h"

#include "core/acct/acct_profile.h"
#include "core/acct/subjects/acct_chart_texts.h"

// A failed reply leaves both flags false whatever its data holds, while the book type and the year
// are still read from that data and fall back to FULL and currentYear. The caller therefore gets a
// usable state in either case and tells a failure by errorText.
AcctHomeState acctHomeStateOf(const AcctResult& result, int currentYear) {
    AcctHomeState state;
    const Json& data = result.data();
    // The type is tested before the value is read, so a 1 or the text "true" leaves the ledger not
    // enabled.
    state.enabled = result.success() && json::member(data, "enabled").is_boolean() &&
                    json::member(data, "enabled").get<bool>();
    state.registered = result.success() && acctProfileRegistered(data);
    state.bookType = acctProfileBookType(data).value_or(QStringLiteral("FULL"));
    bool ok = false;
    // toInt takes the whole trimmed text or nothing: " 2023 " gives 2023, while "2023年" and an
    // empty text leave ok false and the year becomes currentYear.
    const int year = json::text(data, "start_year").trimmed().toInt(&ok);
    state.startYear = ok ? year : currentYear;
    state.errorText = result.success() ? QString() : result.message();
    return state;
}

QString acctHomeBookTypeLabel(const QString& bookType) {
    if (bookType == u"SIMPLE") return QStringLiteral("简易账");
    if (bookType == u"BASIC") return QStringLiteral("第三档账册");
    return QStringLiteral("复式账");
}

// Enabled is tested first, so registered only chooses between the two headlines of a ledger that
// is not enabled.
QString acctHomeHeadline(const AcctHomeState& state) {
    if (state.enabled) return QStringLiteral("合规记账已启用");
    if (state.registered) return QStringLiteral("合规记账未启用");
    return QStringLiteral("该账本尚未建账");
}

// Without a registration the text names neither ledger nor book type, since the type in the state
// may then be just the FULL default. Registered ledgers share one head, and the start year is
// added for enabled ones only.
QString acctHomeStatusBody(const AcctHomeState& state, const QString& ledgerName) {
    if (!state.registered) {
        return QStringLiteral("该账本还没有建账：进入「建账向导」填写注册资金与月均销售额，由系统按《个体工商户建账管理暂行办法》"
                              "判定应建的建账类型后即可启用合规记账。");
    }
    const QString head = QStringLiteral("账本：") + ledgerName + QStringLiteral("　建账类型：") +
                         acctHomeBookTypeLabel(state.bookType);
    if (state.enabled) return head + QStringLiteral("　启用年度：") + QString::number(state.startYear);
    return head + QStringLiteral("（已登记，尚未启用）：录入期初余额后点击「保存并启用合规记账」即可启用。");
}

// The order of the appends is the order of the entries. BASIC books swap several entries for their
// own, and SIMPLE books get the FULL list with their book entry in front, 17 in all. An entry
// added outside the basic tests reaches every book type, and the counts stated in the header have
// to follow.
QList<AcctHomeEntry> acctHomeEntries(const QString& bookType) {
    const bool basic = bookType == u"BASIC";
    const bool simple = bookType == u"SIMPLE";
    using T = AcctHomeTarget;
    QList<AcctHomeEntry> out;
    if (basic) {
        out.append({T::books, QStringLiteral("第三档账册（收支凭证粘贴簿 / 进货销货登记簿 / 税控装置记录）"),
                    QStringLiteral("未达建账标准时可三选一或组合（需经税务机关批准）")});
    }
    if (simple) {
        out.append({T::books, QStringLiteral("简易账账册"),
                    QStringLiteral("经营收入账 / 经营费用账 / 购进账 / 库存盘点表 / 利润表")});
    }
    if (basic) {
        out.append({T::categoryBookMap, QStringLiteral("类别 → 账册映射"),
                    QStringLiteral("把经营账本的记账类别映射到「进货销货登记簿 / 收支凭证粘贴簿」")});
    } else {
        // The two subject counts are asked from the chart code, so this text follows a change of
        // the starting charts. The first arg fills %1 with the FULL count, the second %2 with the
        // SIMPLE one.
        out.append({T::subjects, QStringLiteral("会计科目"),
                    QStringLiteral("复式账 %1 个科目 / 简易账 %2 个科目（含系统预置的扩展科目），可新增与停用")
                        .arg(acctStartingChartSize(QStringLiteral("FULL")))
                        .arg(acctStartingChartSize(QStringLiteral("SIMPLE")))});
        out.append({T::vouchers, QStringLiteral("记账凭证"), QStringLiteral("录凭证、借贷平衡校验、审核、记账、红冲")});
        out.append({T::categoryMap, QStringLiteral("类别 → 科目映射"),
                    QStringLiteral("把流水类别映射到借贷科目，供流水自动生成凭证草稿")});
        out.append({T::bookQuery, QStringLiteral("账簿查询"), QStringLiteral("总分类账 / 明细分类账 / 日记账 / 试算平衡")});
    }
    // Simple books keep the taxable income statement only: no balance sheet, no retained profit.
    out.append({T::report, QStringLiteral("报表与结账"),
                basic    ? QStringLiteral("应税所得表汇总与月末结账")
                : simple ? QStringLiteral("应税所得表 + 月末结账")
                         : QStringLiteral("资产负债表 / 应税所得表 / 留存利润表 + 月末结账")});
    if (basic) {
        out.append({T::archiveExport, QStringLiteral("导出会计档案归档包"),
                    QStringLiteral("把账册记录、报表与原始凭证附件打包下载到本机（按年限保管；注销前需先下载一份）")});
    } else {
        out.append({T::taxExport, QStringLiteral("申报口径导出"),
                    QStringLiteral("增值税口径 / 经营所得口径，供填报申报表核对")});
    }
    out.append({T::auditLog, QStringLiteral("操作日志"), QStringLiteral("记账、红冲、结账等操作留痕（审计只读）")});
    if (!basic) {
        out.append({T::taxAdjust, QStringLiteral("纳税调整"),
                    QStringLiteral("把账面利润调整为应纳税所得额（含限额与不可扣除项）")});
        out.append({T::fixedAssets, QStringLiteral("固定资产与折旧"),
                    QStringLiteral("设备 / 车辆的折旧计提（按月生成凭证草稿）")});
        out.append({T::bankReconciliation, QStringLiteral("银行存款余额调节表"),
                    QStringLiteral("年末账面余额与银行对账单差额查明与调节")});
    }
    out.append({T::yearEnd, basic ? QStringLiteral("会计档案") : QStringLiteral("期末结转与会计档案"),
                basic ? QStringLiteral("会计资料（粘贴簿、登记簿等）按 30 年 / 10 年 / 永久分档保管")
                      : QStringLiteral("一键生成结转凭证；档案按 30 年 / 10 年 / 永久分档保管")});
    out.append({T::invoiceTax, QStringLiteral("发票与完税台账"),
                QStringLiteral("开票 / 收票台账与已缴税款凭证台账（保存 10 年）")});
    out.append({T::reminders, QStringLiteral("合规时限提醒"),
                basic ? QStringLiteral("建账与备案、定额执行期结束后申报、档案保管的到期提醒")
                      : QStringLiteral("建账 15 日、经营所得预缴与年度汇算、报表报送、档案到期提醒")});
    if (!basic) {
        out.append({T::integrityCheck, QStringLiteral("账目完整性检查"),
                    QStringLiteral("检查凭证断号、已记账凭证缺原始凭证、草稿未审核等风险项")});
    }
    out.append({T::backup, QStringLiteral("备份与恢复"), QStringLiteral("会计数据备份与恢复（恢复前自动快照 + 审计留痕）")});
    out.append({T::setup, basic ? QStringLiteral("建账设置") : QStringLiteral("建账设置与期初余额"),
                basic ? QStringLiteral("账册形式（粘贴簿 / 登记簿 / 税控装置）、启用期间与备案状态")
                      : QStringLiteral("建账类型、启用期间与期初余额")});
    return out;
}

// The phone is taken by value because the coroutine keeps its parameters across the wait; a
// reference could outlive the caller's string.
QCoro::Task<AcctHomeState> acctLoadHomeState(QString phone, qint64 ledgerId, int currentYear) {
    const AcctResult result = co_await AcctService::profile(std::move(phone), ledgerId);
    co_return acctHomeStateOf(result, currentYear);
}
