/*
 * Turns the service's JSON lists of invoices and tax payments into entries, and derives from them
 * the rows, filter options, totals and hints of the register screen. The functions at the top keep
 * no state; the controller holds tab, period, filters and two lists, the period's whole list that
 * feeds the filter options and the filtered one in the model. A load fetches both, drops filter
 * values the period no longer offers, then fills in closed periods and known invoice numbers.
 * Since every request suspends, the controller checks after each wait that it still exists, and
 * list requests also check that no newer one has started.
 */
#include "core/acct/registers/acct_invoice_tax.h"
#include "core/acct/registers/acct_invoice_tax_wire.h"

#include "core/acct/registers/acct_document_void_wire.h"
#include "core/acct/registers/acct_invoice_draft_wire.h"

#include "base/clock.h"
#include "base/life_guard.h"
#include "base/money.h"
#include "core/acct/registers/acct_document_void.h"
#include "core/acct/registers/acct_invoice_tax_form.h"
#include "core/acct/subjects/acct_opening_check.h"

#include <QSet>
#include <algorithm>

// Stands in for an empty field in the filter options. The filter query compares against this same
// text to recognise a choice of "not filled in", so both sides have to use this constant.
const QString kAcctUnfilled = QStringLiteral("（未填写）");

namespace {

// Sent as the filter value when the user picks the unfilled option for tax type or partner, in
// place of the label shown on screen.
const QString kBlankQuery = QStringLiteral("__blank__");
// The two values a void-state filter holds. They are internal: the user sees
// acctLedgerFilterOptionText, and the query turns them into voided=false or voided=true.
const QString kValid = QStringLiteral("valid");
const QString kVoided = QStringLiteral("voided");

QString textOrBlank(const QString& text) {
    const QString value = text.trimmed();
    return value.isEmpty() ? kAcctUnfilled : value;
}

// An entry without a direction counts as issued. Options, totals and row lines all read the
// direction through here, so they agree on such an entry.
QString rawDirection(const AcctLedgerEntry& entry) {
    const QString value = entry.direction.trimmed();
    return value.isEmpty() ? QStringLiteral("开票") : value;
}

// Keeps the first ten characters, so voidings on one day share one option: "2024-05-03 10:20:00"
// gives "2024-05-03".
QString voidDate(const AcctLedgerEntry& entry) {
    const QString value = entry.voidedAt.trimmed();
    return value.isEmpty() ? kAcctUnfilled : value.left(10);
}

// A positive integer read from a JSON number; none otherwise.
std::optional<qint64> positiveId(const Json& value) {
    // A number written as a JSON string, such as "12", is refused as well.
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // Written as a negated comparison so that NaN is refused too. The upper bound lies below 2^53,
    // where a double still holds each whole number exactly; a fraction is cut off, so 1.9 gives 1.
    if (!(number >= 1) || number > 9.0e15) return std::nullopt;
    return qint64(number);
}

}  // namespace

// Anything but an object gives a default entry. Texts are kept as received, spaces included, so
// the functions that compare or show them trim for themselves; a date that does not parse becomes
// an invalid QDate.
AcctLedgerEntry acctLedgerEntryOf(const Json& entry) {
    AcctLedgerEntry out;
    if (!entry.is_object()) return out;
    out.id = positiveId(json::member(entry, "id"));
    out.attachmentId = positiveId(json::member(entry, "attachment_id"));
    out.date = QDate::fromString(json::text(entry, "date").trimmed(), Qt::ISODate);
    out.no = json::text(entry, "no");
    out.amount = Money::fromJson(json::member(entry, "amount"));
    out.tax = Money::fromJson(json::member(entry, "tax"));
    out.direction = json::text(entry, "direction");
    out.partner = json::text(entry, "partner");
    out.taxType = json::text(entry, "tax_type");
    out.period = json::text(entry, "period");
    out.voided = acctRowVoided(entry);
    out.voidReason = json::text(entry, "void_reason");
    out.voidedAt = json::text(entry, "voided_at");
    return out;
}

// Elements that are not objects are dropped rather than turned into blank rows; a value that is
// not an array gives an empty list.
QList<AcctLedgerEntry> acctLedgerEntriesOf(const Json& list) {
    QList<AcctLedgerEntry> out;
    if (!list.is_array()) return out;
    for (const Json& entry : list)
        if (entry.is_object()) out.append(acctLedgerEntryOf(entry));
    return out;
}

