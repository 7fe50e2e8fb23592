/*
 * Arranges a flat chart of subjects as a parent-before-child list and supplies the coding rules
 * for new subjects. The order is worked out once, as indexes over typed rows; the drop-down
 * choices and the JSON variants reuse those indexes, so both forms of the chart come out in the
 * same order. Code suggestions search the used codes for the lowest free number and return an
 * empty string when there is none. Nothing here keeps state between calls apart from constant
 * tables built on first use.
 */
#include "core/acct/subjects/acct_subject_tree.h"

#include "core/acct/subjects/acct_subject_tree_wire.h"

#include <QHash>
#include <algorithm>

namespace {

// Only a real JSON boolean false gives false. A number 0 or the text "false" still counts as true,
// so an oddly typed flag leaves a subject selectable.
bool acctSubjectTreeNotFalse(const Json& row, const char* key) {
    const Json& flag = json::member(row, key);
    return !(flag.is_boolean() && !flag.get<bool>());
}

}  // namespace

// Works in three steps: split the rows into roots and children per parent code, walk each root
// depth first, then append what no root reached. The result holds indexes into the list passed in,
// so it is valid only for that same list.
QList<int> acctSubjectTreeOrder(const AcctChartSubjects& subjects) {
    QList<int> roots;
    QHash<QString, QList<int>> children;
    for (int i = 0; i < subjects.size(); ++i) {
        const QString parent = subjects[i].parentCode.trimmed();
        if (parent.isEmpty()) {
            roots.append(i);
        } else {
            children[parent].append(i);
        }
    }
    // Codes compare as text, not as numbers: "10110" comes before "1012". The sort is stable, so
    // rows with equal codes keep their list order, which decides which duplicate the walk meets
    // first and keeps.
    for (QList<int>& list : children) {
        std::stable_sort(list.begin(), list.end(), [&subjects](int a, int b) {
            return subjects[a].codeAsLoaded < subjects[b].codeAsLoaded;
        });
    }
    QList<int> out;
    QSet<QString> emitted;
    QList<bool> taken(subjects.size(), false);
    // Depth first without recursion limits on odd input; a code already emitted is never entered
    // again, which also ends cycles.
    const auto walk = [&](int start) {
        QList<int> stack{start};
        while (!stack.isEmpty()) {
            const int index = stack.takeLast();
            const QString code = subjects[index].codeAsLoaded.trimmed();
            if (emitted.contains(code)) continue;
            emitted.insert(code);
            taken[index] = true;
            out.append(index);
            // The stack gives back the last index pushed, so the children go on in reverse: with
            // 10301 and 10302 pushed as 10302, 10301, the walk takes 10301 first and finishes its
            // subtree before 10302.
            const QList<int> kids = children.value(code);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.append(*it);
        }
    };
    for (int root : roots) walk(root);
    // Picks up subjects whose parent is absent and those that only form a cycle, so they still
    // appear, after the trees. They are not walked: their own children are met by this same loop
    // in list order.
    for (int i = 0; i < subjects.size(); ++i) {
        if (taken[i]) continue;
        const QString code = subjects[i].codeAsLoaded.trimmed();
        if (emitted.contains(code)) continue;
        emitted.insert(code);
        out.append(i);
    }
    return out;
}

QList<AcctSubjectChoice> acctSubjectChoices(const AcctChartSubjects& subjects) {
    QList<AcctSubjectChoice> choices;
    for (int index : acctSubjectTreeOrder(subjects)) {
        const AcctChartSubject& subject = subjects[index];
        choices.append({subject.isLeaf && subject.isActive, subject});
    }
    return choices;
}

bool acctSubjectIsLeaf(const Json& subject) {
    return acctSubjectTreeNotFalse(subject, "is_leaf");
}
bool acctSubjectIsActive(const Json& subject) {
    return acctSubjectTreeNotFalse(subject, "is_active");
}

// Anything but an array gives an empty array. The rows are copied out whole; the typed keys serve
// the ordering alone.
Json acctSubjectsInTreeOrder(const Json& subjects) {
    Json out = Json::array();
    if (!subjects.is_array()) return out;
    // Only what the order looks at is read: the code as sent and the parent.
    QList<const Json*> rows;
    // Runs parallel to rows: both grow together after the object check, so an index from the order
    // fits either list. Appending to one without the other would return the wrong rows. The
    // pointers refer into the caller's array, which must stay unchanged until the copy below.
    AcctChartSubjects keys;
    for (const Json& row : subjects) {
        if (!row.is_object()) continue;
        rows.append(&row);
        AcctChartSubject key;
        key.codeAsLoaded = json::text(row, "code");
        key.parentCode = json::text(row, "parent_code");
        keys.append(key);
    }
    for (int index : acctSubjectTreeOrder(keys)) out.push_back(*rows[index]);
    return out;
}

QList<AcctSubjectDropdownEntry> acctSubjectDropdownEntries(const Json& subjects) {
    QList<AcctSubjectDropdownEntry> entries;
    for (const Json& row : acctSubjectsInTreeOrder(subjects)) {
        entries.append({acctSubjectIsLeaf(row) && acctSubjectIsActive(row), row});
    }
    return entries;
}

