/*
 * Supplies the privacy policy text and this class's own completion flag to LegalDocumentPage, and
 * registers that flag's reset for tests.
 */
#include "ui/account/privacy_policy_page.h"

#include "base/test_reset.h"

PrivacyPolicyPage::PrivacyPolicyPage(std::function<void()> onCompleted, bool requireReading, QWidget* parent)
    : LegalDocumentPage(LegalDocuments::privacyPolicy(), std::move(onCompleted), requireReading,
                        completedOnce_, parent) {
    setObjectName(QStringLiteral("privacyPolicyPage"));
}

MOSS_TEST_RESET(PrivacyPolicyPage::resetForTesting)
