#pragma once

#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "platform/fake/fake_host.h"
#include "util/time/manual_time.h"

#include "support/coro.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tesra::test {

// A vendor's documented example access-key id: the detectors tag it "secret".
inline const QString kAwsKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");

// A loaded desktop repository over a scratch data folder, with a fake host and a clock that moves only when
// told to.
class RepoFixture : public testing::Test {
protected:
    TempDir dir;
    platform::FakeHost host;
    ManualTime time;
    std::unique_ptr<repo::LocalDeskRepo> repo;

    // Where the repository looks for the AI sidecar; none: beside the test program, where there is none.
    [[nodiscard]] virtual std::optional<ai::KestleLocator> kestle() const { return std::nullopt; }

    void SetUp() override {
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{
            .dataDir = dir.path(),
            .host = &host,
            .clock = &time,
            .timers = &time,
            .hostName = [] { return QStringLiteral("workstation"); },
            .computerName = [] { return std::optional<QString>(); },
            .appVersion = [] { return std::optional<QString>(QStringLiteral("1.2.3")); },
            .openBlob = openBlob,
            .kestle = kestle(),
        });
        await(repo->load());
    }

    // The tests' stand-in for the vault's blob envelope: "sealed:" followed by the plain bytes.
    static QCoro::Task<std::optional<QByteArray>> openBlob(QByteArray, QString, QByteArray sealed) {
        if (!sealed.startsWith("sealed:")) co_return std::nullopt;
        co_return sealed.mid(7);
    }

    store::TesraDb& db() { return *repo->db(); }
    [[nodiscard]] qint64 now() const { return time.nowSecs(); }
    QString blobPath(const QString& name) const { return dir.file(QStringLiteral("blobs/") + name); }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writeBlob(const QString& name, const QByteArray& bytes) {
        (void)repo->blobs().path(); // creates the folder
        writeFile(blobPath(name), bytes);
    }

    // The single stored item whose content is `text`.
    std::optional<models::Tesra> itemWithText(const QString& text) {
        const auto uid = db().uidByContent(text);
        return uid ? db().getByUid(*uid) : std::nullopt;
    }

    // A stored item written straight into the store.
    models::Tesra stored(const QString& uid, qint64 created, bool kept = false,
                         std::optional<QString> blobKey = std::nullopt) {
        models::Tesra t;
        t.uid = uid;
        t.createdAt = created;
        t.updatedAt = created;
        t.promoted = kept;
        t.content = QStringLiteral("text of ") + uid;
        t.blobKey = std::move(blobKey);
        db().upsert(t, t.blobKey.has_value());
        return t;
    }
};

// PNG signature and an IHDR chunk header with the given size: enough for the header reader.
inline QByteArray pngHeader(quint32 width, quint32 height, QByteArray tail = {}) {
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (quint32 v : {width, height}) {
        bytes.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    }
    return bytes + tail;
}

} // namespace tesra::test