// The level follows from the trimmed length alone: "07" and "103" are level 1, "0701" and "10301"
// level 2, and six characters or more level 3.
int acctSubjectLevelOfCode(const QString& code) {
    const qsizetype length = code.trimmed().size();
    if (length < 4) return 1;
    if (length <= 5) return 2;
    return 3;
}

// Appends a two-digit number to the parent and returns the lowest free one, so gaps are filled
// first: with 10301 and 10303 used, "103" gives "10302". A blank parent, a level 3 parent or a
// parent with all 99 numbers used gives an empty string, which callers must handle.
QString acctNextChildCode(const QString& parentCode, const QSet<QString>& usedCodes) {
    const QString parent = parentCode.trimmed();
    if (parent.isEmpty() || acctSubjectLevelOfCode(parent) >= 3) return QString();
    QSet<QString> used;
    for (const QString& code : usedCodes) used.insert(code.trimmed());
    for (int n = 1; n <= 99; ++n) {
        const QString candidate = parent + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!used.contains(candidate)) return candidate;
    }
    return QString();
}

QString acctSuggestedTopLevelCode(const QString& category, const QSet<QString>& usedCodes, bool simpleBooks) {
    static const QStringList kCategories{QStringLiteral("ASSET"), QStringLiteral("LIABILITY"),
                                         QStringLiteral("EQUITY"), QStringLiteral("COST"),
                                         QStringLiteral("PL")};
    const qsizetype found = kCategories.indexOf(category);
    // The position in the category list becomes the leading digit, so the order of that list
    // matters. LIABILITY, at index 1, gives 2 in full books and 5 in simple ones; an unknown
    // category is treated as ASSET. The candidates are then "291" to "299", or "51" to "59".
    const int digit = int(found < 0 ? 0 : found) + (simpleBooks ? 4 : 1);
    QSet<QString> used;
    for (const QString& code : usedCodes) used.insert(code.trimmed());
    for (int n = 1; n <= 9; ++n) {
        const QString candidate =
            QString::number(digit) + (simpleBooks ? QString() : QStringLiteral("9")) + QString::number(n);
        if (!used.contains(candidate)) return candidate;
    }
    return QString();
}

// Matches whole codes, not prefixes: "10301" is found, while its parent "103" and a deeper code
// such as "1030101" are not.
bool acctIsMoneySubject(const QString& code) {
    static const QSet<QString> kMoney{
        QStringLiteral("101"),   QStringLiteral("102"),   QStringLiteral("10301"), QStringLiteral("10302"),
        QStringLiteral("10303"), QStringLiteral("10304"), QStringLiteral("01"),    QStringLiteral("0701"),
        QStringLiteral("0702"),  QStringLiteral("0703"),  QStringLiteral("0704")};
    return kMoney.contains(code.trimmed());
}

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// same four children hang below both roots, which gives ten rows such as 103, 10301 and 0701, each
// root ahead of its children.
const QList<AcctBuiltInSubject>& acctBuiltInSubjects() {
    static const QList<AcctBuiltInSubject> kSubjects = [] {
        const QString asset = QStringLiteral("ASSET");
        const QString debit = QStringLiteral("DEBIT");
        const QString other = QStringLiteral(
            "本科目核算个体户除现金、银行存款以外的其他货币资金，如微信商户、支付宝商户等"
            "第三方收付款账户的余额增减变动及结存情况。");
        struct Child {
            const char* suffix;
            QString name;
            QString description;
        };
        const QList<Child> kids{
            {"01", QStringLiteral("微信商户"),
             QStringLiteral("本科目核算个体户微信商户账户的收付款与余额增减变动情况。")},
            {"02", QStringLiteral("支付宝商户"),
             QStringLiteral("本科目核算个体户支付宝商户账户的收付款与余额增减变动情况。")},
            {"03", QStringLiteral("微信个人账户"),
             QStringLiteral("本科目核算个体户收进微信个人账户、尚未提现到银行的款项。")},
            {"04", QStringLiteral("支付宝个人账户"),
             QStringLiteral("本科目核算个体户收进支付宝个人账户、尚未提现到银行的款项。")},
        };
        QList<AcctBuiltInSubject> rows;
        for (const QString& root : {QStringLiteral("103"), QStringLiteral("07")}) {
            rows.append({root, QStringLiteral("其他货币资金"), QString(), asset, debit, other});
            for (const Child& kid : kids)
                rows.append(
                    {root + QLatin1String(kid.suffix), kid.name, root, asset, debit, kid.description});
        }
        return rows;
    }();
    return kSubjects;
}

std::optional<AcctBuiltInSubject> acctBuiltInSubjectOf(const QString& code) {
    const QString trimmed = code.trimmed();
    for (const AcctBuiltInSubject& subject : acctBuiltInSubjects()) {
        if (subject.code == trimmed) return subject;
    }
    return std::nullopt;
}

bool acctIsBuiltInSubject(const QString& code) {
    return acctBuiltInSubjectOf(code).has_value();
}
