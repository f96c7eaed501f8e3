#pragma once

#include <QProxyStyle>

class QLineEdit;

namespace tesra::widgets {

// An input's style that hides characters behind the bullet "•" whatever the platform's style draws.
class BulletEchoStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Hides what is typed into `input` behind the same bullets on every screen (a password in onboarding, a
// passphrase in settings), and tells input methods to keep it to themselves.
void hideTyping(QLineEdit* input);

} // namespace tesra::widgets
