/*
 * Measures a widget tree as it is laid out at the moment of the call and describes each fault as a
 * line of text. Clipping is found by a walk from the window down, which carries along the
 * directions that scroll; squeezing and overlap work on a flat list of the visible widgets under a
 * form. The two expect functions join these lines into one GoogleTest failure. Nothing here shows
 * a window or runs a layout, so sizes must be settled before the call.
 */
#include "support/nothing_clipped.h"

#include "widgets/glyph_view.h"
#include "widgets/hoverable.h"
#include "widgets/text_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace tesra::test {

namespace {

// The text that helps a reader find the widget: a field gives its placeholder, not what was typed,
// and other kinds fall back on their accessible name.
QString textOf(const QWidget* w) {
    if (const auto* label = qobject_cast<const widgets::TextLabel*>(w)) return label->text();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(w)) return field->placeholderText();
    return w->accessibleName();
}

QString nameOf(const QWidget* w) {
    QString out = w->objectName().isEmpty() ? QStringLiteral("-") : w->objectName();
    // Keeps what follows the last colon, so tesra::widgets::TextLabel becomes TextLabel.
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
    // Edges that just touch give 0 and are not reported.
    const auto side = [&sides](int by, const char* name) {
        if (by > 0) sides << QStringLiteral("%1 px %2").arg(by).arg(QLatin1String(name));
    };
    // QRect's right() is left + width - 1 for both rectangles, so the difference is exact: an
    // inner right edge at 139 against an outer one at 99 gives "40 px right".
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

// Looks at direct children and then calls itself for each one seen whole. `scrolls` is passed by
// value, so what one branch scrolls does not leak into its siblings.
void collect(const QWidget* window, const QWidget* w, Scrolls scrolls, QStringList& out) {
    for (QObject* object : w->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // isVisibleTo() also works for a window that is not on screen; children that are windows
        // themselves, such as dialogs and menus, are not held by this one.
        if (!child || child->isWindow() || !child->isVisibleTo(window) || child->size().isEmpty()) continue;
        // All rectangles are in the window's coordinates, so holder, child and window can be
        // compared directly.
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
            // A bar policy other than "always off" counts as scrolling even while everything fits.
            // With the bars off and a maximum of 120 it still scrolls; with a maximum of 0,
            // content past the viewport is cut.
            const QRect port(w->mapTo(window, QPoint(0, 0)), w->size());
            problem = overflow(own, port, inner.horizontal, inner.vertical);
        } else {
            // A plain parent cuts its children off on all four sides, whatever scrolls further up.
            problem = overflow(own, QRect(w->mapTo(window, QPoint(0, 0)), w->size()), false, false);
        }
        if (problem.isEmpty()) problem = overflow(own, window->rect(), inner.horizontal, inner.vertical);
        // Only a label that is not cut is tested for its lines: one that needs 48 px at its
        // present width but has 32 reads "text needs 48 px, has 32".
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

namespace {

// The visible widgets under `root`, outermost first.
QList<const QWidget*> visibleUnder(const QWidget* root) {
    QList<const QWidget*> out;
    for (const QWidget* w : root->findChildren<const QWidget*>())
        if (!w->isWindow() && w->isVisibleTo(root) && !w->size().isEmpty()) out.append(w);
    return out;
}

// Text that wraps is asked for its height at its present width. Otherwise the size hint counts, or
// the minimum hint where the policy lets the widget shrink; a Fixed button with a hint of 36 is
// squeezed at 30.
int neededHeight(const QWidget* w) {
    if (w->hasHeightForWidth()) return w->heightForWidth(w->width());
    const bool shrinks = w->sizePolicy().verticalPolicy() & QSizePolicy::ShrinkFlag;
    const QSize least = shrinks && w->minimumSizeHint().isValid() ? w->minimumSizeHint() : w->sizeHint();
    // A widget without a hint reports a height of -1; the minimum height, at least 0, then
    // decides, so a bare container is not reported.
    return std::max(least.height(), w->minimumHeight());
}

// Plain containers are left out, so only widgets of these kinds are compared for overlap.
bool isFace(const QWidget* w) {
    return qobject_cast<const widgets::TextLabel*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const widgets::Hoverable*>(w) || qobject_cast<const widgets::GlyphView*>(w);
}

} // namespace

QStringList squeezedWidgets(const QWidget* form) {
    QStringList out;
    for (const QWidget* w : visibleUnder(form))
        if (const int needs = neededHeight(w); needs > w->height())
            out << QStringLiteral("%1 %2 px high, needs %3").arg(nameOf(w)).arg(w->height()).arg(needs);
    return out;
}

QStringList overlappingWidgets(const QWidget* form) {
    QList<const QWidget*> faces;
    for (const QWidget* w : visibleUnder(form))
        if (isFace(w)) faces.append(w);
    QStringList out;
    // Starting at i + 1 takes each pair once and no widget with itself.
    for (qsizetype i = 0; i < faces.size(); ++i)
        for (qsizetype j = i + 1; j < faces.size(); ++j) {
            const QWidget* a = faces[i];
            const QWidget* b = faces[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            // The two may have different parents, so both are mapped to the form first.
            const QRect ra(a->mapTo(form, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(form, QPoint(0, 0)), b->size());
            // Neighbours that only touch do not intersect; one shared pixel is enough to be
            // reported.
            if (ra.intersects(rb)) out << nameOf(a) + QStringLiteral(" over ") + nameOf(b);
        }
    return out;
}

void expectSeenWhole(const QWidget* window, const QWidget* form) {
    // Clipping is searched for in the whole window, so a cut widget outside the form fails this
    // check too.
    const QStringList faults = clippedWidgets(window) + squeezedWidgets(form) + overlappingWidgets(form);
    // EXPECT_TRUE lets the test go on after a failure, so one run can report several sizes.
    EXPECT_TRUE(faults.isEmpty()) << form->objectName().toStdString() << " at " << form->width() << "x"
                                  << form->height() << " in " << window->width() << "x" << window->height() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
}

void expectNothingClipped(const QWidget* window) {
    const QStringList clipped = clippedWidgets(window);
    EXPECT_TRUE(clipped.isEmpty()) << "clipped in " << window->objectName().toStdString() << " at " << window->width()
                                   << "x" << window->height() << ":\n  "
                                   << clipped.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace tesra::test
