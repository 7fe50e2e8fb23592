#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The category-to-register page of third-tier books: the rows the service sends, the register
// chosen for each (keyed by category + "#" + "1"/"0"), the words the page shows and the save of all
// choices at once. Nothing here touches widgets.

inline const QString kAcctBookVoucherPaste = QStringLiteral("收支凭证粘贴簿");
inline const QString kAcctBookPurchaseSale = QStringLiteral("进货销货登记簿");
inline const QString kAcctBookTaxDevice = QStringLiteral("税控装置记录");

// The toast of an accepted save, and how long it stays (ms).
struct AcctBookMapToast {
    QString text;
    int durationMs = 3000;
};

// One line of the page: a section header or a category row, with the words it shows.
struct AcctBookMapLine {
    bool header = false;
    bool isExpense = true;
    // The header text, or the category.
    QString text;
    // Rows only.
    QString key;
    QString subtitle;
    QString choice;
};

// What became of a save: accepted (with the toast to show), or the service's message.
struct AcctBookMapSaveOutcome {
    bool ok = false;
    QString message;
    AcctBookMapToast toast;
};

class AcctCategoryBookMap : public QObject {
    Q_OBJECT
public:
    AcctCategoryBookMap(QString phone, qint64 ledgerId, QObject* parent = nullptr);
    ~AcctCategoryBookMap() override;

    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    const QString& errorText() const { return errorText_; }
    const QHash<QString, QString>& choices() const { return choices_; }
    // The expense section, then the income section; a section without rows is left out.
    QList<AcctBookMapLine> lines() const;
    void choose(const QString& key, const QString& book);

    QCoro::Task<> load();
    // Sends every row with its choice; nothing while a save is out. On success the register cache
    // of the draft service is dropped for the ledger.
    QCoro::Task<std::optional<AcctBookMapSaveOutcome>> save();

    // The rows as the service sent them and what the last save sent (acct_category_book_map_wire.h).
    struct Wire;
    const Wire& wire() const { return *wire_; }

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool loading_ = true;
    bool saving_ = false;
    QString errorText_;
    QHash<QString, QString> choices_;
    std::unique_ptr<Wire> wire_;
    quint64 generation_ = 0;
};
