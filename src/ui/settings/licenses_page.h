#pragma once

#include <QString>
#include <QWidget>

namespace tesra::ui::settings {

// One bundled component and its licence; `textResource` names the licence's full text among the
// application's resources, when it ships one.
struct LicensedComponent {
    QString name;
    QString license;
    QString textResource;
};

// The open-source licences page the About pane pushes over the settings window: headed with "Tesra" and the
// version, then every bundled library, typeface, word list and icon set with its licence.
class LicensesPage final : public QWidget {
    Q_OBJECT
public:
    explicit LicensesPage(const QString& version, QWidget* parent = nullptr);

    [[nodiscard]] static const QList<LicensedComponent>& components();
};

} // namespace tesra::ui::settings
