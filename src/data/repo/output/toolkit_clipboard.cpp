/*
 * Writes text or PNG bytes to the application's clipboard and reads plain text back, treating a
 * missing clipboard as nothing to do or nothing held.
 */
#include "data/repo/output/toolkit_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tesra::repo {

void QtToolkitClipboard::setText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void QtToolkitClipboard::setPng(const QByteArray& png) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    auto* data = new QMimeData; // the clipboard takes ownership
    data->setData(QStringLiteral("image/png"), png);
    // This replaces the whole clipboard content, so text set earlier is gone afterwards.
    clipboard->setMimeData(data);
}

std::optional<QString> QtToolkitClipboard::text() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // None means there is no text at all, which a caller can tell apart from an empty string.
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

} // namespace tesra::repo
