#pragma once

// The service's result codes by name, shared by the client and the local service, so that neither
// writes a bare number. The texts users read for them are in ErrorCode.
namespace codes {

// Not a code the service sends: what the accounting client answers for a reply without a code and
// for every failure of its own (transport, HTTP 500 and above, an unreadable reply).
inline constexpr int kAcctNoCode = -1;

inline constexpr int kOk = 1000;
inline constexpr int kBodyEmpty = 2001;
inline constexpr int kBodyMalformed = 2002;
inline constexpr int kInvalidInput = 2003;
inline constexpr int kAgreementMissing = 2004;
inline constexpr int kGuardianConsentMissing = 2005;
inline constexpr int kPhoneEmpty = 2101;
inline constexpr int kPhoneMalformed = 2102;
inline constexpr int kCodeEmpty = 2103;
inline constexpr int kCodeMalformed = 2104;
inline constexpr int kPasswordEmpty = 2105;
inline constexpr int kPasswordMalformed = 2106;
inline constexpr int kMessageEmpty = 2201;
inline constexpr int kMessageTooLong = 2202;
// The write guard's refusal of a write to a ledger shared read-only (answered with HTTP 403).
inline constexpr int kLedgerReadOnly = 2310;
inline constexpr int kCodeInvalidOrExpired = 3001;
inline constexpr int kCodeSendFailed = 3002;
inline constexpr int kCodeMismatch = 3003;
inline constexpr int kUserNotFound = 3101;
inline constexpr int kWrongPassword = 3102;
inline constexpr int kPhoneRegistered = 3103;
inline constexpr int kLoginFailed = 3104;
inline constexpr int kRegisterFailed = 3105;
inline constexpr int kChangePasswordFailed = 3106;
inline constexpr int kTokenInvalid = 3107;
inline constexpr int kTokenExpired = 3108;
inline constexpr int kRecordSaveFailed = 3301;
inline constexpr int kRecordQueryFailed = 3302;
inline constexpr int kAvatarTooLarge = 3303;
inline constexpr int kAvatarFormat = 3304;
inline constexpr int kAvatarUploadFailed = 3305;
inline constexpr int kAiUnavailable = 3401;
inline constexpr int kImageRecognitionFailed = 3402;
inline constexpr int kNothingRecognized = 3403;
inline constexpr int kLedgerNameEmpty = 3501;
inline constexpr int kLedgerNameTaken = 3502;
inline constexpr int kSystemLedger = 3503;
inline constexpr int kLedgerAddFailed = 3504;
inline constexpr int kLedgerDeleteFailed = 3505;
inline constexpr int kLedgerRenameFailed = 3506;
inline constexpr int kLedgerNotFound = 3507;
inline constexpr int kNotPendingDeletion = 3601;
inline constexpr int kSupportSendFailed = 3602;
inline constexpr int kSupportTypeUnsupported = 3603;
inline constexpr int kSupportFileTooLarge = 3604;
inline constexpr int kAttachmentUploadFailed = 3701;
inline constexpr int kAttachmentTooLarge = 3702;
inline constexpr int kAttachmentTypeUnsupported = 3703;
inline constexpr int kAttachmentNotFound = 3704;
inline constexpr int kAttachmentRenameFailed = 3705;
inline constexpr int kAttachmentDeleteFailed = 3706;
inline constexpr int kAttachmentReferencedByRecords = 3707;
inline constexpr int kAttachmentNotReferenced = 3708;
inline constexpr int kAttachmentLastReference = 3709;
inline constexpr int kAttachmentAlreadyReferenced = 3710;
inline constexpr int kAttachmentReferencedByVouchers = 3711;
inline constexpr int kAttachmentNameTaken = 3712;
// The month of a voucher or register entry is closed: nothing in it may be added or changed.
inline constexpr int kPeriodClosed = 3812;
// The voucher has left the draft state (submitted, audited, posted or reversed): the local service
// refuses to change or delete it.
inline constexpr int kVoucherNotDraft = 3813;
// The ledger has not set up compliant books (or has switched them off).
inline constexpr int kAcctNotEnabled = 3816;
// The books have started (vouchers or register rows exist): the set-up can no longer change.
inline constexpr int kAcctSetupLocked = 3817;
// The subject is in use (voucher entries, openings, the category map, sub-subjects) or statutory:
// the change asked of it is refused.
inline constexpr int kSubjectInUse = 3818;
// A later year's opening balances differ from what the year before carries forward.
inline constexpr int kOpeningCarryMismatch = 3820;
// A one-time download link past its time, or already used.
inline constexpr int kDownloadLinkExpired = 3821;
inline constexpr int kDownloadLinkUsed = 3822;
// The year is carried forward: its report inputs no longer change.
inline constexpr int kReportInputsLocked = 3823;
inline constexpr int kBankReconciliationMissing = 3825;
inline constexpr int kLedgerHasVouchers = 3832;
inline constexpr int kNotFound = 4001;
inline constexpr int kTaskRewardClaimed = 4104;
inline constexpr int kParkAccountAtRisk = 4105;
inline constexpr int kMessageIdEmpty = 4106;
inline constexpr int kServiceUnavailable = 5001;
inline constexpr int kSaveFailed = 5002;
inline constexpr int kUnknown = 5999;

}  // namespace codes
