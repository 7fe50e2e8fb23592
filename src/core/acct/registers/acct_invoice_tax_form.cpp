/*
 * Validates typed invoice and tax-payment forms, supplies the tax-type texts and confirmation
 * wording, and turns service rows into two lookup maps. The two form checks run their tests in a
 * fixed order and return the first failure; they share one date check, one number reader and one
 * upper limit. The two fetch functions await a service read and hand its list to a plain row
 * reader, which does the parsing without any service call. A failed read gives an empty map, which
 * looks the same to the caller as a ledger without rows.
 */
#include "core/acct/registers/acct_invoice_tax_form.h"

#include "core/acct/registers/acct_document_void_wire.h"
#include "core/acct/registers/acct_invoice_tax_form_wire.h"

#include "base/clock.h"
#include "base/money.h"
#include "core/acct/acct_service.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString kPlainDate = QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$");

// Tests the shape only, so 2024-02-30 passes here. Both callers trim first, which matters because
// the closing $ would also match before a trailing line break.
bool shapedAsDate(const QString& text) {
    static const QRegularExpression re(kPlainDate);
    return re.match(text).hasMatch();
}

// How a typed amount reads: not a number, or its value. A plain decimal too long for Money is
// told apart so that it is reported as too large rather than as no number.
struct TypedNumber {
    bool valid = false;
    // When set, value holds just a sign marker of 1 or -1 yuan, so it must not be compared as an
    // amount.
    bool huge = false;
    Money value;
};

// Expects trimmed text. "5.", ".5" and "+3" are read as numbers, while "", ".", "1e5" and "1,000"
// come back with valid false.
TypedNumber readTyped(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!re.match(text).hasMatch()) return {};
    if (const std::optional<Money> money = Money::parse(text)) return {true, false, *money};
    // Beyond a dozen integer digits: far past every limit, with its sign.
    return {true, true, text.startsWith(u'-') ? Money::fromYuan(-1) : Money::fromYuan(1)};
}

// The limit itself is still allowed: exactly 100000000 yuan passes.
const Money kAmountLimit = Money::fromYuan(100000000);

// The huge flag is looked at first because the marker value of 1 yuan would pass the comparison. A
// huge negative is not over the limit; the forms have already refused it by its sign.
bool overLimit(const TypedNumber& number) {
    return number.huge ? !number.value.isNegative() : number.value > kAmountLimit;
}

// The name is both the pick-list text and the lookup key, so rewording one changes which stored
// types find their deadline and note.
struct TaxType {
    const char16_t* name;
    const char16_t* deadline;
    const char16_t* note;
};

