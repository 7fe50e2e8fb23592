/*
 * Answers which subjects may stand opposite a given one, from the service's pairings or, where
 * those lack a code, from a built-in table. AcctPairingStore holds the loaded pairings of one user
 * and ledger in static state; ensureLoaded fills it and clear empties it when the session ends.
 * The label functions turn a subject's partner codes into texts for one side, split into partners
 * whose direction suits that side and the reversed ones. acctPairingAllows judges a concrete pair
 * by walking both subjects up the chart.
 */
#include "core/acct/subjects/acct_subject_pairing.h"

#include "base/test_reset.h"
#include "core/acct/acct_service.h"
#include "core/acct/subjects/acct_subject_chart_wire.h"
#include "core/acct/subjects/acct_subject_pairing_wire.h"

#include <QPromise>

namespace {

// Plain character pointers let the table be a compile-time constant; acctBuiltInPairings converts
// it once. Which side the debit and credit lists describe differs between rows, see
// builtInRowByOwnSide.
struct PairingText {
    const char* code;
    const char* debit;
    const char* credit;
    const char* reason;
};

// Partner lists as written in the accounting rules; "a–b" is the run of codes from a to b.
constexpr PairingText kTable[] = {
    {"101", "102, 10301–10304, 121, 131, 141, 151, 154, 161, 211, 212, 213, 401, 502, 503, 504, 521, 111",
     "102, 10301–10304, 111, 201, 211, 301, 501, 511, 153",
     "现金借方＝收到现金（来源：收入/借款/业主投入/提现/"
     "收回欠款）；贷方＝付出现金（去向：进货、买设备、付费、还欠款、交税）"},
    {"102", "101, 10301–10304, 121, 131, 141, 151, 154, 161, 211, 212, 213, 401, 502, 503, 504, 521, 111",
     "101, 10301–10304, 111, 201, 211, 301, 501, 511, 153",
     "银行存款借方＝款项存入（收入/借款/业主投入/收回欠款/"
     "现金存现）；贷方＝款项付出（进货、设备、费用、还款、交税）"},
    {"10301",
     "101, 102, 10302, 10303, 10304, 121, 131, 141, 151, 154, 161, 211, 212, 213, 401, 502, 503, 504, 521, "
     "111",
     "101, 102, 10302, 10303, 10304, 111, 201, 211, 301, 501, 511, 153",
     "微信商户借方＝款项收到（销售收款/借款/业主投入/"
     "提现转入）；贷方＝款项付出（采购、设备、费用、还款、交税、提现）"},
    {"10302",
     "101, 102, 10301, 10303, 10304, 121, 131, 141, 151, 154, 161, 211, 212, 213, 401, 502, 503, 504, 521, "
     "111",
     "101, 102, 10301, 10303, 10304, 111, 201, 211, 301, 501, 511, 153",
     "支付宝商户借方＝款项收到（销售收款/借款/业主投入/"
     "提现转入）；贷方＝款项付出（采购、设备、费用、还款、交税、提现）"},
    {"10303",
     "101, 102, 10301, 10302, 10304, 121, 131, 141, 151, 154, 161, 211, 212, 213, 401, 502, 503, 504, 521, "
     "111",
     "101, 102, 10301, 10302, 10304, 111, 201, 211, 301, 501, 511, 153",
     "微信个人账户借方＝款项收到（销售收款/借款/业主投入/"
     "提现转入）；贷方＝款项付出（采购、设备、费用、还款、交税、提现）"},
    {"10304",
     "101, 102, 10301, 10302, 10303, 121, 131, 141, 151, 154, 161, 211, 212, 213, 401, 502, 503, 504, 521, "
     "111",
     "101, 102, 10301, 10302, 10303, 111, 201, 211, 301, 501, 511, 153",
     "支付宝个人账户借方＝款项收到（销售收款/借款/业主投入/"
     "提现转入）；贷方＝款项付出（采购、设备、费用、还款、交税、提现）"},
    {"111", "101, 102, 10301–10304, 504, 511", "501, 101, 102, 10301–10304, 504, 213",
     "应收款项借方＝赊销/垫付形成债权（对营业收入）；贷方＝收回款项或核销"},
    {"121", "502, 504, 401, 141, 213", "101, 102, 10301–10304, 211, 301, 401, 154",
     "存货借方＝购入/完工入库（来源：现金、银行、欠供应商、业主投入）；贷方＝发出结转成本或领用"},
    {"131", "401, 502, 503, 504, 521", "101, 102, 10301–10304, 211, 301",
     "待摊费用借方＝发生待摊支出（来源：现金/银行/欠款）；贷方＝按期摊销计入成本费用"},
    {"141", "101, 102, 10301–10304, 121, 151, 161, 504", "101, 102, 10301–10304, 121, 151, 161, 504, 511",
     "待处理财产损失借方＝盘亏或损失发生；贷方＝盘盈或经批准转销（转入费用/营业外收支）"},
    {"151", "153, 152, 101, 102, 10301–10304, 154", "101, 102, 10301–10304, 154, 211, 301",
     "固定资产借方＝购入/在建完工转入；贷方＝处置转出（对应固定资产清理）"},
    {"152", "401, 502, 503, 504, 521", "153, 151",
     "累计折旧借方＝计提折旧（计入成本费用）；贷方＝固定资产处置时转出"},
    {"153", "151, 152, 101, 102, 10301–10304, 504", "151, 101, 102, 10301–10304, 504, 511",
     "固定资产清理借方＝转入清理的资产净值与清理费用；贷方＝清理收入与净收益转出"},
    {"154", "151, 141, 504", "101, 102, 10301–10304, 211, 301, 121",
     "在建工程借方＝工程发生的支出；贷方＝完工转入固定资产或转出损失"},
    {"161", "504, 521, 153, 141", "101, 102, 10301–10304, 211, 301",
     "无形资产借方＝购入/取得；贷方＝摊销或处置转出"},
    {"201", "101, 102, 10301–10304", "101, 102, 10301–10304, 121, 131, 151, 154, 161, 504",
     "借入款项贷方＝借入资金或物资；借方＝归还借款"},
    {"211", "101, 102, 10301–10304, 121", "121, 131, 151, 154, 161, 401, 502, 503, 504, 521",
     "应付款项贷方＝赊购货物/接受服务形成欠款；借方＝支付欠款"},
    {"212", "101, 102, 10301–10304", "401, 504", "应付工资贷方＝计提工资（计入成本费用）；借方＝发放工资"},
    {"213", "101, 102, 10301–10304", "503, 521, 311, 504",
     "应交税金贷方＝计提应交税金（营业税金/所得税）；借方＝实际缴纳"},
    {"301", "101, 102, 10301–10304, 121, 151, 154, 161, 211", "101, 102, 10301–10304, 121, 151, 161, 154",
     "业主投资贷方＝业主投入资产或资金；借方＝业主收回投资（减少）"},
    {"311", "312, 213", "501, 502, 503, 504, 511, 521",
     "本年应税所得贷方＝年度损益结转（收入减成本费用后的应税所得）；借方＝结转至留存利润"},
    {"312", "311, 301", "311, 301", "留存利润贷方＝由本年应税所得结转；借方＝向业主分配或弥补亏损"},
    {"401", "121", "101, 102, 10301–10304, 121, 131, 152, 211, 212",
     "生产成本借方＝归集材料/人工/其他直接费用；贷方＝完工产品转入存货"},
    {"501", "101, 102, 10301–10304, 111, 311", "101, 102, 10301–10304, 111",
     "营业收入贷方＝确认收入（收现或赊销）；借方＝销售退回或月末结转损益"},
    {"502", "121, 311", "121", "营业成本借方＝结转已售存货成本；贷方＝退货冲回或月末结转损益"},
    {"503", "213, 311", "213", "营业税金借方＝计提应缴税金；贷方＝月末结转损益"},
    {"504", "311", "101, 102, 10301–10304, 111, 121, 131, 141, 152, 161, 211, 212, 213, 401",
     "营业费用借方＝发生房租、水电、工资等经营费用；贷方＝月末结转损益"},
    {"511", "311, 101, 102, 10301–10304, 141, 153, 161", "101, 102, 10301–10304, 141, 153, 161",
     "营业外收支贷方＝盘盈、处置收益等；借方＝盘亏、损失或结转损益"},
    {"521", "311", "101, 102, 10301–10304, 131, 152, 161, 211, 213",
     "税后列支费用借方＝发生不得税前扣除的支出；贷方＝月末结转损益"},
    {"01", "02, 03, 06, 10, 11, 21, 32", "02, 10, 11, 21, 31",
     "现金及存款借方＝收款（收入/借入/业主投入/收回欠款）；贷方＝付款（进货、买资产、付费、还款）"},
    {"0701", "01, 0702, 0703, 0704, 02, 03, 06, 10, 11, 21, 32", "01, 0702, 0703, 0704, 02, 10, 11, 21, 31",
     "微信商户借方＝款项收到；贷方＝款项付出（与现金及存款同性质）"},
    {"0702", "01, 0701, 0703, 0704, 02, 03, 06, 10, 11, 21, 32", "01, 0701, 0703, 0704, 02, 10, 11, 21, 31",
     "支付宝商户借方＝款项收到；贷方＝款项付出（与现金及存款同性质）"},
    {"0703", "01, 0701, 0702, 0704, 02, 03, 06, 10, 11, 21, 32", "01, 0701, 0702, 0704, 02, 10, 11, 21, 31",
     "微信个人账户借方＝款项收到；贷方＝款项付出（与现金及存款同性质）"},
    {"0704", "01, 0701, 0702, 0703, 02, 03, 06, 10, 11, 21, 32", "01, 0701, 0702, 0703, 02, 10, 11, 21, 31",
     "支付宝个人账户借方＝款项收到；贷方＝款项付出（与现金及存款同性质）"},
    {"02", "01, 0701–0704, 31", "01, 0701–0704, 31, 32", "应收款项借方＝赊销形成债权；贷方＝收回款项"},
    {"03", "32", "01, 0701–0704, 10, 21", "存货借方＝购进存货；贷方＝发出结转营业费用"},
    {"06", "32", "01, 0701–0704, 10, 21", "长期资产借方＝购置设备等；贷方＝处置转出或摊销"},
    {"10", "01, 0701–0704", "03, 06, 32", "应付款项贷方＝赊购形成欠款；借方＝支付欠款"},
    {"11", "01, 0701–0704", "22, 32", "应交税金贷方＝计提应交税金；借方＝实际缴纳"},
    {"21", "01, 0701–0704, 03, 06", "01, 0701–0704, 02", "业主资金贷方＝业主投入；借方＝业主收回"},
    {"22", "21", "11, 32", "本年应税所得贷方＝年度经营成果结转；借方＝结转留存或弥补亏损"},
    {"31", "01, 0701–0704, 02, 22", "01, 0701–0704, 02", "营业收入贷方＝确认收入；借方＝退回或月末结转"},
    {"32", "22", "01, 0701–0704, 03, 06, 10, 11, 21", "营业费用借方＝发生经营支出；贷方＝月末结转"},
};

// "a, b–c, d" written out: a run keeps the width of its first code ("0701–0704").
QStringList expandCodes(const char* text) {
    QStringList out;
    for (const QString& part : QString::fromUtf8(text).split(u',')) {
        const QString token = part.trimmed();
        // The run sign is the en dash, not the ASCII hyphen; a token with a hyphen would be kept
        // as one literal code.
        const qsizetype dash = token.indexOf(u'–');
        if (dash < 0) {
            out.append(token);
            continue;
        }
        const QString first = token.left(dash);
        const int from = first.toInt();
        const int to = token.mid(dash + 1).toInt();
        // "0701–0704" is counted from 701 to 704 and padded to the 4 characters of its first code,
        // giving 0701, 0702, 0703 and 0704. Without the padding the leading zero would be lost and
        // no lookup would match.
        for (int n = from; n <= to; ++n)
            out.append(QStringLiteral("%1").arg(n, int(first.size()), 10, QLatin1Char('0')));
    }
    return out;
}

const QHash<QString, AcctSubjectPairing>& builtInByCode() {
    // Built on first use from the ordered rows and kept for the life of the program, so iterators
    // and references into it stay valid.
    static const QHash<QString, AcctSubjectPairing> byCode = [] {
        QHash<QString, AcctSubjectPairing> map;
        for (const AcctBuiltInPairing& row : acctBuiltInPairings()) map.insert(row.code, row.pairing);
        return map;
    }();
    return byCode;
}

// A partner list of a reply: a JSON list or a comma text; trimmed, empty ones dropped.
QStringList partnersOf(const Json& value) {
    QStringList out;
    const auto add = [&out](const QString& code) {
        const QString trimmed = code.trimmed();
        if (!trimmed.isEmpty()) out.append(trimmed);
    };
    // A value that is neither a list nor a text gives an empty list, which later counts as no
    // restriction.
    if (value.is_array()) {
        for (const Json& element : value) add(json::text(element));
    } else if (value.is_string()) {
        for (const QString& part : json::text(value).split(u',')) add(part);
    }
    return out;
}

// Normalised so that " debit " compares equal to "DEBIT".
QString upperDirection(const AcctChartSubject& subject) {
    return subject.direction.trimmed().toUpper();
}

bool isActiveLeaf(const AcctChartSubject& subject) {
    return subject.isLeaf && subject.isActive;
}

// Matches the codeAsLoaded field exactly and without trimming, unlike codeAndParents, which
// compares the code field.
const AcctChartSubject* subjectOfCode(const AcctChartSubjects& subjects, const QString& code) {
    for (const AcctChartSubject& subject : subjects) {
        if (subject.codeAsLoaded == code) return &subject;
    }
    return nullptr;
}

// Any side other than "credit" counts as debit, as in acctPartnerCodes.
QString sideDirection(const QString& side) {
    return side == u"credit" ? QStringLiteral("CREDIT") : QStringLiteral("DEBIT");
}

// The active leaf partners of the code; `matching` keeps those whose direction suits the side
// (an unknown direction suits both), otherwise those with the other known direction.
QStringList partnerLabels(const AcctChartSubjects& subjects, const QStringList& codes, const QString& side,
                          bool matching) {
    const QString wanted = sideDirection(side);
    QStringList labels;
    for (const QString& code : codes) {
        const AcctChartSubject* subject = subjectOfCode(subjects, code);
        // Codes that the chart lacks, that are disabled or that have children are dropped from
        // both the matching and the reversed list.
        if (!subject || !isActiveLeaf(*subject)) continue;
        const QString direction = upperDirection(*subject);
        const bool known = direction == u"DEBIT" || direction == u"CREDIT";
        const bool matches = !known || direction == wanted;
        // For one side a usable partner lands in exactly one of the two lists. With side "credit",
        // a CREDIT partner or one of unknown direction is matching, while a DEBIT partner is
        // reversed.
        if (matching ? matches : (known && !matches)) labels.append((code + u' ' + subject->name).trimmed());
    }
    return labels;
}

}  // namespace