// The switch has no default, so that a compiler can warn when a new filter field gets no label
// here.
QString acctLedgerFilterLabel(AcctLedgerFilterField field) {
    switch (field) {
        case AcctLedgerFilterField::direction:
            return QStringLiteral("方向");
        case AcctLedgerFilterField::partner:
            return QStringLiteral("往来方");
        case AcctLedgerFilterField::voidDate:
            return QStringLiteral("废弃时间");
        case AcctLedgerFilterField::voidState:
            return QStringLiteral("废弃状态");
        case AcctLedgerFilterField::taxType:
            return QStringLiteral("税种");
        case AcctLedgerFilterField::period:
            return QStringLiteral("所属期");
    }
    return QString();
}

// Void state applies to both tabs; of the other fields each belongs to just one.
// acctLedgerFilterQuery makes the same split, so a new field has to be added in both places.
bool acctLedgerFilterOnTab(AcctLedgerFilterField field, bool isInvoice) {
    switch (field) {
        case AcctLedgerFilterField::direction:
        case AcctLedgerFilterField::partner:
        case AcctLedgerFilterField::voidDate:
            return isInvoice;
        case AcctLedgerFilterField::taxType:
        case AcctLedgerFilterField::period:
            return !isInvoice;
        case AcctLedgerFilterField::voidState:
            return true;
    }
    return false;
}

// Filters store the raw option and this gives only its display text, so the result must not be put
// back into a filter.
QString acctLedgerFilterOptionText(AcctLedgerFilterField field, const QString& option) {
    if (field == AcctLedgerFilterField::direction) return acctInvoiceDirectionText(option);
    if (field == AcctLedgerFilterField::voidState)
        return option == kValid ? QStringLiteral("有效") : QStringLiteral("已废弃");
    return option;
}

// Builds the query from the current tab's fields alone: a value still set for a field of the other
// tab is not sent.
AcctQuery acctLedgerFilterQuery(const AcctLedgerFilters& filters, bool isInvoice) {
    // The filters are indexed by the enum's numeric value, so the enumerators have to stay in step
    // with the array's size.
    const auto value = [&filters](AcctLedgerFilterField field) { return filters[size_t(field)]; };
    const auto blankable = [](const QString& text) { return text == kAcctUnfilled ? kBlankQuery : text; };
    AcctQuery query;
    if (!isInvoice) {
        if (const auto v = value(AcctLedgerFilterField::taxType))
            query.append({QStringLiteral("tax_type"), blankable(*v)});
        if (const auto v = value(AcctLedgerFilterField::period)) query.append({QStringLiteral("period"), *v});
    } else {
        if (const auto v = value(AcctLedgerFilterField::direction))
            query.append({QStringLiteral("direction"), *v});
        if (const auto v = value(AcctLedgerFilterField::partner))
            query.append({QStringLiteral("partner"), blankable(*v)});
        if (const auto v = value(AcctLedgerFilterField::voidDate))
            query.append({QStringLiteral("void_date"), *v});
    }
    // Any value other than the two known ones adds no parameter, which leaves the list
    // unrestricted by void state.
    if (const auto v = value(AcctLedgerFilterField::voidState)) {
        if (*v == kValid) query.append({QStringLiteral("voided"), QStringLiteral("false")});
        if (*v == kVoided) query.append({QStringLiteral("voided"), QStringLiteral("true")});
    }
    return query;
}

