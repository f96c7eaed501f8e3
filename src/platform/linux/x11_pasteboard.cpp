/*
 * Translates between the capture's flavour names and X target names, and leaves the actual reading
 * to the clipboard host. Requests expand each flavour into its targets on the way in; readFirst
 * maps the target that answered back to the flavour that was asked for on the way out. Both
 * directions use x11TargetsFor, so a target added there is requested and recognised alike.
 */
#include "platform/linux/x11_pasteboard.h"

#include "platform/linux/clipboard_host.h"

namespace tesra::platform::linux_host {

QStringList x11TargetsFor(const QString& flavour) {
    if (flavour == QLatin1String(flavour::kText)) {
        // STRING is Latin-1 and is left out: read as UTF-8 it would garble every accented letter.
        return {flavour, QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain")};
    }
    if (flavour == QLatin1String(flavour::kLatin1Text)) return {flavour, QStringLiteral("STRING")};
    if (flavour == QLatin1String(flavour::kRtf)) return {flavour, QStringLiteral("application/rtf")};
    // An unlisted flavour is requested under its own name, so it needs no entry here.
    return {flavour};
}

X11Pasteboard::X11Pasteboard(ClipboardHost& clipboard, QObject* parent) : Pasteboard(parent), m_clipboard(clipboard) {
    // Changes reported by the host are passed on as this pasteboard's own signal.
    connect(&m_clipboard, &ClipboardHost::changedElsewhere, this, &Pasteboard::changed);
}

namespace {
// Flattens the lists in order, so all targets of the first type come before those of the second
// and the caller's preference is kept.
QStringList targetsFor(const QStringList& types) {
    QStringList targets;
    for (const QString& type : types)
        targets.append(x11TargetsFor(type));
    return targets;
}
} // namespace

void X11Pasteboard::readOnEachChange(QStringList types, std::chrono::milliseconds limit, Patience patience) {
    m_clipboard.readOnEachChange(targetsFor(types), limit, patience);
}

void X11Pasteboard::pauseReadsOnEachChange(bool paused) { m_clipboard.pauseReadsOnEachChange(paused); }

void X11Pasteboard::setLongestValue(qint64 bytes) { m_clipboard.setLongestValue(bytes); }

QCoro::Task<std::optional<PasteboardFlavour>>
X11Pasteboard::readFirst(QStringList types, std::chrono::milliseconds limit, Patience patience) {
    const auto read = co_await m_clipboard.readFirst(targetsFor(types), limit, patience);
    if (!read) co_return std::nullopt;
    for (const QString& type : types) {
        // An answer of application/rtf is found in the list for kRtf and is returned under that
        // flavour's name. If two requested types share a target, the earlier one wins.
        if (x11TargetsFor(type).contains(read->type)) {
            co_return PasteboardFlavour{.type = type,
                                        .bytes = read->bytes,
                                        .givenUp = read->givenUp,
                                        .replaced = read->replaced,
                                        .tooLarge = read->tooLarge};
        }
    }
    co_return std::nullopt;
}

} // namespace tesra::platform::linux_host
