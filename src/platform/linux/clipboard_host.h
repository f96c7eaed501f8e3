#pragma once

#include "platform/linux/selection_reader.h"

#include <QObject>
#include <QVariant>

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

    // Bumped on every change of the clipboard, ours included; starts at 1 so 0 keeps meaning "not available".
    [[nodiscard]] qint64 changeCount() const { return m_changeCount; }

    // Serves one method of the channel; throws ChannelError("unimplemented") for an unknown one.
    [[nodiscard]] QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    // The first of `wanted` (X target names) the clipboard offers, read within `limit`; what this process
    // put there is read from its own copy.
    [[nodiscard]] QCoro::Task<std::optional<SelectionData>> readFirst(QStringList wanted,
                                                                      std::chrono::milliseconds limit = kReadLimit);

signals:
    // Another client took the clipboard (our own writes are not reported).
    void changedElsewhere();

private:
    QCoro::Task<QVariant> shouldBeIgnored();
    QCoro::Task<QVariant> filePaths();
    QCoro::Task<QVariant> rawImage();
    bool writeRich(const QVariantMap& arguments);
    bool writeFile(const QString& path);
    bool markSensitive();

    qint64 m_changeCount = 1;
    SelectionReader m_reader;
};

// The local paths of a text/uri-list or x-special/gnome-copied-files value, in order; other URLs are dropped.
[[nodiscard]] QStringList localPathsFromUriList(const QByteArray& list);

} // namespace tesra::platform::linux_host