// Pick-list order.
const TaxType kTaxTypes[] = {
    {u"增值税", u"小规模纳税人多为按季申报、一般纳税人按月申报，均在期满后 15 日内缴纳。",
     u"对销售货物、提供加工修理修配劳务和服务等按增值额征收，是最常缴的税种。"},
    {u"城市维护建设税", u"随增值税、消费税的申报期一并缴纳，不单独设期限。",
     u"按实际缴纳的增值税、消费税税额附征，用于城市和乡镇的维护建设。"},
    {u"教育费附加", u"随增值税、消费税的申报期一并缴纳。",
     u"按实际缴纳的增值税、消费税税额附征，用于发展教育事业，随主税一起申报。"},
    {u"地方教育附加", u"随增值税、消费税的申报期一并缴纳。",
     u"与教育费附加同源、由地方征收，用于地方教育经费，随增值税、消费税一并申报。"},
    {u"经营所得个人所得税", u"按月或按季预缴（期满后 15 日内），年度终了后 3 个月内汇算清缴。",
     u"个体户的生产经营所得按此税种缴纳，按年度计算、分月或分季预缴，适用 5%~35% 五级超额累进税率。"},
    {u"印花税", u"按季申报（季度终了后 15 日内），或按次申报（书立应税凭证之日起 15 日内）。",
     u"对合同、营业账簿、产权转移书据等应税凭证按金额和税率征收，书立或领受时缴纳。"},
    {u"房产税", u"按年计算、分期缴纳，具体期限由当地确定（常见为按季或按半年）。",
     u"对自有或出租的房产征收，自用按房产余值、出租按租金收入计算，一般按年缴纳。"},
    {u"城镇土地使用税", u"按年计算、分期缴纳，具体期限由当地确定。",
     u"使用城镇国有土地时，按实际占用面积和当地税额标准按年缴纳。"},
    {u"消费税", u"与增值税同期申报，在期满后 15 日内缴纳。",
     u"对烟、酒、化妆品、成品油、小汽车等特定消费品征收，发生在生产、进口或委托加工环节。"},
    {u"个人所得税（工资薪金）", u"由单位代扣代缴，在次月 15 日内申报缴纳。",
     u"向员工发放工资薪金时代扣代缴的个人所得税，由单位申报缴纳。"},
    {u"企业所得税", u"按月或按季预缴（期满后 15 日内），年度终了后 5 个月内汇算清缴。",
     u"对公司制企业的经营利润征收；个体户缴的是经营所得个人所得税，一般不涉及此税种。"},
    {u"文化事业建设费", u"随增值税的申报期一并缴纳。",
     u"对广告、娱乐等服务按营业额征收的政府性基金，多数个体户不涉及。"},
    {u"残疾人就业保障金", u"按年缴纳，多数地区在下半年集中申报，以当地公告为准。",
     u"未达到规定比例安排残疾人就业时按规定缴纳的政府性基金，符合条件的小微企业可免征。"},
    {u"资源税", u"按月或按季申报，在期满后 15 日内缴纳。",
     u"开采矿产品、生产盐等资源性产品时从价或从量征收，与资源开采有关才涉及。"},
    {u"土地增值税", u"转让房地产取得收入后按核定期限申报，项目清算按当地规定办理。",
     u"转让国有土地使用权、地上建筑物并取得增值额时征收，房地产转让、开发时涉及。"},
    {u"车船税", u"按年缴纳，通常在投保交强险时由保险公司代收。",
     u"对登记的车辆、船舶按年征收的财产税，通常在购买交强险时一并代收。"},
    {u"耕地占用税", u"自占用耕地之日起 30 日内申报缴纳。",
     u"占用耕地建房或从事非农业建设时按占用面积一次性征收。"},
    {u"契税", u"办理土地、房屋权属登记手续前申报缴纳。",
     u"承受土地、房屋权属时按成交价格征收，买房、受让土地时由承受方缴纳。"},
    {u"环境保护税", u"按月计算、按季申报，在季度终了后 15 日内缴纳。",
     u"直接向环境排放应税污染物时按排放量征收，规模养殖、排放企业等涉及。"},
    {u"车辆购置税", u"自购置应税车辆之日起 60 日内申报缴纳。",
     u"购置汽车、摩托车等应税车辆时一次性征收，一般在办理上牌前缴纳。"},
    {u"关税", u"自海关填发缴款书之日起 15 日内缴纳。",
     u"进出口货物、物品由海关依法征收的税，涉及进出口业务才会有。"},
    {u"船舶吨税", u"船舶到达港口时申报缴纳，按吨税执照期限计征。",
     u"国际航行船舶进出我国港口时按净吨位征收，仅船舶相关业务涉及。"},
    {u"烟叶税", u"按月计征，在纳税义务发生月终了之日起 15 日内申报缴纳。",
     u"收购烟叶时按收购金额征收，只有烟叶收购单位涉及。"},
};

// The result points into the static table and stays valid for the whole run; it is null for a type
// outside the table. The form check does not consult this, so a free-text tax type can be saved
// and simply has no deadline or note.
const TaxType* taxTypeOf(const QString& name) {
    const QString key = name.trimmed();
    for (const TaxType& type : kTaxTypes) {
        if (key == QStringView(type.name)) return &type;
    }
    return nullptr;
}

}  // namespace

