#pragma once

#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tesra::ui::test {

// The one child of `root` with this object name; fails the test when there is none.
template <typename T = QWidget>
T* child(const QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << name;
    return found;
}

inline widgets::GhostButton* button(const QWidget* root, const char* name) {
    return child<widgets::GhostButton>(root, name);
}

// Whether the button takes presses now.
inline bool enabled(const QWidget* root, const char* name) {
    auto* b = button(root, name);
    return b && b->hasHandler();
}

// Presses an enabled button, as a click would.
inline void press(const QWidget* root, const char* name) {
    auto* b = button(root, name);
    ASSERT_TRUE(b && b->hasHandler()) << name << " is not enabled";
    b->tap();
}

inline QString text(const QWidget* root, const char* name) {
    QWidget* w = child(root, name);
    if (auto* label = qobject_cast<widgets::TextLabel*>(w)) return label->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* b = qobject_cast<widgets::GhostButton*>(w)) return b->options().label;
    return {};
}

// Whether the named child would be seen (itself and every parent up to `root` shown).
inline bool shown(const QWidget* root, const char* name) {
    QWidget* w = root->findChild<QWidget*>(QString::fromLatin1(name));
    return w && w->isVisibleTo(root);
}

} // namespace tesra::ui::test