// Keeps the order of the table, which the hash made from it in builtInByCode does not.
const QList<AcctBuiltInPairing>& acctBuiltInPairings() {
    static const QList<AcctBuiltInPairing> rows = [] {
        QList<AcctBuiltInPairing> out;
        for (const PairingText& row : kTable) {
            out.append({QString::fromLatin1(row.code),
                        {expandCodes(row.debit), expandCodes(row.credit), QString::fromUtf8(row.reason)}});
        }
        return out;
    }();
    return rows;
}

// Loaded or edited pairings by trimmed code; find looks here before the built-in rows.
QHash<QString, AcctSubjectPairing> AcctPairingStore::server_;
// Key of the last load that succeeded, empty if there is none. It is either empty or equal to
// ownerKey_.
QString AcctPairingStore::loadedKey_;
// Key of the user and ledger that server_ belongs to, set before the reply arrives, so it also
// stands after a failed load.
QString AcctPairingStore::ownerKey_;
bool AcctPairingStore::loading_ = false;
// Raised by clear, so that a load can tell on its return whether its session is still the current
// one.
quint64 AcctPairingStore::generation_ = 0;
// Finishes when the latest started load is done; loaded waits on it.
QFuture<void> AcctPairingStore::running_;

// Loads the pairings once per user and ledger. The arguments are taken by value because the
// coroutine still needs them after it has been suspended. While a load is running the call returns
// at once without waiting; whoever needs the outcome awaits loaded.
QCoro::Task<> AcctPairingStore::ensureLoaded(QString phone, qint64 ledgerId) {
    const QString key = phone + u'#' + QString::number(ledgerId);
    if (loading_ || key == loadedKey_) co_return;
    // Another ledger's (or user's) pairings must not drive this one's hints, not even while it
    // loads or after its load fails.
    if (key != ownerKey_) {
        server_.clear();
        loadedKey_.clear();
        ownerKey_ = key;
    }
    // Set before the first suspension, so a second call made during the request does not start
    // another one.
    loading_ = true;
    const quint64 generation = generation_;
    QPromise<void> promise;
    promise.start();
    running_ = promise.future();
    const AcctResult result = co_await AcctService::subjectPairings(phone, ledgerId);
    // If clear ran meanwhile, the reply is dropped and loading_ is left alone too, since clear has
    // reset it and a newer load may have set it again.
    if (generation == generation_) {
        // On failure loadedKey_ stays empty, so the next ensureLoaded tries again and lookups use
        // the built-in rows for codes not in server_.
        if (result.success()) {
            replaceAll(acctSubjectPairingsOf(result.list()));
            loadedKey_ = key;
        }
        loading_ = false;
    }
    // Runs after success, failure and a dropped reply alike; otherwise a coroutine waiting in
    // loaded would not resume.
    promise.finish();
}

