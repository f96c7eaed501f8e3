// The item dialogs as the picker shows them, over the sample repository, with their files and pickers faked.
#include "dialog_sheets.h"
#include "fakes/fake_file_picker.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "shot_file.h"

#include "data/repo/memory/memory_repo.h"
#include "fakes/recording_file_opener.h"
#include "fakes/time/manual_time.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/compose/compose_dialog.h"
#include "ui/dialogs/date_filter/date_filter_sheet.h"
#include "ui/dialogs/date_filter/date_range_calendar.h"
#include "ui/dialogs/editor/edit_dialog.h"
#include "ui/dialogs/remind/remind_dialog.h"
#include "ui/dialogs/shared/dialog_services.h"
#include "ui/dialogs/tags/bulk_tag_dialog.h"
#include "ui/dialogs/tags/tags_sheet.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoroFuture>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPromise>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <list>

using namespace tesra;
using namespace tesra::ui::dialogs;
using models::Attachment;
using models::Kind;
using models::Tesra;
using theme::TesraColors;
using theme::TesraTheme;

namespace {

constexpr qint64 kMiB = 1'048'576;

// The sample repository with pictures and attachment files on this device, and one picture still away.
class ShotRepo final : public repo::MemoryRepo {
public:
    using MemoryRepo::MemoryRepo;
    ~ShotRepo() override {
        for (auto& pending : m_pending) {
            pending.addResult(false);
            pending.finish();
        }
    }
    QHash<QString, QString> images;
    QHash<QString, QString> attachments;
    bool locked = false;
    bool fetchForever = false;

    [[nodiscard]] bool attachmentsLocked() const override { return locked; }
    [[nodiscard]] std::optional<QString> localImagePath(const Tesra& item) const override {
        return images.contains(item.uid) ? std::optional(images.value(item.uid)) : std::nullopt;
    }
    [[nodiscard]] std::optional<QString> attachmentPath(const Tesra& item, const QString& id) const override {
        const QString key = item.uid + u'/' + id;
        return attachments.contains(key) ? std::optional(attachments.value(key)) : std::nullopt;
    }
    // A download that is still running when the picture is taken.
    QCoro::Task<bool> ensureBlob(Tesra) override {
        if (!fetchForever) co_return false;
        auto& pending = m_pending.emplace_back();
        pending.start();
        co_return co_await pending.future();
    }

private:
    std::list<QPromise<bool>> m_pending;
};

// The page behind the dialogs: the picker's backdrop with the dialogs side by side, each under a caption.
class Page final : public QWidget {
public:
    explicit Page(const TesraColors& colors) {
        new TesraTheme(this, colors);
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(28, 24, 28, 28);
        m_row->setSpacing(28);
    }
    void add(const QString& caption, QWidget* dialog, int height) {
        auto* column = new QVBoxLayout;
        column->setSpacing(10);
        column->addWidget(new widgets::TextLabel(
            caption.toUpper(), [](const TesraColors& c) { return TesraTheme::kicker(c.textFaint); }, this));
        dialog->setParent(this);
        if (height > 0) dialog->setFixedHeight(height);
        column->addWidget(dialog, 0, Qt::AlignTop);
        column->addStretch(1);
        m_row->addLayout(column);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TesraTheme::of(this).backdrop);
    }

private:
    QHBoxLayout* m_row;
};

// Lets decodes and layouts finish, then writes the page.
bool save(Page& page, const QDir& out, const QString& name, bool dark, const std::function<void()>& before = {},
          const std::function<bool()>& settled = {}) {
    // Not adjustSize: it caps a window at two thirds of the (small, offscreen) screen.
    page.resize(page.sizeHint());
    page.show();
    QApplication::setActiveWindow(&page);
    if (before) before();
    QElapsedTimer settle;
    settle.start();
    // Named only, nothing to wait for.
    while (!screenshots::listingOnly() &&
           (settle.elapsed() < 400 || (settled && !settled() && settle.elapsed() < 10'000)))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    page.resize(page.sizeHint());
    QApplication::processEvents();
    const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(name, dark ? "dark" : "light"));
    const bool ok = screenshots::writeShot(page, file);
    page.hide();
    return ok;
}

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x2E, 0x6F, 0x9E));
    sky.setColorAt(1, QColor(0xF2, 0xB0, 0x6A));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(0x1D, 0x3A, 0x2F));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.1), size.width() * 0.5, size.height() * 0.45);
    p.drawEllipse(QPointF(size.width() * 0.8, size.height() * 1.15), size.width() * 0.45, size.height() * 0.5);
    p.end();
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

