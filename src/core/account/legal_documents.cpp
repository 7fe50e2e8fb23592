/*
 * Builds the service agreement and the privacy policy as data: a title and a list of sections,
 * each a heading with its paragraphs. While a section is assembled, placeholders in its paragraphs
 * are replaced by the operator name, email address and website fixed when the program is built.
 * Neither document stores section or paragraph numbers; the static helpers of LegalDocument derive
 * them from positions the caller passes in. A clause can therefore be moved or inserted without
 * renumbering the others by hand. No state is shared, as each call builds a new document.
 */
#include "core/account/legal_documents.h"

#include "build_config.h"

namespace {

// Fills in the deployment's operator and contact details.
QString fill(QString text) {
    // The three replacements run one after another on the same string, and each changes every
    // occurrence. A later one also sees text put in by an earlier one: an operator name containing
    // {email} would have that expanded too. The spelling must match exactly, braces and case
    // included, because a placeholder not listed here stays in the paragraph as it is.
    text.replace(QStringLiteral("{operator}"), LegalDocuments::operatorName());
    text.replace(QStringLiteral("{email}"), LegalDocuments::contactEmail());
    text.replace(QStringLiteral("{website}"), LegalDocuments::website());
    return text;
}

// Only the paragraphs go through fill. The heading is stored as given, so a placeholder written in
// a heading would be shown unreplaced. It is also passed without its number, which numberedHeading
// supplies.
LegalSection legalDocumentsSection(const QString& heading, const QStringList& paragraphs) {
    LegalSection out{heading, {}};
    // The given order is kept, and it is all that marks a paragraph's place, since no number is
    // stored with it. An empty list gives a section with a heading alone.
    for (const QString& p : paragraphs) out.paragraphs.append(fill(p));
    return out;
}

}  // namespace

// Writes 1 to 99 the way Chinese counts: the tens digit, the character 十, then the ones digit,
// leaving out parts that are not spoken. 7 gives 七, 10 gives 十, 12 gives 十二, 20 gives 二十 and 25
// gives 二十五. The service agreement has twelve sections, so numbers above ten do occur.
QString LegalDocument::chineseOrdinal(int number) {
    // Index 0 holds an empty string so that each digit stands at its own index and a zero in the
    // ones place adds nothing: for 20, digits[0] is appended after 二十 and leaves it unchanged.
    static const QString digits[] = {QString(),
                                     QStringLiteral("一"),
                                     QStringLiteral("二"),
                                     QStringLiteral("三"),
                                     QStringLiteral("四"),
                                     QStringLiteral("五"),
                                     QStringLiteral("六"),
                                     QStringLiteral("七"),
                                     QStringLiteral("八"),
                                     QStringLiteral("九")};
    // Keeps the table lookups below within bounds. 100 would give a tens value of 10, one past the
    // last entry, and a negative number could give a negative index. Numbers outside the range
    // come back as plain decimal digits instead, so 0 gives 0 and 100 gives 100.
    if (number < 1 || number > 99) return QString::number(number);
    const int tens = number / 10;
    const int ones = number % 10;
    QString out;
    // The tens digit is written only from 20 on, since 10 to 19 begin with a bare 十 and not with
    // 一十. With 15, tens is 1: this line adds nothing, the next adds 十 and the last adds 五. With 5,
    // tens is 0 and only the last one contributes.
    if (tens > 1) out += digits[tens];
    if (tens > 0) out += QStringLiteral("十");
    out += digits[ones];
    return out;
}

// Section 11 of the agreement becomes 十一、争议解决与法律适用. The number counts from 1; a zero-based index
// would label the first section 0 and leave the others one behind.
QString LegalDocument::numberedHeading(int sectionNumber, const QString& heading) {
    return chineseOrdinal(sectionNumber) + QStringLiteral("、") + heading;
}

