/*
 * Asks the user to type the account e-mail before the delete action can be run. When the typed
 * text changes, refresh() compares it with the e-mail and gives the delete button its look and
 * action, or takes them away. The dialog neither deletes nor closes anything itself: both answers
 * are callbacks of the caller.
 */
#include "ui/onboarding/delete_account_dialog.h"

#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/screen_parts.h"
#include "widgets/dialog_footer.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;

bool emailConfirmMatches(const QString& typed, const QString& email) {
    const QString account = email.trimmed().toLower();
    // Without the empty test, an account with no e-mail would match the untouched field and the
    // button would be armed as soon as the dialog opens.
    return !account.isEmpty() && account == typed.trimmed().toLower();
}

DeleteAccountDialog::DeleteAccountDialog(QString email, std::function<void()> onDelete, std::function<void()> onCancel,
                                         QWidget* parent)
    : ModalFrame(parent), m_email(std::move(email)), m_onDelete(std::move(onDelete)) {
    setObjectName(QStringLiteral("deleteAccountDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // onCancel is passed on without a move here, because the footer moves it away further down.
    // Any new use has to come before that move.
    column->addWidget(new widgets::DialogHeader(
        new widgets::GlyphView(AccountGlyphs::alert, 15, theme::token(&TesraColors::dangerText)),
        QStringLiteral("Delete account?"), onCancel, this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 18, 20, 20);
    body->setSpacing(10);
    body->addWidget(new TextLabel(
        QStringLiteral("This permanently deletes your synced vault and account on our servers. Local history on your "
                       "devices is not deleted."),
        [](const TesraColors& c) { return TesraTheme::sans(13.5, c.textSecondary, 1.55); }, this));
    body->addWidget(new TextLabel(
        QStringLiteral("Type your email to confirm:"),
        [](const TesraColors& c) { return TesraTheme::label(c.textMuted); }, this));
    m_input = accountField(m_email, false, false, this);
    m_input->setObjectName(QStringLiteral("deleteConfirmInput"));
    m_input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // textChanged also fires when code sets the text, unlike textEdited, so the button can't fall
    // out of step with the field.
    connect(m_input, &QLineEdit::textChanged, this, [this] { refresh(); });
    body->addWidget(m_input);
    column->addLayout(body);

    auto* footer = new widgets::DialogFooter(this);
    // Refused in the ghost look until the typed email matches; refresh() arms it.
    m_delete = footer
                   ->addButtons({.cancelName = QStringLiteral("deleteCancel"),
                                 .onCancel = std::move(onCancel),
                                 .actionName = QStringLiteral("deleteConfirm"),
                                 .actionLabel = QStringLiteral("Delete account"),
                                 .actionStyle = GhostStyle::ghost})
                   .action;
    column->addWidget(footer);
    // Sets the unarmed start state. It reads m_input and m_delete, so both must have been assigned
    // by now.
    refresh();
}

void DeleteAccountDialog::refresh() {
    const bool matches = emailConfirmMatches(m_input->text(), m_email);
    m_delete->setGhostStyle(matches ? GhostStyle::dangerTint : GhostStyle::ghost);
    // An empty function is what refuses the click. m_onDelete is copied and not moved, so the
    // button can be armed again after the text stopped matching.
    m_delete->setOnTap(matches ? m_onDelete : std::function<void()>());
}

} // namespace tesra::ui