struct Shots {
    ManualTime time{QDateTime(QDate(2025, 3, 12), QTime(14, 51)).toMSecsSinceEpoch()};
    platform::FakeHost host;
    platform::ClipboardBridge bridge{host};
    repo::FakeToolkitClipboard toolkit;
    ShotRepo repo{time, bridge, toolkit};
    FakeFilePicker picker;
    files::RecordingFileOpener opener;
    DialogServices services{time, time, picker, opener, [](const QUrl&) { return true; }};
    QTemporaryDir dir;

    Shots() { repo.load(); }

    // A picked file of `size` bytes that takes no room on disk.
    QString sparse(const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        (void)file.open(QIODevice::WriteOnly);
        (void)file.resize(size);
        return file.fileName();
    }

    EditDialog* editor(const Tesra& item) {
        (void)repo.restore(item, std::nullopt);
        return new EditDialog({.item = item,
                               .repo = repo,
                               .onClose = [] {},
                               .onCopy = [] {},
                               .onDelete = [] {},
                               .onShare = [] {},
                               .onSave = [](QString, QString, QStringList, QStringList, std::optional<QString>,
                                            QList<repo::PickedFile>, QSet<QString>) {},
                               .autofocus = false},
                              services);
    }
};

Tesra textItem(const QString& uid, const QString& content, std::optional<QString> title = std::nullopt) {
    return Tesra{.uid = uid,
                 .createdAt = 1'741'790'000,
                 .updatedAt = 1'741'790'000,
                 .kind = Kind::string,
                 .device = QStringLiteral("MacBook Pro"),
                 .tags = {QStringLiteral("code")},
                 .userTags = {QStringLiteral("deploy")},
                 .title = std::move(title),
                 .content = content,
                 .preview = content};
}

template <typename W>
W* find(QWidget* root, const char* name) {
    return root->findChild<W*>(QString::fromLatin1(name));
}

void click(QWidget* root, const char* name) {
    if (auto* w = find<widgets::Hoverable>(root, name)) w->tap();
}

