#include "data/tagging/detector_word_sets.h"

#include <QSet>
#include <QString>

#include <initializer_list>

namespace tesra::tagging {
namespace {

using WordSet = QSet<QString>;

WordSet makeSet(std::initializer_list<const char16_t*> words) {
    WordSet set;
    for (const char16_t* word : words)
        set.insert(QString::fromUtf16(word));
    return set;
}

bool contains(const WordSet& set, QStringView word) { return set.contains(word.toString()); }

} // namespace

bool isCssColorName(QStringView word) {
    static const WordSet kNames = [] {
        WordSet names = makeSet({u"aliceblue",
                                 u"antiquewhite",
                                 u"aqua",
                                 u"aquamarine",
                                 u"azure",
                                 u"beige",
                                 u"bisque",
                                 u"black",
                                 u"blanchedalmond",
                                 u"blue",
                                 u"blueviolet",
                                 u"brown",
                                 u"burlywood",
                                 u"cadetblue",
                                 u"chartreuse",
                                 u"chocolate",
                                 u"coral",
                                 u"cornflowerblue",
                                 u"cornsilk",
                                 u"crimson",
                                 u"cyan",
                                 u"darkblue",
                                 u"darkcyan",
                                 u"darkgoldenrod",
                                 u"darkgray",
                                 u"darkgreen",
                                 u"darkkhaki",
                                 u"darkmagenta",
                                 u"darkolivegreen",
                                 u"darkorange",
                                 u"darkorchid",
                                 u"darkred",
                                 u"darksalmon",
                                 u"darkseagreen",
                                 u"darkslateblue",
                                 u"darkslategray",
                                 u"darkturquoise",
                                 u"darkviolet",
                                 u"deeppink",
                                 u"deepskyblue",
                                 u"dimgray",
                                 u"dodgerblue",
                                 u"firebrick",
                                 u"floralwhite",
                                 u"forestgreen",
                                 u"fuchsia",
                                 u"gainsboro",
                                 u"ghostwhite",
                                 u"gold",
                                 u"goldenrod",
                                 u"gray",
                                 u"green",
                                 u"greenyellow",
                                 u"honeydew",
                                 u"hotpink",
                                 u"indianred",
                                 u"indigo",
                                 u"ivory",
                                 u"khaki",
                                 u"lavender",
                                 u"lavenderblush",
                                 u"lawngreen",
                                 u"lemonchiffon",
                                 u"lightblue",
                                 u"lightcoral",
                                 u"lightcyan",
                                 u"lightgoldenrodyellow",
                                 u"lightgray",
                                 u"lightgreen",
                                 u"lightpink",
                                 u"lightsalmon",
                                 u"lightseagreen",
                                 u"lightskyblue",
                                 u"lightslategray",
                                 u"lightsteelblue",
                                 u"lightyellow",
                                 u"lime",
                                 u"limegreen",
                                 u"linen",
                                 u"magenta",
                                 u"maroon",
                                 u"mediumaquamarine",
                                 u"mediumblue",
                                 u"mediumorchid",
                                 u"mediumpurple",
                                 u"mediumseagreen",
                                 u"mediumslateblue",
                                 u"mediumspringgreen",
                                 u"mediumturquoise",
                                 u"mediumvioletred",
                                 u"midnightblue",
                                 u"mintcream",
                                 u"mistyrose",
                                 u"moccasin",
                                 u"navajowhite",
                                 u"navy",
                                 u"oldlace",
                                 u"olive",
                                 u"olivedrab",
                                 u"orange",
                                 u"orangered",
                                 u"orchid",
                                 u"palegoldenrod",
                                 u"palegreen",
                                 u"paleturquoise",
                                 u"palevioletred",
                                 u"papayawhip",
                                 u"peachpuff",
                                 u"peru",
                                 u"pink",
                                 u"plum",
                                 u"powderblue",
                                 u"purple",
                                 u"rebeccapurple",
                                 u"red",
                                 u"rosybrown",
                                 u"royalblue",
                                 u"saddlebrown",
                                 u"salmon",
                                 u"sandybrown",
                                 u"seagreen",
                                 u"seashell",
                                 u"sienna",
                                 u"silver",
                                 u"skyblue",
                                 u"slateblue",
                                 u"slategray",
                                 u"snow",
                                 u"springgreen",
                                 u"steelblue",
                                 u"tan",
                                 u"teal",
                                 u"thistle",
                                 u"tomato",
                                 u"turquoise",
                                 u"violet",
                                 u"wheat",
                                 u"white",
                                 u"whitesmoke",
                                 u"yellow",
                                 u"yellowgreen"});
        Q_ASSERT(names.size() == 141);
        return names;
    }();
    return contains(kNames, word);
}

bool isAmbiguousColorWord(QStringView word) {
    static const WordSet kWords = makeSet({u"gold", u"orange", u"tan", u"navy", u"plum", u"olive", u"peru", u"lime",
                                           u"snow", u"coral", u"salmon", u"chocolate", u"tomato", u"wheat", u"sienna"});
    return contains(kWords, word);
}

bool isEnvNameExclusion(QStringView word) {
    static const WordSet kWords =
        makeSet({u"IMPORTANT", u"TODO", u"NOTE", u"NOTES", u"WARNING", u"FIXME", u"HACK", u"XXX", u"TBD", u"WIP",
                 u"FYI", u"PS", u"NB", u"RE", u"ASAP", u"ERROR", u"INFO", u"DEBUG"});
    return contains(kWords, word);
}

bool isTicketPrefixExclusion(QStringView prefix) {
    static const WordSet kPrefixes =
        makeSet({u"UTF",  u"ISO",  u"RFC",  u"COVID", u"SARS", u"IPV",  u"SHA",  u"MD",   u"WIN",  u"ES",
                 u"ECMA", u"ISBN", u"EAN",  u"UPC",   u"USB",  u"SATA", u"PCI",  u"DDR",  u"CAT",  u"RJ",
                 u"ISS",  u"GMT",  u"UTC",  u"ID",    u"PO",   u"IMG",  u"MP",   u"MPEG", u"JPEG", u"WWII",
                 u"WWI",  u"ITU",  u"ANSI", u"IEC",   u"DIN",  u"EN",   u"US",   u"WD",   u"KC",   u"AS",
                 u"MW",   u"SR",   u"MC",   u"GPT",   u"SOC",  u"DSS",  u"WCAG", u"CVE",  u"RTX",  u"GTX"});
    return contains(kPrefixes, prefix);
}

bool isNumberGuardTag(QStringView tag) {
    static const WordSet kTags = makeSet({u"date", u"version", u"uuid", u"mac", u"hash", u"ip", u"url", u"email",
                                          u"path", u"ssn", u"iban", u"vin", u"routing", u"wallet"});
    return contains(kTags, tag);
}

} // namespace tesra::tagging
