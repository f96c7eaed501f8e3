#pragma once

#include "data/repo/tesra_repo.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <tuple>

class QVBoxLayout;

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {
class ThumbnailCache;
}

namespace tesra::ui::dialogs {

class FileRow;

// The attachments of an item whose attachments can be edited: the stored ones (each can be marked for removal
// and kept again), the files added since opening, "Add files" with the running total against the limit, and
// the message of the last pick. It only shows the editor's state and reports taps.
class AttachmentSection final : public QWidget {
    Q_OBJECT
public:
    struct State {
        QList<models::Attachment> existing;
        QSet<QString> removedIds;
        QList<repo::PickedFile> added;
        bool adding = false;
        std::optional<QString> message;
        qint64 limit = 0;
    };
    struct Actions {
        std::function<void(const QString& id)> toggleRemoved;
        std::function<void(int index)> removeAdded;
        std::function<void()> addFiles;
    };

    explicit AttachmentSection(Actions actions, QWidget* parent = nullptr);
    void bind(const State& state);

    [[nodiscard]] QList<FileRow*> rows() const { return m_rows; }
    [[nodiscard]] widgets::GhostButton* addButton() const { return m_add; }
    [[nodiscard]] QString sizeLine() const;
    [[nodiscard]] std::optional<QString> message() const;

    // The bytes of the stored attachments that stay plus the added files.
    [[nodiscard]] static qint64 totalBytes(const State& state);

private:
    Actions m_actions;
    // What the rows show now; rows are made again only when this changes.
    QList<std::tuple<QString, qint64, int>> m_shown;
    QVBoxLayout* m_rowsBox;
    QList<FileRow*> m_rows;
    widgets::GhostButton* m_add;
    widgets::TextLabel* m_size;
    widgets::TextLabel* m_message;
};

// The attachments of an item that cannot be edited here: one tile each, with the picture or the type's icon,
// the name over the size, and open and save buttons once the file is on this device ("Loading…" until then).
class AttachmentTiles final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const models::Attachment&)> open;
        std::function<void(const models::Attachment&)> save;
    };

    AttachmentTiles(ThumbnailCache& cache, Actions actions, QWidget* parent = nullptr);
    // Asks the repository for each attachment's path again.
    void bind(const repo::TesraRepo& repo, const models::Tesra& item);

private:
    ThumbnailCache& m_cache;
    Actions m_actions;
    // The attachments and paths the tiles show now; tiles are made again only when this changes.
    QList<std::pair<models::Attachment, std::optional<QString>>> m_shown;
    QVBoxLayout* m_column;
    QList<QWidget*> m_tiles;
};

} // namespace tesra::ui::dialogs
