/*
 * Finds the tax type a text names and gives it back in the pick list's spelling. taxTypeIn
 * searches the whole text and takes the name that stands earliest; rowTaxType looks only at the
 * start of a row's first run of Chinese characters, and hands personal income tax over to
 * taxTypeIn. Both search for names put through cleanLine, so the text has to be in that spelling
 * too.
 */
#include "service/recognition/document_tax_types.h"

#include "service/recognition/document_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace document_reading {

namespace {

// The tax types in the order of the tax-payment form's pick list.
const QStringList& taxTypes() {
    // Callers get these strings back, full-width brackets included. taxTypeIn spells both kinds of
    // personal income tax again, and its literals must stay equal to the entries here.
    static const QStringList names{QStringLiteral("增值税"),
                                   QStringLiteral("城市维护建设税"),
                                   QStringLiteral("教育费附加"),
                                   QStringLiteral("地方教育附加"),
                                   QStringLiteral("经营所得个人所得税"),
                                   QStringLiteral("印花税"),
                                   QStringLiteral("房产税"),
                                   QStringLiteral("城镇土地使用税"),
                                   QStringLiteral("消费税"),
                                   QStringLiteral("个人所得税（工资薪金）"),
                                   QStringLiteral("企业所得税"),
                                   QStringLiteral("文化事业建设费"),
                                   QStringLiteral("残疾人就业保障金"),
                                   QStringLiteral("资源税"),
                                   QStringLiteral("土地增值税"),
                                   QStringLiteral("车船税"),
                                   QStringLiteral("耕地占用税"),
                                   QStringLiteral("契税"),
                                   QStringLiteral("环境保护税"),
                                   QStringLiteral("车辆购置税"),
                                   QStringLiteral("关税"),
                                   QStringLiteral("船舶吨税"),
                                   QStringLiteral("烟叶税")};
    return names;
}

// Whether a surcharge is named at `at` ("增值税附征", "增值税教育费附加"): the tax before it is
// the one the surcharge goes with, not the type paid.
bool surchargeFollows(const QString& text, qsizetype at) {
    // The cut of six characters just holds the longest alternative, 地方教育附加; a longer one would
    // need a wider cut.
    static const QRegularExpression surcharge(QStringLiteral("^(?:附征|附加|教育费附加|地方教育附加)"));
    return surcharge.match(text.mid(at, 6)).hasMatch();
}

}  // namespace

std::optional<QString> taxTypeIn(const QString& text) {
    qsizetype bestAt = -1;
    QString best;
    const auto consider = [&](const QString& name, qsizetype at, qsizetype length) {
        if (at < 0) return;
        // In 土地增值税 the list finds 增值税 at 2 and the whole name at 0: the earlier place wins,
        // whatever the list's order.
        if (bestAt < 0 || at < bestAt || (at == bestAt && length > best.size())) {
            bestAt = at;
            best = name;
        }
    };
    for (const QString& name : taxTypes()) {
        const QString printed = cleanLine(name);
        // A place with a surcharge behind it is passed over: 增值税教育费附加 loses 增值税 at 0 and leaves
        // 教育费附加 at 3.
        qsizetype at = text.indexOf(printed);
        while (at >= 0 && surchargeFollows(text, at + printed.size())) at = text.indexOf(printed, at + 1);
        consider(name, at, printed.size());
    }
    static const QString personal = QStringLiteral("个人所得税");
    // Only the first occurrence is weighed. For 经营所得个人所得税 the list has already set bestAt to 0, so
    // the 个人所得税 at 4, with no kind after it, does not discard that result.
    for (qsizetype at = text.indexOf(personal); at >= 0; at = text.indexOf(personal, at + 1)) {
        // Its kind stands on the same row, after it; without it, the type is not told (the list has
        // no personal income tax of no kind).
        const QString after = text.mid(at);
        if (after.contains(QStringLiteral("经营所得")))
            consider(QStringLiteral("经营所得个人所得税"), at, personal.size() + 1);
        else if (after.contains(QStringLiteral("工资")))
            consider(QStringLiteral("个人所得税（工资薪金）"), at, personal.size() + 1);
        else if (bestAt < 0 || at < bestAt)
            return std::nullopt;
        break;
    }
    if (bestAt < 0) return std::nullopt;
    return best;
}

std::optional<QString> rowTaxType(const QString& row) {
    static const QRegularExpression firstRun(QStringLiteral("[") + kHan + QStringLiteral("]{2,}"));
    const QRegularExpressionMatch run = firstRun.match(row);
    if (!run.hasMatch()) return std::nullopt;
    const QString text = run.captured();
    // The run stops at a bracket or a tab, so the kind may lie beyond it: the row is passed on,
    // not the run.
    if (text.startsWith(QStringLiteral("个人所得税"))) return taxTypeIn(row.mid(run.capturedStart()));
    QString best;
    for (const QString& name : taxTypes()) {
        const QString printed = cleanLine(name);
        if (text.startsWith(printed) && printed.size() > best.size()) best = name;
    }
    // The row's item where its type went: the tax a surcharge goes with is no type.
    if (!best.isEmpty() && surchargeFollows(text, cleanLine(best).size())) return std::nullopt;
    if (!best.isEmpty()) return best;
    QStringList near;
    for (const QString& name : taxTypes()) {
        const QString printed = cleanLine(name);
        // In a name of two or three characters, one misread leaves too little to tell it by.
        if (printed.size() < 4 || text.size() < printed.size()) continue;
        int differences = 0;
        // Characters are compared place by place: 教育费峙加 differs from 教育费附加 only at index 3.
        for (qsizetype i = 0; i < printed.size(); ++i) differences += text[i] != printed[i] ? 1 : 0;
        if (differences == 1) near << name;
    }
    // Two names equally near decide nothing.
    if (near.size() == 1) return near.front();
    return std::nullopt;
}

}  // namespace document_reading
