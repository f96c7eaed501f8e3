#pragma once

#include "models/tesra.h"
#include "ui/paint/text_paint.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tesra::ui {

class ThumbnailCache;
struct ItemFonts;

// What the mini row shows for an item.
struct MiniResultRowFields {
    models::Tesra item;
    bool selected = false;
    std::optional<QString> localImagePath;
    std::function<void()> onHover; // the pointer entered while the row was not selected
    std::function<void()> onTap;   // a click anywhere but the edit icon
    std::function<void()> onEdit;  // optional: only when the editor can open from here
    bool unsynced = false;         // the not-yet-synced dot
};

// One 30 px row of the mini picker: a 20 px thumbnail, chit or glyph, the title on one line, the unsynced
// dot, the snippet pill, the Vault gem and the edit icon. Painted; only the edit icon is a control of its own.
class MiniResultRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    enum class Leading { thumbnail, secretChit, fileChit, attachmentChit, bare };

    explicit MiniResultRow(ThumbnailCache& thumbs, QWidget* parent = nullptr);
    ~MiniResultRow() override;

    void bind(MiniResultRowFields fields);
    [[nodiscard]] const MiniResultRowFields& fields() const { return m_fields; }

    // What it shows now (for tests and tools).
    [[nodiscard]] static Leading leadingFor(const models::Tesra& item, bool hasImagePath);
    [[nodiscard]] QString title() const { return m_fields.item.safeTitle(); }
    [[nodiscard]] bool hasPill() const { return m_fields.item.userTags.contains(QStringLiteral("snippet")); }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    // The width kept at the end for the edit icon, shown or not (0 without `onEdit`).
    [[nodiscard]] int editSlotWidth() const;

    [[nodiscard]] QSize sizeHint() const override { return {340, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeEditSlot();
    void relayout();

    ThumbnailCache& m_thumbs;
    std::shared_ptr<const ItemFonts> m_fonts;
    MiniResultRowFields m_fields;
    bool m_hovered = false;
    bool m_pressed = false;
    QWidget* m_edit;
    // Laid out on bind and resize: the title's run and box, and where each marker goes.
    TextRun m_title;
    QRectF m_titleBox;
    QRectF m_dot;
    QRectF m_pill;
    QRectF m_gem;
};

} // namespace tesra::ui
