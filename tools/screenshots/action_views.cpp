// The picker window's actions as people see them: the row menu and its "Copy as" page, the bulk and paste-stack
// bars, the sync popover and "Not synced" sheet, every banner, a step of the tour, and the passphrase field.
#include "action_views.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "shot_file.h"

#include "data/repo/memory/memory_repo.h"
#include "picker_views.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/passphrase/vault_passphrase_field.h"
#include "ui/popup/list/virtual_list.h"
#include "ui/popup/popup_view.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace tesra::screenshots {

namespace {

using models::Tesra;
using theme::TesraColors;
using theme::TesraTheme;
using namespace tesra::ui;

constexpr auto kHere = "Studio Mac";

// The sample items with the preferences and sync state a picture asks for.
class ShotRepo final : public repo::MemoryRepo {
public:
    using MemoryRepo::MemoryRepo;

    bool stackOn = false;
    QList<Tesra> stack;
    bool combineOn = false;
    bool syncOn = false;
    int mergeOffers = 0;
    QHash<QString, sync::SyncRejection> rejections;
    QList<sync::BlockedItem> blocked;
    bool coachSeen = true;
    bool remindersOn = true;
    std::optional<sync::AccountInfo> accountInfo = kAccount;
    qint64 snoozedUntil = kNudgeNeverDue;

    [[nodiscard]] bool pasteStackOn() const override { return stackOn; }
    [[nodiscard]] QList<Tesra> pasteStack() const override { return stack; }
    [[nodiscard]] bool multiCombine() const override { return combineOn; }
    [[nodiscard]] bool syncEnabled() const override { return syncOn; }
    [[nodiscard]] int mergeOfferCount() const override { return mergeOffers; }
    [[nodiscard]] sync::TesraSync tesraSync(const Tesra& item) const override {
        return rejections.contains(item.uid) ? sync::TesraSync::blocked : sync::TesraSync::synced;
    }
    [[nodiscard]] std::optional<sync::SyncRejection> syncRejection(const Tesra& item) const override {
        if (!rejections.contains(item.uid)) return std::nullopt;
        return rejections.value(item.uid);
    }
    [[nodiscard]] QList<sync::BlockedItem> blockedItems() const override { return blocked; }
    [[nodiscard]] bool coachMarksSeen() const override { return coachSeen; }
    [[nodiscard]] bool keepHintShown() const override { return true; }
    [[nodiscard]] bool addPhoneNudgeShown() const override { return true; }
    [[nodiscard]] bool reminders() const override { return remindersOn; }
    [[nodiscard]] std::optional<sync::AccountInfo> account() const override { return accountInfo; }
    [[nodiscard]] qint64 syncNudgeSnoozedUntil() const override { return snoozedUntil; }
};

struct Shot {
    QString name;
    QSize size{520, 680};
    bool demo = true; // the sample items, else an empty history
    // Sets the repository and the shell's values before the window is built.
    std::function<void(ShotRepo&, PopupHost&, ManualTime&)> prepare;
    // Acts on the built window.
    std::function<void(PopupView&, ShotRepo&, ManualTime&)> arrange;
};

bool render(const QDir& out, const TesraColors& colors, const Shot& shot) {
    ShotServices services;
    ManualTime& time = services.time;
    platform::FakeHost host;
    platform::ClipboardBridge bridge(host);
    repo::FakeToolkitClipboard toolkit;
    ShotRepo repo(time, bridge, toolkit);
    if (shot.demo) repo.load();
    Observable<bool> mini(false);
    Observable<bool> paused(false);
    Observable<std::optional<int>> devices(std::nullopt);

    PopupHost popupHost{.repo = &repo,
                        .onClose = [] {},
                        .onOpenSettings = [] {},
                        .onTogglePin = [] {},
                        .miniMode = &mini,
                        .capturePaused = &paused,
                        .deviceCount = &devices,
                        .deviceLabel = QString::fromLatin1(kHere)};
    if (shot.prepare) shot.prepare(repo, popupHost, time);

    QWidget window;
    new TesraTheme(&window, colors);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new PopupView(popupHost, services.popupServices(), &window);
    column->addWidget(view);
    window.resize(shot.size);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    if (shot.arrange) shot.arrange(*view, repo, time);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();

    const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(shot.name, colors.isDark ? "dark" : "light"));
    const bool ok = screenshots::writeShot(window, file);
    return ok;
}

// The row's rectangle in global coordinates, for menus and popovers that hang from it.
QRect globalRect(const PopupView& view, QPoint topLeft, QSize size) { return {view.mapToGlobal(topLeft), size}; }

void rightClickRow(PopupView& view, int row) {
    view.openMenu({.anchor = globalRect(view, QPoint(180, 200 + row * PopupView::kRowHeight), QSize()),
                   .atPointer = true,
                   .item = view.results().at(row)});
    QApplication::processEvents();
}

void tapMenuEntry(PopupView& view, const QString& label) {
    for (auto* row : view.menuCard()->findChildren<widgets::Hoverable*>())
        if (row->accessibleName() == label) row->tap();
    QApplication::processEvents();
}

void pickRows(PopupView& view, std::initializer_list<int> rows) {
    for (int row : rows)
        view.rowTapped(row, view.results().at(row), Qt::ControlModifier);
}

// A few items, all saved on this device.
void smallHistoryHere(ShotRepo& repo, ManualTime& time, int count) {
    QList<Tesra> items = repo::MemoryRepo::demoItems(time.nowSecs());
    for (int i = 0; i < count && i < items.size(); ++i) {
        Tesra item = items[i];
        item.device = QString::fromLatin1(kHere);
        repo.restore(item, std::nullopt);
    }
}

