#include "ui/onboarding/screen_parts.h"
#include "ui/passphrase/vault_passphrase_field.h"
#include "ui/settings/settings_blocks.h"

#include <QLineEdit>
#include <QStyle>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

// A password in onboarding, a passphrase in settings and the vault's own field hide what is typed behind the
// same bullet, whatever the platform's style would draw.
TEST(HiddenInputs, EveryScreenMasksWithTheSameBullet) {
    QWidget parent;
    VaultPassphraseField vault(QStringLiteral("Passphrase"), nullptr, &parent);
    const QList<std::pair<const char*, QLineEdit*>> fields = {
        {"onboarding password", accountField(QStringLiteral("Password"), true, false, &parent)},
        {"settings passphrase", settings::passphraseInput(QStringLiteral("Backup passphrase"), &parent)},
        {"vault passphrase", vault.findChild<QLineEdit*>(QStringLiteral("passphraseInput"))},
    };
    for (const auto& [name, field] : fields) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field), 0x2022);
    }
}

} // namespace
} // namespace tesra::ui
