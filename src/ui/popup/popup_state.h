#pragma once

#include "data/search/temporal_parse.h"
#include "models/date_range.h"
#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"
#include "widgets/toast_msg.h"

#include <QHash>
#include <QRect>
#include <QStringList>

#include <functional>
#include <optional>

namespace tesra::ui {

// The multi-selection: items by uid in the order they were picked, each as it was when picked.
class MultiSelection {
public:
    [[nodiscard]] bool isEmpty() const { return m_order.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return m_order.size(); }
    [[nodiscard]] bool contains(const QString& uid) const { return m_items.contains(uid); }
    // Adds the item at the end; an item already there keeps its place and its picked copy.
    void add(const models::Tesra& item) {
        if (m_items.contains(item.uid)) return;
        m_order.append(item.uid);
        m_items.insert(item.uid, item);
    }
    void remove(const QString& uid) {
        if (m_items.remove(uid)) m_order.removeOne(uid);
    }
    void clear() {
        m_order.clear();
        m_items.clear();
    }
    // In the order they were picked.
    [[nodiscard]] QList<models::Tesra> items() const {
        QList<models::Tesra> out;
        out.reserve(m_order.size());
        for (const QString& uid : m_order)
            out.append(m_items.value(uid));
        return out;
    }

private:
    QStringList m_order;
    QHash<QString, models::Tesra> m_items;
};

// The open row menu: where it hangs (global coordinates), whether it opened at the pointer, and its item.
struct MenuTarget {
    QRect anchor;
    bool atPointer = false;
    models::Tesra item;
};

// The open sync popover of one row: the badge's rectangle (global) and the item.
struct SyncInfoTarget {
    QRect anchor;
    models::Tesra item;
};

// What the picker window holds beyond the repository and the search box's own text and focus.
struct PopupState {
    models::Scope scope = models::Scope::all;
    models::SortMode sort = models::SortMode::relevance;
    int selected = 0; // the keyboard-selected row, an index into the results
    std::optional<models::DateRange> dateRange;
    std::optional<QString> dateLabel; // the preset label that came with dateRange
    search::TemporalParse temporal;   // the last date-phrase parse of the search text
    QStringList activeTags;           // in the order they were turned on
    MultiSelection selection;
    QString combineSep = QStringLiteral("\n");
    QHash<QString, int> collectionCounts; // tag -> items, only tags that have some
    bool coachShowing = false;
    std::optional<MenuTarget> menuTarget;
    bool copyAsOpen = false;
    std::optional<SyncInfoTarget> syncInfoTarget;
    // The one pending undo and the toast that offers it; the undo lapses when its toast leaves the queue.
    std::function<void()> undoAction;
    widgets::ToastHandle undoToast;
};

} // namespace tesra::ui