QCoro::Task<> AcctPairingStore::loaded() {
    if (!loading_) co_return;
    // Works on its own copy, because a clear followed by a new load can assign running_ while this
    // one is still waiting.
    QFuture<void> running = running_;
    co_await running;
}

QHash<QString, AcctSubjectPairing> acctSubjectPairingsOf(const Json& list) {
    QHash<QString, AcctSubjectPairing> pairings;
    if (!list.is_array()) return pairings;
    for (const Json& row : list) {
        if (!row.is_object()) continue;
        const QString code = json::text(row, "code").trimmed();
        // Rows without a code cannot be looked up and are skipped. If a code comes twice, the
        // later row replaces the earlier one.
        if (code.isEmpty()) continue;
        // A row with two empty lists is still stored, and it then hides the built-in row of that
        // code.
        pairings.insert(code, {partnersOf(json::member(row, "debit_partners")),
                               partnersOf(json::member(row, "credit_partners")), json::text(row, "reason")});
    }
    return pairings;
}

// Replaces the whole map but leaves the keys alone, which is why ensureLoaded sets loadedKey_
// itself.
void AcctPairingStore::replaceAll(QHash<QString, AcctSubjectPairing> pairings) {
    server_ = std::move(pairings);
}

std::optional<AcctSubjectPairing> AcctPairingStore::lookup(const QString& code) {
    const std::optional<Found> found = find(code);
    if (!found) return std::nullopt;
    return found->pairing;
}

