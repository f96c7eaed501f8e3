#include "support/nothing_clipped.h"

#include "widgets/text_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace tesra::test {

namespace {

QString textOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const widgets::TextLabel*>(w)) return label->text();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(w)) return field->placeholderText();
    return w->accessibleName();
}

QString nameOf(const QWidget* w) {
    QString out = w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName();
    out += QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className()).section(u':', -1);
    const QString text = textOf(w);
    if (!text.isEmpty()) out += QStringLiteral(" \"") + text.left(40) + u'"';
    return out + u')';
}

// The scroll area whose viewport `w` is, if it is one.
const QAbstractScrollArea* scrollAreaOfViewport(const QWidget* w) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w ? area : nullptr;
}

// How far `inner` reaches past `outer` on each side, as words; empty when it lies inside. A side is skipped
// where the content scrolls.
QString overflow(const QRect& inner, const QRect& outer, bool horizontalScrolls, bool verticalScrolls) {
    QStringList sides;
    const auto side = [&sides](int by, const char* name) {
        if (by > 0) sides << QStringLiteral("%1 px %2").arg(by).arg(QLatin1String(name));
    };
    if (!horizontalScrolls) {
        side(outer.left() - inner.left(), "left");
        side(inner.right() - outer.right(), "right");
    }
    if (!verticalScrolls) {
        side(outer.top() - inner.top(), "top");
        side(inner.bottom() - outer.bottom(), "bottom");
    }
    return sides.join(QStringLiteral(", "));
}

// `scrolls` holds the directions some scroll area above `w` scrolls: what lies past the window that way is
// only scrolled out of sight.
struct Scrolls {
    bool horizontal = false;
    bool vertical = false;
};

void collect(const QWidget* window, const QWidget* w, Scrolls scrolls, QStringList& out) {
    for (QObject* object : w->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(window) || child->size().isEmpty()) continue;
        const QRect own(child->mapTo(window, QPoint(0, 0)), child->size());
        QString problem;
        Scrolls inner = scrolls;
        if (const QAbstractScrollArea* area = scrollAreaOfViewport(w)) {
            // Scrolled content is held by the viewport only across the directions it does not scroll.
            // A strip without bars may still be scrolled by hand (wheel, drag), which its range shows.
            inner.horizontal |= area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff ||
                                area->horizontalScrollBar()->maximum() > 0;
            inner.vertical |=
                area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff || area->verticalScrollBar()->maximum() > 0;
            const QRect port(w->mapTo(window, QPoint(0, 0)), w->size());
            problem = overflow(own, port, inner.horizontal, inner.vertical);
        } else {
            problem = overflow(own, QRect(w->mapTo(window, QPoint(0, 0)), w->size()), false, false);
        }
        if (problem.isEmpty()) problem = overflow(own, window->rect(), inner.horizontal, inner.vertical);
        if (problem.isEmpty()) {
            if (const auto* label = qobject_cast<const widgets::TextLabel*>(child);
                label && label->hasHeightForWidth() && label->heightForWidth(label->width()) > label->height())
                problem = QStringLiteral("text needs %1 px, has %2")
                              .arg(label->heightForWidth(label->width()))
                              .arg(label->height());
        }
        if (!problem.isEmpty()) {
            out << nameOf(child) + u' ' + problem;
            continue; // what it holds is cut with it; the outermost cut is the one to mend
        }
        collect(window, child, inner, out);
    }
}

} // namespace

QStringList clippedWidgets(const QWidget* window) {
    QStringList out;
    collect(window, window, {}, out);
    return out;
}

void expectNothingClipped(const QWidget* window) {
    const QStringList clipped = clippedWidgets(window);
    EXPECT_TRUE(clipped.isEmpty()) << "clipped in " << window->objectName().toStdString() << " at " << window->width()
                                   << "x" << window->height() << ":\n  "
                                   << clipped.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace tesra::test
