#pragma once

#include "data/repo/memory/memory_repo.h"
#include "fakes/fake_file_picker.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "fakes/recording_file_opener.h"
#include "fakes/time/manual_time.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/fake/fake_host.h"
#include "support/coro.h"
#include "support/temp_dir.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_services.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFile>
#include <QHash>
#include <QPromise>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tesra::ui::dialogs::test {

using models::Tesra;

inline constexpr qint64 kMiB = 1'048'576;

// The in-memory repository with what the dialogs read about files: paths of pictures and attachments on this
// device, blob bytes, the attachment capability and the size limit. A blob fetch can be held open.
class FileRepo final : public repo::MemoryRepo {
public:
    using MemoryRepo::MemoryRepo;

    bool locked = false;
    qint64 limit = 100 * kMiB;
    std::optional<QString> folder;
    QHash<QString, QString> imagePaths;      // uid -> picture file
    QHash<QString, QString> attachmentFiles; // uid + "/" + attachment id -> file
    QHash<QString, QByteArray> blobs;        // uid -> bytes
    bool ensureAnswer = false;
    int ensures = 0;
    // Set while a fetch waits; the test answers it with `finishFetch`.
    std::optional<QPromise<bool>> heldFetch;
    bool holdFetches = false;

    void add(const Tesra& item) { tesra::test::await(restore(item, std::nullopt)); }
    void finishFetch(bool ok) {
        heldFetch->addResult(ok);
        heldFetch->finish();
    }

    // Tag edits as "rename old>new user|auto" and "delete tag user|auto", then done as the list repository does.
    QStringList tagEdits;
    QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) override {
        tagEdits.append(QStringLiteral("rename %1>%2 %3").arg(oldTag, newTag, userTags ? "user" : "auto"));
        return MemoryRepo::renameTag(oldTag, newTag, userTags);
    }
    QCoro::Task<int> deleteTag(QString tag, bool userTags) override {
        tagEdits.append(QStringLiteral("delete %1 %2").arg(tag, userTags ? "user" : "auto"));
        return MemoryRepo::deleteTag(tag, userTags);
    }

    [[nodiscard]] bool attachmentsLocked() const override { return locked; }
    [[nodiscard]] qint64 maxItemBytes() const override { return limit; }
    [[nodiscard]] std::optional<QString> saveDir() const override { return folder; }
    [[nodiscard]] std::optional<QString> localImagePath(const Tesra& item) const override {
        return imagePaths.contains(item.uid) ? std::optional(imagePaths.value(item.uid)) : std::nullopt;
    }
    [[nodiscard]] std::optional<QString> attachmentPath(const Tesra& item, const QString& id) const override {
        const QString key = item.uid + u'/' + id;
        return attachmentFiles.contains(key) ? std::optional(attachmentFiles.value(key)) : std::nullopt;
    }
    [[nodiscard]] std::optional<QString> cachedBlobPath(const Tesra& item) const override {
        return blobs.contains(item.uid) ? std::optional(QStringLiteral("/blobs/") + item.uid) : std::nullopt;
    }
    QCoro::Task<std::optional<QByteArray>> blobBytes(Tesra item) override {
        co_return blobs.contains(item.uid) ? std::optional(blobs.value(item.uid)) : std::nullopt;
    }
    QCoro::Task<bool> ensureBlob(Tesra) override {
        ++ensures;
        if (!holdFetches) co_return ensureAnswer;
        heldFetch.emplace();
        heldFetch->start();
        co_return co_await heldFetch->future();
    }
};

// A themed window with a slot for one dialog, the repository and the services a dialog is handed.
class DialogFixture : public testing::Test {
protected:
    DialogFixture() {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        window.resize(520, 820);
    }

    // Puts the dialog into the window and shows it as the active window.
    template <typename D>
    D* place(D* dialog) {
        window.layout()->addWidget(dialog);
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        return dialog;
    }

    ManualTime time;
    platform::FakeHost host;
    platform::ClipboardBridge bridge{host};
    repo::FakeToolkitClipboard toolkit;
    FileRepo repo{time, bridge, toolkit};
    FakeFilePicker picker;
    files::RecordingFileOpener opener;
    QList<QUrl> openedUrls;
    DialogServices services{time, time, picker, opener, [this](const QUrl& url) {
                                openedUrls.append(url);
                                return true;
                            }};
    tesra::test::TempDir dir;
    QWidget window;
    theme::TesraTheme* theme = new theme::TesraTheme(&window, theme::TesraColors::light());
};

// A file of `size` bytes that takes no room on disk (its bytes read as zeros).
inline QString sparseFile(const tesra::test::TempDir& dir, const QString& name, qint64 size) {
    const QString path = dir.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) return {};
    return path;
}

} // namespace tesra::ui::dialogs::test
