#pragma once

#include "ui/settings/settings_sources.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

namespace tesra::ui::settings {

struct SettingsServices;

// One section of the settings window. A pane builds its widgets once and `refresh` sets them from the
// sources' getters in place, so focus and typed text survive every notification.
class SettingsPane : public QWidget {
    Q_OBJECT
public:
    SettingsPane(const SettingsSources& sources, const SettingsServices& services, QWidget* parent = nullptr)
        : QWidget(parent), m_sources(sources), m_services(services) {}

    virtual void refresh() = 0;
    // Every repository notification, whether the pane is shown or not; a shown pane refreshes.
    virtual void repoChanged() {
        if (isVisible()) refresh();
    }

protected:
    const SettingsSources& m_sources;
    const SettingsServices& m_services;
};

} // namespace tesra::ui::settings
