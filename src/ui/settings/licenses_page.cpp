/*
 * Builds a scrolling-style list of bundled components and their licences inside a drill shell. The
 * constructor walks components() once and makes one bordered entry for each, adding the full
 * licence text where a resource can be read. Nothing updates afterwards: the table and the version
 * are fixed when the page is built.
 */
#include "ui/settings/licenses_page.h"

#include "theme/tesra_theme.h"
#include "ui/settings/settings_blocks.h"
#include "widgets/drill_shell.h"
#include "widgets/hairline_box.h"

#include <QFile>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using theme::TesraColors;
using theme::TesraTheme;

// The table is created on the first call and lives until the program ends, so callers may keep the
// reference. Its order is the order on the page. An empty third field means that the entry shows
// just the name and the licence.
const QList<LicensedComponent>& LicensesPage::components() {
    static const QList<LicensedComponent> all = {
        {QStringLiteral("Qt 6"), QStringLiteral("GNU LGPL 3.0"), {}},
        {QStringLiteral("QCoro"), QStringLiteral("MIT"), {}},
        {QStringLiteral("SQLite"), QStringLiteral("Public domain"), {}},
        {QStringLiteral("PCRE2"), QStringLiteral("BSD 3-Clause"), {}},
        {QStringLiteral("libsodium"), QStringLiteral("ISC"), {}},
        {QStringLiteral("Argon2 reference implementation"), QStringLiteral("CC0 1.0 or Apache 2.0"), {}},
        {QStringLiteral("OpenSSL 3"), QStringLiteral("Apache 2.0"), {}},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD 2-Clause"), {}},
        {QStringLiteral("libqrencode"), QStringLiteral("GNU LGPL 2.1"), {}},
        {QStringLiteral("Stack Sans Text and Stack Sans Headline"), QStringLiteral("SIL Open Font License 1.1"),
         QStringLiteral(":/licenses/OFL-StackSans.txt")},
        {QStringLiteral("JetBrains Mono"), QStringLiteral("SIL Open Font License 1.1"), {}},
        {QStringLiteral("Lucide icons"), QStringLiteral("ISC (parts from Feather under MIT)"),
         QStringLiteral(":/licenses/LICENSE-lucide.txt")},
        {QStringLiteral("EFF short word list 2.0"), QStringLiteral("CC BY 3.0 US"), {}},
    };
    return all;
}

LicensesPage::LicensesPage(const QString& version, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("licensesPage"));
    // Created without a parent, since it is handed to the DrillShell below as its body.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 16);
    column->setSpacing(0);
    column->addWidget(textLabel(
        QStringLiteral("Tesra"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 18); }, body));
    column->addWidget(
        textLabel(version, monoStyle(11.5, &TesraColors::textSecondary), body, QStringLiteral("licensesVersion")));
    column->addSpacing(10);
    for (const LicensedComponent& component : components()) {
        auto* entry = new widgets::HairlineBox(widgets::HairlineBox::bottom, body);
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 10, 0, 10);
        lines->setSpacing(3);
        lines->addWidget(textLabel(component.name, labelStyle(), entry, QStringLiteral("componentName")));
        lines->addWidget(textLabel(component.license, captionStyle(), entry));
        QFile text(component.textResource);
        // The emptiness test runs first, so no open is attempted without a file name. A resource
        // that fails to open leaves the entry with its name and licence and raises no error.
        if (!component.textResource.isEmpty() && text.open(QIODevice::ReadOnly)) {
            lines->addWidget(textLabel(QString::fromUtf8(text.readAll()).trimmed(),
                                       monoStyle(10, &TesraColors::textMuted), entry, QStringLiteral("licenseText")));
        }
        column->addWidget(entry);
    }
    // The page's own layout holds nothing but the shell, with zero margins, so the shell fills the
    // page.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new widgets::DrillShell({.title = QStringLiteral("Open-source licenses"), .body = body}, this));
}

} // namespace tesra::ui::settings
