#pragma once

#include <QProxyStyle>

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

} // namespace tesra::widgets
