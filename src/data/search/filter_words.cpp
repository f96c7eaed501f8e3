#include "data/search/filter_words.h"

#include <algorithm>
#include <array>

namespace tesra::search {
namespace {

constexpr std::array kKindValues{
    FilterValue{u"text", u"string"}, FilterValue{u"string", u"string"}, FilterValue{u"image", u"photo"},
    FilterValue{u"photo", u"photo"}, FilterValue{u"img", u"photo"},     FilterValue{u"file", u"file"},
    FilterValue{u"files", u"file"},  FilterValue{u"other", u"other"},
};
constexpr std::array kIsValues{FilterValue{u"kept", u"kept"}, FilterValue{u"vault", u"kept"}};
constexpr std::array kHasValues{FilterValue{u"file", u"blob"}, FilterValue{u"image", u"blob"},
                                FilterValue{u"blob", u"blob"}};

constexpr std::array kFilterWords{
    FilterWordEntry{.word = FilterWord::tag,
                    .key = u"tag",
                    .insideWords = true,
                    .anyValue = true,
                    .values = {},
                    .example = u"tag:work",
                    .help = u"only items with a tag"},
    FilterWordEntry{.word = FilterWord::kind,
                    .key = u"kind",
                    .insideWords = false,
                    .anyValue = true,
                    .values = kKindValues,
                    .example = u"kind:image",
                    .help = u"by type (image, text, file)"},
    FilterWordEntry{.word = FilterWord::is,
                    .key = u"is",
                    .insideWords = false,
                    .anyValue = false,
                    .values = kIsValues,
                    .example = u"is:kept",
                    .help = u"only Vault items"},
    FilterWordEntry{.word = FilterWord::has,
                    .key = u"has",
                    .insideWords = false,
                    .anyValue = false,
                    .values = kHasValues,
                    .example = u"has:file",
                    .help = u"only items with a file"},
};

} // namespace

std::span<const FilterWordEntry> filterWords() { return kFilterWords; }

const FilterWordEntry& filterWordEntry(FilterWord word) {
    return *std::find_if(kFilterWords.begin(), kFilterWords.end(),
                         [word](const FilterWordEntry& entry) { return entry.word == word; });
}

const FilterWordEntry* filterWordNamed(QStringView key) {
    const auto found = std::find_if(kFilterWords.begin(), kFilterWords.end(), [key](const FilterWordEntry& entry) {
        return key.compare(entry.key, Qt::CaseInsensitive) == 0;
    });
    return found == kFilterWords.end() ? nullptr : &*found;
}

std::optional<QString> filterValueMeaning(const FilterWordEntry& entry, QStringView typed) {
    const QString value = typed.toString().toLower();
    for (const FilterValue& known : entry.values) {
        if (value == known.typed) return known.meaning.toString();
    }
    if (entry.anyValue) return value;
    return std::nullopt;
}

} // namespace tesra::search
