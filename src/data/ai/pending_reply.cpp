/*
 * Both outcomes are stored before settle() queues the signal, and m_settled is set at once, so a
 * second outcome arriving before delivery is ignored.
 */
#include "data/ai/pending_reply.h"

namespace tesra::ai {

void PendingReply::complete(const QString& line) {
    if (m_settled) return;
    m_line = line;
    settle();
}

void PendingReply::fail(const QString& reason) {
    if (m_settled) return;
    m_failure = reason;
    settle();
}

void PendingReply::settle() {
    m_settled = true;
    QMetaObject::invokeMethod(this, &PendingReply::settled, Qt::QueuedConnection);
}

} // namespace tesra::ai
