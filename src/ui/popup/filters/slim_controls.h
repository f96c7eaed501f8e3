#pragma once

#include "models/scope.h"
#include "models/sort_mode.h"

#include <QHash>
#include <QWidget>

#include <functional>

namespace tesra::widgets {
class GhostButton;
}

namespace tesra::ui {

class CollectionStrip;
class ScopeBar;

// The 32 px line under the search box: the scope bar, the collection strip, the date button and the sort button.
// From 470 px on the sort button shows its word beside its icon; narrower, only the icon and a tooltip.
class SlimControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kWideFrom = 470;

    struct Actions {
        std::function<void(models::Scope)> onScope;
        std::function<void(const QString& tag)> onCollection;
        std::function<void()> onDate;
        std::function<void()> onSort;
    };
    struct Fields {
        models::Scope scope = models::Scope::all;
        models::SortMode sort = models::SortMode::relevance;
        bool dateActive = false; // a date window is in force
        bool showCollections = false;
        QHash<QString, int> collectionCounts;
    };

    explicit SlimControls(Actions actions, QWidget* parent = nullptr);

    void setFields(const Fields& fields);
    [[nodiscard]] bool isWide() const { return width() >= kWideFrom; }

    [[nodiscard]] ScopeBar* scopeBar() const { return m_scope; }
    [[nodiscard]] CollectionStrip* collections() const { return m_collections; }
    [[nodiscard]] widgets::GhostButton* sortButton() const { return m_sort; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateSort();

    Fields m_fields;
    ScopeBar* m_scope;
    CollectionStrip* m_collections;
    widgets::GhostButton* m_date;
    widgets::GhostButton* m_sort;
};

// The sort button's word: "Best", "Newest", "Oldest".
[[nodiscard]] QString sortWord(models::SortMode sort);

} // namespace tesra::ui
