#include "base/acct_audit_texts.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// The service's audit writers: every route file of the books, read as text.
QStringList acctAuditTextsWriterSources() {
    QStringList texts;
    const QDir routes(QStringLiteral(MOSS_SOURCE_DIR "/service/acct/routes"));
    for (const QString& name : routes.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
        QFile file(routes.filePath(name));
        if (file.open(QIODevice::ReadOnly)) texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

// The text of the call that opens at `open` (the index of its "("), up to its closing parenthesis.
QString acctAuditTextsCallText(const QString& source, qsizetype open) {
    int depth = 0;
    for (qsizetype at = open; at < source.size(); ++at) {
        if (source[at] == u'(') ++depth;
        if (source[at] == u')' && --depth == 0) return source.mid(open, at - open + 1);
    }
    return source.mid(open);
}

}  // namespace

// The one table of the audit log's words against what the service writes: every detail key the
// routes add to an audit row has a label, and every action they write has a title. The keys and
// actions are read from the routes' source, so a new one without its words fails here.
class TestAcctAuditTexts : public QObject {
    Q_OBJECT

private slots:
    void everyDetailKeyTheServiceWritesHasALabel() {
        static const QRegularExpression added(
            QStringLiteral("\\.(?:add|change)\\(\\s*QStringLiteral\\(\"([^\"]+)\"\\)"));
        // A key written through a variable would escape the scan: the routes name every key.
        static const QRegularExpression unnamed(
            QStringLiteral("\\.(?:add|change)\\((?!\\s*QStringLiteral\\(\")"));
        QSet<QString> keys;
        for (const QString& source : acctAuditTextsWriterSources()) {
            for (const QRegularExpressionMatch& match : added.globalMatch(source))
                keys.insert(match.captured(1));
            const QRegularExpressionMatch loose = unnamed.match(source);
            QVERIFY2(!loose.hasMatch(), qPrintable(source.mid(loose.capturedStart(), 80)));
        }
        // The scan finds the keys of the issue's rows, so it reads the sources it means to.
        for (const char* key : {"code", "title", "dispose_type", "dispose_date", "year", "month", "subjects",
                                "taxable_income", "original_value", "start_date", "status_from", "opinion"})
            QVERIFY2(keys.contains(QString::fromLatin1(key)), key);
        QStringList unlabelled;
        for (const QString& key : std::as_const(keys)) {
            const acct_audit::FieldLabelLookup found = acct_audit::fieldLabel(QString(), key);
            if (!found.known || found.label.isEmpty()) unlabelled << key;
        }
        unlabelled.sort();
        QCOMPARE(unlabelled, QStringList());
    }

    void everyActionTheServiceWritesHasATitle() {
        static const QRegularExpression writer(QStringLiteral("(?<![A-Za-z_])(?:audit|addAuditRow)\\("));
        static const QRegularExpression action(
            QStringLiteral("QStringLiteral\\(\"([A-Z]+(?:_[A-Z]+)+)\"\\)"));
        QSet<QString> actions;
        for (const QString& source : acctAuditTextsWriterSources()) {
            for (const QRegularExpressionMatch& call : writer.globalMatch(source)) {
                const QString text = acctAuditTextsCallText(source, call.capturedEnd() - 1);
                for (const QRegularExpressionMatch& code : action.globalMatch(text))
                    actions.insert(code.captured(1));
            }
        }
        for (const char* code : {"PERIOD_CLOSE", "REMINDER_DONE", "FIXED_ASSET_DISPOSE", "EXPORT_DOWNLOAD"})
            QVERIFY2(actions.contains(QString::fromLatin1(code)), code);
        QStringList untitled;
        for (const QString& code : std::as_const(actions))
            if (acct_audit::actionTitle(code).isEmpty()) untitled << code;
        untitled.sort();
        QCOMPARE(untitled, QStringList());
    }

    // A key an action writes in a sense of its own reads that way there, and the general label
    // elsewhere; a reminder's code is not shown beside its title.
    void anActionsOwnLabelWins_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::newRow("reminder title") << "REMINDER_DONE"
                                        << "title" << true << "提醒事项";
        QTest::newRow("reminder code") << "REMINDER_DONE"
                                       << "code" << false << "";
        QTest::newRow("subject code") << "SUBJECT_CREATE"
                                      << "code" << true << "科目编码";
        QTest::newRow("archive title") << "ARCHIVE_DESTROY_REQUEST"
                                       << "title" << true << "档案名称";
        QTest::newRow("reversal reason") << "VOUCHER_REVERSE"
                                         << "reason" << true << "红冲原因";
        QTest::newRow("any reason") << "VOUCHER_DELETE"
                                    << "reason" << true << "删除原因";
        QTest::newRow("bank items") << "BANK_RECONCILIATION_SAVE"
                                    << "items" << true << "未达账项";
        QTest::newRow("export items") << "ARCHIVE_EXPORT"
                                      << "items" << true << "文件件数";
    }
    void anActionsOwnLabelWins() {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(bool, shown);
        QFETCH(QString, label);
        const acct_audit::FieldLabelLookup found = acct_audit::fieldLabel(action, key);
        QVERIFY(found.known);
        QCOMPARE(found.shown, shown);
        QCOMPARE(found.label, label);
    }
};

MOSS_TEST(TestAcctAuditTexts, unit)

#include "test_acct_audit_texts.moc"
