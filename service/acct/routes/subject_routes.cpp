// The chart's own editors: subjects created, edited, disabled and deleted, and subject pairings.

#include "base/result_codes.h"
#include "service/acct/engine/subject_rules.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/pairing_store.h"
#include "service/acct/store/subject_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

// A ledger with double-entry or simple books, enabled or not; 3816 for none and for BASIC books,
// which keep no chart.
store::ProfileRow requireChartBooks(Database& db, qint64 ledgerId) {
    // Callers use the returned row unchecked: a missing profile leaves through refuseNotEnabled,
    // so the dereference below is reached only when a profile was found.
    const std::optional<store::ProfileRow> profile = store::profileOf(db, ledgerId);
    if (!profile || profile->bookType == BookType::basic) refuseNotEnabled();
    return *profile;
}

// A list longer than any chart is not a pairing.
constexpr int kPartnersMax = 200;

// It must not return: deleteSubject dereferences its looked-up row, and createSubject takes the
// plan out of a variant, straight after calling it.
[[noreturn]] void subjectRoutesRefuseInput(const QString& message) {
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

// For a request that is well formed but that the subject's present state forbids: entries, a
// mapping, children, an opening balance or being a preset.
[[noreturn]] void refuseInUse(const QString& message) {
    refuse(Reply::fail(codes::kSubjectInUse, 200, message));
}

// The trim drops the joining space when either half is empty, so code "1001" without a name reads
// "1001".
QString labelOf(const Subject& subject) {
    return (subject.code + u' ' + subject.name).trimmed();
}

// What uses the subject so that it may not be disabled or take sub-subjects: the words of the chart
// page.
QString usedReason(Database& db, qint64 ledgerId, const QString& code) {
    // An empty result means nothing stands in the way, and callers test just that. Three entries
    // plus a mapping give both phrases joined by "，". Opening balances are not looked at here;
    // createSubject asks about them itself.
    QStringList parts;
    if (const int entries = store::entryCount(db, ledgerId, code); entries > 0)
        parts.append(QStringLiteral("已被 %1 条凭证分录引用").arg(entries));
    if (store::isMapped(db, ledgerId, code)) parts.append(QStringLiteral("已被「类别 → 科目映射」使用"));
    return parts.join(QStringLiteral("，"));
}

// An absent key and a blank text both come back empty. Where the difference matters, as for the
// description in editSubject, the optional has to be read directly.
QString trimmedOptional(const Request& request, const char* key) {
    return validate::optionalString(request, key).value_or(QString()).trimmed();
}

Json codeData(const QString& code) {
    Json data = Json::object();
    data["code"] = json::str(code);
    return data;
}

Reply createSubject(Database& db, qint64 ledgerId, BookType books, const QString& code,
                    const Request& request) {
    NewSubjectAsk ask;
    ask.code = code;
    ask.name = validate::string(request, "name").trimmed();
    ask.parentCode = trimmedOptional(request, "parent_code");
    ask.category = trimmedOptional(request, "category");
    ask.direction = trimmedOptional(request, "direction");
    ask.subCategory = trimmedOptional(request, "sub_category");
    // The level stays optional, unlike the texts above, so the planner can tell a level that was
    // not sent from one that was.
    ask.level = validate::optionalInteger(request, "level");
    const bool active = validate::optionalBoolean(request, "is_active").value_or(true);
    const QString description = trimmedOptional(request, "description");

    // Opened before the parent is read, so the checks on the parent, the insert, the parent's leaf
    // flag and the audit record belong to one unit. A refusal on the way never reaches the commit.
    Database::Transaction transaction(db);
    // No parent code and an unknown one both leave this empty; the planner tells them apart by the
    // parentCode still held in ask.
    const std::optional<store::SubjectRow> parent =
        ask.parentCode.isEmpty() ? std::nullopt : store::subjectRowOf(db, ledgerId, ask.parentCode);
    const auto planned = planNewSubject(books, ask, parent ? &parent->subject : nullptr,
                                        parent ? parent->subCategory : QString());
    // The planner answers with either a problem text or a plan. The std::get below holds only
    // because this refusal does not return.
    if (const QString* problem = std::get_if<QString>(&planned)) subjectRoutesRefuseInput(*problem);
    const NewSubjectPlan& plan = std::get<NewSubjectPlan>(planned);
    if (parent) {
        // A parent that entries, the map or openings post to would hold amounts no leaf shows.
        QString reason = usedReason(db, ledgerId, parent->subject.code);
        // Asked only when no other use was found, so the message names the opening balance only if
        // it is the sole obstacle.
        if (reason.isEmpty() && store::hasOpeningBalance(db, ledgerId, parent->subject.code))
            reason = QStringLiteral("已录入期初余额");
        if (!reason.isEmpty())
            refuseInUse(QStringLiteral("「%1」%2，不能增加下级科目").arg(labelOf(parent->subject), reason));
    }
    store::SubjectRow row;
    row.subject = plan.subject;
    row.subject.isActive = active;
    // A new subject has no children yet. This and the setLeaf call below keep the rule that a
    // subject is a leaf exactly while it has no sub-subjects; deleteSubject restores the flag on
    // the way back.
    row.subject.isLeaf = true;
    row.subCategory = plan.subCategory;
    row.description = description;
    store::insertSubject(db, ledgerId, row);
    if (parent) store::setLeaf(db, ledgerId, parent->subject.code, false);
    audit(db, request, ledgerId, QStringLiteral("SUBJECT_CREATE"), QStringLiteral("subject"), code,
          AuditDetail()
              .add(QStringLiteral("code"), code)
              .add(QStringLiteral("name"), row.subject.name)
              .add(QStringLiteral("level"), qint64(row.subject.level))
              .add(QStringLiteral("parent"), row.subject.parentCode));
    transaction.commit();
    return Reply::ok(codeData(code));
}

// Only the name, the description and the enabled flag can change. The fixed fields and the name
// are checked before the transaction, the use of the subject inside it.
Reply editSubject(Database& db, qint64 ledgerId, const store::SubjectRow& current, const Request& request) {
    const Subject& subject = current.subject;
    // What makes a subject what it is never changes; a body that carries it must agree.
    const auto unchanged = [&request](const char* key, const QString& value) {
        // A key that was not sent passes. One that was sent is compared even when blank, so
        // "parent_code": "" agrees with a top-level subject and is refused for a sub-subject.
        const std::optional<QString> sent = validate::optionalString(request, key);
        if (sent && sent->trimmed() != value)
            subjectRoutesRefuseInput(QStringLiteral("科目的编码、类别、方向和上级科目不能修改"));
    };
    unchanged("category", subject.category);
    unchanged("direction", subject.direction);
    unchanged("parent_code", subject.parentCode);
    if (const auto level = validate::optionalInteger(request, "level"); level && *level != subject.level)
        subjectRoutesRefuseInput(QStringLiteral("科目的级次不能修改"));

    // The name is required even when only the enabled flag is to change. The description is not:
    // left out, it keeps the stored text, while a blank one clears it.
    const QString name = validate::string(request, "name").trimmed();
    const std::optional<QString> sentDescription = validate::optionalString(request, "description");
    const QString description = sentDescription ? sentDescription->trimmed() : current.description;
    const bool active = validate::optionalBoolean(request, "is_active").value_or(subject.isActive);
    const bool renamed = name != subject.name;
    // A preset subject can still be enabled or disabled, provided the body repeats its stored
    // name.
    if (current.isSystem && (renamed || description != current.description))
        subjectRoutesRefuseInput(QStringLiteral("系统预置科目的名称和核算内容不能修改"));
    if (const auto problem = subjectNameProblem(name)) subjectRoutesRefuseInput(*problem);

    Database::Transaction transaction(db);
    // Only the step from enabled to disabled needs the subject to be unused. Enabling it, or
    // saving one that is already disabled, skips these queries.
    if (subject.isActive && !active) {
        const QString reason = usedReason(db, ledgerId, subject.code);
        if (!reason.isEmpty())
            refuseInUse(QStringLiteral("「%1」%2，不能停用").arg(labelOf(subject), reason));
    }
    store::updateSubject(db, ledgerId, subject.code, name, description, active);
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // Text and flag are audited apart: renaming and disabling in one request writes SUBJECT_EDIT
    // and then SUBJECT_DISABLE, and a save that changes nothing writes no record.
    if (renamed || description != current.description) {
        AuditDetail detail;
        if (renamed) detail.change(QStringLiteral("name"), subject.name, name);
        // The audit notes that the description changed, without its old or new text.
        if (description != current.description)
            detail.add(QStringLiteral("description"), QStringLiteral("changed"));
        audit(db, request, ledgerId, QStringLiteral("SUBJECT_EDIT"), QStringLiteral("subject"), subject.code,
              detail);
    }
    if (active != subject.isActive) {
        // Enabling a subject again has no action name of its own and is recorded as SUBJECT_EDIT;
        // the "enabled" change in the detail shows the direction.
        audit(db, request, ledgerId,
              active ? QStringLiteral("SUBJECT_EDIT") : QStringLiteral("SUBJECT_DISABLE"),
              QStringLiteral("subject"), subject.code,
              AuditDetail().change(QStringLiteral("enabled"), flag(subject.isActive), flag(active)));
    }
    transaction.commit();
    return Reply::ok(codeData(subject.code));
}

// Starting from an array rather than a default Json makes an empty list go out as [] and not as
// null.
Json codeList(const QStringList& codes) {
    Json list = Json::array();
    for (const QString& code : codes) list.push_back(json::str(code));
    return list;
}

}  // namespace

