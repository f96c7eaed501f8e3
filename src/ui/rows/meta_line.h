#pragma once

#include "ui/rows/result_row_fields.h"

namespace tesra::ui {

struct ItemFonts;

// The second line of a non-secret row: a status while the item uploads, syncs, is blocked or analysed, else
// where and when it was copied, its attachments and as many of its tags as fit.
struct MetaLine {
    enum class Kind { normal, uploading, syncing, blocked, analyzing };
    struct Tag {
        QString text;
        bool user = false; // a chip; other tags read "#tag"
        qreal width = 0;   // as laid out, with the gap before it

        friend bool operator==(const Tag& a, const Tag& b) { return a.text == b.text && a.user == b.user; }
    };

    Kind kind = Kind::normal;
    QString text;                   // the left text, or the status text
    std::optional<double> fraction; // the upload ring's progress, when above 0
    int attachments = 0;
    QList<Tag> tags;
    int more = 0; // tags left out, shown as "+N"

    // The upload, syncing and not-synced states open the sync popover when the picker allows it.
    [[nodiscard]] bool isSyncBadge() const {
        return kind == Kind::uploading || kind == Kind::syncing || kind == Kind::blocked;
    }
};

// What the trailing part shows before the row's buttons, the first that applies.
enum class TrailingStatus { uploadRing, secret, syncingRing, blocked, kept, none };

// The device part of the meta line: the item's device, "D ×3" for copies from one device, "D + E" for copies
// from several, or empty.
[[nodiscard]] QString deviceLabel(const models::Tesra& item, const QStringList& dupDevices);
// The tags a row may show: display tags, without provisional ones unless the user gave them.
[[nodiscard]] QStringList metaTags(const models::Tesra& item, const QSet<QString>& provisionalTags);
// Widths of the meta line's pieces, as laid out.
[[nodiscard]] qreal metaTagWidth(const MetaLine::Tag& tag, const ItemFonts& fonts);
[[nodiscard]] qreal metaMoreWidth(int more, const ItemFonts& fonts);
[[nodiscard]] qreal metaAttachmentsWidth(int count, const ItemFonts& fonts);

// The meta line for `width` pixels, measured with the row fonts.
[[nodiscard]] MetaLine metaLineFor(const ResultRowFields& fields, qreal width, const ItemFonts& fonts);
[[nodiscard]] TrailingStatus trailingStatusFor(const ResultRowFields& fields);

} // namespace tesra::ui
