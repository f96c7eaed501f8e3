#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace tesra::repo {
class LocalDeskRepo;
}

namespace tesra::ui::settings {

struct SettingsServices;

// One section of the settings window. A pane builds its widgets once and `refresh` sets them from the
// repository's getters in place, so focus and typed text survive every notification.
class SettingsPane : public QWidget {
    Q_OBJECT
public:
    SettingsPane(repo::LocalDeskRepo& repo, const SettingsServices& services, QWidget* parent = nullptr)
        : QWidget(parent), m_repo(repo), m_services(services) {}

    virtual void refresh() = 0;
    // Every repository notification, whether the pane is shown or not; a shown pane refreshes.
    virtual void repoChanged() {
        if (isVisible()) refresh();
    }

protected:
    repo::LocalDeskRepo& m_repo;
    const SettingsServices& m_services;
};

} // namespace tesra::ui::settings
