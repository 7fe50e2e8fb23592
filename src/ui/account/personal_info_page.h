#pragma once

#include "core/account/personal_info.h"
#include "core/account/region_data.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class LoadStateStack;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class Ticker;

// "个人信息": the optional profile the signed-in user keeps on the service (gender, age,
// occupation, e-mail and the place of residence down to the street), with the region tree of the
// application and the occupation picker. Pushed by the personal centre with the phone number;
// closes with true 600 ms after a successful save, with nothing when the user goes back.
//
// The form is shown only after the profile was read (code 1000): a save of an unread form would
// clear what the service keeps. A failed read shows "个人信息读取失败" with "重试".
class PersonalInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit PersonalInfoPage(const QString& phone, QWidget* parent = nullptr);

    // From a successful save to the page closing.
    static inline std::chrono::milliseconds closeDelay{600};

private:
    void loadAll();
    QCoro::Task<> loadUserInfo();
    QCoro::Task<> loadRegionData();
    void finishLoadingStep();
    QCoro::Task<> save();
    QCoro::Task<> showOccupationPicker();
    void closeAfterSave();

    void fillForm(const PersonalInfo& info);
    PersonalInfo formValues() const;
    void showTip(const QString& text);
    void redrawRegion();
    void fillDropdown(QComboBox* box, const QString& label, const QStringList& items, const QString& value);
    void setSaving(bool saving);

    QString phone_;
    LoadStateStack* body_;
    QWidget* regionLoading_;
    QWidget* regionRows_;
    QWidget* provinceRow_;
    QWidget* cityRow_;
    QWidget* districtRow_;
    QWidget* streetRow_;
    QComboBox* provinceBox_;
    QComboBox* cityBox_;
    QComboBox* districtBox_;
    QComboBox* streetBox_;
    QLabel* currentPlace_;
    QComboBox* genderBox_;
    QLineEdit* ageEdit_;
    QLineEdit* occupationEdit_;
    QToolButton* occupationPick_;
    QLineEdit* emailEdit_;
    QPushButton* saveButton_;
    Ticker* closeTicker_ = nullptr;

    bool loading_ = true;
    bool saving_ = false;
    // The profile was read with code 1000: only then may the form be saved.
    bool infoRead_ = false;
    bool infoDone_ = false;
    bool regionDone_ = false;
    bool regionReady_ = false;
    QString gender_ = QStringLiteral("保密");
    RegionCascade region_;
};
