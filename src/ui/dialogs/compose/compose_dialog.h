#pragma once

#include "data/repo/item_editing.h"
#include "data/repo/screen_preferences.h"
#include "ui/dialogs/shared/dialog_services.h"
#include "widgets/modal_frame.h"

#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tesra::widgets {
class GhostButton;
class GlyphView;
class PrimaryButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::dialogs {

class FileRow;
class GrowingTextEdit;
class SnippetBox;
class TagBox;
class TagSuggestions;
class VaultSwitch;

// Writes a new item by hand: a note with an optional title, user tags and files, or a snippet (tagged
// "snippet", its title the trigger typed in the picker). It only collects the values; `onCreate` hands them to
// the host, which creates the item and closes the dialog.
class ComposeDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    // The title trimmed (none when empty), the body as typed, the user tags ("snippet" added in snippet mode),
    // the files (no MIME type) and whether to keep the item in the Vault.
    using CreateFn = std::function<void(std::optional<QString> title, QString body, QStringList tags,
                                        QList<repo::PickedFile> files, bool toVault)>;

    // `items` gives the tag vocabulary, `limits` the largest item size.
    ComposeDialog(const repo::ItemEditing& items, const repo::ScreenPreferences& limits, std::function<void()> onClose,
                  CreateFn onCreate, DialogServices services, QWidget* parent = nullptr);

    [[nodiscard]] bool canCreate() const;
    [[nodiscard]] const QStringList& tags() const { return m_tags; }

    static constexpr int kWidth = 460;
    static constexpr int kSuggestions = 20;
    static constexpr int kMaxHeight = 720;

    [[nodiscard]] QSize sizeHint() const override;
    // The height is the natural one (`sizeHint`), not one derived from the width: the middle scrolls.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

private:
    void rebuild();
    void create();
    void addTypedTag(const QString& typed);
    QCoro::Task<void> pickFiles();
    [[nodiscard]] qint64 attachedBytes() const;

    const repo::ItemEditing& m_items;
    const repo::ScreenPreferences& m_limits;
    std::function<void()> m_onClose;
    CreateFn m_onCreate;
    DialogServices m_services;

    QStringList m_tags;
    QList<repo::PickedFile> m_files;
    std::optional<QStringList> m_vocabulary;
    bool m_snippet = false;
    bool m_toVault = false;
    bool m_adding = false;
    std::optional<QString> m_attachError;

    QScrollArea* m_scroll = nullptr;
    widgets::DialogHeader* m_header = nullptr;
    widgets::GlyphView* m_headerGlyph = nullptr;
    SnippetBox* m_snippetBox = nullptr;
    widgets::TextLabel* m_titleLabel = nullptr;
    QLineEdit* m_title = nullptr;
    widgets::TextLabel* m_bodyLabel = nullptr;
    GrowingTextEdit* m_body = nullptr;
    TagBox* m_tagBox = nullptr;
    TagSuggestions* m_suggestions = nullptr;
    QVBoxLayout* m_fileRows = nullptr;
    QList<FileRow*> m_rows;
    widgets::GhostButton* m_addFiles = nullptr;
    widgets::TextLabel* m_sizeLine = nullptr;
    widgets::TextLabel* m_error = nullptr;
    VaultSwitch* m_vaultSwitch = nullptr;
    widgets::PrimaryButton* m_createButton = nullptr;
};

} // namespace tesra::ui::dialogs
