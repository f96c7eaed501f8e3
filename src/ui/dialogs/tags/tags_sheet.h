#pragma once

#include "data/repo/item_editing.h"
#include "widgets/modal_frame.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tesra {
class TimerSource;
}

namespace tesra::ui::dialogs {

class FlowLayout;
class TagPill;

// The picker's tag manager: every user tag ("YOUR TAGS") and automatic tag ("AUTO") with its item count, a filter,
// a click that filters the results by a tag, a new user tag, and rename or delete of a tag across all items
// (long press or right click). Unlike the other dialogs it asks the repository itself for the counts and for
// rename and delete; a click and a new tag go to the host.
class TagsSheet final : public widgets::ModalFrame {
    Q_OBJECT
public:
    struct Options {
        repo::ItemEditing& repo;
        bool vaultOnly = false;
        std::function<void(const QString& tag)> onToggle;
        QStringList selected;
        std::function<QCoro::Task<void>(QString tag)> onCreate;
        std::function<void()> onClose;
    };

    // `timers` times the long press.
    TagsSheet(Options options, TimerSource& timers, QWidget* parent = nullptr);
    ~TagsSheet() override;

    // The host's active tag filters changed.
    void setSelected(const QStringList& selected);

    // The tags of a section as listed, with their counts.
    [[nodiscard]] QList<std::pair<QString, int>> listed(bool userTags) const;
    [[nodiscard]] std::optional<QString> editing() const { return m_editing; }
    [[nodiscard]] bool creating() const { return m_creating; }

    static constexpr int kWidth = 460;
    static constexpr int kMaxHeight = 620;

    [[nodiscard]] QSize sizeHint() const override;
    // The height is the natural one (`sizeHint`), not one derived from the width: the middle scrolls.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void readCounts();
    void enterEdit(const QString& tag, bool userTag);
    void startCreating();
    QCoro::Task<void> commitRename();
    QCoro::Task<void> commitDelete();
    QCoro::Task<void> commitCreate();
    void finishEdit();

    repo::ItemEditing& m_repo;
    bool m_vaultOnly;
    std::function<void(const QString&)> m_onToggle;
    QStringList m_selected;
    std::function<QCoro::Task<void>(QString)> m_onCreate;
    std::function<void()> m_onClose;
    TimerSource& m_timers;

    repo::ItemEditing::TagFrequencies m_freq;
    std::optional<QString> m_editing;
    bool m_editingUser = false;
    bool m_creating = false;
    bool m_focusedOnce = false;

    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_filter = nullptr;
    QWidget* m_newBox = nullptr;
    QLineEdit* m_newInput = nullptr;
    QWidget* m_newTagButton = nullptr;
    QWidget* m_editChip = nullptr;
    QLineEdit* m_editInput = nullptr;
    FlowLayout* m_userFlow = nullptr;
    FlowLayout* m_autoFlow = nullptr;
    QWidget* m_autoHeading = nullptr;
    QWidget* m_autoWrap = nullptr;
    QList<TagPill*> m_pills;
};

} // namespace tesra::ui::dialogs