// The first source that has the code supplies the entire pairing; the two are not merged, so an
// empty loaded list does not fall back to the built-in one. The flag records the source, because
// pairingEndAllows reads some built-in rows differently from loaded ones.
std::optional<AcctPairingStore::Found> AcctPairingStore::find(const QString& code) {
    const QString trimmed = code.trimmed();
    if (const auto it = server_.constFind(trimmed); it != server_.constEnd()) return Found{*it, false};
    if (const auto it = builtInByCode().constFind(trimmed); it != builtInByCode().constEnd())
        return Found{*it, true};
    return std::nullopt;
}

// Changes only the local map, and from then on the entry takes precedence over a built-in row. The
// lists are stored as given, so codes should arrive trimmed.
void AcctPairingStore::put(const QString& code, QStringList debitPartners, QStringList creditPartners) {
    server_.insert(code.trimmed(), {std::move(debitPartners), std::move(creditPartners), QString()});
}

// Emptying both keys makes the next ensureLoaded fetch again, even for the same user and ledger.
void AcctPairingStore::clear() {
    server_.clear();
    loadedKey_.clear();
    ownerKey_.clear();
    // A load on its way belongs to the session that ended: its reply is dropped.
    ++generation_;
    loading_ = false;
}

void AcctPairingStore::resetForTesting() {
    clear();
}

