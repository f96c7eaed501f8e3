/*
 * Builds a fixed-width modal as one column: a header with a warning glyph, the body text in a
 * padded box of its own, and a footer with the two buttons. Everything happens in the constructor,
 * and the answers leave through the callbacks in the options.
 */
#include "widgets/confirm_dialog.h"

#include "theme/tesra_theme.h"
#include "widgets/dialog_footer.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QVBoxLayout>

namespace tesra::widgets {

using theme::TesraColors;
using theme::TesraTheme;

ConfirmDialog::ConfirmDialog(Options o, QWidget* parent) : ModalFrame(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // With no margins or spacing here, header and footer span the full column; only the body is
    // inset, by bodyBox.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* warning = new GlyphView(Glyphs::warning, 15, theme::token(&TesraColors::dangerText), this);
    // onCancel is copied here and again for the footer; moving it out at this point would leave
    // the Cancel button without a handler.
    column->addWidget(new DialogHeader(warning, o.title, o.onCancel, this));

    auto* body = new TextLabel(
        o.body, [](const TesraColors& c) { return TesraTheme::sans(13.5, c.textSecondary, 1.55); }, this);
    body->setObjectName(QStringLiteral("confirmBody"));
    auto* bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(20, 20, 20, 24);
    bodyBox->addWidget(body);
    column->addLayout(bodyBox);

    auto* footer = new DialogFooter(this);
    // Every confirmation of the application is destructive; a harmless one takes the main-action look.
    footer->addButtons({.cancelName = QStringLiteral("confirmCancel"),
                        .onCancel = o.onCancel,
                        .actionName = QStringLiteral("confirmConfirm"),
                        .actionLabel = o.confirmLabel,
                        .onAction = o.onConfirm,
                        .actionStyle = o.danger ? GhostStyle::dangerTint : GhostStyle::filled,
                        .cancelLabel = o.cancelLabel});
    column->addWidget(footer);
}

} // namespace tesra::widgets