bool editorSheets(const QDir& out, const TesraColors& colors) {
    const bool dark = colors.isDark;
    bool ok = true;
    Shots shots;
    const QString longBody = QStringLiteral(
        "#!/usr/bin/env bash\nset -euo pipefail\n\n# Build the site and push it to the production bucket.\n"
        "npm ci\nnpm run build\naws s3 sync ./dist s3://tesra-prod-assets --delete \\\n"
        "  --cache-control max-age=31536000 --exclude \"*.map\"\naws cloudfront create-invalidation "
        "--distribution-id E2Q4 --paths \"/*\"\necho done\n");

    {
        Page page(colors);
        page.add(QStringLiteral("Text item"),
                 shots.editor(textItem(QStringLiteral("t1"), longBody, QStringLiteral("Deploy the site"))), 760);
        auto* expanded = shots.editor(textItem(QStringLiteral("t2"), longBody, QStringLiteral("Deploy the site")));
        page.add(QStringLiteral("Content expanded"), expanded, 760);
        ok = save(page, out, QStringLiteral("editor-text"), dark, [&] { click(expanded, "showAll"); }) && ok;
    }
    {
        Page page(colors);
        Tesra secret = textItem(QStringLiteral("s1"), QStringLiteral("sk_live_51H8d2QxZr7Lm9Vb4Tz8Rw3Jn6Hd1Kc5Fg0Pa"));
        secret.tags = {QStringLiteral("secret"), QStringLiteral("api-key")};
        secret.userTags = {};
        secret.title.reset();
        page.add(QStringLiteral("Secret, masked"), shots.editor(secret), 640);
        secret.uid = QStringLiteral("s2");
        auto* revealed = shots.editor(secret);
        page.add(QStringLiteral("Secret, revealed"), revealed, 640);
        ok = save(page, out, QStringLiteral("editor-secret"), dark, [&] { click(revealed, "revealSecret"); }) && ok;
    }
    {
        Page page(colors);
        Tesra photo{.uid = QStringLiteral("p1"),
                    .createdAt = 1'741'790'000,
                    .updatedAt = 1'741'790'000,
                    .kind = Kind::photo,
                    .byteSize = 2'412'000,
                    .mime = QStringLiteral("image/png"),
                    .blobKey = QStringLiteral("photo-1"),
                    .tags = {QStringLiteral("screenshot")},
                    .title = QStringLiteral("Screenshot \u00b7 2560 \u00d7 1440"),
                    .content = QStringLiteral("Quarterly results\nRevenue up 14 %\nMargin 31 %")};
        shots.repo.images.insert(photo.uid, writePicture(shots.dir, QStringLiteral("photo.png"), QSize(1600, 900)));
        page.add(QStringLiteral("Photo"), shots.editor(photo), 700);
        Tesra loading = photo;
        loading.uid = QStringLiteral("p2");
        loading.content.reset();
        shots.repo.fetchForever = true;
        page.add(QStringLiteral("Photo, downloading"), shots.editor(loading), 700);
        shots.repo.fetchForever = false;
        Tesra missing = loading;
        missing.uid = QStringLiteral("p3");
        page.add(QStringLiteral("Photo, not on this device"), shots.editor(missing), 700);
        ok = save(page, out, QStringLiteral("editor-photo"), dark) && ok;
    }
    {
        Page page(colors);
        Tesra file{.uid = QStringLiteral("f1"),
                   .createdAt = 1'741'790'000,
                   .updatedAt = 1'741'790'000,
                   .kind = Kind::file,
                   .byteSize = 182'400,
                   .device = QStringLiteral("iMac"),
                   .mime = QStringLiteral("application/pdf"),
                   .filename = QStringLiteral("Invoice-2025-0312.pdf"),
                   .blobKey = QStringLiteral("file-1"),
                   .tags = {QStringLiteral("invoice")},
                   .content =
                       QStringLiteral("INVOICE 2025-0312\nNorthwind Traders, 12 Harbour Street\nBill to: Tesra Labs\n\n"
                                      "Design review, 6 h            540.00\nHosting, March                 120.00\n"
                                      "Support plan                    80.00\nTotal due                      740.00\n"
                                      "Payable within 30 days.")};
        file.preview = file.filename;
        page.add(QStringLiteral("File with extracted text"), shots.editor(file), 720);
        ok = save(page, out, QStringLiteral("editor-file"), dark) && ok;
    }
    {
        Page page(colors);
        Tesra note = textItem(QStringLiteral("n1"), QStringLiteral("Packing list for the Lisbon offsite."),
                              QStringLiteral("Offsite"));
        note.tags = {};
        note.userTags = {QStringLiteral("travel")};
        note.attachments = {
            Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("itinerary.pdf"), .size = 59 * kMiB},
            Attachment{.id = QStringLiteral("a2"), .name = QStringLiteral("tickets.png"), .size = 812'000}};
        auto* editable = shots.editor(note);
        page.add(QStringLiteral("Editable attachments"), editable, 780);
        shots.picker.answer = QStringList{shots.sparse(QStringLiteral("slides.key"), 30 * kMiB),
                                          shots.sparse(QStringLiteral("recording.mov"), 20 * kMiB),
                                          shots.sparse(QStringLiteral("notes.md"), 10 * kMiB)};
        ok = save(
                 page, out, QStringLiteral("editor-attachments"), dark,
                 [&] { find<widgets::Hoverable>(editable, "addFiles")->tap(); },
                 [&] {
                     if (find<widgets::GhostButton>(editable, "addFiles")->options().label != u"Add files")
                         return false;
                     // Down to the section's message.
                     find<QScrollArea>(editable, "editorScroll")
                         ->ensureWidgetVisible(find<QWidget>(editable, "attachmentMessage"));
                     return true;
                 }) &&
             ok;
    }
    {
        Page page(colors);
        shots.repo.locked = true;
        Tesra note =
            textItem(QStringLiteral("n2"), QStringLiteral("Contract and signed pages."), QStringLiteral("Lease"));
        note.blobKey = QStringLiteral("bundle-2");
        note.attachments = {
            Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("lease.pdf"), .size = 1'204'000},
            Attachment{.id = QStringLiteral("a2"),
                       .name = QStringLiteral("signature.jpg"),
                       .mime = QStringLiteral("image/jpeg"),
                       .size = 240'000},
            Attachment{.id = QStringLiteral("a3"), .name = QStringLiteral("appendix.docx"), .size = 88'000}};
        shots.repo.attachments.insert(QStringLiteral("n2/a1"), shots.dir.filePath(QStringLiteral("lease")));
        shots.repo.attachments.insert(QStringLiteral("n2/a2"),
                                      writePicture(shots.dir, QStringLiteral("signature.jpg"), QSize(600, 400)));
        page.add(QStringLiteral("Read-only attachments"), shots.editor(note), 720);

        shots.repo.locked = false;
        Tesra empty = textItem(QStringLiteral("n3"), QString(), QStringLiteral("Scans"));
        empty.content.reset();
        empty.attachments = {
            Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("scan.pdf"), .size = 220'000}};
        auto* refused = shots.editor(empty);
        page.add(QStringLiteral("Refused: nothing left"), refused, 720);
        ok = save(page, out, QStringLiteral("editor-tiles-refusal"), dark,
                  [&] {
                      if (auto* rows = refused->findChild<QWidget*>(QStringLiteral("fileRowButton")))
                          static_cast<widgets::Hoverable*>(rows)->tap();
                  }) &&
             ok;
    }
    return ok;
}

bool tagSheets(const QDir& out, const TesraColors& colors) {
    const bool dark = colors.isDark;
    bool ok = true;
    Shots shots;
    const auto sheet = [&](QStringList selected = {}) {
        return new TagsSheet({.repo = shots.repo,
                              .vaultOnly = false,
                              .onToggle = [](const QString&) {},
                              .selected = std::move(selected),
                              .onCreate = [&](QString tag) { return shots.repo.addCustomTag(tag); },
                              .onClose = [] {}},
                             shots.time);
    };
    for (const char* tag : {"travel", "invoices", "recipes", "q3-planning"})
        (void)shots.repo.addCustomTag(QString::fromLatin1(tag));
    {
        Page page(colors);
        page.add(QStringLiteral("Tags"), sheet({QStringLiteral("ops")}), 0);
        auto* editing = sheet();
        page.add(QStringLiteral("Renaming a tag"), editing, 0);
        auto* creating = sheet();
        page.add(QStringLiteral("New tag"), creating, 0);
        ok = save(page, out, QStringLiteral("tags-sheet"), dark,
                  [&] {
                      for (auto* pill : editing->findChildren<widgets::Hoverable*>(QStringLiteral("tagPill"))) {
                          if (pill->accessibleName() == u"deploy") {
                              QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), QPoint(4, 4));
                              QApplication::sendEvent(pill, &event);
                              break;
                          }
                      }
                      find<widgets::Hoverable>(creating, "newTag")->tap();
                      find<QLineEdit>(creating, "newTagInput")->setText(QStringLiteral("Road Trip"));
                  }) &&
             ok;
    }
    {
        Page page(colors);
        page.add(QStringLiteral("Tag a selection"),
                 new BulkTagDialog(
                     3, [](const QString&) {}, [] {}),
                 0);
        ok = save(page, out, QStringLiteral("bulk-tag"), dark) && ok;
    }
    return ok;
}

bool composeSheets(const QDir& out, const TesraColors& colors) {
    const bool dark = colors.isDark;
    bool ok = true;
    Shots shots;
    const auto compose = [&] {
        return new ComposeDialog(
            shots.repo, shots.repo, [] {},
            [](std::optional<QString>, QString, QStringList, QList<repo::PickedFile>, bool) {}, shots.services);
    };
    Page page(colors);
    auto* note = compose();
    page.add(QStringLiteral("New note"), note, 700);
    auto* snippet = compose();
    page.add(QStringLiteral("Snippet with files"), snippet, 700);
    shots.picker.answer = QStringList{shots.sparse(QStringLiteral("welcome-deck.pdf"), 88 * kMiB),
                                      shots.sparse(QStringLiteral("intro.mov"), 40 * kMiB),
                                      shots.sparse(QStringLiteral("logo.png"), 420'000)};
    ok = save(
             page, out, QStringLiteral("compose"), dark,
             [&] {
                 find<QLineEdit>(note, "composeTitle")->setText(QStringLiteral("Lisbon offsite"));
                 find<QPlainTextEdit>(note, "composeBody")
                     ->setPlainText(QStringLiteral("Flights land 10:40. Dinner at Taberna da Rua das Flores, 20:00."));
                 find<widgets::Hoverable>(snippet, "snippetBox")->tap();
                 find<QLineEdit>(snippet, "composeTitle")->setText(QStringLiteral(";welcome"));
                 find<QPlainTextEdit>(snippet, "composeBody")
                     ->setPlainText(QStringLiteral("Welcome aboard! Here is everything you need for your first week."));
                 auto* input = find<QLineEdit>(snippet, "tagInput");
                 input->setText(QStringLiteral("Onboarding"));
                 emit input->returnPressed();
                 find<widgets::Hoverable>(snippet, "composeAddFiles")->tap();
                 find<widgets::Hoverable>(snippet, "saveToVault")->tap();
             },
             [&] { return find<widgets::GhostButton>(snippet, "composeAddFiles")->options().label == u"Add files"; }) &&
         ok;
    return ok;
}

bool timeSheets(const QDir& out, const TesraColors& colors) {
    const bool dark = colors.isDark;
    bool ok = true;
    Shots shots;
    {
        Page page(colors);
        const qint64 now = shots.time.nowMs();
        page.add(QStringLiteral("Reminder"),
                 new RemindDialog({.itemTitle = QStringLiteral("Staging deploy command"),
                                   .existing = {{.id = 1, .remindAtMs = now + 20 * 3'600'000LL},
                                                {.id = 2, .remindAtMs = now + 9 * 86'400'000LL}},
                                   .onSet = [](qint64) {},
                                   .onClear = [](qint64) {},
                                   .onClose = [] {}},
                                  shots.time),
                 0);
        ok = save(page, out, QStringLiteral("remind"), dark) && ok;
    }
    {
        Page page(colors);
        page.add(QStringLiteral("Date presets"),
                 new DateFilterSheet(
                     std::nullopt, [](std::optional<models::DateRange>, std::optional<QString>) {}, [] {}, shots.time),
                 0);
        auto* custom = new DateFilterSheet(
            std::nullopt, [](std::optional<models::DateRange>, std::optional<QString>) {}, [] {}, shots.time);
        page.add(QStringLiteral("Custom range, mid-selection"), custom, 0);
        ok = save(page, out, QStringLiteral("date-filter"), dark,
                  [&] {
                      custom->setCustom(true);
                      custom->calendar()->tapDay(QDate(2025, 3, 4));
                      custom->calendar()->tapDay(QDate(2025, 3, 9));
                  }) &&
             ok;
    }
    return ok;
}

} // namespace

bool renderDialogSheets(const QDir& out, const TesraColors& colors) {
    bool ok = editorSheets(out, colors);
    ok = tagSheets(out, colors) && ok;
    ok = composeSheets(out, colors) && ok;
    ok = timeSheets(out, colors) && ok;
    return ok;
}
