/*
 * Keeps the first answer before signalling it, so a caller that asks late still gets it.
 */
#include "util/coro/one_answer.h"

#include <QCoroSignal>

namespace tesra {

void OneAnswer::give(bool yes) {
    if (m_value) return;
    m_value = yes;
    emit given(yes);
}

QCoro::Task<bool> OneAnswer::answer() {
    if (m_value) co_return *m_value;
    co_return co_await qCoro(this, &OneAnswer::given);
}

} // namespace tesra
