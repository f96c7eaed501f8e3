#pragma once

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace tesra {

// Carries one yes-or-no answer to the coroutine waiting for it; the first answer counts and later ones are
// dropped. It belongs to the waiting coroutine rather than to what answers (a dialog, a process), which may be
// gone before the wait ends or outlive it: an awaited signal is delivered queued, and a deleted sender's is lost.
class OneAnswer final : public QObject {
    Q_OBJECT
public:
    void give(bool yes);
    [[nodiscard]] const std::optional<bool>& value() const { return m_value; }
    // The answer, at once when it was given already.
    [[nodiscard]] QCoro::Task<bool> answer();

signals:
    void given(bool yes);

private:
    std::optional<bool> m_value;
};

} // namespace tesra
