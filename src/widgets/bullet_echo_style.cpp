/*
 * Makes a line edit hide its text and marks it as sensitive for input methods.
 */
#include "widgets/bullet_echo_style.h"

#include <QLineEdit>

namespace tesra::widgets {

void hideTyping(QLineEdit* input) {
    auto* bullets = new BulletEchoStyle;
    // setStyle() does not take ownership, so the input owns the style as its parent.
    bullets->setParent(input);
    input->setStyle(bullets);
    input->setEchoMode(QLineEdit::Password);
    input->setInputMethodHints(input->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
}

} // namespace tesra::widgets
