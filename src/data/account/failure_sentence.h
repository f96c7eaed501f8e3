#pragma once

#include <QString>

#include <exception>

namespace tesra::account {

// What a screen says about a failure: the sentence the error carries for people (an account error, a backup
// format error), or, for a failure only a developer can read (the request's method and path with the host's
// name, SQLite's "attempt to write a readonly database"), a sentence that says what happened and what to do.
// The error's own text goes to the log under `where`, so the detail is kept for a bug report.
[[nodiscard]] QString failureSentence(const std::exception& error, const QString& where);
[[nodiscard]] QString failureSentence(const std::exception_ptr& error, const QString& where);
// The same sentence without writing the log: for a start whose data folder could not be opened, which logs the
// detail outside that folder and must leave the folder's own log as it was.
[[nodiscard]] QString failureSentenceUnlogged(const std::exception& error);

// The sentence for a service that did not answer.
inline constexpr QStringView kUnreachable = u"Couldn\u2019t reach the Tesra service. Check your connection.";
// The sentence for a request not sent because the service asked for a pause ("Retry-After") that has not ended.
inline constexpr QStringView kAskedToWait = u"The Tesra service asked Tesra to wait a while. Try again later.";

} // namespace tesra::account
