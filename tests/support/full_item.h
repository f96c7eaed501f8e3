#pragma once

#include "models/tesra.h"

namespace tesra::test {

// An item with every field set to something other than its default, so a stored form that drops or mixes up a
// field gives back a different item. Consistent enough to pass every writer: the voice tag is among its tags,
// its rich body belongs to its text, and its byte size is what a store would charge.
inline models::Tesra itemWithEveryField() {
    const QString content = QStringLiteral("quarterly figures, final");
    return models::Tesra{
        .uid = QStringLiteral("every-field"),
        .createdAt = 1'700'000'000,
        .updatedAt = 1'700'000'123,
        .kind = models::Kind::file,
        .source = models::Source::voice,
        .promoted = true,
        .byteSize = 4'321,
        .device = QStringLiteral("Studio desktop"),
        .mime = QStringLiteral("application/pdf"),
        .filename = QStringLiteral("figures.pdf"),
        .blobKey = QStringLiteral("blob-every-field"),
        .tags = {QStringLiteral("finance"), QStringLiteral("dictation"), QStringLiteral("slack")},
        .userTags = {QStringLiteral("q3"), QStringLiteral("board")},
        .title = QStringLiteral("Q3 figures"),
        .note = QStringLiteral("send before Friday"),
        .content = content,
        .preview = QStringLiteral("quarterly figures"),
        .attachments = {models::Attachment{.id = QStringLiteral("att1"),
                                           .name = QStringLiteral("appendix.txt"),
                                           .mime = QStringLiteral("text/plain"),
                                           .size = 12}},
        .rich = models::RichBody::create(models::richFingerprint(content), QStringLiteral("<b>quarterly</b> figures"),
                                         QByteArray("{\\rtf1 quarterly}")),
        .voice =
            json::Object{{QStringLiteral("mode"), QStringLiteral("dictation")}, {QStringLiteral("duration_ms"), 5'400}},
        .unknownPayload = json::Object{{QStringLiteral("color"), QStringLiteral("teal")},
                                       {QStringLiteral("checklist"), json::Array{QStringLiteral("eggs"), true}}},
    };
}

} // namespace tesra::test
