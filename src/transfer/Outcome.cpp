/*
 * Turns a Failure into the sentence the window shows, chosen by its kind and, where ZMODEM waits
 * for another answer or counts bytes instead of blocks, by its protocol. The 60 seconds and 10
 * retries are fixed in the texts, not taken from the failure.
 */
#include "transfer/Outcome.h"

namespace transfer {

QString FailureText(const Failure &failure, const QString &systemReason)
{
    const bool zmodem = failure.protocol == Protocol::Zmodem;
    const QString name = QString::fromUtf8(failure.name);
    switch (failure.kind) {
    case FailureKind::ReceiverSilent:
        return zmodem ? QStringLiteral("接收方 60 秒内没有回应 ZRINIT")
                      : QStringLiteral("接收方 60 秒内没有回应 NAK 或 C");
    case FailureKind::SenderSilent:
        return QStringLiteral("发送方 60 秒内没有开始发送");
    case FailureKind::TooManyRetries:
        return zmodem ? QStringLiteral("在第 %1 字节处重试 10 次仍未成功").arg(failure.block)
                      : QStringLiteral("第 %1 块重试 10 次仍未成功").arg(failure.block);
    case FailureKind::OutOfSequence:
        return QStringLiteral("第 %1 块的序号不对").arg(failure.block);
    case FailureKind::CancelledByPeer:
        return QStringLiteral("对方取消了传输");
    case FailureKind::Cancelled:
        return QStringLiteral("传输已取消");
    case FailureKind::ReadFailed:
        // Both values go in with one arg call, so a "%2" within the file's name is not replaced by
        // the reason.
        return QStringLiteral("无法读取文件 %1: %2").arg(name, systemReason);
    case FailureKind::WriteFailed:
        return QStringLiteral("无法写入文件 %1: %2").arg(name, systemReason);
    case FailureKind::BadHeader:
        return QStringLiteral("对方发来的数据不合协议");
    }
    return {};
}

} // namespace transfer