std::optional<QString> acctLedgerDateError(const QString& label, const QString& date) {
    const QString text = date.trimmed();
    if (text.isEmpty()) return QStringLiteral("请填写") + label;
    if (shapedAsDate(text)) {
        const QDate parsed = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // Writing the parsed date back and comparing ensures the text is a real day in exactly
        // this form. 2024-02-30 fails here and falls through to the format message.
        if (parsed.isValid() && parsed.toString(QStringLiteral("yyyy-MM-dd")) == text) {
            const QString today = Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd"));
            // Comparing texts equals comparing dates because both are zero-padded with the year
            // first: "2024-09-30" sorts before "2024-10-01". Today itself is accepted.
            if (text > today) return label + QStringLiteral("不能晚于今天");
            return std::nullopt;
        }
    }
    return label + QStringLiteral("格式应为 yyyy-MM-dd");
}

std::optional<QString> acctInvoiceFormError(const QString& amount, const QString& date,
                                            const QString& direction, const QString& no,
                                            const QString& partner, const QString& tax) {
    const QString number = no.trimmed();
    if (number.isEmpty()) return QStringLiteral("请填写发票号码");
    if (number.size() > 50) return QStringLiteral("发票号码不能超过 50 字");
    const QString side = direction.trimmed();
    // A blank direction passes, in line with acctInvoiceDirectionText, which shows it as issued.
    if (!side.isEmpty() && side != u"开票" && side != u"收票")
        return QStringLiteral("请选择发票方向（开票 / 收票）");
    if (auto error = acctLedgerDateError(QStringLiteral("开票日期"), date)) return error;
    const TypedNumber total = readTyped(amount.trimmed());
    if (!total.valid) return QStringLiteral("含税金额请填写数字");
    // The sign is tested before the limit so that an overlong negative gets this message.
    if (total.value <= Money()) return QStringLiteral("含税金额必须大于 0");
    if (overLimit(total)) return QStringLiteral("含税金额不能超过 1 亿元");
    const QString taxText = tax.trimmed();
    if (!taxText.isEmpty()) {
        const TypedNumber taxValue = readTyped(taxText);
        if (!taxValue.valid) return QStringLiteral("税额请填写数字");
        if (taxValue.value.isNegative()) return QStringLiteral("税额不能小于 0");
        // The huge flag needs its own test: with a total of 500, an overlong tax carries the
        // marker value 1, and 1 > 500 would let it through. A tax equal to the total is allowed,
        // as is 0.
        if (taxValue.huge || taxValue.value > total.value) return QStringLiteral("税额不能大于含税金额");
    }
    if (partner.trimmed().size() > 100) return QStringLiteral("往来方不能超过 100 字");
    return std::nullopt;
}

std::optional<QString> acctTaxPaymentFormError(const QString& amount, const QString& date,
                                               const QString& no, const QString& period,
                                               const QString& taxType) {
    const QString type = taxType.trimmed();
    if (type.isEmpty()) return QStringLiteral("请填写税种");
    if (type.size() > 50) return QStringLiteral("税种不能超过 50 字");
    // Unlike the invoice number, the certificate number may be left blank.
    if (no.trimmed().size() > 50) return QStringLiteral("凭证号不能超过 50 字");
    if (auto error = acctLedgerDateError(QStringLiteral("缴款日期"), date)) return error;
    const TypedNumber total = readTyped(amount.trimmed());
    if (!total.valid) return QStringLiteral("金额请填写数字");
    if (total.value <= Money()) return QStringLiteral("金额必须大于 0");
    if (overLimit(total)) return QStringLiteral("金额不能超过 1 亿元");
    const QString month = period.trimmed();
    if (!month.isEmpty()) {
        // Months run from 01 to 12, so 2024-13 and 2024-00 are refused. The period is not compared
        // with the payment date.
        static const QRegularExpression re(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])$"));
        if (!re.match(month).hasMatch()) return QStringLiteral("所属期格式应为 yyyy-MM");
    }
    return std::nullopt;
}

QString acctPeriodOfDate(const QString& date) {
    const QString text = date.trimmed();
    return shapedAsDate(text) ? text.left(7) : QString();
}

QString acctInvoiceDirectionText(const QString& direction) {
    return direction.trimmed() == u"收票" ? QStringLiteral("收票（进项）") : QStringLiteral("开票（销项）");
}

QString acctDuplicateInvoiceConfirmText(const QString& amount, const QString& date) {
    return QStringLiteral("同一发票号已经登记过（日期 ") + date + QStringLiteral("，金额 ¥") + amount +
           QStringLiteral("）。重复登记会让「已开票金额」被算两次，请先核对是否同一张发票。确认仍然登记吗？");
}

