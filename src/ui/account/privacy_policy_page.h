#pragma once

#include "ui/account/legal_document_page.h"

// The "隐私政策" page. With `requireReading` (registration) the reader must stay and scroll to
// the end before `onCompleted` is called; without it (the personal centre) the text is just shown.
class PrivacyPolicyPage : public LegalDocumentPage {
    Q_OBJECT
public:
    explicit PrivacyPolicyPage(std::function<void()> onCompleted = {}, bool requireReading = false,
                               QWidget* parent = nullptr);

    // Whether this document has been read to completion once in this process.
    static bool completedOnce() { return completedOnce_; }
    static void resetForTesting() { completedOnce_ = false; }

private:
    static inline bool completedOnce_ = false;
};
