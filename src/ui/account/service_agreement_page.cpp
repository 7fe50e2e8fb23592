#include "ui/account/service_agreement_page.h"

ServiceAgreementPage::ServiceAgreementPage(std::function<void()> onCompleted, bool requireReading,
                                           QWidget* parent)
    : LegalDocumentPage(LegalDocuments::serviceAgreement(), std::move(onCompleted), requireReading,
                        completedOnce_, parent) {
    setObjectName(QStringLiteral("serviceAgreementPage"));
}
