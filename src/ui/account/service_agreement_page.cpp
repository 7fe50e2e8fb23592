/*
 * Passes the service agreement's document, the completion callback, the reading requirement and
 * completedOnce_ to LegalDocumentPage, whose code then runs the page; only the object name is set
 * here.
 */
#include "ui/account/service_agreement_page.h"

#include "base/test_reset.h"

ServiceAgreementPage::ServiceAgreementPage(std::function<void()> onCompleted, bool requireReading,
                                           QWidget* parent)
    : LegalDocumentPage(LegalDocuments::serviceAgreement(), std::move(onCompleted), requireReading,
                        completedOnce_, parent) {
    setObjectName(QStringLiteral("serviceAgreementPage"));
}

MOSS_TEST_RESET(ServiceAgreementPage::resetForTesting)
