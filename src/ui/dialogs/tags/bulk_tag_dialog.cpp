/*
 * Builds a small modal with one text field and passes the normalised tag to a callback. Enter in
 * the field and the Apply button both lead to apply, while the header and Cancel both call
 * onClose. The dialog never closes itself: that is left to the callbacks.
 */
#include "ui/dialogs/tags/bulk_tag_dialog.h"

#include "models/normalize_tag.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "widgets/dialog_footer.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

BulkTagDialog::BulkTagDialog(int count, std::function<void(const QString&)> onApply, std::function<void()> onClose,
                             QWidget* parent)
    : ModalFrame(parent), m_onApply(std::move(onApply)) {
    setObjectName(QStringLiteral("bulkTagDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // No singular: one item reads "Tag 1 items" like any other count.
    column->addWidget(new widgets::DialogHeader(
        new widgets::GlyphView(DialogGlyphs::tag, 15, theme::token(&TesraColors::textSecondary)),
        QStringLiteral("Tag %1 items").arg(count), onClose, this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("bulkTagInput"));
    m_input->setPlaceholderText(QStringLiteral("tag name\u2026"));
    m_input->setFont(TesraTheme::sans(13.5).font());
    connect(m_input, &QLineEdit::returnPressed, this, [this] { apply(); });
    body->addWidget(m_input);
    column->addLayout(body);

    auto* footer = new widgets::DialogFooter(this);
    // onClose was copied into the header above and is copied again here, so either control can
    // call it independently.
    footer->addButtons({.cancelName = QStringLiteral("bulkTagCancel"),
                        .onCancel = onClose,
                        .actionName = QStringLiteral("bulkTagApply"),
                        .actionLabel = QStringLiteral("Apply"),
                        .onAction = [this] { apply(); }});
    column->addWidget(footer);
}

// The emptiness check comes after normalising, so input that normalises to nothing is dropped
// without calling m_onApply. The field keeps its text in either case.
void BulkTagDialog::apply() {
    const QString tag = models::normalizeTag(m_input->text());
    if (!tag.isEmpty()) m_onApply(tag);
}

void BulkTagDialog::showEvent(QShowEvent* event) {
    ModalFrame::showEvent(event);
    // Only the first show moves the focus; when the dialog is hidden and shown again, the focus is
    // left alone.
    if (m_focusedOnce) return;
    m_focusedOnce = true;
    QPointer<QLineEdit> input(m_input);
    // The zero timer waits until control is back in the event loop, after the show has been
    // handled. The guarded pointer covers an input deleted in the meantime.
    QTimer::singleShot(0, this, [input] {
        if (input) input->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tesra::ui::dialogs
