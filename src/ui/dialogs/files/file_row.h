#pragma once

#include <QWidget>

#include <functional>

namespace tesra::widgets {
class GhostIconButton;
}

namespace tesra::ui::dialogs {

// One attached file in a dialog: its type's icon, its name cut to one line, its size and one button at the
// right (remove, or undo for a file marked for removal).
class FileRow final : public QWidget {
    Q_OBJECT
public:
    enum class Look {
        kept,   // an attachment that stays, or a file chosen in the compose dialog
        marked, // an attachment marked for removal: faded and struck through
        added,  // a file added in the editor
    };

    FileRow(QString name, qint64 size, Look look, std::function<void()> onButton, QWidget* parent = nullptr);

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] widgets::GhostIconButton* button() const { return m_button; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_name;
    qint64 m_size;
    Look m_look;
    widgets::GhostIconButton* m_button;
};

} // namespace tesra::ui::dialogs