// A code the chart does not hold creates a subject; an existing code edits it.
Reply saveSubject(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const store::ProfileRow profile = requireChartBooks(ctx.db, ledgerId);
    const QString code = validate::string(request, "code").trimmed();
    // Has to come before the lookup, because a code that finds no subject is taken as a request to
    // create one.
    if (code.isEmpty()) subjectRoutesRefuseInput(QStringLiteral("请填写科目编码"));
    if (const std::optional<store::SubjectRow> current = store::subjectRowOf(ctx.db, ledgerId, code))
        return editSubject(ctx.db, ledgerId, *current, request);
    return createSubject(ctx.db, ledgerId, profile.bookType, code, request);
}

// Only a user subject that nothing uses goes; its parent becomes a leaf again with its last child.
Reply deleteSubject(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireChartBooks(ctx.db, ledgerId);
    const QString code = validate::string(request, "code").trimmed();
    // The checks and the deletions share one transaction, so what the checks found still belongs
    // to the same unit when the rows go.
    Database::Transaction transaction(ctx.db);
    const std::optional<store::SubjectRow> row = store::subjectRowOf(ctx.db, ledgerId, code);
    if (!row) subjectRoutesRefuseInput(QStringLiteral("科目「%1」不存在").arg(code));
    const QString label = QStringLiteral("「%1」").arg(labelOf(row->subject));
    // Comes first because a preset can't be deleted whatever else is cleared. The refusals after
    // it each tell the user what to do instead.
    if (row->isSystem)
        refuseInUse(label + QStringLiteral("是系统预置科目，不能删除；如不再使用请点「停用」"));
    if (store::hasChildren(ctx.db, ledgerId, code))
        refuseInUse(label + QStringLiteral("还有下级科目，请先删除下级科目"));
    if (const int entries = store::entryCount(ctx.db, ledgerId, code); entries > 0)
        refuseInUse(label +
                    QStringLiteral("已被 %1 条凭证分录引用，不能删除；如不再使用请点「停用」").arg(entries));
    if (store::hasOpeningBalance(ctx.db, ledgerId, code))
        refuseInUse(label + QStringLiteral("已录入期初余额，不能删除；请先清空该科目的期初余额"));
    if (store::isMapped(ctx.db, ledgerId, code))
        refuseInUse(label + QStringLiteral("已被「类别 → 科目映射」使用，不能删除；请先调整类别映射"));
    store::deleteSubject(ctx.db, ledgerId, code);
    // The saved pairing goes with its subject; otherwise getSubjectPairings would go on listing a
    // code that has left the chart.
    store::removePairing(ctx.db, ledgerId, code);
    const QString parent = row->subject.parentCode;
    // Must run after the deletion: before it, the subject itself would still count as a child and
    // the parent would never become a leaf again. A parent with two children stays a non-leaf when
    // the first goes and turns into a leaf with the second.
    if (!parent.isEmpty() && !store::hasChildren(ctx.db, ledgerId, parent))
        store::setLeaf(ctx.db, ledgerId, parent, true);
    audit(ctx.db, request, ledgerId, QStringLiteral("SUBJECT_DELETE"), QStringLiteral("subject"), code,
          AuditDetail().add(QStringLiteral("code"), code).add(QStringLiteral("name"), row->subject.name));
    transaction.commit();
    return Reply::ok(codeData(code));
}

