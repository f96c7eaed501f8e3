#include "platform/linux/clipboard_host.h"

#include "platform/channel/host_channels.h"
#include "platform/linux/x11_session.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QScopedValueRollback>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace tesra::platform::linux_host {
namespace {

const QString kUriList = QStringLiteral("text/uri-list");
const QString kRtfTypes[] = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")};

QClipboard& clipboard() { return *QGuiApplication::clipboard(); }

void markSecret(QMimeData& data) { data.setData(QString::fromLatin1(ClipboardHost::kSensitiveHint), "secret"); }

bool isSecret(const QByteArray& hint) { return hint.trimmed() == "secret"; }

// What we put on the clipboard ourselves is read back from Qt's copy: asking the X server would make our own
// UI thread answer its own request.
const QMimeData* ownData() { return clipboard().ownsClipboard() ? clipboard().mimeData() : nullptr; }

// Outside X11 (Wayland) there is no selection to read ourselves; Qt's clipboard there bounds its own reads.
const QMimeData* readableData() {
    if (const QMimeData* own = ownData()) return own;
    return isX11Session() ? nullptr : clipboard().mimeData();
}

// Text as X clients offer it: UTF-8 first; STRING is Latin-1.
const QStringList kTextTargets{QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
                               QStringLiteral("STRING")};

QString textOf(const SelectionData& data) {
    return data.type == QLatin1String("STRING") ? QString::fromLatin1(data.bytes) : QString::fromUtf8(data.bytes);
}

// A value that did not come whole counts as not offered where only whole values are of use.
std::optional<SelectionData> whole(std::optional<SelectionData> read) {
    if (read && read->givenUp) return std::nullopt;
    return read;
}

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// What this process puts on the clipboard. Qt asks it for a format's bytes when another client asks for them (a
// paste), which it reports, so a paste made after the chord can wait for the one before to have been read.
class ClipboardHost::OfferedData final : public QMimeData {
public:
    OfferedData(QPointer<ClipboardHost> host) : m_host(std::move(host)) {}
    void setNumber(quint64 number) { m_number = number; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
        if (m_host) m_host->readBy(m_number);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QPointer<ClipboardHost> m_host;
    quint64 m_number = 0;
};

QStringList localPathsFromUriList(const QByteArray& list) {
    QStringList paths;
    for (const QByteArray& raw : list.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) paths.append(url.toLocalFile());
    }
    return paths;
}

ClipboardHost::ClipboardHost(QObject* parent) : QObject(parent) {
    // Another client's copy is heard of, and what decides what it becomes read, on the reader's own connection and
    // thread: heard of through Qt, a copy held briefly was often gone by the time a busy UI thread turned to it.
    const bool watching = isX11Session() && m_reader.watch(
                                                this, [this] { emit changedElsewhere(); }, qtXcbConnection());
    // The marker first: a copy marked secret has nothing else asked of its owner.
    m_reader.readOnEachChange({QString::fromLatin1(kSensitiveHint)}, kReadLimit, Patience::whole, isSecret);
    m_reader.readOnEachChange({kUriList, QString::fromLatin1(kGnomeCopiedFiles)}, kReadLimit, Patience::whole);
    connect(&clipboard(), &QClipboard::changed, this, [this, watching](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard) return;
        ++m_changeCount;
        if (!watching && !clipboard().ownsClipboard()) emit changedElsewhere();
    });
}

void ClipboardHost::readOnEachChange(QStringList wanted, std::chrono::milliseconds limit, Patience patience) {
    m_reader.readOnEachChange(std::move(wanted), limit, patience);
}

void ClipboardHost::offer(std::unique_ptr<OfferedData> data) {
    data->setNumber(++m_offers);
    clipboard().setMimeData(data.release(), QClipboard::Clipboard);
}

void ClipboardHost::readBy(quint64 offer) {
    if (m_readingOwn || offer != m_offers || m_taken == offer) return;
    m_taken = offer;
    emit taken();
}

QCoro::Task<QVariant> ClipboardHost::waitTaken(std::chrono::milliseconds limit) {
    if (!clipboard().ownsClipboard()) co_return false;
    if (m_taken == m_offers) co_return true;
    QPointer<ClipboardHost> self(this);
    const quint64 offer = m_offers;
    const auto read = co_await qCoro(this, &ClipboardHost::taken, limit);
    co_return read.has_value() && self&& m_taken == offer;
}

