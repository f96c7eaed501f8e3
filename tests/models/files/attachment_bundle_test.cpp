/*
 * Exercises packing attachment bytes into one buffer and finding them again. The bundle carries no
 * separators or offsets, so an attachment's place comes from adding up the sizes listed before it.
 * List order and sizes must therefore match the packed parts. Most checks go through a helper that
 * copies the found view, while bad sizes, unknown ids and short bundles must give no value.
 */
#include "models/files/attachment_bundle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tesra;
using namespace tesra::files;
using models::Attachment;

namespace {

Attachment attachment(const char* id, qint64 size) {
    return Attachment{
        .id = QString::fromUtf8(id), .name = QString::fromUtf8(id) + QStringLiteral(".bin"), .size = size};
}

// Keeps "not found" (nullopt) apart from a found but empty attachment, which comes back as an
// empty array.
std::optional<QByteArray> slice(const QByteArray& bundle, const QList<Attachment>& list, const char* id) {
    const auto view = sliceAttachment(bundle, list, QString::fromUtf8(id));
    return view ? std::optional(view->toByteArray()) : std::nullopt;
}

class AttachmentBundle : public testing::Test {
protected:
    // Sizes 3, 0 and 5 match these parts, so the slices start at offsets 0, 3 and 3 and the bundle
    // is 8 bytes long. Parts must be declared before the bundle, because members are initialised
    // in declaration order.
    const QList<QByteArray> parts{"abc", "", "defgh"};
    const QList<Attachment> list{attachment("one", 3), attachment("two", 0), attachment("three", 5)};
    const QByteArray bundle = packBundle(parts);
};

} // namespace

TEST_F(AttachmentBundle, PacksEndToEndAndSlicesBack) {
    EXPECT_EQ(bundle, QByteArray("abcdefgh"));
    EXPECT_EQ(packBundle({}), QByteArray());
    EXPECT_EQ(slice(bundle, list, "one"), QByteArray("abc"));
    EXPECT_EQ(slice(bundle, list, "two"), QByteArray(""));
    EXPECT_EQ(slice(bundle, list, "three"), QByteArray("defgh"));
    EXPECT_EQ(slice(bundle, list, "four"), std::nullopt);

    // The slice is a view into the bundle, not a copy.
    const auto view = sliceAttachment(bundle, list, u"three");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->data(), bundle.constData() + 3);
}

TEST_F(AttachmentBundle, ShortBundleLosesOnlyWhatDoesNotFit) {
    // "three" needs bytes 3 to 7, but 7 bytes end at index 6. The other two end at offset 3 and
    // still fit.
    const QByteArray shortBundle = bundle.left(7);
    EXPECT_EQ(slice(shortBundle, list, "three"), std::nullopt);
    EXPECT_EQ(slice(shortBundle, list, "one"), QByteArray("abc"));
    EXPECT_EQ(slice(shortBundle, list, "two"), QByteArray(""));
    EXPECT_EQ(slice(QByteArray("ab"), list, "one"), std::nullopt);
    // Extra bytes at the end are never read.
    EXPECT_EQ(slice(bundle + "zzz", list, "three"), QByteArray("defgh"));
}

TEST_F(AttachmentBundle, FirstOfRepeatedIdsWins) {
    const QList<Attachment> twice{attachment("x", 2), attachment("x", 3)};
    EXPECT_EQ(slice(QByteArray("abcde"), twice, "x"), QByteArray("ab"));
}

TEST_F(AttachmentBundle, BadSizesGiveNone) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Case {
        const char* name;
        QList<Attachment> list;
        const char* id;
    };
    // Each row breaks the offset sum differently. In the overflow row, 4 + (kMax - 2) is 2 past
    // the largest qint64, so the sum has to be guarded before it is made.
    const Case cases[] = {
        {"negative size of the match", {attachment("a", -1)}, "a"},
        {"negative size before the match", {attachment("a", -3), attachment("b", 3)}, "b"},
        {"huge size before the match", {attachment("a", kMax), attachment("b", 3)}, "b"},
        {"sizes that overflow when added", {attachment("a", 4), attachment("b", kMax - 2), attachment("c", 1)}, "c"},
        {"huge size of the match", {attachment("a", 3), attachment("b", kMax)}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slice(bundle, c.list, c.id), std::nullopt);
    }
    // A bad size after the match does not matter: the match's bytes are where the list says.
    EXPECT_EQ(slice(bundle, {attachment("a", 3), attachment("b", -5)}, "a"), QByteArray("abc"));
}
