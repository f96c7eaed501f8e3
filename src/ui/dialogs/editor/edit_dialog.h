#pragma once

#include "data/repo/tesra_repo.h"
#include "ui/dialogs/shared/dialog_services.h"
#include "widgets/modal_frame.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QRectF;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tesra {
class TimerHandle;
}
namespace tesra::widgets {
class GhostButton;
class GhostIconButton;
class PrimaryButton;
class TextLabel;
} // namespace tesra::widgets
namespace tesra::ui {
class ThumbnailCache;
}

namespace tesra::ui::dialogs {

class AttachmentSection;
class AttachmentTiles;
class ClampedText;
class FieldBox;
class FileCard;
class GrowingTextEdit;
class HeaderIcon;
class ImageWell;
class SecretMasked;
class SecretRevealed;
class SnippetBox;
class TagBox;
class TagSuggestions;

// The viewer and editor of one item. It shows the item whole (its picture or file, the text read out of it, a
// secret masked until revealed) and collects edits of the title, note, content, tags, snippet mark and
// attachments in its own state; Save hands them to `onSave`, and the host stores them and closes the dialog.
// The editor itself never writes to the store. The host hands in the stored item again whenever the store
// changes (`refresh`): fields the user has touched or is typing in are never overwritten.
class EditDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    // Title and note as typed, user tags, automatic tags, the content when it is editable, the files added (no
    // MIME type) and the ids of stored attachments to remove.
    using SaveFn =
        std::function<void(QString title, QString note, QStringList userTags, QStringList tags,
                           std::optional<QString> content, QList<repo::PickedFile> added, QSet<QString> removedIds)>;

    struct Options {
        models::Tesra item;
        repo::TesraRepo& repo;
        std::function<void()> onClose;
        std::function<void()> onCopy;
        std::function<void()> onDelete;
        std::function<void()> onShare;
        SaveFn onSave;
        bool autofocus = false;
    };

    // What the body gives the dialog to: everything, the content alone, or the extracted text alone.
    enum class Expanded { none, content, extracted };

    EditDialog(Options options, DialogServices services, QWidget* parent = nullptr);
    ~EditDialog() override;

    // A newer configuration from the host: the stored version of the same item.
    void refresh(Options options);

    [[nodiscard]] Expanded expanded() const { return m_expanded; }
    // The edited tag lists, as Save would pass them.
    [[nodiscard]] const QStringList& userTags() const { return m_tags; }
    [[nodiscard]] const QStringList& machineTags() const { return m_machine; }
    // Save pressed now would be refused.
    [[nodiscard]] bool wouldBeEmpty() const;
    // The header's leading glyph; none for the wave of a short text.
    [[nodiscard]] std::optional<widgets::Glyph> headerGlyph() const;

    static constexpr int kWidth = 440;
    static constexpr int kMaxHeight = 720;
    static constexpr int kCopiedMs = 1400;
    static constexpr int kSuggestions = 24;

    [[nodiscard]] QSize sizeHint() const override;
    // The height is the natural one (`sizeHint`), not one derived from the width: the middle scrolls.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildBody();
    QWidget* buildMedia();
    QWidget* buildExtracted();
    QWidget* buildContent();
    QWidget* buildTitle();
    QWidget* buildNote();
    QWidget* buildSuggestions(QWidget* body);
    QWidget* buildAttachEdit(QWidget* body);
    QWidget* buildAttachTiles(QWidget* body);
    void buildExpanded();
    void buildFooter();
    QWidget* itemActions(QWidget* footer);
    // The save button's icon while a save runs, after it and after a failure; false leaves the plain icon.
    bool paintSaveIcon(QPainter& p, const QRectF& box) const;

    // Moves every widget to the state: the editor's "rebuild". Text fields keep their text and focus.
    void rebuild();
    void rebuildHeader();
    void rebuildMedia();
    void rebuildBody();
    void rebuildTags();
    void rebuildAttachments();
    void rebuildFooter();

