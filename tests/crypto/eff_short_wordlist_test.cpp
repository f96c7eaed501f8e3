#include "crypto/wordlist/eff_short_wordlist.h"

#include "crypto/sha256.h"

#include <gtest/gtest.h>

namespace tesra::crypto {
namespace {

// The compiled-in text must be the published list byte for byte: a changed or reordered list would
// silently change what suggestions draw from.
TEST(EffShortWordList, IsThePublishedListInOrder) {
    EXPECT_EQ(sha256(QByteArray(effShortWordListText())).toHex(),
              "7aa57a4d3ecf6581729992bad9575bacdebf7c28378af2aec6a50f11aec326f5");
    const QStringList& words = effShortWordList();
    ASSERT_EQ(words.size(), 1296);
    EXPECT_EQ(effShortWordSet().size(), 1296);
    EXPECT_EQ(words.first(), "aardvark");
    EXPECT_EQ(words.last(), "zucchini");
    EXPECT_TRUE(effShortWordSet().contains("yo-yo"));
}

} // namespace
} // namespace tesra::crypto
