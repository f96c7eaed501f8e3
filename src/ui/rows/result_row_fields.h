#pragma once

#include "data/sync/sync_status.h"
#include "models/tesra.h"

#include <QPoint>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace tesra::ui {

// Everything the picker tells one result row, given afresh on every bind. The row decides nothing about data:
// each action is a callback.
struct ResultRowFields {
    models::Tesra item;
    bool selected = false; // the keyboard-selected row
    qint64 now = 0;        // epoch seconds, for the relative age
    // A click on the row; the picker applies Ctrl and Shift.
    std::function<void(Qt::KeyboardModifiers)> onTap;
    std::function<void()> onCopy;
    std::function<void()> onPromote; // keep in the Vault, or take out
    std::function<void()> onEdit;    // open in the viewer and editor
    std::function<void()> onDelete;
    bool analyzing = false; // the AI sidecar is working on the item
    std::function<void()> onOpenLink;
    std::function<void()> onOpenFile;
    std::function<void(QRect)> onMore;     // the row menu, anchored at the button (global)
    std::function<void()> onDownload;      // only for items with a blob and no attachments
    std::function<void(QString)> onTagTap; // a tag of the meta line
    sync::TesraSync sync = sync::TesraSync::synced;
    std::optional<double> uploadFraction;      // 0..1 while the item's file uploads
    std::optional<QString> localImagePath;     // a picture to show as the tile
    std::function<void(QPoint)> onContextMenu; // secondary click (global)
    std::function<void(QRect)> onSyncBadgeTap; // only while the item is blocked (global badge rectangle)
    bool multiSelected = false;
    QStringList dupDevices;        // devices of the duplicates collapsed into this row ("" for none)
    QSet<QString> provisionalTags; // lower case; hidden unless they are user tags
};

} // namespace tesra::ui
