#pragma once

#include "ui/dialogs/shared/field_box.h"
#include "widgets/glyph.h"

#include <QLineEdit>

#include <functional>
#include <tuple>

namespace tesra::ui::dialogs {

class FlowLayout;
class TagChip;

// The inline input at the end of a tags box: borderless mono text, at least 60 px wide, else as wide as its text.
class TagInput final : public QLineEdit {
    Q_OBJECT
public:
    explicit TagInput(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
};

// A field box of tag chips that ends in the tag input. Enter hands the typed text to `onEnter` (which
// normalises and adds it), then empties the input and keeps the focus in it, so tags can be typed one after
// another. The chips are replaced on every change of the lists; the input stays, so its text and focus survive.
class TagBox final : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        widgets::Glyph icon;
        std::function<void()> onTap; // none: the icon is only a mark
    };

    explicit TagBox(std::function<void(const QString& typed)> onEnter, QWidget* parent = nullptr);

    void setChips(const QList<Chip>& chips);
    [[nodiscard]] QList<TagChip*> chips() const;
    [[nodiscard]] TagInput* input() const { return m_input; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Label, icon and whether it is a button, of each chip shown now: chips are made again only on a change.
    QList<std::tuple<QString, widgets::Glyph, bool>> m_shown;
    FieldBox* m_box;
    FlowLayout* m_flow;
    TagInput* m_input;
    QList<TagChip*> m_chips;
};

} // namespace tesra::ui::dialogs
