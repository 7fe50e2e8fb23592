/*
 * Checks, on a real Database opened in a temporary directory, that ref_count and has_attachment
 * change by themselves as attachment_refs, records and attachments rows come and go. The helpers
 * insert rows and read the two derived columns back; none of them writes either column, so a value
 * the test sees was put there by the database. They all go through db_, which init() has to open
 * first.
 */
#include "service/server/database.h"
#include "support/test_environment.h"
#include "support/test_registry.h"

#include <QTemporaryDir>
#include <QTest>

// The reference counts and the records' attachment mark live in the database and follow the
// references however they go, a record's deletion (which cascades) included.
class TestAttachmentCounts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> environment_;
    QTemporaryDir dir_;
    // Declared after dir_, so it is destroyed first and the directory outlives the open database.
    std::unique_ptr<Database> db_;

    qint64 insert(const QString& sql, const QVariantList& binds) {
        return db_->run(sql, binds).lastInsertId().toLongLong();
    }
    qint64 record(qint64 user, qint64 ledger) {
        return insert(
            QStringLiteral("INSERT INTO records (user_id, ledger_id, category, amount_micros, is_expense, "
                           "is_posted, record_date, record_time, created_at) VALUES (?, ?, '餐饮', 1000000, "
                           "1, 1, '2026-03-05', '12:00', '2026-03-05 12:00:00')"),
            {user, ledger});
    }
    qint64 attachment(qint64 user, const QString& key) {
        return insert(
            QStringLiteral("INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, "
                           "file_size, created_at) VALUES (?, ?, ?, ?, 'application/pdf', 1, '2026-03-05')"),
            {user, key, key, key});
    }
    // Adds the reference row alone and leaves the attachment's count and the record's mark to the
    // database, which is what the test is about.
    void reference(qint64 attachmentId, qint64 recordId) {
        db_->run(QStringLiteral(
                     "INSERT INTO attachment_refs (attachment_id, record_id, created_at) VALUES (?, ?, '')"),
                 {attachmentId, recordId});
    }
    qint64 refCount(qint64 id) {
        return db_->value(QStringLiteral("SELECT ref_count FROM attachments WHERE id = ?"), {id})
            .toLongLong();
    }
    int mark(qint64 recordId) {
        return db_->value(QStringLiteral("SELECT has_attachment FROM records WHERE id = ?"), {recordId})
            .toInt();
    }

private slots:
    void init() {
        environment_ = std::make_unique<TestEnvironment>();
        db_ = std::make_unique<Database>();
        QString error;
        QVERIFY2(db_->open(dir_.path(), &error), qPrintable(error));
    }
    void cleanup() {
        // The reverse of init(): the database goes before the environment that was made ahead of
        // it.
        db_.reset();
        environment_.reset();
    }

    void countsFollowTheReferences() {
        const qint64 user = insert(QStringLiteral("INSERT INTO users (phone, password_hash, password_salt, "
                                                  "password_iterations, age_group, created_at) VALUES "
                                                  "('13600000031', 'h', 's', 1, 'adult', '')"),
                                   {});
        const qint64 ledger = insert(QStringLiteral("INSERT INTO ledgers (user_id, name, ledger_type, "
                                                    "created_at) VALUES (?, '私人', 'personal', '')"),
                                     {user});
        const qint64 a = record(user, ledger);
        const qint64 b = record(user, ledger);
        const qint64 first = attachment(user, QStringLiteral("a.pdf"));
        const qint64 second = attachment(user, QStringLiteral("b.pdf"));
        // The first attachment is held by both records and the second by record a alone, hence the
        // counts 2 and 1 below.
        reference(first, a);
        reference(first, b);
        reference(second, a);
        QCOMPARE(refCount(first), 2);
        QCOMPARE(refCount(second), 1);
        QCOMPARE(mark(a), 1);
        QCOMPARE(mark(b), 1);

        // A deleted record lets go of everything it held.
        db_->run(QStringLiteral("DELETE FROM records WHERE id = ?"), {a});
        // Record a held one reference to each attachment, so the counts drop from 2 to 1 and from
        // 1 to 0; the reference from b is untouched.
        QCOMPARE(refCount(first), 1);
        QCOMPARE(refCount(second), 0);

        // A deleted attachment takes its references, and the mark goes with the last of them.
        db_->run(QStringLiteral("DELETE FROM attachments WHERE id = ?"), {first});
        // Only the reference from b to the first attachment was left, so the table is empty now
        // and b's mark falls from 1 to 0.
        QCOMPARE(db_->value(QStringLiteral("SELECT COUNT(*) FROM attachment_refs")).toInt(), 0);
        QCOMPARE(mark(b), 0);
    }
};

MOSS_TEST(TestAttachmentCounts, unit)
#include "test_attachment_counts.moc"
