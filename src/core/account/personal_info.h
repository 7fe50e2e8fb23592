#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The optional profile of the personal information page, as the form holds it.
struct PersonalInfo {
    // "男", "女" or "保密".
    QString gender = QStringLiteral("保密");
    // As typed; "" when none (a stored 0 reads as "").
    QString age;
    QString occupation;
    QString email;
    // "" = not chosen.
    QString province;
    QString city;
    QString district;
    QString street;
};

// The profile read from "/mosstally/user/info/{phone}"; nothing unless the service answered
// with code 1000 (a failure is only logged). Never throws.
QCoro::Task<std::optional<PersonalInfo>> fetchPersonalInfo(QString phone);

// "请输入 0~120 之间的整数年龄" unless the trimmed age is empty or a whole number from 0 to 120.
std::optional<QString> validatePersonalInfoAge(const QString& age);

// What a save came to: saved, or the text the user is shown.
struct PersonalInfoSaveResult {
    bool saved = false;
    // "保存成功" when saved; the error table's text of a refusal's code, "保存失败" for a code
    // outside the table, "保存失败，请检查网络" when no readable reply came.
    QString message;
};

// POSTs "/mosstally/user/update" with {phone, email, gender, age?, occupation, province, city,
// district, street} in that order: e-mail and occupation trimmed, age (a JSON integer) only when
// one was entered, the place as chosen. The age must have passed validatePersonalInfoAge. Never
// throws.
QCoro::Task<PersonalInfoSaveResult> savePersonalInfo(QString phone, PersonalInfo info);
