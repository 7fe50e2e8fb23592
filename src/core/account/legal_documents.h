#pragma once

// Sign-in and account rules: input validation, code requests and the reading of sign-in replies, and
// the texts of the service agreement and the privacy policy.

#include <QList>
#include <QString>
#include <QStringList>

// The texts of the service agreement and the privacy policy. The operator's name, contact e-mail
// address and web site are build settings of the deployment.

struct LegalSection {
    QString heading;         // without its ordinal
    QStringList paragraphs;  // without their numbers
};

struct LegalDocument {
    QString title;
    QList<LegalSection> sections;

    // "一、总则": the Chinese ordinal of the section (counted from 1), "、" and the heading.
    static QString numberedHeading(int sectionNumber, const QString& heading);
    // "1.1 " and the paragraph: section number, a point, the number within the section, a space.
    static QString numberedParagraph(int sectionNumber, int paragraphNumber, const QString& text);
    // The Chinese ordinal of 1 to 99 ("一", "十", "十二", "二十一").
    static QString chineseOrdinal(int number);
};

class LegalDocuments {
public:
    LegalDocuments() = delete;

    static LegalDocument serviceAgreement();
    static LegalDocument privacyPolicy();

    static QString operatorName();
    static QString contactEmail();
    static QString website();
};
