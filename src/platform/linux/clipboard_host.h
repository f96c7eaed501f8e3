#pragma once

#include "platform/linux/selection_reader.h"

#include <QObject>
#include <QVariant>

#include <memory>

class QMimeData;

namespace tesra::platform::linux_host {

// The "tesra/clipboard" channel over Qt's clipboard. Password managers mark what must not be kept with
// "x-kde-passwordManagerHint: secret"; this host writes that marker and honours it from others. Files go out
// as text/uri-list plus the GNOME file-manager list, rich text as text/html and text/rtf.
class ClipboardHost final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kSensitiveHint = "x-kde-passwordManagerHint";
    static constexpr auto kGnomeCopiedFiles = "x-special/gnome-copied-files";
    // How long the marker, file list and image reads wait for another client to answer. They decide what a
    // copy becomes, so they wait as long as the capture's content reads, not the 400 ms its rich-text flavours
    // get: on a loaded desktop a slower owner otherwise had its password kept or its image dropped.
    static constexpr std::chrono::milliseconds kReadLimit{3000};

    explicit ClipboardHost(QObject* parent = nullptr);

    // How long "waitTaken" waits at most when its arguments name no limit.
    static constexpr std::chrono::milliseconds kTakenLimit{1000};

    // Bumped on every change of the clipboard, ours included; starts at 1 so 0 keeps meaning "not available".
    [[nodiscard]] qint64 changeCount() const { return m_changeCount; }

    // Serves one method of the channel; throws ChannelError("unimplemented") for an unknown one.
    [[nodiscard]] QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    // The first of `wanted` (X target names) the clipboard offers, read within `limit` as `patience` counts it;
    // what this process put there is read from its own copy.
    [[nodiscard]] QCoro::Task<std::optional<SelectionData>>
    readFirst(QStringList wanted, std::chrono::milliseconds limit = kReadLimit, Patience patience = Patience::whole);

    // Reads `wanted` as readFirst would the moment another client takes the clipboard, before `changedElsewhere` is
    // emitted; a readFirst of the same list from a slot of that signal answers with that read, as limited here.
    void readOnEachChange(QStringList wanted, std::chrono::milliseconds limit, Patience patience);
    // While paused, a change is emitted with nothing read: its owner is asked nothing unless a readFirst asks.
    void pauseReadsOnEachChange(bool paused) { m_reader.pauseReadsOnEachChange(paused); }
    // Another client's value longer than `bytes` is given up as too large (SelectionData::tooLarge).
    void setLongestValue(qint64 bytes) { m_reader.setLongestValue(bytes); }

    // Offers what the clipboard holds on the PRIMARY selection as well, for a paste chord that inserts PRIMARY
    // (xterm's Shift+Insert); a read of it there counts as a taking of the clipboard's offer. False when the clipboard
    // holds no text or data to offer.
    QCoro::Task<bool> offerOnPrimary();
    // Puts the text selected in another client (the PRIMARY selection) on the clipboard, as a copy chord does where
    // the client has one. False when nothing is selected, or when this process owns PRIMARY: it put a paste there
    // and nothing was selected since.
    QCoro::Task<bool> copyPrimary();

signals:
    // Another client took the clipboard (our own writes are not reported).
    void changedElsewhere();
    // Another client read what this process put on the clipboard last (a paste into it, most often).
    void taken();

private:
    class OfferedData;
    // Puts `data` on the clipboard as this process's newest offer.
    void offer(std::unique_ptr<OfferedData> data);
    // Answers once another client has read the newest offer, true, or when `limit` passes first, false.
    QCoro::Task<QVariant> waitTaken(std::chrono::milliseconds limit);
    void readBy(quint64 offer);
    QCoro::Task<QVariant> shouldBeIgnored();
    QCoro::Task<QVariant> filePaths();
    QCoro::Task<QVariant> rawImage();
    bool writeRich(const QVariantMap& arguments);
    bool writeFile(const QString& path);
    bool markSensitive();
    // A new offer holding every flavour of what this process offers now.
    std::unique_ptr<OfferedData> copyOfOwn(const QMimeData& own);

    qint64 m_changeCount = 1;
    SelectionReader m_reader;
    // Our offers, numbered; the newest one read by another client; true while this process reads its own offer,
    // which is not a taking.
    quint64 m_offers = 0;
    quint64 m_taken = 0;
    bool m_readingOwn = false;
};

// The local paths of a text/uri-list or x-special/gnome-copied-files value, in order; other URLs are dropped.
[[nodiscard]] QStringList localPathsFromUriList(const QByteArray& list);

} // namespace tesra::platform::linux_host
