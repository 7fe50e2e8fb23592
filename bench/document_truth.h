#pragma once

#include "base/json_util.h"
#include "kept_readings.h"
#include "service/recognition/document_fields.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// The truth of the pictures written outside the project (tests/service/recognition/pictures,
// pictures-2 and pictures-3: truth.json, lines.json), and the tally of a reading of them per field:
// right, left unread, wrong, and of the fields the paper prints twice, how many were read right.
// The document pictures' test and bench read them alike.

inline Json documentTruthJson(const QString& dir, const QString& name) {
    QFile file(dir + name);
    if (!file.open(QIODevice::ReadOnly)) return Json();
    return json::parse(file.readAll()).value_or(Json());
}

// One picture's truth: per field the values that are right; none where the paper prints none, so
// that only unread is right. A page of two documents gives the fields of each: every field read
// must be one document's.
struct DocumentTruth {
    QString picture;
    DocumentKind kind = DocumentKind::invoice;
    std::map<QString, QStringList> right;
    std::vector<std::map<QString, QString>> either;
    // The fields the paper prints twice (the reply's keys), so that a careful reader can confirm
    // them; empty where the truth does not say.
    QStringList twoSources;
};

inline std::vector<DocumentTruth> documentTruths(const QString& dir) {
    const Json file = documentTruthJson(dir, QStringLiteral("truth.json"));
    // A later set keeps its pictures under "pictures", beside what it says of the business.
    const Json& truth = file.contains("pictures") ? json::member(file, "pictures") : file;
    std::vector<DocumentTruth> out;
    for (const auto& [picture, fields] : truth.items()) {
        DocumentTruth one{QString::fromStdString(picture)};
        one.kind =
            json::text(fields, "kind") == u"invoice" ? DocumentKind::invoice : DocumentKind::taxPayment;
        // The reply's keys and the truth's.
        const std::vector<std::pair<const char*, const char*>> keys =
            one.kind == DocumentKind::invoice
                ? std::vector<std::pair<const char*, const char*>>{{"no", "no"},
                                                                   {"date", "date"},
                                                                   {"amount", "amount"},
                                                                   {"tax", "tax"},
                                                                   {"direction", "direction"},
                                                                   {"partner", "partner"},
                                                                   {"seller_name", "seller"},
                                                                   {"buyer_name", "buyer"}}
                : std::vector<std::pair<const char*, const char*>>{{"no", "no"},
                                                                   {"date", "date"},
                                                                   {"amount", "amount"},
                                                                   {"tax_type", "tax_type"},
                                                                   {"period", "period"}};
        for (const auto& [reply, key] : keys) {
            QStringList values;
            if (const QString value = json::text(fields, key); !value.isEmpty()) values << value;
            const Json& alts = json::member(fields, (std::string(key) + "_alts").c_str());
            if (alts.is_array())
                for (const Json& alt : alts) values << json::text(alt);
            one.right[QString::fromLatin1(reply)] = values;
        }
        if (const Json& twice = json::member(fields, "two_sources"); twice.is_array())
            for (const Json& field : twice)
                for (const auto& [reply, key] : keys)
                    if (json::text(field) == QLatin1String(key)) one.twoSources << QString::fromLatin1(reply);
        const Json& either = json::member(fields, "either");
        for (const Json& document : either.is_array() ? either : Json::array()) {
            std::map<QString, QString> own;
            for (const auto& [reply, key] : keys)
                if (document.contains(key)) own[QString::fromLatin1(reply)] = json::text(document, key);
            one.either.push_back(std::move(own));
        }
        out.push_back(std::move(one));
    }
    return out;
}

struct DocumentTally {
    int right = 0, unread = 0, wrong = 0;
    // Of the fields the paper prints twice: how many there are, and how many were read right.
    int twice = 0, twiceRight = 0;
};

// Counts what `read` gives for each field of `truth`; a wrong field is noted in `wrong`.
inline void tallyDocument(const DocumentTruth& truth, const Json& read,
                          std::map<QString, DocumentTally>& tally, QStringList& wrong) {
    const auto gives = [&read](const QString& field) { return json::text(read, field.toUtf8().constData()); };
    // On a page of two documents, the fields read must all be one document's.
    const bool oneDocument =
        truth.either.empty() ||
        std::any_of(truth.either.begin(), truth.either.end(), [&](const std::map<QString, QString>& own) {
            return std::all_of(own.begin(), own.end(), [&](const auto& field) {
                return gives(field.first).isEmpty() || gives(field.first) == field.second;
            });
        });
    for (const auto& [field, values] : truth.right) {
        const QString got = gives(field);
        DocumentTally& t = tally[field];
        const bool twice = truth.twoSources.contains(field);
        t.twice += twice ? 1 : 0;
        if (got.isEmpty())
            ++t.unread;
        else if (values.contains(got) && oneDocument) {
            ++t.right;
            t.twiceRight += twice ? 1 : 0;
        } else {
            ++t.wrong;
            wrong << QStringLiteral("%1: %2 read \"%3\", right is %4")
                         .arg(truth.picture, field, got,
                              values.isEmpty() ? QStringLiteral("unread")
                                               : values.join(QStringLiteral(" or ")));
        }
    }
}

// All fields' counts together.
inline DocumentTally documentTallyTotal(const std::map<QString, DocumentTally>& tally) {
    DocumentTally all;
    for (const auto& [field, t] : tally) {
        all.right += t.right;
        all.unread += t.unread;
        all.wrong += t.wrong;
        all.twice += t.twice;
        all.twiceRight += t.twiceRight;
    }
    return all;
}

// The tally as lines to print, each field's and then all fields' together.
inline QStringList documentTallyLines(const std::map<QString, DocumentTally>& tally) {
    QStringList lines;
    const auto line = [&lines](const QString& field, const DocumentTally& t) {
        QString line = QStringLiteral("  %1 right %2 unread %3 wrong %4")
                           .arg(field, -12)
                           .arg(t.right, 3)
                           .arg(t.unread, 3)
                           .arg(t.wrong, 3);
        if (t.twice > 0)
            line += QStringLiteral("   printed twice: %1 of %2 right").arg(t.twiceRight).arg(t.twice);
        lines << line;
    };
    for (const auto& [field, t] : tally) line(field, t);
    line(QStringLiteral("all"), documentTallyTotal(tally));
    return lines;
}
