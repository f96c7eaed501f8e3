#pragma once

#include "widgets/learn_more.h"
#include "widgets/modal_frame.h"

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace tesra::repo {
class SyncStatusSource;
}
namespace tesra::widgets {
class GhostButton;
}

namespace tesra::ui {

// "Not synced": every item the server refused, each with its reason, how long ago and "Retry", and "Retry all"
// under the list. It reads the refused items again on `reload` (the window calls it when the store changes);
// a secret is listed by its title or "Secret", never by its text.
class SyncIssuesSheet final : public widgets::ModalFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kMaxHeight = 420;

    struct Options {
        repo::SyncStatusSource& repo;
        qint64 now = 0; // when it was opened, epoch seconds
        std::function<void()> onClose;
        std::function<void(int count)> onRetryAll;
        widgets::HelpLinks links;
    };
    explicit SyncIssuesSheet(Options options, QWidget* parent = nullptr);

    void reload();
    // The rows as shown: the title line and the reason line of each.
    [[nodiscard]] QList<std::pair<QString, QString>> rows() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] QList<widgets::GhostButton*> retryButtons() const;
    [[nodiscard]] widgets::GhostButton* retryAllButton() const { return m_retryAll; }

    [[nodiscard]] QSize sizeHint() const override;

private:
    Options m_options;
    QScrollArea* m_body;
    QVBoxLayout* m_list;
    widgets::GhostButton* m_retryAll;
    QWidget* m_footer;
};

} // namespace tesra::ui
