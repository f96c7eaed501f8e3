#pragma once

#include "ui/paint/text_paint.h"
#include "widgets/hoverable.h"

#include <memory>

namespace tesra::ui {

struct ItemFonts;

// An automatic tag in a row's meta line: "#tag" in mono 10 px, clickable on its own (the row never sees the
// click).
class TagLink final : public widgets::Hoverable {
    Q_OBJECT
public:
    explicit TagLink(QWidget* parent = nullptr);
    void setTag(const QString& tag);
    [[nodiscard]] const QString& tag() const { return m_tag; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_tag;
    std::shared_ptr<const ItemFonts> m_fonts;
    TextRun m_run;
};

// A clickable area over a painted sync badge; the row paints the badge, this takes its clicks.
class BadgeArea final : public widgets::Hoverable {
    Q_OBJECT
public:
    explicit BadgeArea(QWidget* parent = nullptr);
};

} // namespace tesra::ui
