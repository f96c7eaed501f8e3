// Files dropped on the full window from other applications: each becomes a kept item of its own, as the help
// sheet, the empty view and the tour promise. A file over the item size limit is refused without being read.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "ui/dialogs/files/file_intake.h"
#include "ui/popup/popup_glyphs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace tesra::ui {

namespace {

// The local files a drop carries, in order.
QStringList droppedFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    return paths;
}

} // namespace

bool PopupView::takesDrop(const QDropEvent* event) const {
    // Rows dragged out of this window come from inside the application; only other applications' files count.
    return !isMini() && !event->source() && !droppedFiles(event->mimeData()).isEmpty();
}

void PopupView::dragEnterEvent(QDragEnterEvent* event) {
    if (!takesDrop(event)) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PopupView::dragMoveEvent(QDragMoveEvent* event) {
    if (!takesDrop(event)) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void PopupView::dropEvent(QDropEvent* event) {
    if (!takesDrop(event)) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    keepDroppedFiles(droppedFiles(event->mimeData()));
}

QCoro::Task<void> PopupView::keepDroppedFiles(QStringList paths) {
    QPointer<PopupView> self(this);
    repo::TesraRepo* r = repo();
    for (const QString& path : paths) {
        // Measured before it is read: a file over the limit, or no plain file at all, is never opened.
        QStringList one;
        one.append(path);
        const dialogs::FileIntake intake = co_await dialogs::takeInFiles(one, 0, r->maxItemBytes());
        bool created = false;
        if (!intake.accepted.isEmpty())
            created = co_await r->createNote(QString(), intake.accepted, true, std::nullopt, QStringList());
        if (!self) co_return;
        if (created)
            say(QStringLiteral("Created in Vault"), widgets::ToastSeverity::success, PopupGlyphs::created);
        else
            say(QStringLiteral("Couldn\u2019t create. Too large or empty"), widgets::ToastSeverity::warning,
                PopupGlyphs::alert);
    }
    if (self) recomputeCollections();
}

} // namespace tesra::ui
