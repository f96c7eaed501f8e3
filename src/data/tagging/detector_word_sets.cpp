#include "data/tagging/detector_word_sets.h"

#include <QSet>
#include <QString>

namespace tesra::tagging {
namespace {

using WordSet = QSet<QString>;

// The words of a space-separated list.
WordSet makeSet(QStringView words) {
    WordSet set;
    for (const QStringView word : words.tokenize(u' ', Qt::SkipEmptyParts))
        set.insert(word.toString());
    return set;
}

bool contains(const WordSet& set, QStringView word) { return set.contains(word.toString()); }

} // namespace

bool isCssColorName(QStringView word) {
    static const WordSet kNames = [] {
        WordSet names = makeSet(
            u"aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown "
            u"burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue "
            u"darkcyan darkgoldenrod darkgray darkgreen darkkhaki darkmagenta darkolivegreen darkorange darkorchid "
            u"darkred darksalmon darkseagreen darkslateblue darkslategray darkturquoise darkviolet deeppink "
            u"deepskyblue dimgray dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold "
            u"goldenrod gray green greenyellow honeydew hotpink indianred indigo ivory khaki lavender "
            u"lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgray "
            u"lightgreen lightpink lightsalmon lightseagreen lightskyblue lightslategray lightsteelblue "
            u"lightyellow lime limegreen linen magenta maroon mediumaquamarine mediumblue mediumorchid "
            u"mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise mediumvioletred "
            u"midnightblue mintcream mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered "
            u"orchid palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum "
            u"powderblue purple rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown seagreen "
            u"seashell sienna silver skyblue slateblue slategray snow springgreen steelblue tan teal thistle "
            u"tomato turquoise violet wheat white whitesmoke yellow yellowgreen");
        Q_ASSERT(names.size() == 141);
        return names;
    }();
    return contains(kNames, word);
}

bool isAmbiguousColorWord(QStringView word) {
    static const WordSet kWords =
        makeSet(u"gold orange tan navy plum olive peru lime snow coral salmon chocolate tomato wheat sienna");
    return contains(kWords, word);
}

bool isEnvNameExclusion(QStringView word) {
    static const WordSet kWords =
        makeSet(u"IMPORTANT TODO NOTE NOTES WARNING FIXME HACK XXX TBD WIP FYI PS NB RE ASAP ERROR INFO DEBUG");
    return contains(kWords, word);
}

bool isTicketPrefixExclusion(QStringView prefix) {
    static const WordSet kPrefixes = makeSet(
        u"UTF ISO RFC COVID SARS IPV SHA MD WIN ES ECMA ISBN EAN UPC USB SATA PCI DDR CAT RJ ISS GMT UTC ID PO IMG "
        u"MP MPEG JPEG WWII WWI ITU ANSI IEC DIN EN US WD KC AS MW SR MC GPT SOC DSS WCAG CVE RTX GTX");
    return contains(kPrefixes, prefix);
}

bool isNumberGuardTag(QStringView tag) {
    static const WordSet kTags = makeSet(u"date version uuid mac hash ip url email path ssn iban vin routing wallet");
    return contains(kTags, tag);
}

} // namespace tesra::tagging
