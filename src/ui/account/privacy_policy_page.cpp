#include "ui/account/privacy_policy_page.h"

PrivacyPolicyPage::PrivacyPolicyPage(std::function<void()> onCompleted, bool requireReading, QWidget* parent)
    : LegalDocumentPage(LegalDocuments::privacyPolicy(), std::move(onCompleted), requireReading,
                        completedOnce_, parent) {
    setObjectName(QStringLiteral("privacyPolicyPage"));
}
