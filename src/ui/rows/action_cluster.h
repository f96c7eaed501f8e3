#pragma once

#include "ui/rows/result_row_fields.h"

#include <QWidget>

namespace tesra::widgets {
class GhostButton;
}

namespace tesra::ui {

// The buttons over the right end of the selected row: delete, keep, show or hide (secrets), open link, view or
// open file, download, more, copy. It fades in from the row over 22 px; every button keeps its click.
class ActionCluster final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFade = 22;

    // `fields` belongs to the row and is read when a button is clicked; `onReveal` flips the secret's reveal.
    ActionCluster(const ResultRowFields& fields, std::function<void()> onReveal, QWidget* parent);

    // Shows the buttons that apply to the bound item and sizes the cluster to them.
    void refresh(bool revealed);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutButtons();

    const ResultRowFields& m_fields;
    widgets::GhostButton* m_delete;
    widgets::GhostButton* m_keep;
    widgets::GhostButton* m_reveal;
    widgets::GhostButton* m_link;
    widgets::GhostButton* m_file;
    widgets::GhostButton* m_download;
    widgets::GhostButton* m_more;
    widgets::GhostButton* m_copy;
};

} // namespace tesra::ui
