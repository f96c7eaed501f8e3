/*
 * Starts producing an item's data when the drag object is made and hands it out synchronously
 * later. The constructor picks one of two coroutines by item kind; each works on its own copy of
 * the item, fills the text, path or PNG member and ends in done(). The offered formats depend on
 * the kind alone, so a format can be listed while its data is still empty.
 */
#include "ui/drag/tesra_mime_data.h"

#include "data/repo/repo_blob_access.h"
#include "models/files/blob_name.h"
#include "models/files/item_files.h"
#include "models/files/png_data.h"

#include <QFile>
#include <QLoggingCategory>
#include <QUrl>

namespace tesra::ui {

using models::Kind;
using models::Tesra;

namespace {
Q_LOGGING_CATEGORY(lcDrag, "tesra.ui.drag")
}

TesraMimeData::TesraMimeData(Tesra item, repo::TesraRepo& repo) : m_item(std::move(item)) {
    // The tasks run on by themselves; each checks that this data still exists when it resumes.
    m_pending = 1;
    // The count is set before this because a QCoro task starts at once and may reach done() before
    // the call returns.
    if (m_item.kind == Kind::photo || m_item.kind == Kind::file)
        produceFile(this, &repo, m_item);
    else
        produceText(this, &repo, m_item);
}

TesraMimeData::~TesraMimeData() = default;

QCoro::Task<void> TesraMimeData::produceText(QPointer<TesraMimeData> self, QPointer<repo::TesraRepo> repo, Tesra item) {
    std::optional<QString> text;
    if (repo) text = co_await repo->textOf(item);
    if (!self) co_return;
    // Missing text is stored as a null string, so retrieveData answers a string variant, not an
    // invalid one.
    self->m_text = text.value_or(QString());
    self->done();
}

QCoro::Task<void> TesraMimeData::produceFile(QPointer<TesraMimeData> self, QPointer<repo::TesraRepo> repo, Tesra item) {
    std::optional<QString> path;
    if (repo) {
        // A local of the coroutine, so it lives across the wait that uses it.
        repo::RepoBlobAccess blobs(*repo);
        try {
            path = co_await files::materializeTesraFile(blobs, item);
        } catch (const files::ItemFileError& e) {
            qCWarning(lcDrag) << "drag file not written:" << e.message();
        }
    }
    if (!self) co_return;
    // After a failed write the path is empty, yet done() still runs and the data counts as
    // settled.
    self->m_path = path;
    if (path && item.kind == Kind::photo) {
        // The bytes just written are the blob's; reading them back spares a second fetch.
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) self->m_png = files::asPng(file.readAll());
    }
    self->done();
}

void TesraMimeData::done() {
    if (--m_pending == 0) emit settled();
}

std::optional<QString> TesraMimeData::suggestedName() const {
    if (!m_item.blobKey) return std::nullopt;
    return files::blobNameAndExt(m_item).fileName();
}

QStringList TesraMimeData::formats() const {
    switch (m_item.kind) {
    case Kind::string:
    case Kind::other:
        return {QString::fromLatin1(kText)};
    case Kind::photo:
        return {QString::fromLatin1(kUris), QString::fromLatin1(kPng)};
    case Kind::file:
        return {QString::fromLatin1(kUris)};
    }
    // Reached only by a value outside the enum.
    return {};
}

bool TesraMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant TesraMimeData::retrieveData(const QString& mimeType, QMetaType) const {
    if (!hasFormat(mimeType)) return {};
    // Each member is an optional: empty means not produced, and the target gets an invalid
    // variant.
    if (mimeType == QLatin1String(kText)) return m_text ? QVariant(*m_text) : QVariant();
    if (mimeType == QLatin1String(kUris))
        return m_path ? QVariant(QVariantList{QUrl::fromLocalFile(*m_path)}) : QVariant();
    if (mimeType == QLatin1String(kPng)) return m_png ? QVariant(*m_png) : QVariant();
    return {};
}

} // namespace tesra::ui
