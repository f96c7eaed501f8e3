#pragma once

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QDBusMessage;

namespace tesra::platform::linux_host {

// One object on the accessibility bus: the connection that serves it and its path there, with its states as the
// bus names them (one bit per state).
struct AccessibleObject {
    QString service;
    QString path;
    quint64 states = 0;
    friend bool operator==(const AccessibleObject&, const AccessibleObject&) = default;
};

// A text field's selection and the text just before and after it; the words are cut to size by the copy context.
struct SelectionAround {
    QString selected;
    QString before;
    QString after;
    friend bool operator==(const SelectionAround&, const SelectionAround&) = default;
};

// Reads the focused text field of another process over the accessibility bus (AT-SPI2): GTK, Qt, Chromium and
// Firefox publish their fields there once accessibility is on. Every call is a blocking D-Bus round trip that
// waits at most until the deadline given at construction, so run this on a worker thread.
class AccessibleFocus {
public:
    AccessibleFocus(QDBusConnection bus, QDeadlineTimer deadline);

    // The focused object among the showing windows of process `pid`; none when the process publishes nothing
    // on the bus, nothing of it has the focus, or the deadline passed first.
    [[nodiscard]] std::optional<AccessibleObject> focusedIn(qint64 pid);
    // The text caret's point on the screen in the X server's pixels: the middle of the caret, so a window placed a
    // few pixels below or above it leaves the line being typed visible either way. None when the object has no
    // text caret.
    [[nodiscard]] std::optional<QPoint> caretPoint(const AccessibleObject& object);
    // The selection of the object's text with what comes before and after it (up to kAroundCharacters each);
    // none when nothing is selected or the object is a password field.
    [[nodiscard]] std::optional<SelectionAround> selectionAround(const AccessibleObject& object);

    // Enough for the words the copy context keeps on either side of a selection.
    static constexpr int kAroundCharacters = 2000;

private:
    [[nodiscard]] std::optional<QDBusMessage> call(const QString& service, const QString& path,
                                                   const QString& interface, const QString& method,
                                                   const QVariantList& arguments = {});
    // The answers of `objects` to the accessible `method`, in their order (an error where one failed).
    [[nodiscard]] QList<QDBusMessage> askAll(const QList<AccessibleObject>& objects, const QString& method);
    [[nodiscard]] std::optional<int> textProperty(const AccessibleObject& object, const QString& name);
    [[nodiscard]] std::optional<QRect> characterExtents(const AccessibleObject& object, int offset);
    [[nodiscard]] std::optional<QString> text(const AccessibleObject& object, int start, int end);

    QDBusConnection m_bus;
    QDeadlineTimer m_deadline;
};

// The caret's point from the extents of the character at the caret, else of the one before it (a caret at the
// end of the text), else of the whole field (an empty one: the middle of a one-line field, the top of a text area).
// None when none of them is known.
[[nodiscard]] std::optional<QPoint> caretPointFrom(const std::optional<QRect>& atCaret,
                                                   const std::optional<QRect>& beforeCaret,
                                                   const std::optional<QRect>& field, bool multiLine);

} // namespace tesra::platform::linux_host
