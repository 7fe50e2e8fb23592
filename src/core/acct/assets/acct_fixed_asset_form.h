#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The checks of the fixed-asset forms (a new card, a corrected card, a disposal) and the names of
// the disposal types. Every check trims the typed text first and answers the first thing wrong, or
// nothing. Lengths count UTF-16 code units. Numbers are plain decimals only (optional sign,
// digits, at most one point): "5e-3" is not a number here. "Today" is Clock's local date.

// Plain decimal syntax: an optional sign, digits and at most one point, with a digit somewhere.
bool acctIsPlainDecimal(const QString& text);
// The date of a text written exactly as yyyy-MM-dd that is a real calendar date (2024-02-30 is
// not); nothing otherwise.
std::optional<QDate> acctStrictIsoDate(const QString& text);

std::optional<QString> acctFixedAssetNameError(const QString& name);
std::optional<QString> acctFixedAssetValueError(const QString& cost);
std::optional<QString> acctFixedAssetDateError(const QString& startDate);
std::optional<QString> acctFixedAssetLifeError(const QString& usefulLife);
std::optional<QString> acctFixedAssetResidualRateError(const QString& residualRate);
// True exactly when name, cost, start date, useful life and residual rate all pass.
bool acctFixedAssetFormValid(const QString& startDate, const QString& usefulLife, const QString& name,
                             const QString& residualRate, const QString& cost);
// The first error of name, useful life and residual rate.
std::optional<QString> acctFixedAssetUpdateFormError(const QString& usefulLife, const QString& name,
                                                     const QString& residualRate);
// A clearing amount under its label: 0 allowed, at most 1 亿元 and two decimals.
std::optional<QString> acctFixedAssetClearAmountError(const QString& label, const QString& amount);
// Type, then the date (as 处置日期), then the income, then the expense.
std::optional<QString> acctFixedAssetDisposeFormError(const QString& disposalDate,
                                                      const QString& disposalType, const QString& expense,
                                                      const QString& income);
// "出售", "报废", "毁损" for SELL, SCRAP, DAMAGE (any case, blanks around), else "其他处置".
QString acctFixedAssetDisposeTypeText(const QString& disposalType);