    [[nodiscard]] bool bodyEditable() const;
    [[nodiscard]] bool attachmentsEditable() const;
    [[nodiscard]] bool isImage() const;
    [[nodiscard]] std::optional<QString> extractedText() const;
    [[nodiscard]] bool contentTooLong() const;

    void save();
    void setExpanded(Expanded expanded);
    void addTypedTag(const QString& typed);
    void toggleSnippet();
    void copyExtracted();
    void openLink();

    QCoro::Task<void> loadContent();
    QCoro::Task<void> fetchBlob();
    QCoro::Task<void> openFile();
    QCoro::Task<void> saveToDevice();
    QCoro::Task<void> pickAttachFiles();
    QCoro::Task<void> saveAttachment(models::Attachment attachment);
    void openAttachment(const models::Attachment& attachment);

    // Configuration.
    models::Tesra m_item;
    repo::TesraRepo* m_repo;
    std::function<void()> m_onClose;
    std::function<void()> m_onCopy;
    std::function<void()> m_onDelete;
    std::function<void()> m_onShare;
    SaveFn m_onSave;
    bool m_autofocus;
    DialogServices m_services;

    // State.
    QStringList m_machine;
    QStringList m_tags;
    QSet<QString> m_removedIds;
    QList<repo::PickedFile> m_added;
    bool m_adding = false;
    std::optional<QString> m_attachMsg;
    bool m_revealed = false;
    std::optional<QString> m_fullText;
    bool m_blobLoading = false;
    bool m_extractedCopied = false;
    bool m_savingToDisk = false;
    bool m_savedToDisk = false;
    std::optional<QString> m_saveError;
    bool m_opening = false;
    Expanded m_expanded = Expanded::none;
    std::optional<QStringList> m_allUserTags;
    QString m_seedTitle;
    QStringList m_seedMachine;
    QString m_seedBody;
    bool m_focusedOnce = false;
    std::unique_ptr<TimerHandle> m_copiedTimer;

    // Widgets.
    ThumbnailCache* m_thumbs;
    HeaderIcon* m_headerIcon = nullptr;
    widgets::DialogHeader* m_header = nullptr;
    QStackedWidget* m_pages = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_mediaSection = nullptr;
    SecretMasked* m_secretMasked = nullptr;
    SecretRevealed* m_secretRevealed = nullptr;
    ImageWell* m_imageWell = nullptr;
    FileCard* m_fileCard = nullptr;
    QWidget* m_extractedSection = nullptr;
    ClampedText* m_extractedClamp = nullptr;
    widgets::GhostIconButton* m_copyExtracted = nullptr;
    QWidget* m_contentSection = nullptr;
    QVBoxLayout* m_contentSlot = nullptr;
    GrowingTextEdit* m_body = nullptr;
    QLineEdit* m_title = nullptr;
    GrowingTextEdit* m_note = nullptr;
    TagBox* m_tagBox = nullptr;
    TagSuggestions* m_suggestions = nullptr;
    QWidget* m_attachEditSection = nullptr;
    AttachmentSection* m_attachSection = nullptr;
    QWidget* m_attachTilesSection = nullptr;
    AttachmentTiles* m_attachTiles = nullptr;
    SnippetBox* m_snippetBox = nullptr;
    widgets::TextLabel* m_metaLine = nullptr;
    widgets::TextLabel* m_expandedLabel = nullptr;
    widgets::GhostIconButton* m_copyExpanded = nullptr;
    QVBoxLayout* m_expandedSlot = nullptr;
    QWidget* m_extractedPanel = nullptr;
    QPlainTextEdit* m_extractedFull = nullptr;
    widgets::TextLabel* m_refusal = nullptr;
    QWidget* m_actions = nullptr;
    widgets::GhostButton* m_openLink = nullptr;
    widgets::GhostButton* m_openFile = nullptr;
    widgets::GhostButton* m_saveToDisk = nullptr;
    widgets::PrimaryButton* m_saveButton = nullptr;
};

} // namespace tesra::ui::dialogs
