#pragma once

#include "platform/install/bundle_location.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace tesra::widgets {
class TextLabel;
}

namespace tesra::ui {

class ActionButton;

// Asks to install the application into the Applications folder when it runs from a disk image or a temporary
// copy, and turns to instructions for dragging it across by hand when the copy fails. (macOS only: the Linux
// host never reports such a location, so the shell never shows it there.)
class InstallOfferView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        platform::BundleLocation location = platform::BundleLocation::settled;
        // Copies the application over; on success the process ends and the copy reopens, so it only ever
        // returns false.
        std::function<QCoro::Task<bool>()> install;
        std::function<QCoro::Task<void>()> reveal; // opens the Applications folder
        std::function<void()> quit;
    };

    explicit InstallOfferView(Options options, QWidget* parent = nullptr);

    [[nodiscard]] static QString reason(platform::BundleLocation location);
    [[nodiscard]] bool manual() const { return m_manual; }
    void close() { m_open = false; }

private:
    QCoro::Task<void> install();
    void refresh();

    Options m_options;
    bool m_open = true;
    bool m_busy = false;
    bool m_manual = false;
    widgets::TextLabel* m_title;
    widgets::TextLabel* m_body;
    widgets::TextLabel* m_note;
    ActionButton* m_primary;
    ActionButton* m_quit;
};

} // namespace tesra::ui