// Section 3, paragraph 2 begins with 3.2 and a space. The text is joined on after both arg calls
// and not passed through them, so a percent sign followed by a digit inside a paragraph is not
// mistaken for a place marker.
QString LegalDocument::numberedParagraph(int sectionNumber, int paragraphNumber, const QString& text) {
    return QStringLiteral("%1.%2 ").arg(sectionNumber).arg(paragraphNumber) + text;
}

// QStringLiteral builds its data at compile time, so the macro has to expand to a string literal;
// a variable or a function call would not compile. Changing the operator therefore takes a
// rebuild. Both documents pick the value up through {operator} in their first section.
QString LegalDocuments::operatorName() {
    return QStringLiteral(MOSS_TALLY_BUILD_OPERATOR_NAME);
}
// Reaches the contact section of both documents, and the policy's introduction, through {email}.
QString LegalDocuments::contactEmail() {
    return QStringLiteral(MOSS_TALLY_BUILD_CONTACT_EMAIL);
}
// Goes in as plain text through {website}, in the same paragraphs as the email address; nothing
// here checks or completes it.
QString LegalDocuments::website() {
    return QStringLiteral(MOSS_TALLY_BUILD_WEBSITE);
}

// The first paragraph names the operator and defines 我们 and 本应用, which the later sections rely on,
// so it has to stay first. The last paragraph states the agreement's version and effective day as
// plain text. Nothing derives them, so a change of wording elsewhere does not update them.
LegalDocument LegalDocuments::serviceAgreement() {
    LegalDocument doc;
    doc.title = QStringLiteral("服务协议");
    // Some terms also stand in the privacy policy and have to be changed in both places: the 7-day
    // wait before an account is deleted, guardian consent under the age of 14, and the sending of
    // captured screens to the bookkeeping service for recognition. Adjacent literals inside one
    // QStringLiteral are joined into a single paragraph, so a line break in the source does not
    // show in the text.
    doc.sections = {
        legalDocumentsSection(
            QStringLiteral("总则"),
            {
                QStringLiteral(
                    "青禾簿（以下简称“本应用”）是由{operator}（以下简称“我们”）开发和运营的个人记账工具，"
                    "为您提供记账、AI记账、自动记账、收支统计与可视化、记账乐园以及在线客服等服务。"),
                QStringLiteral(
                    "本协议是您与我们之间就注册、登录和使用本应用订立的协议，对您和我们均具有约束力。"
                    "请您在注册或使用本应用前仔细阅读并充分理解本协议的全部内容。"),
                QStringLiteral(
                    "您在注册时勾选同意本协议，或以其他方式开始使用本应用，即表示您已阅读并接受本协议"
                    "及《隐私政策》的全部内容；如您不同意，请停止注册或使用。"),
                QStringLiteral(
                    "与服务有关的通知（包括协议变更、服务调整和维护公告）将以应用内消息的形式向您发送，"
                    "消息发出后即视为已送达。"),
            }),
        legalDocumentsSection(
            QStringLiteral("服务内容"),
            {
                QStringLiteral(
                    "本应用提供的服务包括：收支记录的录入、编辑与查询；多账本管理与账本共享；通过文字、"
                    "语音和图片与AI助手对话记账；截图自动记账；账单文件导入；收支统计与图表；记账乐园"
                    "与排行榜；消息通知与在线客服；记账数据导出。"),
                QStringLiteral("部分功能需要您注册并登录账号后方可使用。"),
                QStringLiteral("我们可能根据业务发展调整服务内容，也可能因系统维护或升级暂停部分或全部服务；"
                               "对您有重大影响的调整和计划内的维护，我们会提前通过应用内消息通知您。"),
                QStringLiteral(
                    "自动记账（包括悬浮记账球与快捷键截图记账）须由您主动开启，并在系统提示时授予截屏等"
                    "必要权限；未经您开启和授权，本应用不会截取您的屏幕。"),
                // This build recognises pictures on the bookkeeping service, not on the device.
                QStringLiteral(
                    "自动记账截取的屏幕画面会发送至本应用的记账服务，仅用于识别记账信息；只有当您在确认"
                    "记账时选择“上传截图”，该截图才会作为这笔记录的附件保存到您的附件库。"),
                QStringLiteral(
                    "识别结果以待确认的记账条目呈现，您可以逐条修改或放弃；在您确认之前，本应用不会保存"
                    "任何记录。"),
                QStringLiteral(
                    "您可以随时在本应用中关闭自动记账，或在系统设置中撤回相应权限；关闭后本应用将不再"
                    "截取屏幕。"),
            }),
        legalDocumentsSection(
            QStringLiteral("账号注册与使用"),
            {
                QStringLiteral("您需要使用本人的手机号码，设置登录密码并填写短信验证码完成注册。"),
                QStringLiteral("账号仅限您本人使用，不得转让、出借、出租或出售给他人。"),
                QStringLiteral(
                    "您应妥善保管账号和密码，并对通过您的账号进行的全部操作负责；如发现账号被他人使用，"
                    "请立即修改密码并联系客服。"),
                QStringLiteral(
                    "您可以在“个人中心”申请注销账号。提交申请后账号进入7天的注销等待期，等待期内您可以"
                    "随时撤销申请；等待期届满后账号将被正式注销，账号内的数据将被清除且不可恢复。"),
                QStringLiteral(
                    "未成年人应在监护人的陪同和指导下阅读本协议并使用本应用；未满14周岁的用户须取得"
                    "监护人同意后方可注册。"),
            }),
        legalDocumentsSection(
            QStringLiteral("用户行为规范"),
            {
                QStringLiteral(
                    "您不得利用本应用从事违反法律法规、危害国家安全、损害社会公共利益或侵犯他人合法权益"
                    "的活动。"),
                QStringLiteral(
                    "您不得对本应用进行反向工程、反向编译或反汇编，或以其他方式尝试获取本应用的源代码。"),
                QStringLiteral(
                    "您不得上传或传播病毒、木马等恶意代码，不得干扰或破坏本应用及其服务器和网络的正常"
                    "运行。"),
                QStringLiteral(
                    "您不得滥用AI记账或在线客服功能，不得使用脚本、程序等自动化手段批量发送请求。"),
            }),
        legalDocumentsSection(
            QStringLiteral("知识产权"),
            {
                QStringLiteral(
                    "本应用及其中的软件、界面设计、图标、文字和图片等内容的知识产权归我们或相关权利人"
                    "所有；未经书面许可，任何人不得复制、修改或用于商业目的。"),
                QStringLiteral(
                    "您在本应用中录入的记账记录和上传的附件归您所有。为向您提供服务，您授权我们在提供"
                    "服务所必需的范围内存储和处理这些内容。"),
            }),
        legalDocumentsSection(
            QStringLiteral("AI功能与识别结果"),
            {
                QStringLiteral(
                    "AI记账与自动识别的结果由算法自动生成，可能存在错误或遗漏；请您在保存前核对金额、"
                    "分类和日期等内容。"),
                QStringLiteral("您对最终确认录入的记账内容负责。"),
                QStringLiteral("如您对AI生成的内容或识别结果有异议，可以通过在线客服申请人工复核。"),
                QStringLiteral(
                    "本应用以显著方式标识AI生成的内容：在AI生成的内容旁显示“AI 生成”标识，并在导出或"
                    "分享的图片中写入AI生成标记。您不得删除、篡改或隐匿上述标识。"),
            }),
        legalDocumentsSection(
            QStringLiteral("隐私保护"),
            {
                QStringLiteral("我们按照《隐私政策》收集、使用、存储和保护您的个人信息。"),
                QStringLiteral(
                    "我们采取合理的安全措施保护您的个人信息；未经您的同意，我们不会向无关的第三方提供"
                    "您的个人信息。"),
            }),
        legalDocumentsSection(
            QStringLiteral("免责声明"),
            {
                QStringLiteral(
                    "本应用按“现状”提供服务，我们不保证服务完全满足您的需求，也不保证服务不会中断或"
                    "没有错误。"),
                QStringLiteral(
                    "因不可抗力、系统维护或升级、网络故障等我们无法控制的原因导致服务中断或数据延迟的，"
                    "我们不承担责任，但会尽力减少由此造成的影响。"),
                QStringLiteral(
                    "因您自身原因（包括泄露密码、操作不当或未核对识别结果）造成的损失，由您自行承担。"),
                QStringLiteral(
                    "您通过本应用访问的第三方网站或服务由第三方独立提供，您与第三方之间的纠纷由您与该"
                    "第三方自行解决。"),
            }),
        legalDocumentsSection(
            QStringLiteral("服务的暂停与终止"),
            {
                QStringLiteral("您可以随时停止使用本应用，并可按本协议的约定注销账号。"),
                QStringLiteral("如您严重违反本协议或法律法规，我们有权暂停或终止向您提供服务。"),
                QStringLiteral("服务暂停或终止不影响您或我们对此前行为应承担的责任。"),
            }),
        legalDocumentsSection(
            QStringLiteral("协议变更"),
            {
                QStringLiteral(
                    "我们可能根据法律法规的变化或业务需要修改本协议，重要变更将在应用内以显著方式通知您。"),
                QStringLiteral("变更生效后您继续使用本应用的，视为您接受变更后的协议。"),
            }),
        legalDocumentsSection(
            QStringLiteral("争议解决与法律适用"),
            {
                QStringLiteral("本协议的订立、履行和解释适用中华人民共和国法律。"),
                QStringLiteral(
                    "因本协议产生的争议，双方应友好协商解决；协商不成的，任何一方均可向我们住所地有管辖权"
                    "的人民法院提起诉讼。"),
                QStringLiteral("本协议的任一条款被认定为无效或不可执行的，不影响其他条款的效力。"),
            }),
        legalDocumentsSection(
            QStringLiteral("联系我们"),
            {
                QStringLiteral(
                    "如您对本协议有任何疑问、意见或建议，可以通过以下方式联系我们：应用内“意见反馈”、"
                    "在线客服、电子邮箱 {email}、官方网站 {website}。"),
                QStringLiteral("本协议版本号 V1.2，自2026年9月30日起生效。"),
            }),
    };
    return doc;
}

