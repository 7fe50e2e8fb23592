/*
 * Finds the Chinese text for a service result code and chooses the wording of a failed login. The
 * login functions form a chain: the hint first tests for an unregistered phone, then falls to the
 * service's own message, and from there to the table, whose lookup ends in a general text. The
 * Json overloads only turn the message into text and pass it to the QString ones, so the rules
 * stand in one place.
 */
#include "base/error_code.h"

#include "base/result_codes.h"

namespace {
const QString kDefaultMessage = QStringLiteral("操作失败，请稍后重试");
const QString kNotRegistered = QStringLiteral("该手机号尚未注册，请先注册");
}  // namespace

const QMap<int, QString>& ErrorCode::messages() {
    // Built at the first call and constant from then on; C++ runs this initialization once even
    // when several threads arrive together. A code must stand here once: a repeated key compiles,
    // but the map keeps just one of the texts.
    static const QMap<int, QString> table{
        {1000, QStringLiteral("操作成功")},
        {2001, QStringLiteral("提交内容不能为空")},
        {2002, QStringLiteral("提交内容格式不正确")},
        {2003, QStringLiteral("提交的信息不完整或不符合要求，请检查后重试")},
        {2004, QStringLiteral("请先阅读并同意《服务条款》和《隐私政策》")},
        {2005, QStringLiteral("未满14周岁需取得监护人同意")},
        {2101, QStringLiteral("手机号不能为空")},
        {2102, QStringLiteral("手机号格式不正确")},
        {2103, QStringLiteral("验证码不能为空")},
        {2104, QStringLiteral("验证码格式不正确")},
        {2105, QStringLiteral("密码不能为空")},
        {2106, QStringLiteral("密码格式不正确")},
        {2201, QStringLiteral("消息内容不能为空")},
        {2202, QStringLiteral("消息长度超过限制")},
        {3001, QStringLiteral("验证码无效或已过期")},
        {3002, QStringLiteral("验证码发送失败")},
        {3003, QStringLiteral("验证码不匹配")},
        {3101, QStringLiteral("用户不存在")},
        {3102, QStringLiteral("手机号或密码错误")},
        {3103, QStringLiteral("该手机号已被注册")},
        {3104, QStringLiteral("登录失败")},
        {3105, QStringLiteral("注册失败")},
        {3106, QStringLiteral("修改密码失败")},
        {3107, QStringLiteral("登录状态已失效，请重新登录")},
        {3108, QStringLiteral("登录状态已过期，请重新登录")},
        {3301, QStringLiteral("保存记账记录失败")},
        {3302, QStringLiteral("查询记账记录失败")},
        {3303, QStringLiteral("头像文件大小超过限制（最大2MB）")},
        {3304, QStringLiteral("不支持的图片格式，仅支持 jpg/png")},
        {3305, QStringLiteral("头像上传失败")},
        {3401, QStringLiteral("AI 服务暂时不可用")},
        {3402, QStringLiteral("图片识别失败，请重试")},
        {3403, QStringLiteral("未从图片中识别到有效的消费信息")},
        {3501, QStringLiteral("账本名称不能为空")},
        {3502, QStringLiteral("账本名称已存在")},
        {3503, QStringLiteral("系统预置账本不可删除")},
        {3504, QStringLiteral("添加账本失败")},
        {3505, QStringLiteral("删除账本失败")},
        {3506, QStringLiteral("重命名账本失败")},
        {3507, QStringLiteral("账本不存在")},
        {3601, QStringLiteral("账号未处于待注销状态")},
        {3602, QStringLiteral("客服消息发送失败")},
        {3603, QStringLiteral("不支持的客服消息类型")},
        {3604, QStringLiteral("客服消息文件大小超过限制")},
        {3701, QStringLiteral("附件上传失败")},
        {3702, QStringLiteral("附件文件大小超过限制")},
        {3703, QStringLiteral("不支持的附件类型")},
        {3704, QStringLiteral("附件不存在")},
        {3705, QStringLiteral("附件重命名失败")},
        {3706, QStringLiteral("附件删除失败")},
        {3707, QStringLiteral("附件已被多条记录引用，请先解除其他记录的引用")},
        {3708, QStringLiteral("该记录未引用此附件")},
        {3709, QStringLiteral("附件仅剩一条引用，请直接删除附件")},
        {3710, QStringLiteral("该记录已引用此附件，无需重复引用")},
        {3711, QStringLiteral("附件已被凭证引用，请先在对应凭证中解除绑定")},
        {3712, QStringLiteral("附件库里已经有同名附件，请改名后再保存")},
        {3817, QStringLiteral("本账套已经开始记账，建账设置已锁定")},
        {3818, QStringLiteral("科目已被使用，不能执行该操作")},
        {3820, QStringLiteral("期初余额应与上年年末结转一致")},
        {3821, QStringLiteral("下载链接已过期，请重新导出")},
        {3822, QStringLiteral("下载链接已使用过，请重新导出")},
        {3823, QStringLiteral("本年度已完成年末结转，不可修改附注项")},
        {3825, QStringLiteral("请先完成银行存款余额调节表，再对本期间结账")},
        {3832, QStringLiteral("该账本已启用合规记账，并且已有记账凭证，不能删除")},
        {4001, QStringLiteral("内容不存在或已被删除")},
        {4104, QStringLiteral("该任务奖励已领取")},
        {4105, QStringLiteral("账号存在风险，暂不能参与记账乐园玩法")},
        {4106, QStringLiteral("消息ID不能为空")},
        {5001, QStringLiteral("服务暂时不可用，请稍后重试")},
        {5002, QStringLiteral("保存失败，请稍后重试")},
        {5999, QStringLiteral("未知错误")},
    };
    return table;
}

// Also true for the success code 1000, so a known code is not by itself a failure.
bool ErrorCode::contains(int code) {
    return messages().contains(code);
}

QString ErrorCode::getMessage(int code) {
    // The lookup adds nothing to the table. 4999 has no entry and gives the general text, while
    // 5999 has its own, 未知错误.
    return messages().value(code, kDefaultMessage);
}

QString ErrorCode::resolveLoginFailureMessage(int code, const Json& message) {
    // A message that is not a string still counts as the service's own: json::text writes the
    // number 42 as "42" and an object as compact JSON.
    return resolveLoginFailureMessage(code, json::text(message));
}

QString ErrorCode::resolveLoginFailureMessage(int code, const QString& message) {
    // Blanks alone count as no message: for 3102, "  " gives the table's 手机号或密码错误, while " 密码错误 "
    // gives 密码错误.
    const QString own = message.trimmed();
    return own.isEmpty() ? getMessage(code) : own;
}

QString ErrorCode::resolveLoginFailureHint(const Json& message, int code, bool isPasswordLogin,
                                           bool phoneRegistered) {
    return resolveLoginFailureHint(json::text(message), code, isPasswordLogin, phoneRegistered);
}

QString ErrorCode::resolveLoginFailureHint(const QString& message, int code, bool isPasswordLogin,
                                           bool phoneRegistered) {
    // Tested before the message is looked at, so the advice to register replaces even a message
    // the service sent.
    if (code == codes::kUserNotFound) return kNotRegistered;
    // All three conditions must hold. A login by another form, or a phone the caller reports as
    // registered, keeps the ordinary wording. The registration state is taken from the caller and
    // not looked up here.
    if (code == codes::kWrongPassword && isPasswordLogin && !phoneRegistered) return kNotRegistered;
    return resolveLoginFailureMessage(code, message);
}