// Collects one text per entry, then removes duplicates and sorts. Partners "B", " A ", "B" and ""
// give "A", "B", "（未填写）".
QStringList acctLedgerDistinctOptions(const QList<AcctLedgerEntry>& entries, AcctLedgerFilterField field) {
    // Both states are offered whatever the entries hold, which is why pruneFilters has no need to
    // look at this field.
    if (field == AcctLedgerFilterField::voidState) return {kValid, kVoided};
    QStringList texts;
    for (const AcctLedgerEntry& entry : entries) {
        switch (field) {
            case AcctLedgerFilterField::direction:
                texts << rawDirection(entry);
                break;
            case AcctLedgerFilterField::partner:
                texts << textOrBlank(entry.partner);
                break;
            case AcctLedgerFilterField::taxType:
                texts << textOrBlank(entry.taxType);
                break;
            case AcctLedgerFilterField::period:
                texts << textOrBlank(entry.period);
                break;
            case AcctLedgerFilterField::voidDate:
                // Entries still in force have no void date, so they add no option, not even the
                // unfilled one.
                if (entry.voided) texts << voidDate(entry);
                break;
            case AcctLedgerFilterField::voidState:
                break;
        }
    }
    QStringList out;
    QSet<QString> seen;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        // The comparison uses the trimmed text and respects case, so "abc" and "ABC" stay separate
        // options.
        if (trimmed.isEmpty() || seen.contains(trimmed)) continue;
        seen.insert(trimmed);
        out << trimmed;
    }
    // By UTF-16 code unit, so "（未填写）" (U+FF08) follows digits and CJK ideographs.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    });
    return out;
}

bool acctLedgerAnyFilter(const AcctLedgerFilters& filters) {
    return std::any_of(filters.begin(), filters.end(), [](const auto& v) { return v.has_value(); });
}

// Sums the entries in force and counts the voided ones. Issued 100, received 40 and one voided
// entry give three lines for an invoice total: "合计 开票 ¥100.00", "收票 ¥40.00" and "（已排除已废弃 1 条）".
// With a filter set, the first word is "小计".
QString acctLedgerTotalText(const QList<AcctLedgerEntry>& shown, bool anyFilter, bool isInvoice) {
    // Invoices issued and invoices received go opposite ways: each keeps its own sum.
    Money issued;
    Money received;
    int voided = 0;
    for (const AcctLedgerEntry& entry : shown) {
        // A voided entry is counted but never summed, whichever tab it is on.
        if (entry.voided) {
            ++voided;
            continue;
        }
        // Tax payments have no direction, so all of them go into the first sum, the only one
        // printed on their tab.
        Money& sum = isInvoice && rawDirection(entry) == u"收票" ? received : issued;
        if (entry.amount) {
            if (const std::optional<Money> next = sum.tryAdd(*entry.amount)) sum = *next;
        }
    }
    QString text = anyFilter ? QStringLiteral("小计") : QStringLiteral("合计");
    // Each figure of an invoice total on a line of its own: the bar beside the month is narrow.
    const QString gap = isInvoice ? QStringLiteral("\n") : QString();
    if (isInvoice)
        text += QStringLiteral(" 开票 ¥") + formatFixed(issued, 2) + gap + QStringLiteral("收票 ¥") +
                formatFixed(received, 2);
    else
        text += QStringLiteral(" ¥") + formatFixed(issued, 2);
    if (voided >= 1)
        text += gap + QStringLiteral("（已排除已废弃 ") + QString::number(voided) + QStringLiteral(" 条）");
    return text;
}

// Takes the whole list of the period, not the filtered one: five entries with two voided read "本期
// 5 条 · 已废弃 2 条", and an empty period gives no text.
QString acctLedgerFilterSummaryText(const QList<AcctLedgerEntry>& entries) {
    if (entries.isEmpty()) return QString();
    const auto voided =
        std::count_if(entries.begin(), entries.end(), [](const AcctLedgerEntry& e) { return e.voided; });
    QString text = QStringLiteral("本期 ") + QString::number(entries.size()) + QStringLiteral(" 条");
    if (voided >= 1) text += QStringLiteral(" · 已废弃 ") + QString::number(voided) + QStringLiteral(" 条");
    return text;
}

// Picks the reason for an empty list, the most specific that applies: a failed request first, then
// a period without entries, then the filters.
QString acctLedgerEmptyHintText(const QString& error, const AcctLedgerFilters& filters,
                                const QList<AcctLedgerEntry>& periodEntries) {
    if (!error.isEmpty()) return error;
    if (!acctLedgerAnyFilter(filters) || periodEntries.isEmpty())
        return QStringLiteral("本期暂无记录（可切换年月查看往期）");
    bool othersSet = false;
    // Looks for a set filter other than void state, since the next hint holds only when void state
    // is the sole restriction.
    for (int n = 0; n < kAcctLedgerFilterCount; ++n)
        if (n != int(AcctLedgerFilterField::voidState) && filters[size_t(n)]) othersSet = true;
    // The period has entries, yet asking for valid ones alone shows none, so the entries there are
    // voided ones.
    if (filters[size_t(AcctLedgerFilterField::voidState)] == kValid && !othersSet)
        return QStringLiteral("本期只有已废弃的记录（把「废弃状态」切回「全部」可查看留痕）");
    return QStringLiteral("当前筛选条件下没有记录（可点「重置」清空筛选）");
}

