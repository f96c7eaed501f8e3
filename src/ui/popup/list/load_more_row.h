#pragma once

#include "widgets/hoverable.h"

namespace tesra::ui {

// The entry after the last row while more matches wait: "Load more" and "50 of 213" in a 38 px field box.
class LoadMoreRow final : public widgets::Hoverable {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 38;
    static constexpr int kMargin = 8; // above and below the box, inside the list entry
    static constexpr int kEntryHeight = kBoxHeight + 2 * kMargin;

    explicit LoadMoreRow(QWidget* parent = nullptr);

    void setCounts(int shown, int matches);
    [[nodiscard]] QString countText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_shown = 0;
    int m_matches = 0;
};

} // namespace tesra::ui
