#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tesra::platform {

// The flavours the capture reads, by their MIME names; each platform maps them onto its own type names.
namespace flavour {
inline constexpr auto kPng = "image/png";
inline constexpr auto kJpeg = "image/jpeg";
inline constexpr auto kText = "text/plain;charset=utf-8";
// Older clients offer only Latin-1 text; the toolkit's plain-text read takes it as a last resort.
inline constexpr auto kLatin1Text = "text/plain;charset=iso-8859-1";
inline constexpr auto kHtml = "text/html";
inline constexpr auto kRtf = "text/rtf";
inline constexpr auto kSourceUrl = "chromium/x-source-url";
} // namespace flavour

// One flavour read from the pasteboard: which of the asked types it is, and its bytes.
struct PasteboardFlavour {
    QString type;
    QByteArray bytes;
    // The pasteboard offered `type` but its value never came whole: the owner refused it, fell silent past the
    // limit, or went away in the middle. `bytes` is then empty.
    bool givenUp = false;
    // Read from an owner that replaced the one asked: the copy asked for was gone before it could be read, and this
    // is its successor's.
    bool replaced = false;
    // Given up (`givenUp` is set too) once it grew longer than setLongestValue allows.
    bool tooLarge = false;
};

// What a read's limit bounds.
enum class Patience {
    // The whole read, from the question to the last byte.
    whole,
    // Each wait for the owner: its first answer, and every next part of a large value. An owner that keeps sending
    // is read to the end however long it takes; one that falls silent is given up.
    whileAnswering,
};

// The system pasteboard as the capture sees it: a signal for every change made by another application, and
// typed reads that never wait past their limit (another application answers them, and may be slow or hung).
class Pasteboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The first of `types` (in that order) the pasteboard offers, read within `limit` as `patience` counts it;
    // none when it offers none of them, the owner does not answer in time, or nobody owns it. An offered value
    // that does not come whole is given up (PasteboardFlavour::givenUp).
    [[nodiscard]] virtual QCoro::Task<std::optional<PasteboardFlavour>>
    readFirst(QStringList types, std::chrono::milliseconds limit, Patience patience) = 0;

    // Where the pasteboard is another application's live copy (X11), which it may hold only briefly: reads `types`
    // the moment each change is made, whatever this process's event loop is doing, and a readFirst of the same types
    // from a slot of `changed` answers with that read. Elsewhere a change is kept until read, and this does nothing.
    virtual void readOnEachChange(QStringList /*types*/, std::chrono::milliseconds /*limit*/, Patience /*patience*/) {}

    // While paused, nothing is read the moment a change is made: the change is reported, and its owner is asked
    // nothing unless a read asks.
    virtual void pauseReadsOnEachChange(bool /*paused*/) {}

    // A value longer than `bytes` is read no further and given up as too large (PasteboardFlavour::tooLarge).
    virtual void setLongestValue(qint64 /*bytes*/) {}

signals:
    // Another application put something new on the pasteboard.
    void changed();
};

} // namespace tesra::platform