// The passphrase field as a screen shows it: empty, weak and strong, each under its caption.
bool renderPassphraseField(const QDir& out, const TesraColors& colors) {
    QWidget page;
    new TesraTheme(&page, colors);
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, colors.surface);
    page.setPalette(palette);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(6);
    const auto add = [&](const QString& caption, const QString& text) {
        column->addWidget(new widgets::TextLabel(
            caption, [](const TesraColors& c) { return TesraTheme::kicker(c.textFaint); }, &page));
        auto* repeat = new QLineEdit(&page);
        auto* field = new VaultPassphraseField(QStringLiteral("Choose a vault passphrase"), repeat, &page);
        field->setText(text);
        column->addWidget(field);
        repeat->hide();
    };
    add(QStringLiteral("Empty"), QString());
    add(QStringLiteral("Weak"), QStringLiteral("tesra12"));
    add(QStringLiteral("Strong"), QStringLiteral("zkqjvwxplmrtgh"));
    page.resize(440, page.sizeHint().height());
    page.show();
    QApplication::processEvents();
    const QString file = out.filePath(QStringLiteral("passphrase-field-%1.png").arg(colors.isDark ? "dark" : "light"));
    const bool ok = screenshots::writeShot(page, file);
    return ok;
}

} // namespace

bool renderActionViews(const QDir& out, const TesraColors& colors) {
    const QList<Shot> shots = {
        {.name = QStringLiteral("picker-menu"),
         .arrange = [](PopupView& view, ShotRepo&, ManualTime&) { rightClickRow(view, 1); }},
        // A kept item's menu: its longest entry, "Take out of the Vault", is shown whole.
        {.name = QStringLiteral("picker-menu-kept"),
         .arrange = [](PopupView& view, ShotRepo&, ManualTime&) { rightClickRow(view, 3); }},
        {.name = QStringLiteral("picker-menu-copy-as"),
         .arrange =
             [](PopupView& view, ShotRepo&, ManualTime&) {
                 rightClickRow(view, 1);
                 tapMenuEntry(view, QStringLiteral("Copy as"));
             }},
        {.name = QStringLiteral("picker-bulk"),
         .prepare = [](ShotRepo& repo, PopupHost&, ManualTime&) { repo.combineOn = repo.stackOn = true; },
         .arrange =
             [](PopupView& view, ShotRepo&, ManualTime&) {
                 pickRows(view, {0, 1, 3});
             }},
        {.name = QStringLiteral("picker-stack"),
         .arrange =
             [](PopupView& view, ShotRepo& repo, ManualTime&) {
                 repo.stackOn = true;
                 repo.stack = {view.results().at(2), view.results().at(0), view.results().at(4)};
                 view.requestRefresh();
             }},
        {.name = QStringLiteral("picker-popover"),
         .arrange =
             [](PopupView& view, ShotRepo& repo, ManualTime& time) {
                 const Tesra item = view.results().at(1);
                 repo.rejections.insert(item.uid, {.rejectedAt = time.nowSecs() - 120, .status = 409});
                 view.openSyncInfo({.anchor = globalRect(view, QPoint(444, 245), QSize(16, 16)), .item = item});
             }},
        {.name = QStringLiteral("picker-not-synced"),
         .arrange =
             [](PopupView& view, ShotRepo& repo, ManualTime& time) {
                 const qint64 now = time.nowSecs();
                 repo.blocked = {{.rejectedAt = now - 120, .tesra = view.results().at(0), .status = 403},
                                 {.rejectedAt = now - 3'600, .tesra = view.results().at(2), .status = 409},
                                 {.rejectedAt = now - 5 * 86'400, .tesra = view.results().at(3), .status = 400}};
                 view.openSyncIssues();
             }},
        {.name = QStringLiteral("picker-banners-local"),
         .demo = false,
         .prepare =
             [](ShotRepo& repo, PopupHost& host, ManualTime& time) {
                 smallHistoryHere(repo, time, 6);
                 repo.snoozedUntil = 0;
                 host.onConnect = [] {};
                 host.onAddPhone = [] {};
                 host.onLinkVault = [] {};
                 host.onResumeCapture = [] {};
                 host.pausedUntil = [&time] { return std::optional(time.nowLocal().addSecs(30 * 60 + 10)); };
                 host.capturePaused->set(true);
                 host.deviceCount->set(1);
             }},
        {.name = QStringLiteral("picker-banners-synced"),
         .prepare =
             [](ShotRepo& repo, PopupHost& host, ManualTime&) {
                 repo.syncOn = true;
                 repo.mergeOffers = 12;
                 host.onResumeCapture = [] {};
                 host.capturePaused->set(true);
             }},
        {.name = QStringLiteral("picker-tour"),
         .demo = false,
         .prepare = [](ShotRepo& repo, PopupHost&, ManualTime&) { repo.coachSeen = false; },
         .arrange =
             [](PopupView& view, ShotRepo&, ManualTime& time) {
                 time.advance(PopupView::kTourDelayMs);
                 QApplication::processEvents();
                 for (auto* next : view.findChildren<widgets::Hoverable*>(QStringLiteral("coachNext")))
                     for (int i = 0; i < 3; ++i)
                         next->tap(); // step 4, "Paste it back", on the example item
             }},
    };
    bool ok = true;
    for (const Shot& shot : shots)
        ok = render(out, colors, shot) && ok;
    return renderPassphraseField(out, colors) && ok;
}

} // namespace tesra::screenshots
