#pragma once

#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Waits, running the event loop, until the condition holds (at most 10 s, so a loaded machine is no failure);
// the test stops there when it never does.
#define ASSERT_SOON(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 10'000)) << #condition
#define ASSERT_SOON_EQ(actual, expected)                                                                               \
    do {                                                                                                               \
        ASSERT_TRUE(QTest::qWaitFor([&] { return (actual) == (expected); }, 10'000)) << #actual " == " #expected;      \
    } while (false)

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

// Whether the button (or door, link, card) takes presses now.
inline bool enabled(const QWidget* root, const char* name) {
    auto* b = child<widgets::Hoverable>(root, name);
    return b && b->hasHandler();
}

// Presses an enabled button, door, link or card, as a click would.
inline void press(const QWidget* root, const char* name) {
    auto* b = child<widgets::Hoverable>(root, name);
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
