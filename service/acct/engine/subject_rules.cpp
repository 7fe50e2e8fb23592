/*
 * Decides whether a new subject may join a ledger's chart and, if so, fills in the subject to
 * store. planNewSubject first runs the checks that need no parent, then splits: a request without
 * a parent code has to bring its own category and direction, while a child copies them from its
 * parent and may only repeat them. Nothing is looked up or kept here, so the caller has to fetch
 * the parent and its sub-category beforehand. The first failed check ends the work, and its
 * message is the answer.
 */
#include "service/acct/engine/subject_rules.h"

#include <QStringList>

namespace accounting {

namespace {

// Takes the digits 0 to 9 only; QChar::isDigit would also accept digits of other scripts, such as
// full-width ones. The empty code needs its own test because the loop would let it through.
bool allDigits(const QString& code) {
    if (code.isEmpty()) return false;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}

const QStringList& categories() {
    static const QStringList kCategories{QStringLiteral("ASSET"), QStringLiteral("LIABILITY"),
                                         QStringLiteral("EQUITY"), QStringLiteral("COST"),
                                         QStringLiteral("PL")};
    return kCategories;
}

const QStringList& plSubCategories() {
    static const QStringList kSubs{QStringLiteral("PL_INCOME"), QStringLiteral("PL_COST"),
                                   QStringLiteral("PL_TAX")};
    return kSubs;
}

// The books post carry-forward, depreciation and disposal to these subjects themselves, so they
// must stay leaves.
bool closesItself(BookType books, const QString& code) {
    // The match is on the whole code, so 15201 is not caught by 152. Books of a type other than
    // SIMPLE use the three-digit list.
    if (books == BookType::simple) return code == u"22";
    return code == u"152" || code == u"153" || code == u"311" || code == u"312";
}

}  // namespace

std::optional<QString> subjectNameProblem(const QString& trimmedName) {
    // Nothing is trimmed here: a name of blanks only would pass, so the caller has to trim first.
    if (trimmedName.isEmpty()) return QStringLiteral("请填写科目名称");
    // QString::size counts UTF-16 code units, so a character outside the basic plane counts as two
    // and 25 of them fill the limit of 50.
    if (trimmedName.size() > kSubjectNameMax)
        return QStringLiteral("科目名称最多 %1 字").arg(kSubjectNameMax);
    return std::nullopt;
}

std::variant<NewSubjectPlan, QString> planNewSubject(BookType books, const NewSubjectAsk& ask,
                                                     const Subject* parent,
                                                     const QString& parentSubCategory) {
    if (!allDigits(ask.code)) return QStringLiteral("科目编码只能由数字组成");
    if (const auto problem = subjectNameProblem(ask.name)) return *problem;
    if (!ask.direction.isEmpty() && ask.direction != u"DEBIT" && ask.direction != u"CREDIT")
        return QStringLiteral("余额方向只能是 DEBIT 或 CREDIT");
    if (!ask.category.isEmpty() && !categories().contains(ask.category))
        return QStringLiteral("科目类别不正确");

    NewSubjectPlan plan;
    plan.subject.code = ask.code;
    plan.subject.name = ask.name;
    if (ask.parentCode.isEmpty()) {
        const int digits = books == BookType::simple ? 2 : 3;
        if (ask.code.size() != digits) return QStringLiteral("一级科目编码应为 %1 位数字").arg(digits);
        // A sent level is only compared, here and in the child branch; the stored level is always
        // worked out from the position in the chart.
        if (ask.level && *ask.level != 1) return QStringLiteral("一级科目的级次应为 1");
        if (ask.category.isEmpty()) return QStringLiteral("请选择科目类别");
        if (ask.direction.isEmpty()) return QStringLiteral("请选择余额方向");
        if (!ask.subCategory.isEmpty() &&
            (ask.category != u"PL" || !plSubCategories().contains(ask.subCategory)))
            return QStringLiteral("科目细类不正确");
        plan.subject.level = 1;
        plan.subject.category = ask.category;
        plan.subject.direction = ask.direction;
        plan.subCategory = ask.subCategory;
        return plan;
    }

    // The parent is dereferenced from here on, so this test has to stay ahead of the other child
    // checks.
    if (!parent) return QStringLiteral("上级科目「%1」不存在").arg(ask.parentCode);
    if (closesItself(books, parent->code))
        return QStringLiteral("「%1 %2」由系统自动记账，不能增加下级科目").arg(parent->code, parent->name);
    if (parent->level >= 3)
        return QStringLiteral("「%1 %2」已经是三级科目，不能再扩展下级科目").arg(parent->code, parent->name);
    // Both halves are needed: under parent 504, the code 50401 passes, 5041 fails on length and
    // 50501 fails on the prefix.
    if (ask.code.size() != parent->code.size() + 2 || !ask.code.startsWith(parent->code))
        return QStringLiteral("下级科目编码应为上级编码 %1 加 2 位数字").arg(parent->code);
    if (ask.level && *ask.level != parent->level + 1)
        return QStringLiteral("下级科目的级次应为 %1").arg(parent->level + 1);
    if (!ask.category.isEmpty() && ask.category != parent->category)
        return QStringLiteral("下级科目的类别应与上级科目一致");
    if (!ask.direction.isEmpty() && ask.direction != parent->direction)
        return QStringLiteral("下级科目的余额方向应与上级科目一致");
    if (!ask.subCategory.isEmpty() && ask.subCategory != parentSubCategory)
        return QStringLiteral("下级科目的细类应与上级科目一致");
    // The values come from the parent and not from the request, so leaving a field out and sending
    // the matching value give the same plan.
    plan.subject.parentCode = parent->code;
    plan.subject.level = parent->level + 1;
    plan.subject.category = parent->category;
    plan.subject.direction = parent->direction;
    plan.subCategory = parentSubCategory;
    return plan;
}

}  // namespace accounting
