#pragma once

#include "fakes/fake_file_picker.h"
#include "fakes/recording_file_opener.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "platform/system/app_activation.h"
#include "theme/tesra_theme.h"
#include "ui/drag/drag_tracker.h"
#include "ui/popup/popup_view.h"
#include "widgets/hoverable.h"
#include "widgets/toast_card.h"

#include "support/recording_repo.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace tesra::ui::test {

using models::Tesra;
using tesra::test::RecordingRepo;

// An item with its own text, created `ageSecs` before the fixture's clock.
inline Tesra textItem(int n, qint64 now, QStringList tags = {}, bool kept = false) {
    return Tesra{.uid = QStringLiteral("u%1").arg(n),
                 .createdAt = now - n * 60,
                 .updatedAt = now - n * 60,
                 .promoted = kept,
                 .tags = std::move(tags),
                 .content = QStringLiteral("item number %1").arg(n)};
}

// A picker in a themed window over a recording repository, on a clock and timers that move only when told,
// with every host callback counted.
class PopupFixture : public testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        new theme::TesraTheme(window.get(), theme::TesraColors::dark());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        window->resize(520, 680);
        // The tour is over unless a test says otherwise; it would cover the window 350 ms after the first frame.
        repo.coachSeen = true;
    }

    void TearDown() override {
        view = nullptr;
        window.reset();
    }

    // The host with every callback counted; tests change it before `open`.
    PopupHost hostFor(RecordingRepo& r) {
        return PopupHost{
            .repo = &r,
            .onClose = [this] { ++closes; },
            .onOpenSettings = [this] { ++settings; },
            .onDialogChanged = [this](bool open) { dialogReports.append(open); },
            .resetSignal = &hideCount,
            .summonSignal = &summonCount,
            .miniMode = &mini,
        };
    }

    PopupServices services() {
        return PopupServices{
            .clock = &time,
            .timers = &time,
            .helpLinks = {.urlFor = [](const QString& key) { return QStringLiteral("https://help/") + key; },
                          .launch =
                              [this](const QUrl& url) {
                                  launched.append(url);
                                  return true;
                              }},
            .feedback = &feedback,
            .dialogs = PickerDialogs::make({.clock = time,
                                            .timers = time,
                                            .filePicker = filePicker,
                                            .fileOpener = fileOpener,
                                            .openUrl = [](const QUrl&) { return true; }}),
            .os = platform::HostOs::MacOs,
            .drags = &drags,
            .fileOpener = &fileOpener,
            .openUrl =
                [this](const QUrl& url) {
                    openedUrls.append(url);
                    return urlOpens;
                },
            .voicePresent = [this] { return voicePresent; }};
    }

    // Builds the picker, shows it and lets its first frame run (the first query and counts).
    void open(PopupHost host, PopupServices s) {
        view = new PopupView(std::move(host), std::move(s), window.get());
        window->layout()->addWidget(view);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !repo.callsTo(QStringLiteral("setQuery")).isEmpty(); }));
        settle();
    }
    void open() { open(hostFor(repo), services()); }

    // Lets queued refreshes run.
    static void settle() {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Passes the debounce and lets the query's refresh land.
    void pastDebounce() {
        time.advance(PopupView::kDebounceMs);
        settle();
    }

    void fill(int count, qint64 now) {
        for (int i = 1; i <= count; ++i)
            repo.items.append(textItem(i, now));
    }

    // Sends a key press (no release) to the focused widget, as a keyboard would.
    static bool press(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, bool repeat = false) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        QKeyEvent event(QEvent::KeyPress, key, mods, text, repeat);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    // Clicks the action button of the shown toast that says `text`, as the pointer does: on its card.
    [[nodiscard]] bool clickToastAction(const QString& text) const {
        for (widgets::ToastCard* card : view->findChildren<widgets::ToastCard*>()) {
            if (!card->isVisible() || card->message()->text != text) continue;
            auto* action = card->findChild<widgets::Hoverable*>(QStringLiteral("toastAction"));
            if (!action || !action->isVisible()) return false;
            QTest::mouseClick(action, Qt::LeftButton);
            return true;
        }
        return false;
    }

    [[nodiscard]] QStringList queries() const {
        QStringList out;
        for (const auto& call : repo.callsTo(QStringLiteral("setQuery")))
            out.append(call.args.join(u'|'));
        return out;
    }

    ManualTime time;
    dialogs::FakeFilePicker filePicker;
    files::RecordingFileOpener fileOpener;
    platform::FakeHost host;
    platform::HostFeedback feedback{host};
    DragTracker drags{time, time};
    RecordingRepo repo;
    Observable<int> hideCount{0};
    Observable<int> summonCount{0};
    Observable<bool> mini{false};
    std::unique_ptr<QWidget> window;
    PopupView* view = nullptr;

    int closes = 0;
    int settings = 0;
    QList<bool> dialogReports;
    QList<QUrl> launched;
    QList<QUrl> openedUrls;
    bool urlOpens = true;
    bool voicePresent = false;
};

} // namespace tesra::ui::test