// Replaces the ledger's pairing of a subject of its chart. Partner codes are kept as sent (trimmed,
// repeats dropped in order), even those the chart does not hold: the client builds its labels from
// the chart and never offers them. Two empty lists hide the built-in pairing.
Reply saveSubjectPairing(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireChartBooks(ctx.db, ledgerId);
    const QString code = validate::string(request, "code").trimmed();
    const auto partners = [&request](const char* key) {
        // Both lists have to be sent as arrays; clearing a side takes an explicit [].
        const Json& list = json::member(request.body(), key);
        if (!list.is_array()) validate::malformed();
        QStringList codes;
        for (const Json& element : list) {
            if (!element.is_string()) validate::malformed();
            const QString partner = json::text(element).trimmed();
            // Blank texts are skipped, not refused: [" 1001", "1001", ""] becomes ["1001"].
            if (partner.isEmpty() || codes.contains(partner)) continue;
            codes.append(partner);
        }
        // The limit applies to what is left after repeats and blanks are dropped, so 250 codes
        // with 60 repeats among them give 190 and pass.
        if (codes.size() > kPartnersMax)
            subjectRoutesRefuseInput(QStringLiteral("可搭配科目最多 %1 个").arg(kPartnersMax));
        return codes;
    };
    // The whole body is read, and refused if malformed, before the transaction opens. The reason
    // is stored empty because this route takes none from the client.
    store::PairingRow row{code, partners("debit_partners"), partners("credit_partners"), QString()};
    Database::Transaction transaction(ctx.db);
    if (code.isEmpty() || !store::subjectRowOf(ctx.db, ledgerId, code))
        subjectRoutesRefuseInput(QStringLiteral("科目「%1」不在本账套的科目表中").arg(code));
    store::savePairing(ctx.db, ledgerId, row);
    // The audit carries the number of partners on each side, not their codes.
    audit(ctx.db, request, ledgerId, QStringLiteral("SUBJECT_PAIRING_SAVE"),
          QStringLiteral("subject_pairing"), code,
          AuditDetail()
              .add(QStringLiteral("debit"), qint64(row.debitPartners.size()))
              .add(QStringLiteral("credit"), qint64(row.creditPartners.size())));
    transaction.commit();
    return Reply::ok(codeData(code));
}

// Only the pairings the ledger saved, by code; the client falls back to its built-in table for
// the rest.
Reply getSubjectPairings(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    requireChartBooks(ctx.db, ledgerId);
    Json list = Json::array();
    // A ledger that has saved no pairing gets an empty list, which is a normal answer and not a
    // refusal.
    for (const store::PairingRow& pairing : store::pairingsOf(ctx.db, ledgerId)) {
        Json row = Json::object();
        row["code"] = json::str(pairing.code);
        row["debit_partners"] = codeList(pairing.debitPartners);
        row["credit_partners"] = codeList(pairing.creditPartners);
        row["reason"] = json::str(pairing.reason);
        list.push_back(std::move(row));
    }
    Json data = Json::object();
    data["list"] = std::move(list);
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