// A missing amount is shown as ¥0.00, the same as a real zero.
QString acctLedgerAmountText(const std::optional<Money>& value) {
    return QStringLiteral("¥") + formatFixed(value.value_or(Money()), 2);
}

// The lines under a row's title, in display order. The first ones depend on the tab, attachment
// and state are common to both, and the voiding lines appear only on a voided entry.
QList<AcctLedgerRowLine> acctLedgerRowLines(const AcctLedgerEntry& entry, bool isInvoice) {
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    QList<AcctLedgerRowLine> lines;
    if (isInvoice) {
        lines.append({QStringLiteral("方向"), acctInvoiceDirectionText(rawDirection(entry))});
        lines.append({QStringLiteral("税额"), acctLedgerAmountText(entry.tax)});
        lines.append({QStringLiteral("往来方"), orDash(entry.partner.trimmed())});
    } else {
        lines.append({QStringLiteral("税种"), orDash(entry.taxType.trimmed())});
        lines.append({QStringLiteral("所属期"), orDash(entry.period.trimmed())});
    }
    lines.append({QStringLiteral("附件"),
                  entry.attachmentId ? QStringLiteral("已挂原始凭证") : QStringLiteral("未挂")});
    const bool voided = entry.voided;
    // The third value is the line's warn flag, set here only for a voided entry.
    lines.append(
        {QStringLiteral("状态"), voided ? QStringLiteral("已废弃") : QStringLiteral("有效"), voided});
    if (voided) {
        const QString reason = entry.voidReason.trimmed();
        lines.append({QStringLiteral("废弃原因"), reason.isEmpty() ? QStringLiteral("未填写原因") : reason});
        const QString at = entry.voidedAt.trimmed();
        if (!at.isEmpty()) lines.append({QStringLiteral("废弃时间"), at});
    }
    return lines;
}

// Date and number are parted by a full-width space. An invalid date prints as empty text, so the
// title then begins with that space.
QString acctLedgerRowTitle(const AcctLedgerEntry& entry) {
    return entry.date.toString(Qt::ISODate) + QStringLiteral("\u3000") + entry.no;
}

// Names the entry for the user: by number for an invoice, by tax type for a tax payment, and by a
// general phrase when that field is blank.
QString acctLedgerVoidSubject(const AcctLedgerEntry& entry, bool isInvoice) {
    if (isInvoice) {
        const QString no = entry.no.trimmed();
        return no.isEmpty() ? QStringLiteral("这条发票记录")
                            : QStringLiteral("发票号「") + no + QStringLiteral("」");
    }
    const QString type = entry.taxType.trimmed();
    return type.isEmpty() ? QStringLiteral("这条完税凭证") : type + QStringLiteral("完税凭证");
}

// Builds the body for a new entry of either kind. Partner, period and attachment are left out when
// empty rather than sent as blanks, while the tax type is sent even when empty.
Json acctLedgerSaveBody(const AcctLedgerForm& form, bool isInvoice, qint64 ledgerId, const QString& phone) {
    // Text that does not parse as an amount becomes 0 here without any error, so amounts have to
    // pass acctLedgerFormError beforehand.
    const auto number = [](const QString& text) {
        const std::optional<Money> value = acctParseTypedAmount(text.trimmed());
        return value ? value->toJson() : Json(0);
    };
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["date"] = json::str(form.date.trimmed());
    body["no"] = json::str(form.no.trimmed());
    body["amount"] = number(form.amount);
    if (isInvoice) {
        body["tax"] = number(form.tax);
        // Only the exact text "收票" means received; any other value is saved as issued.
        body["direction"] =
            json::str(form.direction == u"收票" ? QStringLiteral("收票") : QStringLiteral("开票"));
        if (!form.partner.trimmed().isEmpty()) body["partner"] = json::str(form.partner.trimmed());
    } else {
        body["tax_type"] = json::str(form.taxType.trimmed());
        if (!form.period.trimmed().isEmpty()) body["period"] = json::str(form.period.trimmed());
    }
    if (form.attachmentId) body["attachment_id"] = *form.attachmentId;
    return body;
}

