/*
 * Works out what a row's second line and its trailing marker say, without painting anything.
 * metaLineFor() returns early with a status text when the item is busy or blocked; otherwise it
 * joins device and age, then fits tags into the width that remains. The width helpers include the
 * gap before each piece, so their results can simply be added up. Fitting is only right if the
 * painter uses the same fonts and gaps.
 */
#include "ui/rows/meta_line.h"

#include "models/display_labels.h"
#include "ui/paint/item_fonts.h"
#include "ui/tiles/meta_chip.h"

#include <cmath>

namespace tesra::ui {

using models::Tesra;

namespace {
constexpr qreal kTagGap = 6;
constexpr qreal kAttachmentChrome = 19.5; // gap, glyph and gap around the count
} // namespace

// Own device "A" with duplicates "A" and "A" gives one distinct name and "A ×3", the item itself
// being counted. "A" with "B" gives "A + B". Empty names are never joined, but they do count
// towards the ×N figure.
QString deviceLabel(const Tesra& item, const QStringList& dupDevices) {
    const QString own = item.device.value_or(QString());
    if (dupDevices.isEmpty()) return own;
    QStringList distinct;
    for (const QString& name : QStringList{own} + dupDevices)
        if (!name.isEmpty() && !distinct.contains(name)) distinct.append(name);
    if (distinct.size() >= 2) return distinct.join(QStringLiteral(" + "));
    if (!own.isEmpty()) return own + QStringLiteral(" \u00d7") + QString::number(dupDevices.size() + 1);
    return {};
}

QStringList metaTags(const Tesra& item, const QSet<QString>& provisionalTags) {
    QStringList tags = item.allTags();
    if (provisionalTags.isEmpty()) return tags;
    // `provisionalTags` must hold lower-case entries, because only the item's tag is lowered
    // before the lookup.
    tags.removeIf([&](const QString& t) { return !item.isUserTag(t) && provisionalTags.contains(t.toLower()); });
    return tags;
}

qreal metaTagWidth(const MetaLine::Tag& tag, const ItemFonts& fonts) {
    if (tag.user)
        return kTagGap +
               MetaChip::widthFor(tag.text, [&](const QString& t) { return fonts.run(fonts.tag, t).width(); });
    return kTagGap + fonts.run(fonts.tag, u'#' + tag.text).width();
}

qreal metaMoreWidth(int more, const ItemFonts& fonts) {
    return kTagGap + fonts.run(fonts.tag, u'+' + QString::number(more)).width();
}

qreal metaAttachmentsWidth(int count, const ItemFonts& fonts) {
    return fonts.run(fonts.meta, QString::number(count)).width() + kAttachmentChrome;
}

// The order of the checks is the priority: upload, syncing, blocked, analysing. Each of these
// returns with no tags or attachments set.
MetaLine metaLineFor(const ResultRowFields& f, qreal width, const ItemFonts& fonts) {
    MetaLine line;
    if (f.uploadFraction) {
        const double fraction = *f.uploadFraction;
        line.kind = MetaLine::Kind::uploading;
        // A fraction of 0 leaves line.fraction unset and shows no percentage; 0.426 reads
        // "Uploading 43%".
        if (fraction > 0) line.fraction = fraction;
        line.text = fraction > 0 ? QStringLiteral("Uploading %1%").arg(std::lround(fraction * 100))
                                 : QStringLiteral("Uploading\u2026");
        return line;
    }
    if (f.sync == sync::TesraSync::syncing) {
        line.kind = MetaLine::Kind::syncing;
        line.text = QStringLiteral("Syncing\u2026");
        return line;
    }
    if (f.sync == sync::TesraSync::blocked) {
        line.kind = MetaLine::Kind::blocked;
        line.text = QStringLiteral("Not synced");
        return line;
    }
    if (f.analyzing) {
        line.kind = MetaLine::Kind::analyzing;
        line.text = QStringLiteral("Analyzing\u2026");
        return line;
    }

    QStringList left;
    if (const QString device = deviceLabel(f.item, f.dupDevices); !device.isEmpty()) left.append(device);
    if (const QString age = models::relativeAge(f.item.createdAt, f.now); !age.isEmpty()) left.append(age);
    line.text = left.join(QStringLiteral(" \u00b7 "));
    line.attachments = int(f.item.attachments.size());

    const QStringList tags = metaTags(f.item, f.provisionalTags);
    const int total = int(tags.size());
    QList<MetaLine::Tag> candidates;
    // At most two tags are tried by name; the rest only count towards "+N".
    for (const QString& t : tags.mid(0, 2)) {
        MetaLine::Tag tag{t, f.item.isUserTag(t)};
        tag.width = metaTagWidth(tag, fonts);
        candidates.append(tag);
    }

    // The left text is promised no more than digitsWidth, so a long device name cannot push out
    // the tags.
    const qreal reserve = std::min(fonts.run(fonts.meta, line.text).width(), fonts.digitsWidth);
    const qreal attachments = line.attachments > 0 ? metaAttachmentsWidth(line.attachments, fonts) : 0;
    auto widthOf = [&](int k) {
        qreal w = 0;
        for (int i = 0; i < k; ++i)
            w += candidates[i].width;
        if (k < total) w += metaMoreWidth(total - k, fonts);
        return w;
    };
    int k = int(candidates.size());
    // Drops tags from the end until the rest fits. With 5 tags, two candidates of 40 px, "+N" at
    // 20 px and 90 px free, two tags need 100 and fail; one needs 60 and fits, leaving "+4". At
    // zero the loop stops, and "+N" stays even if it is too wide.
    while (k > 0 && widthOf(k) > width - reserve - attachments)
        --k;
    line.tags = candidates.mid(0, k);
    line.more = total - k;
    return line;
}

// First match wins, so a secret shows its own mark rather than a syncing or blocked one, and the
// kept mark appears only when nothing else applies.
TrailingStatus trailingStatusFor(const ResultRowFields& f) {
    if (f.uploadFraction) return TrailingStatus::uploadRing;
    if (f.item.isSecret()) return TrailingStatus::secret;
    if (f.sync == sync::TesraSync::syncing) return TrailingStatus::syncingRing;
    if (f.sync == sync::TesraSync::blocked) return TrailingStatus::blocked;
    if (f.item.promoted) return TrailingStatus::kept;
    return TrailingStatus::none;
}

} // namespace tesra::ui
