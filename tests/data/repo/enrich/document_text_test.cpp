#include "data/repo/enrich/document_text.h"

#include "enrichment_fixture.h"

#include "data/repo/capture/item_fields.h"
#include "data/repo/enrich/document_kind.h"
#include "data/store/ai/ai_record_store.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/tags/tag_edits.h"
#include "data/tagging/heuristic_tags.h"

namespace tesra::test {
namespace {

using models::Kind;

TEST(DocExt, NamesTheDocumentKindByExtensionThenMimeType) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> mime;
        std::optional<QString> kind;
    };
    const QString docxMime = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    const Case cases[] = {
        {QStringLiteral("report.PDF"), std::nullopt, QStringLiteral("pdf")},
        {QStringLiteral("notes.md"), QStringLiteral("application/octet-stream"), QStringLiteral("md")},
        {QStringLiteral("data.tar.yml"), std::nullopt, QStringLiteral("yml")},
        {QStringLiteral("report"), QStringLiteral("application/msword"), QStringLiteral("docx")},
        // Office formats name "xml" in their MIME types; they must not be read as text.
        {QStringLiteral("report"), docxMime, QStringLiteral("docx")},
        {std::nullopt, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
         QStringLiteral("xlsx")},
        {std::nullopt, QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
         QStringLiteral("pptx")},
        {QStringLiteral("sheet.bin"), QStringLiteral("application/vnd.ms-excel"), QStringLiteral("xlsx")},
        {QStringLiteral("feed"), QStringLiteral("application/atom+xml"), QStringLiteral("txt")},
        {QStringLiteral("data"), QStringLiteral("application/json"), QStringLiteral("txt")},
        {QStringLiteral("page"), QStringLiteral("Text/HTML"), QStringLiteral("txt")},
        {QStringLiteral("photo.png"), QStringLiteral("image/png"), std::nullopt},
        {QStringLiteral("archive.zip"), QStringLiteral("application/zip"), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name.value_or("-") + u' ' + c.mime.value_or("-")).toStdString());
        EXPECT_EQ(repo::docExt(c.name, c.mime), c.kind);
    }
}

class DocumentTextTest : public EnrichmentFixture {
protected:
    store::AttachmentTextStore texts{db};
    store::AiRecordStore records{db};

    models::Tesra fileItem(const QString& uid, const QString& name, const QByteArray& bytes,
                           std::optional<QString> mime = std::nullopt) {
        models::Tesra item = withBlob(uid, 1000, Kind::file, QStringLiteral("k-") + uid, bytes, name);
        item.mime = std::move(mime);
        db.upsert(item, true);
        return item;
    }
    // A note with attachments whose unpacked files hold `files` (attachment id to bytes).
    models::Tesra note(const QString& uid, const QList<models::Attachment>& attachments,
                       const QHash<QString, QByteArray>& files) {
        models::Tesra item = text(uid, 1000, QStringLiteral("a note"));
        item.blobKey = QStringLiteral("k-") + uid;
        item.attachments = attachments;
        db.upsert(item, true);
        (void)blobs.path();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(*blobs.attachmentFilePath(item.blobKey, it.key()));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        return item;
    }
    [[nodiscard]] bool stillMissing(const QString& uid) { return texts.attachmentsNeedingText().contains(uid); }
};