QCoro::Task<QVariant> ClipboardHost::handle(QString method, QVariant arguments) {
    const QVariantMap args = arguments.toMap();
    if (method == QLatin1String("changeCount")) co_return changeCount();
    if (method == QLatin1String("shouldBeIgnored")) co_return co_await shouldBeIgnored();
    if (method == QLatin1String("filePaths")) co_return co_await filePaths();
    if (method == QLatin1String("rawImage")) co_return co_await rawImage();
    if (method == QLatin1String("clear")) {
        clipboard().clear(QClipboard::Clipboard);
        co_return true;
    }
    if (method == QLatin1String("writeSensitiveText")) {
        auto data = std::make_unique<OfferedData>(this);
        data->setText(args.value(QStringLiteral("text")).toString());
        markSecret(*data);
        offer(std::move(data));
        co_return true;
    }
    if (method == QLatin1String("waitTaken")) {
        const int ms = args.value(QStringLiteral("ms"), int(kTakenLimit.count())).toInt();
        co_return co_await waitTaken(std::chrono::milliseconds(std::clamp(ms, 0, 10'000)));
    }
    if (method == QLatin1String("writeRich")) co_return writeRich(args);
    if (method == QLatin1String("writeFile")) co_return writeFile(args.value(QStringLiteral("path")).toString());
    if (method == QLatin1String("markSensitive")) co_return markSensitive();
    throw ChannelError(QStringLiteral("unimplemented"), QStringLiteral("No clipboard method %1").arg(method));
}

QCoro::Task<std::optional<SelectionData>> ClipboardHost::readFirst(QStringList wanted, std::chrono::milliseconds limit,
                                                                   Patience patience) {
    // The copy being told of was read when it was made, before anything of ours could take its place.
    if (auto early = m_reader.readOfChange(wanted)) co_return co_await std::move(*early);
    if (const QMimeData* own = readableData()) {
        const QScopedValueRollback reading(m_readingOwn, true);
        for (const QString& type : wanted) {
            if (own->hasFormat(type)) co_return SelectionData{.type = type, .bytes = own->data(type)};
        }
        co_return std::nullopt;
    }
    co_return co_await m_reader.read(std::move(wanted), limit, Selection::clipboard, patience);
}

QCoro::Task<QVariant> ClipboardHost::shouldBeIgnored() {
    const QStringList types{QString::fromLatin1(kSensitiveHint)}; // GCC 12: no braces inside a co_await
    const auto hint = whole(co_await readFirst(types));
    co_return hint&& isSecret(hint->bytes);
}

QCoro::Task<QVariant> ClipboardHost::filePaths() {
    const QStringList types{kUriList, QString::fromLatin1(kGnomeCopiedFiles)};
    const auto list = whole(co_await readFirst(types));
    QVariantList paths;
    // The GNOME list starts with "copy" or "cut", which is no URL and drops out.
    if (list) {
        for (const QString& path : localPathsFromUriList(list->bytes))
            paths.append(path);
    }
    co_return paths;
}

QCoro::Task<QVariant> ClipboardHost::rawImage() {
    if (const QMimeData* own = readableData(); own && own->hasImage()) {
        const QScopedValueRollback reading(m_readingOwn, true);
        co_return pngOf(qvariant_cast<QImage>(own->imageData()));
    }
    const QStringList types{QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/bmp"),
                            QStringLiteral("image/gif"), QStringLiteral("image/tiff")};
    const auto image = whole(co_await readFirst(types));
    if (!image) co_return QVariant();
    co_return image->bytes;
}

bool ClipboardHost::writeRich(const QVariantMap& arguments) {
    auto data = std::make_unique<OfferedData>(this);
    data->setText(arguments.value(QStringLiteral("text")).toString());
    if (arguments.contains(QStringLiteral("html"))) data->setHtml(arguments.value(QStringLiteral("html")).toString());
    if (arguments.contains(QStringLiteral("rtf"))) {
        const QByteArray rtf = arguments.value(QStringLiteral("rtf")).toByteArray();
        for (const QString& type : kRtfTypes)
            data->setData(type, rtf);
    }
    if (arguments.value(QStringLiteral("sensitive")).toBool()) markSecret(*data);
    offer(std::move(data));
    return true;
}

bool ClipboardHost::writeFile(const QString& path) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists()) return false;
    const QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    auto data = std::make_unique<OfferedData>(this);
    data->setUrls({url});
    // File managers paste files from their own list; a text field gets the path.
    data->setData(QString::fromLatin1(kGnomeCopiedFiles), "copy\n" + url.toEncoded());
    data->setText(file.absoluteFilePath());
    offer(std::move(data));
    return true;
}

std::unique_ptr<ClipboardHost::OfferedData> ClipboardHost::copyOfOwn(const QMimeData& own) {
    auto data = std::make_unique<OfferedData>(this);
    const QScopedValueRollback reading(m_readingOwn, true);
    for (const QString& type : own.formats())
        data->setData(type, own.data(type));
    if (own.hasImage()) data->setImageData(own.imageData());
    return data;
}

bool ClipboardHost::markSensitive() {
    // Only what this process put there can be re-offered with the marker.
    const QMimeData* own = ownData();
    if (!own) return false;
    auto data = copyOfOwn(*own);
    markSecret(*data);
    offer(std::move(data));
    return true;
}

QCoro::Task<bool> ClipboardHost::offerOnPrimary() {
    std::unique_ptr<OfferedData> data;
    if (const QMimeData* own = ownData()) {
        data = copyOfOwn(*own);
        // The same offer as the clipboard's: a paste that reads it from PRIMARY has taken it.
        data->setNumber(m_offers);
    } else {
        QPointer<ClipboardHost> self(this);
        const auto text = whole(co_await m_reader.read(kTextTargets, kReadLimit));
        if (!self || !text) co_return false;
        data = std::make_unique<OfferedData>(this);
        data->setText(textOf(*text));
    }
    clipboard().setMimeData(data.release(), QClipboard::Selection);
    co_return true;
}

QCoro::Task<bool> ClipboardHost::copyPrimary() {
    if (clipboard().ownsSelection()) co_return false;
    QPointer<ClipboardHost> self(this);
    const auto selected = whole(co_await m_reader.read(kTextTargets, kReadLimit, Selection::primary));
    if (!self || !selected || selected->bytes.isEmpty()) co_return false;
    auto data = std::make_unique<OfferedData>(this);
    data->setText(textOf(*selected));
    offer(std::move(data));
    co_return true;
}

} // namespace tesra::platform::linux_host
