#pragma once

#include "widgets/modal_frame.h"

#include <QCoroTask>

#include <optional>

class QLineEdit;

namespace tesra::ui {

class Navigator;

// A one-field question ("Rename device"): the field filled with `initial` and focused; Enter and the confirm
// button give the trimmed text, Cancel gives nothing.
class TextPromptDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString initial;
        QString hint;
        QString confirmLabel;
        std::function<void(QString text)> onDone;
        std::function<void()> onCancel;
    };
    explicit TextPromptDialog(Options options, QWidget* parent = nullptr);

    static constexpr int kWidth = 380;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_input;
};

// Shows the prompt on `navigator` and answers the trimmed text, or nothing for Cancel, a click outside or the
// dialog's removal.
[[nodiscard]] QCoro::Task<std::optional<QString>> askText(Navigator& navigator, QString title, QString initial,
                                                          QString hint, QString confirmLabel);

} // namespace tesra::ui