QString acctClosedPeriodConfirmText(const QString& period, bool isInvoice) {
    return period + QStringLiteral(" 已经结账：") +
           (isInvoice ? QStringLiteral("这张发票") : QStringLiteral("这张完税凭证")) +
           QStringLiteral(" 只会进入台账（台账属辅助账簿），不会修改已记账凭证、账簿与已出的报表口径；"
                          "如果本期申报还需要用它核对，请以台账为准手工调整。确认仍然登记吗？");
}

const QStringList& taxPaymentTypes() {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const QStringList names = [] {
        QStringList list;
        for (const TaxType& type : kTaxTypes) list.append(QString::fromUtf16(type.name));
        return list;
    }();
    return names;
}

QString taxPaymentTypeDeadline(const QString& taxType) {
    const TaxType* type = taxTypeOf(taxType);
    return type ? QString::fromUtf16(type->deadline) : QString();
}

QString taxPaymentTypeNote(const QString& taxType) {
    const TaxType* type = taxTypeOf(taxType);
    return type ? QString::fromUtf16(type->note) : QString();
}

QHash<QString, QString> acctInvoiceNosOf(const Json& rows) {
    QHash<QString, QString> numbers;
    if (!rows.is_array()) return numbers;
    for (const Json& row : rows) {
        // Skipping voided rows leaves their numbers out of the map, so a voided invoice does not
        // count as a duplicate.
        if (!row.is_object() || acctRowVoided(row)) continue;
        const QString no = json::text(json::member(row, "no")).trimmed();
        if (no.isEmpty()) continue;
        const Json& amount = json::member(row, "amount");
        // Lookups must trim and upper-case the number too: "ab12" is stored under "AB12". A null
        // amount is written as 0, giving for example "2024-03-05|0".
        numbers.insert(no.toUpper(), json::text(json::member(row, "date")) + u'|' +
                                         (amount.is_null() ? QStringLiteral("0") : json::text(amount)));
    }
    return numbers;
}

// The phone is taken by value so that the coroutine keeps its own copy while suspended. The
// request names no year or month.
QCoro::Task<QHash<QString, QString>> acctFetchInvoiceNos(qint64 ledgerId, QString phone) {
    const AcctResult result = co_await AcctService::rawGet(
        QStringLiteral("/mosstally/api/acct/invoices"),
        {{QStringLiteral("phone"), phone}, {QStringLiteral("ledger_id"), QString::number(ledgerId)}});
    if (!result.success()) co_return QHash<QString, QString>();
    co_return acctInvoiceNosOf(result.list());
}

QHash<QString, bool> acctClosedPeriodsOf(const Json& rows, int year) {
    QHash<QString, bool> closed;
    if (!rows.is_array()) return closed;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        const Json& month = json::member(row, "month");
        if (!month.is_number()) continue;
        const double number = month.get<double>();
        // This must precede the cast below, since converting a NaN or an out-of-range double to an
        // integer is undefined. It does not limit the value to 1 through 12.
        if (!std::isfinite(number) || std::fabs(number) > 1e6) continue;
        // Year 2024 with month 3 gives "2024-03", the same form acctPeriodOfDate returns, so its
        // result can serve as the key.
        const QString key =
            QStringLiteral("%1-%2").arg(year).arg(qint64(std::trunc(number)), 2, 10, QLatin1Char('0'));
        // Months that are not closed are stored as false, so look at the value and not merely at
        // whether the key exists.
        closed.insert(key, json::text(json::member(row, "status")).trimmed().toUpper() == u"CLOSED");
    }
    return closed;
}

QCoro::Task<QHash<QString, bool>> acctFetchClosedPeriods(qint64 ledgerId, QString phone, int year) {
    const AcctResult result = co_await AcctService::periods(phone, ledgerId, year);
    if (!result.success()) co_return QHash<QString, bool>();
    // The year must be the one requested, because the keys take it from here and not from the
    // rows.
    co_return acctClosedPeriodsOf(result.list(), year);
}
