#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <span>

// One row of the table of merchants and everyday words: a word and the preset category it names.
struct RecordCategoryWord {
    QStringView word;
    QStringView category;
};

// The words the preset keyword tables leave out (瑞幸 → 餐饮, 滴滴 → 交通, 面膜 → 美妆/护理 …), in
// order. A row applies to a record only where its category is a preset of the record's ledger kind
// and direction; no word stands in it twice, nor with another category than a keyword row of the same
// kind and direction gives it. A longer word holds back the one-character keyword inside it (铺面 is
// no 面).
std::span<const RecordCategoryWord> recordCategoryWords();

// The category a free text names or suggests for a record of one direction in one ledger: the
// ledger's own category names found in the text (longest first), then preset names of that kind
// and direction (longest first), then the longest word found of the preset keyword table and the
// table of merchants and everyday words together (面膜 before 面), the earlier in the text on a tie
// (话费充值 is 通讯), the keyword table first on a tie at one place. None when nothing matches.
std::optional<QString> chooseRecordCategory(const QString& text, const QStringList& ownNames, bool isBusiness,
                                            bool isExpense);
