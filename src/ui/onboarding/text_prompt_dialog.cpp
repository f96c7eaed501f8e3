/*
 * Shows a single text field in a modal frame and turns its outcome into an awaitable answer.
 * askText() builds the dialog through askWith(), which reports only yes or no, so the typed text
 * travels beside it in a shared string.
 */
#include "ui/onboarding/text_prompt_dialog.h"

#include "ui/onboarding/navigator.h"
#include "ui/onboarding/screen_parts.h"
#include "widgets/dialog_footer.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tesra::ui {

TextPromptDialog::TextPromptDialog(Options o, QWidget* parent) : ModalFrame(parent) {
    setObjectName(QStringLiteral("textPromptDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new widgets::DialogHeader(nullptr, o.title, o.onCancel, this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 18, 20, 20);
    m_input = accountField(o.hint, false, false, this);
    m_input->setObjectName(QStringLiteral("promptInput"));
    m_input->setText(o.initial);
    // Shared by Enter and the confirm button. The field is read when it runs, and blank input is
    // passed on as an empty string, not refused.
    auto done = [this, onDone = o.onDone] { onDone(m_input->text().trimmed()); };
    connect(m_input, &QLineEdit::returnPressed, this, done);
    body->addWidget(m_input);
    column->addLayout(body);

    auto* footer = new widgets::DialogFooter(this);
    footer->addButtons({.cancelName = QStringLiteral("promptCancel"),
                        .onCancel = o.onCancel,
                        .actionName = QStringLiteral("promptConfirm"),
                        .actionLabel = o.confirmLabel,
                        .onAction = done});
    column->addWidget(footer);
}

void TextPromptDialog::showEvent(QShowEvent* event) {
    ModalFrame::showEvent(event);
    QPointer<QLineEdit> input(m_input);
    // Focus is set from the event loop, after the show event has been handled; the QPointer covers
    // a field destroyed in between.
    QTimer::singleShot(0, this, [input] {
        if (input) input->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<std::optional<QString>> askText(Navigator& navigator, QString title, QString initial, QString hint,
                                            QString confirmLabel) {
    // Shared by the coroutine and the dialog's callback, so it outlives whichever ends first.
    auto text = std::make_shared<QString>();
    DialogMaker make = [=](std::function<void()> yes, std::function<void()> no) {
        return new TextPromptDialog({.title = title,
                                     .initial = initial,
                                     .hint = hint,
                                     .confirmLabel = confirmLabel,
                                     .onDone =
                                         [text, yes](QString typed) {
                                             *text = std::move(typed);
                                             // Called after the text is stored, since this may
                                             // resume the waiting coroutine, which reads it.
                                             yes();
                                         },
                                     .onCancel = no});
    };
    const bool given = co_await askWith(navigator, std::move(make));
    // Converted in a statement of its own: GCC 12 hands back an empty value for a converting co_return.
    std::optional<QString> answer;
    // A confirmed empty field gives an empty string, which differs from no answer.
    if (given) answer = *text;
    co_return answer;
}

} // namespace tesra::ui