// The message for the first problem in the form, or nothing when it may be saved.
// AcctInvoiceTaxController::save does not run this check itself.
std::optional<QString> acctLedgerFormError(const AcctLedgerForm& form, bool isInvoice) {
    if (isInvoice)
        return acctInvoiceFormError(form.amount, form.date, form.direction, form.no, form.partner, form.tax);
    return acctTaxPaymentFormError(form.amount, form.date, form.no, form.period, form.taxType);
}

// Rows and tab kind are replaced within one reset, so a view never builds invoice lines from tax
// payments or the other way round.
void AcctLedgerEntryModel::setEntries(QList<AcctLedgerEntry> entries, bool isInvoice) {
    beginResetModel();
    entries_ = std::move(entries);
    invoice_ = isInvoice;
    endResetModel();
}

int AcctLedgerEntryModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant AcctLedgerEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AcctLedgerEntry& entry = entryAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case kTitleRole:
            return acctLedgerRowTitle(entry);
        case kLinesRole: {
            QVariantList lines;
            // Each line is wrapped in a QVariant of its own. Appending the bare QVariantList would
            // pick the overload that joins lists, and the three values would end up loose in the
            // outer one.
            for (const AcctLedgerRowLine& line : acctLedgerRowLines(entry, invoice_))
                lines.append(QVariant(QVariantList{line.label, line.value, line.warn}));
            return lines;
        }
        case kAmountRole:
            return acctLedgerAmountText(entry.amount);
        case kVoidedRole:
            return entry.voided;
        case kIdRole:
            // 0 stands for an entry without an id; voidEntry and bindAttachment refuse it.
            return entry.id.value_or(0);
        case kAttachmentRole:
            return entry.attachmentId.value_or(0);
        case kDateRole:
            return entry.date;
        default:
            return {};
    }
}

namespace {

// Keeps the service's message only for a failure, so a success carries empty text.
AcctLedgerChange acctLedgerChangeOf(const AcctResult& result) {
    return {result.success(), result.success() ? QString() : result.message()};
}

}  // namespace