TEST_F(DocumentTextTest, PlainTextFileBecomesContentCutAtItsLimit) {
    host.vaultKey = true;
    const QString long_text = QString(150'000, u'a');
    const models::Tesra item = fileItem(QStringLiteral("f"), QStringLiteral("big.txt"), long_text.toUtf8());
    time.advance(5'000);

    await(documents.extractDocText(item));
    const models::Tesra after = reread(item.uid);
    ASSERT_TRUE(after.content);
    EXPECT_EQ(after.content->size(), repo::DocumentText::kFileTextLimit + 1);
    EXPECT_TRUE(after.content->endsWith(QChar(0x2026)));
    EXPECT_EQ(after.preview, repo::previewLine(*after.content));
    EXPECT_EQ(after.updatedAt, time.nowSecs());
    EXPECT_EQ(db.pendingCount(), 1) << "queued for sync while the vault is bound";
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(host.syncKicks, 1);
}

TEST_F(DocumentTextTest, DetectedTagsJoinButNeverCodeOrSuppressedOnes) {
    const QString receipt = QStringLiteral("Boarding pass\nGate 12 at 10:45 on 2024-05-01\nTotal $12.50");
    const QString code = QStringLiteral("function f() { return 1; }");
    ASSERT_TRUE(tagging::detectTags(code).contains(u"code"));
    const models::Tesra withReceipt = fileItem(QStringLiteral("r"), QStringLiteral("r.log"), receipt.toUtf8());
    const models::Tesra withCode = fileItem(QStringLiteral("c"), QStringLiteral("c.txt"), code.toUtf8());
    const models::Tesra suppressed = fileItem(QStringLiteral("s"), QStringLiteral("s.txt"), receipt.toUtf8());
    store::TagEdits(db).setSuppressedTags(suppressed.uid, {QStringLiteral("Receipt")});

    for (const models::Tesra& item : {withReceipt, withCode, suppressed})
        await(documents.extractDocText(item));
    EXPECT_TRUE(reread(withReceipt.uid).tags.contains(u"receipt"));
    EXPECT_FALSE(reread(withCode.uid).tags.contains(u"code"));
    EXPECT_EQ(reread(withCode.uid).content, code);
    EXPECT_FALSE(reread(suppressed.uid).tags.contains(u"receipt"));
}

TEST_F(DocumentTextTest, OnlyEmptyFileItemsWithReadableDocumentsTakeText) {
    const models::Tesra hasContent = fileItem(QStringLiteral("has"), QStringLiteral("a.txt"), "from the file");
    db.upsert(hasContent.copyWith({.content = QStringLiteral("typed by the user")}), true);
    // An office file without extension: its zipped bytes must never become content.
    const models::Tesra office =
        fileItem(QStringLiteral("docx"), QStringLiteral("report"), QByteArray("PK\x03\x04zipped", 10),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    const models::Tesra image = fileItem(QStringLiteral("png"), QStringLiteral("p.png"), "not text");
    models::Tesra noBlob = fileItem(QStringLiteral("gone"), QStringLiteral("b.txt"), "words");
    blobs.deleteFiles(noBlob.blobKey);

    for (const models::Tesra& item : {hasContent, office, image, noBlob})
        await(documents.extractDocText(item));
    EXPECT_EQ(reread(hasContent.uid).content, QStringLiteral("typed by the user"));
    for (const QString& uid : {office.uid, image.uid, noBlob.uid})
        EXPECT_FALSE(reread(uid).content) << uid.toStdString();
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(DocumentTextTest, AttachmentTextsAreCollectedWhereTheyCanBeRead) {
    host.vaultKey = true;
    const models::Attachment md{.id = QStringLiteral("a1"), .name = QStringLiteral("plan.md")};
    const models::Attachment pdf{.id = QStringLiteral("a2"), .name = QStringLiteral("scan.pdf")};
    const models::Attachment png{.id = QStringLiteral("a3"), .name = QStringLiteral("pic.png")};
    const models::Tesra both = note(QStringLiteral("both"), {md, pdf, png},
                                    {{"a1", "  # Plan\nstep one  "}, {"a2", "%PDF-1.4"}, {"a3", "png"}});
    const models::Tesra pdfOnly = note(QStringLiteral("pdf-only"), {pdf}, {{"a2", "%PDF-1.4"}});
    const models::Tesra unpacked = note(QStringLiteral("unpacked"), {md}, {});

    // No sidecar: the PDF cannot be read.
    await(documents.backlogExtractPass());
    EXPECT_FALSE(stillMissing(both.uid)) << "one text was found, so it is stored";
    EXPECT_EQ(records.aiRecord(both.uid)->attText, QStringLiteral("plan.md\n# Plan\nstep one"));
    EXPECT_TRUE(stillMissing(pdfOnly.uid)) << "nothing was found and the PDF waits for a sidecar";
    EXPECT_FALSE(records.aiRecord(pdfOnly.uid));
    EXPECT_TRUE(stillMissing(unpacked.uid)) << "its attachment file is missing";
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(DocumentTextTest, AFailedSidecarReadIsTriedAgainButAnEmptyDocumentIsNot) {
    const models::Attachment pdf{.id = QStringLiteral("a2"), .name = QStringLiteral("scan.pdf")};
    const models::Tesra item = note(QStringLiteral("n"), {pdf}, {{"a2", "%PDF-1.4"}});
    fake.script({{"serve", "error"}, {"classify", "fail"}});
    attachSidecar();
    await(documents.extractAttachmentText(item));
    EXPECT_TRUE(stillMissing(item.uid));

    // The sidecar answers, but finds no text in the scan.
    fake.script({});
    ai.sidecar()->stopServer();
    await(documents.extractAttachmentText(item));
    EXPECT_FALSE(stillMissing(item.uid));
    EXPECT_EQ(host.refreshes, 0) << "an empty text changes nothing on screen";
}

TEST_F(DocumentTextTest, AttachmentTextGoesOnlyIntoThisDevicesRecord) {
    const models::Attachment md{.id = QStringLiteral("a1"), .name = QStringLiteral("plan.md")};
    const models::Tesra unbound = note(QStringLiteral("unbound"), {md}, {{"a1", "text"}});
    const models::Tesra foreign = note(QStringLiteral("foreign"), {md}, {{"a1", "text"}});
    const models::Tesra own = note(QStringLiteral("own"), {md}, {{"a1", "text"}});
    await(documents.extractAttachmentText(unbound));
    EXPECT_FALSE(records.aiRecord(unbound.uid)) << "nothing is published without a vault";

    host.vaultKey = true;
    const models::AiRecord theirs{.uid = foreign.uid,
                                  .aiAt = 10,
                                  .aiLevel = 3,
                                  .aiBy = QStringLiteral("device-b"),
                                  .title = QStringLiteral("their title")};
    records.putAiRecord(theirs, false);
    const models::AiRecord mine{.uid = own.uid,
                                .aiAt = 10,
                                .aiLevel = 3,
                                .aiBy = QStringLiteral("device-a"),
                                .title = QStringLiteral("my title")};
    records.putAiRecord(mine, false);
    await(documents.extractAttachmentText(foreign));
    await(documents.extractAttachmentText(own));
    EXPECT_EQ(records.aiRecord(foreign.uid), theirs);
    EXPECT_EQ(records.aiRecord(own.uid), mine.copyWith(QStringLiteral("plan.md\ntext")));
    QStringList waiting;
    for (const models::AiRecord& record : records.aiRecordsNeedingPush())
        waiting << record.uid;
    EXPECT_EQ(waiting, QStringList{own.uid});
}

} // namespace
} // namespace tesra::test