MOSS_TEST_RESET(AcctPairingStore::resetForTesting)

QStringList acctPartnerCodes(const QString& code, const QString& side) {
    const std::optional<AcctSubjectPairing> pairing = AcctPairingStore::lookup(code);
    // No pairing and an empty partner list look the same to the callers.
    if (!pairing) return {};
    return side == u"credit" ? pairing->creditPartners : pairing->debitPartners;
}

// Without partner codes every active leaf of the side is offered. If there are codes but none is
// usable, the result stays empty instead of widening to the whole side.
QStringList acctPartnerSubjectLabels(const AcctChartSubjects& subjects, const QString& code,
                                     const QString& side) {
    const QStringList codes = acctPartnerCodes(code, side);
    if (codes.isEmpty()) return acctSideSubjectLabels(subjects, side);
    return partnerLabels(subjects, codes, side, true);
}

QStringList acctReversedPartnerSubjectLabels(const AcctChartSubjects& subjects, const QString& code,
                                             const QString& side) {
    const QStringList codes = acctPartnerCodes(code, side);
    // No fallback here: acctPartnerSubjectLabels then already offers the whole side, and that list
    // has only subjects whose direction suits it.
    if (codes.isEmpty()) return {};
    // For 121 on "credit" the built-in row names 101 and 211 among others; if the chart marks 101
    // DEBIT and 211 CREDIT, 101 appears here and 211 among the matching labels.
    return partnerLabels(subjects, codes, side, false);
}

