/*
 * Finds the focused object of a process by walking the tree its application publishes over D-Bus,
 * then reads that object's caret position or its selected text. A caller starts with focusedIn and
 * hands the object it returns to caretPoint or selectionAround; caretPoint also relies on the
 * states stored in it during the walk. Single questions go through call and whole levels of the
 * tree through askAll, both drawing on the one deadline set at construction, so time spent on the
 * walk is gone for the reads after it. The free helpers turn raw replies into state bits,
 * references and rectangles, with failed replies becoming empty values that end a search or select
 * a fallback.
 */
#include "platform/linux/accessible_focus.h"

#include "platform/linux/x11_session.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QList>

#include <algorithm>
#include <utility>

namespace tesra::platform::linux_host {
namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// The bus's state numbers (AtspiStateType) and roles (AtspiRole) this reader looks at.
enum State : int { kActive = 1, kFocused = 12, kMultiLine = 17, kShowing = 25, kManagesDescendants = 31 };
constexpr uint kPasswordTextRole = 40;
// Kept unsigned because D-Bus arguments are typed: Qt sends a uint as "u", the type the extents
// methods take for the coordinate system, while an int would go out as "i".
constexpr uint kScreenCoordinates = 0;

// A window's tree is walked breadth first; a browser page can hold tens of thousands of objects, and the walk
// stops here rather than at the deadline so an answer without the field comes quickly.
constexpr int kMaxObjectsVisited = 1500;
// A selection larger than this is not read back: the copy it belongs to is as large, and its context is
// worth little next to it.
constexpr int kMaxSelectionCharacters = 1'000'000;

// The enum's values are bit positions, not masks: kFocused tests bit 12, that is 4096.
bool has(quint64 states, State state) { return (states >> state) & 1U; }

// The states arrive as 32-bit words, low word first, and are joined so that state n is bit n;
// words {4096, 1} give bits 12 and 32. A failed reply yields 0, an object with no states, which
// the walk neither returns nor descends into.
quint64 statesFrom(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().first());
    return (words.size() > 0 ? quint64(words[0]) : 0) | (words.size() > 1 ? quint64(words[1]) << 32 : 0);
}

QList<std::pair<QString, QString>> referencesFrom(const QDBusMessage& reply) {
    QList<std::pair<QString, QString>> references;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return references;
    const auto argument = reply.arguments().first().value<QDBusArgument>();
    // A reply of another shape leaves a default QDBusArgument here, which is not an array; without
    // this check the reading below would start on the wrong type.
    if (argument.currentType() != QDBusArgument::ArrayType) return references;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        references.append({service, path.path()});
    }
    argument.endArray();
    return references;
}

// Only a box empty in both directions is refused. A zero-width box with a height still places a
// caret, and a negative size is raised to 0 so the arithmetic on it stays within the box.
std::optional<QRect> rectOf(int x, int y, int width, int height) {
    // Toolkits answer an offset they cannot place with an empty box, some at (0, 0), some at (-1, -1).
    if (width <= 0 && height <= 0) return std::nullopt;
    return QRect(x, y, std::max(width, 0), std::max(height, 0));
}

} // namespace

std::optional<QPoint> caretPointFrom(const std::optional<QRect>& atCaret, const std::optional<QRect>& beforeCaret,
                                     const std::optional<QRect>& field, bool multiLine) {
    // A character box of 8 by 20 at (100, 200) gives (100, 210). For a caret just after that
    // character, the branch below takes the right edge instead and gives (108, 210).
    if (atCaret) return QPoint(atCaret->x(), atCaret->y() + atCaret->height() / 2);
    if (beforeCaret)
        return QPoint(beforeCaret->x() + beforeCaret->width(), beforeCaret->y() + beforeCaret->height() / 2);
    // For a field 400 by 30 at (50, 300) this gives (50, 315) on one line and (50, 300) in a text
    // area, where the vertical middle could be far from the first line.
    if (field) return QPoint(field->x(), multiLine ? field->y() : field->y() + field->height() / 2);
    return std::nullopt;
}

AccessibleFocus::AccessibleFocus(QDBusConnection bus, QDeadlineTimer deadline)
    : m_bus(std::move(bus)), m_deadline(deadline) {}

