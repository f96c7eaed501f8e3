/*
 * Stacks the notices in one column and shows or hides them from a set of fields. The constructor
 * builds four banners, all hidden, and wires the actions to the first three; setFields() then
 * decides on each call what is visible and refreshes the texts that vary. The nudge card is added
 * by the first call that asks for it and is kept from then on. shown() reads the result back from
 * the widgets themselves.
 */
#include "ui/popup/banners/banner_strip.h"

#include "ui/onboarding/sync_nudge_card.h"
#include "ui/popup/banners/notice_banner.h"
#include "ui/popup/popup_glyphs.h"
#include "util/text/counted.h"

#include <QVBoxLayout>

namespace tesra::ui {

// The actions are moved into the member, so the callbacks below must be taken from m_actions and
// not from the emptied parameter.
BannerStrip::BannerStrip(BannerActions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("bannerStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_connect = new NoticeBanner({.glyph = PopupGlyphs::signIn,
                                  .text = QStringLiteral("You're browsing locally. Sign in to save & sync everywhere."),
                                  .pillLabel = QStringLiteral("Sign in"),
                                  .wholeStrip = true,
                                  .onAction = m_actions.onConnect},
                                 this);
    m_connect->setObjectName(QStringLiteral("connectBanner"));
    m_merge = new NoticeBanner({.glyph = PopupGlyphs::mergeOffer,
                                .pillLabel = QStringLiteral("Review"),
                                .wholeStrip = true,
                                .onAction = m_actions.onReview},
                               this);
    m_merge->setObjectName(QStringLiteral("mergeBanner"));
    m_secondVault = new NoticeBanner(
        {.glyph = PopupGlyphs::secondVault,
         .text = QStringLiteral("Expecting things you saved on another device? You may have started a second vault."),
         .pillLabel = QStringLiteral("Link it"),
         .onAction = m_actions.onLinkVault,
         .onHide = m_actions.onHideSecondVault},
        this);
    m_secondVault->setObjectName(QStringLiteral("secondVaultBanner"));
    m_paused = new PausedBanner(this);
    // The order of this list is the order on screen. Everything starts hidden until setFields()
    // says otherwise.
    for (QWidget* banner : std::initializer_list<QWidget*>{m_connect, m_merge, m_secondVault, m_paused}) {
        banner->hide();
        column->addWidget(banner);
    }
}

void BannerStrip::setFields(const BannerFields& f) {
    m_connect->setVisible(f.connect);
    m_merge->setVisible(f.mergeOffers > 0);
    // The text is left alone at 0, as the banner is hidden then; the verb follows the count, "is"
    // for 1 and "are" for more.
    if (f.mergeOffers > 0)
        m_merge->setText(tesra::text::counted(f.mergeOffers, u"item", u"items") +
                         (f.mergeOffers == 1 ? QStringLiteral(" from your previous account is")
                                             : QStringLiteral(" from your previous account are")) +
                         QStringLiteral(" tucked away on this device."));
    m_secondVault->setVisible(f.secondVault);
    m_paused->setVisible(f.pausedText.has_value());
    if (f.pausedText) m_paused->setFields(*f.pausedText, f.onResume);
    // Appended to the column, so the card sits below the other banners; later calls reuse it.
    if (f.syncNudge && !m_nudge) {
        m_nudge = new SyncNudgeCard(true, m_actions.onAddPhone, m_actions.onNotNow, this);
        layout()->addWidget(m_nudge);
    }
    // Kept apart from the creation above so that a later call without the nudge hides the existing
    // card.
    if (m_nudge) m_nudge->setVisible(f.syncNudge);
    // With nothing to show the strip hides itself too, so it takes no room in the layout around
    // it. A new banner needs its condition added here.
    setVisible(f.connect || f.mergeOffers > 0 || f.secondVault || f.pausedText || f.syncNudge);
}

QStringList BannerStrip::shown() const {
    QStringList out;
    // Direct children come back in the order they were created, which matches the column;
    // isHidden() makes the answer independent of whether the window is on screen.
    for (const QWidget* banner : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!banner->isHidden()) out.append(banner->objectName());
    return out;
}

} // namespace tesra::ui