QStringList acctSideSubjectLabels(const AcctChartSubjects& subjects, const QString& side) {
    QStringList labels;
    const QString wanted = sideDirection(side);
    for (const AcctChartSubject& subject : subjects) {
        if (!isActiveLeaf(subject)) continue;
        // Stricter than partnerLabels: a subject whose direction is unknown appears on neither
        // side.
        if (upperDirection(subject) == wanted)
            labels.append((subject.codeAsLoaded + u' ' + subject.name).trimmed());
    }
    return labels;
}

// The JSON forms parse the rows on each call and then follow the same rules as the typed forms.
QStringList acctPartnerSubjectLabels(const Json& subjects, const QString& code, const QString& side) {
    return acctPartnerSubjectLabels(acctChartSubjectsOf(subjects), code, side);
}

QStringList acctReversedPartnerSubjectLabels(const Json& subjects, const QString& code, const QString& side) {
    return acctReversedPartnerSubjectLabels(acctChartSubjectsOf(subjects), code, side);
}

QStringList acctSideSubjectLabels(const Json& subjects, const QString& side) {
    return acctSideSubjectLabels(acctChartSubjectsOf(subjects), side);
}

namespace {

// The built-in rows that list, under "debit", the partners of the subject's own debit and, under
// "credit", those of its own credit (see acctPairingAllows).
bool builtInRowByOwnSide(const QString& code) {
    // Compare two rows: 211 lists 101 under "debit" because debiting 211 pays a debt from cash,
    // while 121 lists 502 under "debit" because 502 is debited when 121 is credited. A code
    // missing here or added wrongly would have its two lists swapped in the check.
    static const QStringList kCodes{QStringLiteral("201"), QStringLiteral("211"), QStringLiteral("212"),
                                    QStringLiteral("213"), QStringLiteral("301"), QStringLiteral("311"),
                                    QStringLiteral("312"), QStringLiteral("501"), QStringLiteral("511"),
                                    QStringLiteral("10"),  QStringLiteral("11"),  QStringLiteral("21"),
                                    QStringLiteral("22"),  QStringLiteral("31")};
    return kCodes.contains(code);
}

// The trimmed code and its parents up the chart, nearest first; a loop or a missing parent ends it.
QStringList codeAndParents(const AcctChartSubjects& subjects, const QString& code) {
    constexpr int kMaxDepth = 8;
    QStringList chain;
    QString current = code.trimmed();
    // The contains test stops a loop of parents, and the depth limit bounds the chain at eight
    // codes.
    while (!current.isEmpty() && !chain.contains(current) && chain.size() < kMaxDepth) {
        chain.append(current);
        QString parent;
        // The parent comes from the chart's parentCode, not from the digits. With parents set
        // accordingly, 1010101 gives 1010101, 10101, 101.
        for (const AcctChartSubject& subject : subjects)
            if (subject.code == current) {
                parent = subject.parentCode.trimmed();
                break;
            }
        current = parent;
    }
    return chain;
}

// Whether `code` entered on `side` may stand opposite `other` by its own pairing (or its nearest
// parent's); true when it has none or that list is empty.
bool pairingEndAllows(const AcctChartSubjects& subjects, const QString& code, const QString& side,
                      const QString& other) {
    // The nearest code with a pairing decides alone; parents above it are not asked, even if their
    // lists would allow the pair.
    for (const QString& link : codeAndParents(subjects, code)) {
        const std::optional<AcctPairingStore::Found> found = AcctPairingStore::find(link);
        if (!found) continue;
        const bool ownSide = found->builtIn && builtInRowByOwnSide(link);
        // An own-side row is read under the side being entered, any other row under the opposite
        // side. So 211 on credit reads its credit list and finds 121, and 121 on debit also reads
        // its credit list and finds 211.
        const bool debitList = ownSide ? side == u"debit" : side != u"debit";
        const QStringList& partners =
            debitList ? found->pairing.debitPartners : found->pairing.creditPartners;
        if (partners.isEmpty()) return true;
        // A parent in the list covers its children: 10101 is accepted where 101 is listed,
        // provided the chart names 101 as its parent.
        for (const QString& candidate : codeAndParents(subjects, other))
            if (partners.contains(candidate)) return true;
        return false;
    }
    return true;
}

}  // namespace

// One consenting end is enough, so a pair is refused only if both ends have a non-empty list
// without the other. By the built-in rows, 121 on debit does not list 502, but 502 on credit lists
// 121, so the pair passes. 101 on debit against 311 on credit is refused, since neither names the
// other.
bool acctPairingAllows(const AcctChartSubjects& subjects, const QString& code, const QString& side,
                       const QString& other) {
    const QString otherSide = side == u"debit" ? QStringLiteral("credit") : QStringLiteral("debit");
    return pairingEndAllows(subjects, code, side, other) ||
           pairingEndAllows(subjects, other, otherSide, code);
}