// Timeouts, error replies and an already spent deadline all become nullopt, so callers need no
// look at the message type. The deadline must be finite: QDeadlineTimer reports -1 for one that
// does not expire, which counts here as no time left.
std::optional<QDBusMessage> AccessibleFocus::call(const QString& service, const QString& path, const QString& interface,
                                                  const QString& method, const QVariantList& arguments) {
    const auto left = m_deadline.remainingTime();
    if (left <= 0) return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = m_bus.call(message, QDBus::Block, int(left));
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply;
}

QList<QDBusMessage> AccessibleFocus::askAll(const QList<AccessibleObject>& objects, const QString& method) {
    // Sent together and then waited for: the answers come in one wait instead of one round trip each.
    QList<QDBusPendingCall> calls;
    for (const AccessibleObject& object : objects) {
        // The timeout is at least 1 ms even once the deadline is spent, so a call is still made
        // and each object gets its entry in the result.
        calls.append(m_bus.asyncCall(QDBusMessage::createMethodCall(object.service, object.path, kAccessible, method),
                                     int(std::max<qint64>(1, m_deadline.remainingTime()))));
    }
    QList<QDBusMessage> replies;
    // Waiting in sending order keeps reply i with object i, whichever answer came first; focusedIn
    // pairs states with children by that index.
    for (QDBusPendingCall& call : calls) {
        call.waitForFinished();
        replies.append(call.reply());
    }
    return replies;
}