// Starts on today's year and month and sends no request: both lists stay empty until load runs.
// The model is a child of the controller and goes with it.
AcctInvoiceTaxController::AcctInvoiceTaxController(QString phone, qint64 ledgerId, QObject* parent)
    : QObject(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      year_(Clock::instance().now().date().year()),
      month_(Clock::instance().now().date().month()),
      shown_(new AcctLedgerEntryModel(this)) {}

void AcctInvoiceTaxController::setImportBusy(bool busy) {
    importBusy_ = busy;
    emit changed();
}

// Reads the period's whole list rather than the shown one, so choosing a value does not make the
// other options disappear.
QStringList AcctInvoiceTaxController::options(AcctLedgerFilterField field) const {
    return acctLedgerDistinctOptions(periodEntries_, field);
}

// Sums the shown rows, so the figure follows the filters, unlike the summary text, which covers
// the whole period.
QString AcctInvoiceTaxController::totalText() const {
    return acctLedgerTotalText(shown_->entries(), anyFilter(), isInvoice());
}

QString AcctInvoiceTaxController::filterSummaryText() const {
    return acctLedgerFilterSummaryText(periodEntries_);
}

QString AcctInvoiceTaxController::emptyHintText() const {
    return acctLedgerEmptyHintText(error_, filters_, periodEntries_);
}

namespace {

// The list of the controller's tab and period, with its filters or without.
QCoro::Task<AcctResult> acctInvoiceTaxFetchList(const AcctInvoiceTaxController& c, bool withFilters) {
    // The query is put together here, before anything suspends, so the reference to the controller
    // is not used after the caller starts to wait.
    AcctQuery query{{QStringLiteral("phone"), c.phone()},
                    {QStringLiteral("ledger_id"), QString::number(c.ledgerId())},
                    {QStringLiteral("year"), QString::number(c.year())}};
    // Tax payments are listed by the whole year. For invoices, an unset month asks for the whole
    // year as well.
    if (c.isInvoice() && c.month()) query.append({QStringLiteral("month"), QString::number(*c.month())});
    if (withFilters) query.append(acctLedgerFilterQuery(c.filters(), c.isInvoice()));
    return AcctService::rawGet(acctInvoiceKindSavePath(c.kind()), query);
}

}  // namespace

// Fetches the lists, then the data that goes with them. The lists obey the generation counter;
// closed periods and invoice numbers do not depend on month or filters, so they are kept even if a
// newer load has begun.
QCoro::Task<> AcctInvoiceTaxController::load() {
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    loading_ = true;
    emit changed();
    const AcctResult all = co_await acctInvoiceTaxFetchList(*this, false);
    // A superseded call leaves loading_ set on purpose: the newer call owns the flag and clears it
    // when its own reply arrives.
    if (!alive || generation != generation_) co_return;
    // Without filters the two lists are the same, so one reply serves both. When the first request
    // failed, the second is sent regardless, and its result decides error_.
    const AcctResult filtered =
        (anyFilter() || !all.success()) ? co_await acctInvoiceTaxFetchList(*this, true) : all;
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    error_ = filtered.success() ? QString() : filtered.message();
    periodEntries_ = all.success() ? acctLedgerEntriesOf(all.list()) : QList<AcctLedgerEntry>();
    shown_->setEntries(filtered.success() ? acctLedgerEntriesOf(filtered.list()) : QList<AcctLedgerEntry>(),
                       isInvoice());
    // Has to follow the assignment of periodEntries_, because the options the filters are checked
    // against come from that list.
    const bool pruned = pruneFilters();
    emit changed();
    // The shown list still follows a value pruning cleared: fetch it again without that value.
    if (pruned) co_await reloadFilteredList();
    if (!alive) co_return;
    // Holds the closed periods of the shown year; setYear empties it so that the next load asks
    // again.
    if (closedPeriods_.isEmpty()) {
        const int year = year_;
        QHash<QString, bool> closed = co_await acctFetchClosedPeriods(ledgerId_, phone_, year);
        if (!alive) co_return;
        // If the year changed during the wait, this reply describes the previous year and is
        // dropped.
        if (year == year_) closedPeriods_ = std::move(closed);
    }
    // The numbers belong to the ledger and not to a period, so a load that already has some skips
    // the request.
    if (isInvoice() && knownInvoiceNos_.isEmpty()) {
        QHash<QString, QString> numbers = co_await acctFetchInvoiceNos(ledgerId_, phone_);
        if (!alive) co_return;
        // Numbers remembered by a save meanwhile stay.
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
            if (!knownInvoiceNos_.contains(it.key())) knownInvoiceNos_.insert(it.key(), it.value());
    }
}

// Refreshes only the shown rows; the period's list, and with it the filter options, stays as it
// is. It shares the counter with load, so the last one started decides what is shown.
QCoro::Task<> AcctInvoiceTaxController::reloadFilteredList() {
    auto alive = lifeGuard(this);
    const quint64 generation = ++generation_;
    loading_ = true;
    emit changed();
    const AcctResult result = co_await acctInvoiceTaxFetchList(*this, anyFilter());
    if (!alive || generation != generation_) co_return;
    loading_ = false;
    error_ = result.success() ? QString() : result.message();
    shown_->setEntries(result.success() ? acctLedgerEntriesOf(result.list()) : QList<AcctLedgerEntry>(),
                       isInvoice());
    emit changed();
}

// Clears each filter whose value the period's entries no longer offer, and tells whether one was
// cleared. With partner "A" chosen in May, a change to June without an entry of "A" removes the
// filter instead of showing an empty list.
bool AcctInvoiceTaxController::pruneFilters() {
    bool cleared = false;
    for (const AcctLedgerFilterField field :
         {AcctLedgerFilterField::direction, AcctLedgerFilterField::partner, AcctLedgerFilterField::voidDate,
          AcctLedgerFilterField::taxType, AcctLedgerFilterField::period}) {
        std::optional<QString>& value = filters_[size_t(field)];
        if (value && !options(field).contains(*value)) {
            value.reset();
            cleared = true;
        }
    }
    return cleared;
}

// Values other than 0 and 1 are ignored. Filters are not reset here; the load that follows prunes
// them.
QCoro::Task<> AcctInvoiceTaxController::setTab(int tab) {
    if (tab != 0 && tab != 1) co_return;
    tab_ = tab;
    co_await load();
}

QCoro::Task<> AcctInvoiceTaxController::setYear(int year) {
    year_ = year;
    // Must come before load, which fetches closed periods only when this map is empty.
    closedPeriods_.clear();
    co_await load();
}

// No month means the whole year. The closed periods stay, since they are held by year.
QCoro::Task<> AcctInvoiceTaxController::setMonth(std::optional<int> month) {
    month_ = month;
    co_await load();
}

// No value clears the filter. The period is unchanged, so fetching the shown rows is enough.
QCoro::Task<> AcctInvoiceTaxController::applyFilter(AcctLedgerFilterField field,
                                                    std::optional<QString> value) {
    filters_[size_t(field)] = std::move(value);
    co_await reloadFilteredList();
}

QCoro::Task<> AcctInvoiceTaxController::resetFilters() {
    filters_ = {};
    co_await reloadFilteredList();
}

// Expects a period that begins with its four-digit year. The shown year is answered from the
// loaded map, another year by a request whose result is not kept; a period not found counts as
// open.
QCoro::Task<bool> AcctInvoiceTaxController::isClosedPeriod(QString period) {
    if (period.isEmpty()) co_return false;
    const int year = period.left(4).toInt();
    if (year == year_) co_return closedPeriods_.value(period, false);
    auto alive = lifeGuard(this);
    const QHash<QString, bool> closed = co_await acctFetchClosedPeriods(ledgerId_, phone_, year);
    co_return alive&& closed.value(period, false);
}

// Files the number in upper case so that spelling does not matter: " ab12 " of 2024-05-03 over 100
// is kept under "AB12" as "2024-05-03|100". A blank number is not kept, and a repeated one
// replaces the earlier value.
void AcctInvoiceTaxController::rememberInvoiceNo(const QString& no, const QString& date,
                                                 const QString& amount) {
    const QString key = no.trimmed().toUpper();
    if (!key.isEmpty()) knownInvoiceNos_.insert(key, date.trimmed() + u'|' + amount.trimmed());
}

QCoro::Task<AcctLedgerChange> AcctInvoiceTaxController::save(AcctLedgerForm form) {
    auto alive = lifeGuard(this);
    // Read before the wait, because the user may switch tabs while the request runs.
    const bool invoice = isInvoice();
    const AcctResult result = co_await AcctService::rawPost(
        acctInvoiceKindSavePath(kind()), acctLedgerSaveBody(form, invoice, ledgerId_, phone_));
    const AcctLedgerChange change = acctLedgerChangeOf(result);
    // A failed save leaves the lists untouched. If the controller is gone, the result still
    // reaches the caller, but no member may be used any more.
    if (!alive || !change.ok) co_return change;
    if (invoice) rememberInvoiceNo(form.no, form.date, form.amount);
    co_await load();
    co_return change;
}

// Adds to the shown year's closed periods those of the other years the drafts fall in, with one
// request per year. With 2024 shown, drafts of 2023-12-30, 2023-12-31 and 2024-01-02 need a single
// request, for 2023.
QCoro::Task<QHash<QString, bool>> AcctInvoiceTaxController::closedPeriodsOf(QList<AcctInvoiceDraft> drafts) {
    auto alive = lifeGuard(this);
    QHash<QString, bool> closed = closedPeriods_;
    QSet<int> years;
    for (const AcctInvoiceDraft& draft : drafts) {
        const QString period = acctPeriodOfDate(draft.date());
        // Drafts whose date yields no period are passed over and cause no request.
        if (!period.isEmpty() && period.left(4).toInt() != year_) years.insert(period.left(4).toInt());
    }
    for (const int year : years) {
        const QHash<QString, bool> more = co_await acctFetchClosedPeriods(ledgerId_, phone_, year);
        if (!alive) co_return closed;
        closed.insert(more);
    }
    co_return closed;
}

// Uploads the pictures first, then posts the drafts one at a time. Failures are counted and do not
// stop the rest: three drafts with two pictures, one of which fails to upload, still make three
// posts. The lists are not reloaded here.
QCoro::Task<AcctInvoiceImportOutcome> AcctInvoiceTaxController::saveImported(QList<AcctInvoiceDraft> drafts,
                                                                             AcctInvoiceKind kind,
                                                                             QObject* messenger) {
    auto alive = lifeGuard(this);
    // Copied because the import runs to its end even if the controller is destroyed meanwhile; the
    // loops below work from these copies and not from members.
    const qint64 ledgerId = ledgerId_;
    const QString phone = phone_;
    AcctInvoiceImportOutcome outcome;
    // A red invoice is never filed, nor its picture kept: the register keeps blue ones, and its
    // figures saved without their sign would count as issued.
    drafts.removeIf([](const AcctInvoiceDraft& draft) { return draft.unsavedReason().has_value(); });
    // Keyed by picture path, so that several drafts read from one picture share a single upload
    // and attachment id.
    QHash<QString, qint64> attachmentByPath;
    for (const auto& [name, path] : acctInvoiceBoundImages(drafts)) {
        const std::optional<qint64> id = co_await acctInvoiceUploadImage(path, name, messenger);
        if (!id || *id < 1) {
            ++outcome.picturesFailed;
            continue;
        }
        attachmentByPath.insert(path, *id);
    }
    for (const AcctInvoiceDraft& draft : drafts) {
        const QString path = draft.imagePath().trimmed();
        std::optional<qint64> attachment;
        // A draft whose picture failed to upload is still saved, just without an attachment.
        if (draft.keepsImage() && !path.isEmpty() && attachmentByPath.contains(path))
            attachment = attachmentByPath.value(path);
        const AcctResult result = co_await AcctService::rawPost(
            acctInvoiceKindSavePath(kind), acctInvoiceSaveBody(draft, attachment, ledgerId, phone));
        if (!result.success()) {
            // Keeps the message of the first failure only; later ones just raise the count.
            if (outcome.failed++ == 0) outcome.firstFailure = result.message();
            continue;
        }
        ++outcome.saved;
        // The known numbers are a member, so this is the one step that needs the controller to be
        // alive.
        if (alive && kind == AcctInvoiceKind::invoice)
            rememberInvoiceNo(draft.no(), draft.date(), draft.amount());
    }
    co_return outcome;
}

// No result means there is nothing to report: another voiding is running, the id is not positive,
// or the controller has gone. The list is not fetched again here, so the row keeps its old state
// until the next load.
QCoro::Task<std::optional<AcctLedgerChange>> AcctInvoiceTaxController::voidEntry(qint64 id, QString reason) {
    if (voiding_ || id <= 0) co_return std::nullopt;
    auto alive = lifeGuard(this);
    voiding_ = true;
    emit changed();
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["kind"] = json::str(acctInvoiceKindWire(kind()));
    body["id"] = id;
    body["void_reason"] = json::str(reason);
    const AcctResult result =
        co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/document/void"), body);
    if (!alive) co_return std::nullopt;
    // Cleared on failure as well as on success, otherwise no further voiding could start.
    voiding_ = false;
    emit changed();
    co_return acctLedgerChangeOf(result);
}

// Follows the same course as voidEntry but with a flag of its own, so a running voiding does not
// block it. It does not reload the list either.
QCoro::Task<std::optional<AcctLedgerChange>> AcctInvoiceTaxController::bindAttachment(qint64 id,
                                                                                      qint64 attachmentId) {
    if (attaching_ || id <= 0) co_return std::nullopt;
    auto alive = lifeGuard(this);
    attaching_ = true;
    emit changed();
    Json body = Json::object();
    body["phone"] = json::str(phone_);
    body["ledger_id"] = ledgerId_;
    body["kind"] = json::str(acctInvoiceKindWire(kind()));
    body["id"] = id;
    body["attachment_id"] = attachmentId;
    const AcctResult result =
        co_await AcctService::rawPost(QStringLiteral("/mosstally/api/acct/document/attachment"), body);
    // Checked before the flag is touched, since attaching_ no longer exists once the controller is
    // destroyed.
    if (!alive) co_return std::nullopt;
    attaching_ = false;
    emit changed();
    co_return acctLedgerChangeOf(result);
}