// Put together as the agreement is, with its own version and effective day in the last paragraph.
// It has ten sections, so the contact section is number 十 here and 十二 in the agreement. The
// introduction already gives the email address and website that the contact section repeats; both
// come from the same placeholders and cannot drift apart.
LegalDocument LegalDocuments::privacyPolicy() {
    LegalDocument doc;
    doc.title = QStringLiteral("隐私政策");
    // Wording that has to agree within this text: the reply time of 15 working days stands under
    // both 您的权利 and 联系我们. The section on collected information also refers to the two information
    // lists by their titles, so renaming a list means editing that paragraph too.
    doc.sections = {
        legalDocumentsSection(
            QStringLiteral("引言"),
            {
                QStringLiteral(
                    "本政策适用于{operator}（以下简称“我们”）开发和运营的青禾簿（以下简称“本应用”），"
                    "说明我们如何收集、使用、存储、共享和保护您的个人信息，以及您享有的权利。您可以通过"
                    "应用内“意见反馈”、在线客服、电子邮箱 {email} 或官方网站 {website} 与我们联系。"),
                QStringLiteral("本政策与《服务协议》共同构成一个整体。"),
                QStringLiteral(
                    "个人信息是指以电子或者其他方式记录的与已识别或者可识别的自然人有关的各种信息，"
                    "不包括匿名化处理后的信息。敏感个人信息是指一旦泄露或者非法使用，容易导致自然人的"
                    "人格尊严受到侵害或者人身、财产安全受到危害的个人信息，包括金融账户、行踪轨迹等"
                    "信息，以及不满十四周岁未成年人的个人信息。"),
                QStringLiteral("在处理您的敏感个人信息前，我们会单独征得您的同意。"),
            }),
        legalDocumentsSection(
            QStringLiteral("我们收集的信息"),
            {
                QStringLiteral(
                    "账号信息：注册和登录时，我们收集您的手机号码、登录密码和短信验证码。密码以加密形式"
                    "传输和存储，短信验证码在验证完成后即失效。"),
                QStringLiteral(
                    "记账与使用数据：您录入的收支记录、分类、账本名称和备注，上传的附件，导入的账单文件，"
                    "与AI助手的对话，以及记账乐园的进度。这些数据仅用于向您提供服务；您填写的姓名、"
                    "名称和地址类文本仅在您自己的账本、凭证与报表中展示。"),
                QStringLiteral(
                    "设备与日志信息：登录后，本应用会上报设备型号、操作系统版本、设备品牌和应用版本号；"
                    "我们的服务器会记录访问日志（包括IP地址、访问时间和访问内容），用于安全审计与故障"
                    "排查。"),
                QStringLiteral("客服信息：您与在线客服沟通时发送的文字、图片、语音和视频。"),
                QStringLiteral(
                    "本地存储信息：本应用在您的设备上加密保存登录状态，以便您在7天内自动登录；聊天记录"
                    "和识别模型也保存在您的设备本地，您可以随时清除。"),
                QStringLiteral(
                    "权限说明：本应用仅在您使用相关功能时申请权限：相机（通过系统相机拍摄票据或附件）、"
                    "相册与存储（选择图片、导入账单、导出数据）、麦克风（语音记账与语音消息）、通知"
                    "（接收消息提醒）、悬浮窗与自启动（仅用于悬浮记账球）、安装应用（安装更新）。"),
                QStringLiteral("您可以拒绝授予上述权限，拒绝后仅相应功能无法使用，不影响您使用其他功能。"),
                QStringLiteral(
                    "您可以在“个人中心-关于”中查阅《个人信息收集使用清单》和《第三方信息共享清单》。"),
                // This build recognises pictures on the bookkeeping service, not on the device.
                QStringLiteral(
                    "悬浮记账球仅在您主动双击并授权系统截屏后截取当前屏幕画面；截取的画面会发送至本应用的"
                    "记账服务，仅用于识别消费信息，只有当您在确认记账时选择“上传截图”，该截图才会作为"
                    "这笔记录的附件保存到您的附件库。"),
            }),
        legalDocumentsSection(
            QStringLiteral("我们如何使用信息"),
            {
                QStringLiteral("我们使用收集的信息向您提供、维护和改进记账服务。"),
                QStringLiteral("我们使用设备与日志信息保障账号和服务安全，并排查故障。"),
                QStringLiteral("我们不会将您的个人信息用于与服务无关的目的，也不会用于定向推送广告。"),
                QStringLiteral("我们不会收集与当前功能无关的个人信息。"),
                QStringLiteral(
                    "对于仅通过自动化决策方式作出、对您的权益有重大影响的决定，您有权拒绝，并可以通过"
                    "在线客服要求人工复核。"),
            }),
        legalDocumentsSection(
            QStringLiteral("信息的存储与保护"),
            {
                QStringLiteral("您的个人信息存储在中华人民共和国境内的服务器上，不会传输至境外。"),
                QStringLiteral(
                    "我们仅在实现服务目的所必需的期限内保存您的个人信息，法律法规另有规定的除外。"),
                QStringLiteral(
                    "我们采用加密传输、密码加盐哈希存储、访问控制和审计日志等措施保护您的个人信息。"),
                QStringLiteral(
                    "如发生个人信息安全事件，我们将按照法律法规的要求及时告知您事件情况、可能的影响和"
                    "已采取的处置措施。"),
                QStringLiteral(
                    "您注销账号并经过7天的注销等待期后，我们将删除您的个人信息或对其进行匿名化处理。"),
            }),
        legalDocumentsSection(
            QStringLiteral("信息的共享、转让与公开披露"),
            {
                QStringLiteral("我们不会出售或出租您的个人信息。"),
                QStringLiteral(
                    "我们仅在以下情形共享您的个人信息：取得您的单独同意；法律法规要求或行政、司法机关"
                    "依法要求；为保护您或他人的生命、财产安全所必需。"),
                QStringLiteral(
                    "如因合并、收购等原因需要转让您的个人信息，我们会事先告知您，并要求接收方继续履行"
                    "本政策规定的义务。"),
                QStringLiteral("除非取得您的单独同意或法律法规另有规定，我们不会公开披露您的个人信息。"),
            }),
        legalDocumentsSection(
            QStringLiteral("第三方服务"),
            {
                // This build recognises pictures on the bookkeeping service, not on the device.
                QStringLiteral(
                    "图片识别由本应用的记账服务完成，您截取或选择的图片会发送至记账服务进行识别，不会"
                    "共享给第三方；语音识别与语音合成默认在您的设备本地运行，相关内容不会上传或共享给"
                    "第三方。"),
                QStringLiteral("仅在您确认保存后，相关记录才会保存到本应用的服务。"),
            }),
        legalDocumentsSection(
            QStringLiteral("您的权利"),
            {
                QStringLiteral("您可以在“个人中心”查看和更正您的个人资料。"),
                QStringLiteral("您可以删除您的记账记录、附件和客服沟通记录。"),
                QStringLiteral("您可以导出您的记账数据。"),
                QStringLiteral(
                    "您可以在系统设置中撤回已授予的权限，或通过在线客服撤回您的同意；撤回不影响此前"
                    "基于您的同意已进行的处理。"),
                QStringLiteral("您可以在“个人中心”申请注销账号。"),
                QStringLiteral(
                    "如您对个人信息的处理有投诉或举报，可以通过本政策所列的方式联系我们，我们将在15个"
                    "工作日内答复。"),
            }),
        legalDocumentsSection(
            QStringLiteral("未成年人保护"),
            {
                QStringLiteral("本应用的服务主要面向成年人；未成年人应在监护人的指导下使用本应用。"),
                QStringLiteral("未满14周岁的儿童须取得监护人的明确同意后方可注册和使用本应用。"),
                QStringLiteral(
                    "如我们发现在未取得监护人同意的情况下收集了未成年人的个人信息，将尽快删除相关信息。"),
            }),
        legalDocumentsSection(
            QStringLiteral("政策更新"),
            {
                QStringLiteral("我们可能适时修订本政策。"),
                QStringLiteral(
                    "重要变更将在应用内以显著方式通知您；法律法规要求时，我们会重新征得您的同意。"),
                QStringLiteral("变更生效后您继续使用本应用的，视为您接受更新后的政策。"),
            }),
        legalDocumentsSection(
            QStringLiteral("联系我们"),
            {
                QStringLiteral(
                    "如您对本政策或个人信息保护有任何疑问、意见或建议，可以通过以下方式联系我们：应用内"
                    "“意见反馈”、在线客服、电子邮箱 {email}、官方网站 {website}。"),
                QStringLiteral(
                    "我们将在15个工作日内答复您的请求；如无法在该期限内答复，我们会向您说明原因。"),
                QStringLiteral("本政策版本号 V1.4，自2026年9月30日起生效。"),
            }),
    };
    // The caller owns the returned document, and changing it affects no later call. Unlike the
    // information lists, nothing is cached, so each call repeats the placeholder replacement for
    // every paragraph.
    return doc;
}