std::optional<AccessibleObject> AccessibleFocus::focusedIn(qint64 pid) {
    const auto registry =
        call(QStringLiteral("org.a11y.atspi.Registry"), kRootPath, kAccessible, QStringLiteral("GetChildren"));
    if (!registry) return std::nullopt;
    // Every application is one connection to the bus; the bus tells which process holds it.
    std::optional<QString> application;
    // The registry's children are applications. Only the service name is used from each reference,
    // as the walk starts at the fixed root path, and the first connection held by the process
    // wins.
    for (const auto& [service, path] : referencesFrom(*registry)) {
        const auto owner =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
        if (owner && !owner->arguments().isEmpty() && qint64(owner->arguments().first().toUInt()) == pid) {
            application = service;
            break;
        }
    }
    if (!application) return std::nullopt;

    // Breadth first, one level at a time, with the questions about a level's objects asked together.
    QList<AccessibleObject> level{AccessibleObject{.service = *application, .path = kRootPath}};
    int visited = 0;
    bool windows = true;
    // Once the deadline passes, failed replies give no children or empty states, so the walk also
    // runs dry by itself.
    while (!level.isEmpty() && visited < kMaxObjectsVisited && !m_deadline.hasExpired()) {
        QList<AccessibleObject> children;
        for (const QDBusMessage& reply : askAll(level, QStringLiteral("GetChildren"))) {
            for (const auto& [service, path] : referencesFrom(reply))
                children.append(AccessibleObject{.service = service, .path = path});
        }
        // Cut before the states are asked for, so the limit bounds those questions too: with 1400
        // objects visited, a level of 300 children keeps its first 100. The min also keeps resize
        // from growing the list with blank objects.
        children.resize(std::min<qsizetype>(children.size(), kMaxObjectsVisited - visited));
        visited += int(children.size());
        const QList<QDBusMessage> states = askAll(children, QStringLiteral("GetState"));
        QList<AccessibleObject> next;
        for (qsizetype i = 0; i < children.size(); ++i) {
            children[i].states = statesFrom(states[i]);
            // Tested before the filter below, so a focused object is returned even if it is not
            // showing or manages its descendants. It takes its states along for caretPoint.
            if (has(children[i].states, kFocused)) return children[i];
            // Hidden branches are dropped whole, and so are the children of objects that manage
            // their descendants, which can be very numerous.
            if (has(children[i].states, kShowing) && !has(children[i].states, kManagesDescendants))
                next.append(children[i]);
        }
        // The focus is in the active window: of an application's windows, walk only those that are active.
        if (windows) {
            QList<AccessibleObject> active;
            std::copy_if(next.cbegin(), next.cend(), std::back_inserter(active),
                         [](const AccessibleObject& window) { return has(window.states, kActive); });
            // If no window reports itself active, all the showing ones are walked instead of
            // giving up. This narrowing applies to the first level only, as deeper objects are not
            // windows.
            if (!active.isEmpty()) next = active;
            windows = false;
        }
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<int> AccessibleFocus::textProperty(const AccessibleObject& object, const QString& name) {
    const auto reply = call(object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {kText, name});
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    // Properties.Get wraps its value in a variant, hence the double unwrapping. The flag keeps a
    // value that is no number from passing for offset 0.
    const int value = reply->arguments().first().value<QDBusVariant>().variant().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QRect> AccessibleFocus::characterExtents(const AccessibleObject& object, int offset) {
    const auto reply =
        call(object.service, object.path, kText, QStringLiteral("GetCharacterExtents"), {offset, kScreenCoordinates});
    // This method answers with four separate integers, unlike the component's GetExtents, which
    // returns one structure.
    if (!reply || reply->arguments().size() != 4) return std::nullopt;
    const QVariantList box = reply->arguments();
    return rectOf(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
}

std::optional<QString> AccessibleFocus::text(const AccessibleObject& object, int start, int end) {
    const auto reply = call(object.service, object.path, kText, QStringLiteral("GetText"), {start, end});
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    return reply->arguments().first().toString();
}

// Tries the cheapest good answer first and asks for the next only when it fails. With 5 characters
// and the caret at 5, offset 5 is skipped and the right edge of character 4 is used; in an empty
// field both are skipped and the field's own box decides.
std::optional<QPoint> AccessibleFocus::caretPoint(const AccessibleObject& object) {
    const auto caret = textProperty(object, QStringLiteral("CaretOffset"));
    if (!caret || *caret < 0) return std::nullopt;
    // An unknown count becomes 0, which skips the character at the caret and goes on to the one
    // before it.
    const int count = textProperty(object, QStringLiteral("CharacterCount")).value_or(0);
    // Toolkits give no box for the offset past the last character, where a caret at the end of the text stands.
    std::optional<QRect> atCaret = *caret < count ? characterExtents(object, *caret) : std::nullopt;
    std::optional<QRect> beforeCaret;
    if (!atCaret && *caret > 0) beforeCaret = characterExtents(object, *caret - 1);
    std::optional<QRect> field;
    if (!atCaret && !beforeCaret) {
        const auto reply = call(object.service, object.path, QStringLiteral("org.a11y.atspi.Component"),
                                QStringLiteral("GetExtents"), {kScreenCoordinates});
        if (reply && !reply->arguments().isEmpty()) {
            const auto argument = reply->arguments().first().value<QDBusArgument>();
            int x = 0, y = 0, width = 0, height = 0;
            argument.beginStructure();
            argument >> x >> y >> width >> height;
            argument.endStructure();
            field = rectOf(x, y, width, height);
        }
    }
    return caretPointFrom(atCaret, beforeCaret, field, has(object.states, kMultiLine));
}

// Role, selection count and range are checked before any text is requested. An unanswered role is
// treated like a password field, since it cannot be ruled out.
std::optional<SelectionAround> AccessibleFocus::selectionAround(const AccessibleObject& object) {
    const auto role = call(object.service, object.path, kAccessible, QStringLiteral("GetRole"));
    // Never read what is typed in a password field, whatever the toolkit shows in its place.
    if (!role || role->arguments().isEmpty() || role->arguments().first().toUInt() == kPasswordTextRole)
        return std::nullopt;
    const auto selections = call(object.service, object.path, kText, QStringLiteral("GetNSelections"));
    if (!selections || selections->arguments().isEmpty() || selections->arguments().first().toInt() < 1)
        return std::nullopt;
    // Only the first selection is read, even when the object reports several.
    const auto range = call(object.service, object.path, kText, QStringLiteral("GetSelection"), {0});
    if (!range || range->arguments().size() != 2) return std::nullopt;
    int start = range->arguments()[0].toInt();
    int end = range->arguments()[1].toInt();
    if (start > end) std::swap(start, end);
    // The sign is tested first, so with both ends at 0 or above the subtraction cannot overflow.
    if (start < 0 || start == end || end - start > kMaxSelectionCharacters) return std::nullopt;
    // Without a count the text is taken to end with the selection, so the part after it is
    // requested as an empty range.
    const int count = textProperty(object, QStringLiteral("CharacterCount")).value_or(end);
    auto selected = text(object, start, end);
    // Both sides are clamped to the text: for 2500 to 2600 of 3000 characters, this reads 500 to
    // 2500 before and 2600 to 3000 after.
    auto before = text(object, std::max(0, start - kAroundCharacters), start);
    auto after = text(object, end, std::min(count, end + kAroundCharacters));
    // An empty side is a valid answer, but a failed read of one discards the whole result, so a
    // caller does not take missing context for the edge of the text.
    if (!selected || !before || !after) return std::nullopt;
    return SelectionAround{.selected = *selected, .before = *before, .after = *after};
}

} // namespace tesra::platform::linux_host
