/*
 * Turns a set of facts about the account and the search index into notice strips above the picker.
 * bannersFor makes the decision without touching any widget, and BannerColumn::update applies it
 * by showing or hiding strips that its constructor has already built. A BannerKind's number is
 * also its strip's index in m_banners, so the enum, the list and the layout must keep one order.
 * Of the messages, update rewrites only the search one, because it carries a live count.
 */
#include "app/surfaces/shell_banners.h"

#include "theme/tesra_theme.h"
#include "util/text/counted.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::app {
namespace {

using theme::TesraColors;
using theme::TesraTheme;

// The limit is inclusive: a backlog of 199 shows nothing, 200 shows the search banner.
constexpr int kRebuildThreshold = 200;

} // namespace

// The conditions are independent, so several banners can show together. They are tested in enum
// order, which makes the result top to bottom: signedOut with a backlog of 250 gives signedOut,
// then searchRebuild.
QList<BannerKind> bannersFor(const BannerFacts& facts) {
    QList<BannerKind> kinds;
    if (facts.signedOut) kinds.append(BannerKind::signedOut);
    if (facts.emailUnverified && !facts.verifyDismissed) kinds.append(BannerKind::verify);
    if (facts.isDemo && !facts.demoNudgeDismissed) kinds.append(BannerKind::demo);
    if (facts.vectorBacklog >= kRebuildThreshold) kinds.append(BannerKind::searchRebuild);
    return kinds;
}

QString groupThousands(qint64 count) {
    // The sign is left off until the end so that it isn't counted as a digit: -123456 becomes
    // "123,456", then "-123,456", not "-,123,456".
    QString digits = QString::number(count < 0 ? -count : count);
    // Working from the right keeps the positions still to come valid after each insert. For
    // 1234567 the commas go in at 4 and then at 1; for 123 the start is 0, so none is added.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return count < 0 ? u'-' + digits : digits;
}

QString searchRebuildMessage(int itemsLeft) {
    return QStringLiteral("Improving search: ") + groupThousands(itemsLeft) + u' ' +
           tesra::text::noun(itemsLeft, u"item", u"items") +
           QStringLiteral(" left. Results get better as it finishes.");
}

ShellBanner::ShellBanner(char32_t icon, const QString& message, const QString& actionLabel,
                         std::function<void()> onAction, std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 9, 10, 10); // the bottom hairline takes one more pixel
    row->setSpacing(10);
    row->addWidget(new widgets::GlyphView(
                       icon, 16, [](const TesraColors& c) { return c.accent; }, this),
                   0, Qt::AlignVCenter);
    m_message = new widgets::TextLabel(
        message, [](const TesraColors& c) { return TesraTheme::sans(12.5, c.text, 1.35); }, this);
    m_message->setObjectName(QStringLiteral("bannerMessage"));
    row->addWidget(m_message, 1);
    // Without a label there is no button, onAction is dropped and actionButton() returns null.
    if (!actionLabel.isEmpty()) {
        m_action = new widgets::GhostButton({.label = actionLabel, .size = 28, .onTap = std::move(onAction)}, this);
        m_action->setObjectName(QStringLiteral("bannerAction"));
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    }
    // An empty onDismiss means the banner can't be dismissed, and dismissButton() returns null.
    if (onDismiss) {
        m_dismiss = new widgets::GhostIconButton({.icon = widgets::Glyphs::close,
                                                  .onTap = std::move(onDismiss),
                                                  .size = 28,
                                                  .iconSize = 15,
                                                  .tooltip = QStringLiteral("Dismiss")},
                                                 this);
        m_dismiss->setObjectName(QStringLiteral("bannerDismiss"));
        row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    }
}

void ShellBanner::setMessage(const QString& message) { m_message->setText(message); }

QString ShellBanner::message() const { return m_message->text(); }

void ShellBanner::paintEvent(QPaintEvent*) {
    const TesraColors& colors = TesraTheme::lookup(this);
    QPainter painter(this);
    painter.fillRect(rect(), colors.surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.border);
}

BannerColumn::BannerColumn(BannerActions actions, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Listed in BannerKind order, since update(), shown() and banner() all index by it. The search
    // banner has no label or callbacks and so no buttons; its count is replaced by update() before
    // it is shown.
    m_banners = {
        new ShellBanner(0xE10E,
                        QStringLiteral("You were signed out. Sign in again to resume syncing. Your vault is safe on "
                                       "this device."),
                        QStringLiteral("Sign in"), std::move(actions.signIn), {}, this),
        new ShellBanner(0xE367, QStringLiteral("Confirm your email to start syncing. Local use is unaffected."),
                        QStringLiteral("Resend email"), std::move(actions.resendEmail),
                        std::move(actions.dismissVerify), this),
        new ShellBanner(0xE412, QStringLiteral("This is sample data. Create your vault to keep things for real."),
                        QStringLiteral("Create vault"), std::move(actions.createVault), std::move(actions.dismissDemo),
                        this),
        new ShellBanner(0xE145, searchRebuildMessage(kRebuildThreshold), {}, {}, {}, this),
    };
    for (ShellBanner* banner : m_banners) {
        // An explicit hide keeps the banner hidden when the column itself is shown; otherwise Qt
        // would show it along with its parent.
        banner->hide();
        column->addWidget(banner);
    }
}

// This name hides QWidget::update(), so a repaint of the column has to be asked for as
// QWidget::update().
void BannerColumn::update(const BannerFacts& facts) {
    const QList<BannerKind> kinds = bannersFor(facts);
    for (qsizetype i = 0; i < m_banners.size(); ++i)
        m_banners[i]->setVisible(kinds.contains(BannerKind(i)));
    if (kinds.contains(BannerKind::searchRebuild))
        banner(BannerKind::searchRebuild)->setMessage(searchRebuildMessage(facts.vectorBacklog));
    // A hidden column takes no room in a layout.
    setVisible(!kinds.isEmpty());
}

QList<BannerKind> BannerColumn::shown() const {
    QList<BannerKind> kinds;
    for (qsizetype i = 0; i < m_banners.size(); ++i) {
        // isHidden() asks only about the banner's own flag. isVisible() would also be false while
        // the window is not on screen, and the list would come out empty.
        if (!m_banners[i]->isHidden()) kinds.append(BannerKind(i));
    }
    return kinds;
}

ShellBanner* BannerColumn::banner(BannerKind kind) const { return m_banners[qsizetype(kind)]; }

} // namespace tesra::app
