#pragma once

#include "data/account/failure_sentence.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

namespace tesra::account {

// What an account call came to: its answer, or the sentence a screen shows in its place. Screens read the
// sentence as it is; nothing after this point rewrites it.
template <typename T>
struct AccountResult {
    std::optional<T> value;
    QString sentence; // why there is no value; empty beside one

    [[nodiscard]] bool ok() const { return value.has_value(); }
    [[nodiscard]] static AccountResult of(T answer) { return {std::move(answer), {}}; }
    [[nodiscard]] static AccountResult refused(QString sentence) { return {std::nullopt, std::move(sentence)}; }
    // None when it worked, else the sentence: what a screen's error line holds.
    [[nodiscard]] std::optional<QString> failure() const {
        return ok() ? std::nullopt : std::optional<QString>(sentence);
    }
};

// The answer of a call that answers nothing but that it worked.
struct Done {};

// Awaits `call`; whatever it throws becomes its sentence, the detail of a rewritten one logged under `where`.
template <typename T>
[[nodiscard]] QCoro::Task<AccountResult<T>> said(QCoro::Task<T> call, QString where) {
    // Each co_await is a statement of its own: GCC destroys a temporary twice when one stands inside the
    // initializer of what a coroutine returns.
    std::optional<T> answer;
    try {
        answer.emplace(co_await std::move(call));
    } catch (...) {
        co_return AccountResult<T>::refused(failureSentence(std::current_exception(), where));
    }
    co_return AccountResult<T>{std::move(answer), {}};
}
[[nodiscard]] inline QCoro::Task<AccountResult<Done>> said(QCoro::Task<void> call, QString where) {
    try {
        co_await std::move(call);
        co_return AccountResult<Done>::of(Done{});
    } catch (...) {
        co_return AccountResult<Done>::refused(failureSentence(std::current_exception(), where));
    }
}

} // namespace tesra::account
