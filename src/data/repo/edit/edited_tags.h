#pragma once

#include "models/tesra.h"

#include <QStringList>

#include <optional>

namespace tesra::repo {

// The automatic tags the editor asked for: its list, with "secret" kept on a secret item, plus the tags the
// stored item gained since the editor opened (enrichment may add some meanwhile).
[[nodiscard]] QStringList requestedTags(const models::Tesra& current, const models::Tesra& opened,
                                        const QStringList& edited);

// The automatic tags after the text changed: detector tags the new text no longer supports are dropped
// ("secret" and "jwt" stay once set), and what the detectors find now is added unless the user suppressed it
// or, with secret masking off, it is "secret".
[[nodiscard]] QStringList retaggedForText(const QStringList& base, const QString& newText,
                                          const QStringList& suppressed, bool maskSecrets);

// The suppressed tags after an edit of the automatic tags: those the user removed join, those the user put
// back leave. None when that is the stored set already.
[[nodiscard]] std::optional<QStringList>
suppressedAfterEdit(const QStringList& currentTags, const QStringList& requested, const QStringList& storedSuppressed);

} // namespace tesra::repo
