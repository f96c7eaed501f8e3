#pragma once

#include "models/attachment.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <optional>

namespace tesra::files {

// A note's attachments travel as one blob: their bytes end to end in list order, with no header or
// separator. The attachment list in the item (ids, sizes) is the only index.
[[nodiscard]] QByteArray packBundle(const QList<QByteArray>& parts);

// The bytes of the first attachment with this id, as a view into `bundle` (no copy: keep the bundle alive
// while the view is used). None when no attachment has the id, when the bundle ends before the attachment
// does, or when a size the offset depends on is negative or too large to add up (sizes come from synced
// and imported JSON).
[[nodiscard]] std::optional<QByteArrayView>
sliceAttachment(QByteArrayView bundle, const QList<models::Attachment>& attachments, QStringView id);

} // namespace tesra::files
