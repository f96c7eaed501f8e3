#include "data/tagging/heuristic_tags.h"

#include "data/tagging/detector_gates.h"
#include "data/tagging/detector_patterns.h"
#include "data/tagging/detector_validators.h"
#include "data/tagging/detector_word_sets.h"
#include "data/tagging/html_element_scan.h"
#include "data/tagging/linear_scans.h"
#include "data/tagging/site_terms.h"
#include "models/white_space.h"
#include "util/threads/global_pool.h"

#include <QThreadPool>

#include <algorithm>
#include <initializer_list>

namespace tesra::tagging {
namespace {

namespace p = patterns;
constexpr auto kAnyCase = Qt::CaseInsensitive;

// The result list: appending keeps the first position of a name.
class OrderedNames {
public:
    void add(QStringView name) {
        if (!contains(name)) m_names.append(name.toString());
    }
    void add(std::initializer_list<QStringView> names) {
        for (const QStringView name : names)
            add(name);
    }
    [[nodiscard]] bool contains(QStringView name) const { return m_names.contains(name); }
    [[nodiscard]] bool isEmpty() const { return m_names.isEmpty(); }
    [[nodiscard]] const QStringList& names() const { return m_names; }
    [[nodiscard]] QStringList take() { return std::move(m_names); }

private:
    QStringList m_names;
};

// Visits the matches in text order (as a global exec loop would) until `accept` takes one.
template <typename Accept>
bool anyMatch(const EcmaRegex& re, QStringView text, Accept accept) {
    qsizetype from = 0;
    while (from <= text.size()) {
        const auto match = re.match(text, from);
        if (!match) return false;
        if (accept(*match)) return true;
        from = match->end > match->start ? match->end : match->end + 1;
    }
    return false;
}

// Pieces the text splits into at runs of white space; the text is already trimmed.
int wordCount(QStringView text) {
    int pieces = 1;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (models::isWhiteSpace(text[i]) && !models::isWhiteSpace(text[i - 1])) ++pieces;
    return pieces;
}

bool holdsPhoneSeparator(QStringView value) {
    return std::any_of(value.begin(), value.end(), [](QChar c) {
        return models::isWhiteSpace(c) || c == u'(' || c == u')' || c == u'.' || c == u'+' || c == u'-';
    });
}

// Each vendor's form is tried only where its own prefix occurs.
bool holdsVendorToken(QStringView text, const DetectorGates& gates) {
    return (gates.holdsAny({u"ghp_", u"gho_", u"ghu_", u"ghs_", u"ghr_"}) && p::githubToken().test(text)) ||
           (gates.holdsAny({u"github_pat_"}) && p::githubPat().test(text)) ||
           (gates.holdsAny({u"xox"}) && p::slackToken().test(text)) ||
           (gates.holdsAny({u"AIza"}) && p::googleApiKey().test(text)) ||
           (gates.holdsAny({u"glpat-"}) && p::gitlabToken().test(text)) ||
           (gates.holdsAny({u"npm_"}) && p::npmToken().test(text)) ||
           (gates.holdsAny({u"sk-proj-", u"sk-svcacct-", u"sk-admin-"}) && p::openAiKey().test(text)) ||
           (gates.holdsAny({u"T3BlbkFJ"}) && gates.holdsAny({u"sk-"}) && hasLegacyOpenAiKey(text)) ||
           (gates.holdsAny({u"sk-ant-"}) && p::anthropicKey().test(text));
}

bool holdsSecretToken(QStringView text, const DetectorGates& gates) {
    if (gates.holdsAny({u"AKIA"}) && p::awsKey().test(text)) return true;
    if (gates.holdsAny({u"k_"}) && p::skKey().test(text)) return true;
    if (holdsVendorToken(text, gates)) return true;
    // Every PEM private-key label ("PRIVATE KEY", "RSA PRIVATE KEY", "ENCRYPTED PRIVATE KEY", ...) ends in
    // the same two words.
    return text.contains(u"-----BEGIN") && text.contains(u"PRIVATE KEY");
}

// Steps that look at the whole value of a one-line text.
void addValueTags(QStringView value, OrderedNames& tags) {
    if (p::url().test(value) || isBareDomainValue(value)) tags.add(u"url");
    if (p::email().test(value)) tags.add(u"email");
    if (p::ipv4().test(value)) tags.add(u"ip");
    if (p::color().test(value)) tags.add(u"color");
    if (p::uuidRe().test(value)) tags.add(u"uuid");
    if (p::isoDate().test(value))
        tags.add(u"date");
    else if (p::version().test(value))
        tags.add(u"version");
    // A web address is never also a path.
    if (!tags.contains(u"url") && (p::winPath().test(value) || p::unixPath().test(value) || p::relPath().test(value)))
        tags.add(u"path");
    if (p::mac().test(value)) tags.add(u"mac");
    if (p::hashHex().test(value)) tags.add(u"hash");
    if (p::geo().test(value)) tags.add(u"geo");
    if (p::card().test(value) && luhnOk(value)) tags.add(u"card");
    if (p::iban().test(value) && ibanOk(value)) tags.add({u"iban", u"bank"});
    if (p::vin().test(value) && vinOk(value)) tags.add({u"vin", u"vehicle"});
    if (p::postUk().test(value) || p::postCa().test(value)) tags.add(u"postcode");
    const QString lower = value.toString().toLower();
    if (isCssColorName(lower) && !isAmbiguousColorWord(lower)) tags.add(u"color");
    if (value.size() % 4 == 0 && p::base64().test(value) && p::nonHex().test(value)) tags.add(u"base64");
    if (p::ssn().test(value)) tags.add({u"ssn", u"secret"});
    if (tags.isEmpty() && p::phone().test(value) && !p::dottedQuad().test(value)) {
        const int digits = digitCount(value);
        if (digits >= 7 && digits <= 13 && (holdsPhoneSeparator(value) || digits <= 11)) tags.add(u"phone");
    }
}

void addContentTags(QStringView text, const DetectorGates& gates, OrderedNames& tags) {
    if (gates.holdsAny({u"eyJ"}) && (p::jwt().test(text) || hasJwtInProse(text))) tags.add({u"jwt", u"secret"});
    if (holdsSecretToken(text, gates)) tags.add(u"secret");
    if (looksJson(text)) tags.add(u"json");
    if ((gates.holdsAny({u"#", u"```"}) && p::mdHeadingOrFence().test(text)) ||
        (gates.holdsAny({u"]("}) && hasMarkdownLink(text)))
        tags.add(u"markdown");
    if (p::codeHint().test(text)) tags.add(u"code");
    if (gates.holdsAny({u"["}) && p::todo().test(text)) tags.add(u"todo");
    if (gates.sql() && p::sql().test(text)) tags.add(u"sql");
    if (gates.holdsAny({u"<"}) && p::xml().test(text)) tags.add(u"xml");
    if (hasHtmlElement(text)) tags.add(u"html");
    if (gates.stack() && p::stack().test(text)) tags.add(u"error");
    if (gates.command() && p::command().test(text)) tags.add(u"command");
    if ((gates.holdsAny({u"1Z"}) && p::track().test(text)) || (p::trackKw().test(text) && p::trackNum().test(text)))
        tags.add(u"tracking");
    if (gates.holdsAny({u"code", u"your"}, kAnyCase) && p::otpKw().test(text) && p::otpNum().test(text))
        tags.add(u"otp");
    if (gates.holdsAny({u"total", u"amount due"}, kAnyCase) && p::receipt().test(text)) tags.add(u"receipt");
    if (p::address().test(text)) tags.add(u"address");
    const bool graphWords = gates.holdsAny({u"graph", u"flowchart", u"sequenceDiagram", u"classDiagram",
                                            u"stateDiagram", u"erDiagram", u"gantt", u"journey"});
    const bool graphqlWords = gates.holdsAny({u"query", u"mutation", u"subscription"});
    if ((graphWords && p::graph().test(text)) || (graphqlWords && p::graphql().test(text))) tags.add(u"graph");
}

void addShortTextTags(QStringView text, OrderedNames& tags) {
    if (p::currency().test(text)) tags.add(u"currency");
    if (p::percent().test(text)) tags.add(u"percent");
    if (p::duration().test(text)) tags.add(u"duration");
    if (p::time().test(text)) tags.add(u"time");
    if (p::measure().test(text)) tags.add(u"measurement");
    if (p::handle().test(text)) tags.add(u"handle");
    // "#fff" is a colour, not a hashtag.
    if (p::hashtag().test(text) && !tags.contains(u"color")) tags.add(u"hashtag");
}

void addFurtherContentTags(QStringView text, const DetectorGates& gates, OrderedNames& tags) {
    if (p::doi().test(text)) tags.add({u"doi", u"paper"});
    if (gates.holdsAny({u"arxiv"}, kAnyCase) && p::arxiv().test(text)) tags.add({u"arxiv", u"paper"});
    if (gates.holdsAny({u"orcid"}, kAnyCase) && p::orcid().test(text)) tags.add(u"orcid");
    if (gates.holdsAny({u"°"}) && p::dms().test(text)) tags.add(u"geo");
    if (gates.holdsAny({u"+"}) && p::plusCode().test(text)) tags.add({u"location", u"geo"});
    if (gates.holdsAny({u"---"}) && p::mdTable().test(text)) tags.add({u"table", u"markdown"});
    if (p::isbnKw().test(text) && p::isbnNum().test(text)) tags.add({u"isbn", u"book"});
    if (gates.holdsAny({u"SWIFT", u"Swift", u"swift", u"BIC", u"Bic", u"bic"}) && p::swift().test(text))
        tags.add({u"swift", u"bank"});
    if (p::gitKw().test(text) && p::shaHex().test(text)) tags.add(u"commit");
    // A file-and-line reference such as main.rs:12 is not a host and port.
    if (gates.hostPort() && std::ranges::any_of(hostPortHosts(text), [text](const TextSpan& host) {
            return !p::codeFileHost().test(text.sliced(host.start, host.end - host.start).toString().toLower());
        }))
        tags.add(u"port");
    if (gates.hexdump() && p::hexdump().test(text)) tags.add(u"hexdump");
    if (gates.envVar() &&
        anyMatch(p::envVar(), text, [](const RegexMatch& m) { return !isEnvNameExclusion(m.captured(1)); }))
        tags.add(u"env");
    // Backslash paths are not LaTeX.
    if (gates.holdsAny({u"\\", u"$$"}) && p::math().test(text) && !tags.contains(u"path") &&
        !p::winPathInProse().test(text))
        tags.add(u"math");
    // Step 23 is the only one before this that adds "code": it tells whether codeHint matches.
    if (looksTabular(text, tags.contains(u"code"))) tags.add({u"table", u"csv"});
    if (anyMatch(p::ticket(), text, [](const RegexMatch& m) { return !isTicketPrefixExclusion(m.captured(1)); }))
        tags.add(u"ticket");
    if (p::routingKw().test(text) &&
        anyMatch(p::routingNum(), text, [](const RegexMatch& m) { return abaOk(m.text()); }))
        tags.add({u"routing", u"bank"});
    if (p::couponKw().test(text) && p::couponCode().test(text)) tags.add(u"coupon");
    if (p::ethAddr().test(text) || p::btcAddr().test(text)) tags.add({u"wallet", u"crypto"});
    if (gates.holdsAny({u"diff --git ", u"@@ -", u"index "}) && p::diff().test(text)) tags.add({u"diff", u"code"});
}

void addShortTextFinish(QStringView text, OrderedNames& tags) {
    // "background: salmon" is a colour even though "salmon" alone is not.
    if (!tags.contains(u"color") && anyMatch(p::colorAdj(), text, [](const RegexMatch& m) {
            const QString word = m.groups.value(1).has_value() ? *m.groups.value(1) : m.captured(2);
            return isCssColorName(word.toLower());
        }))
        tags.add(u"color");
    const bool guarded =
        std::any_of(tags.names().begin(), tags.names().end(), [](const QString& tag) { return isNumberGuardTag(tag); });
    if (!guarded && hasNumber(text)) tags.add(u"number");
}

// Term groups of the in-prose index words, each added whole and in order.
using Terms = std::initializer_list<QStringView>;
constexpr Terms kLinkTerms = {u"url", u"link", u"website", u"hyperlink", u"web"};
constexpr Terms kBareDomainTerms = {u"url", u"link", u"website", u"web"};
constexpr Terms kEmailTerms = {u"email", u"address", u"contact", u"mail"};
constexpr Terms kIpTerms = {u"ip", u"ipaddress", u"network", u"host"};
constexpr Terms kUuidTerms = {u"uuid", u"guid", u"identifier"};
constexpr Terms kMacTerms = {u"mac", u"macaddress", u"hardware"};
constexpr Terms kCardTerms = {u"card", u"creditcard", u"payment"};
constexpr Terms kPathTerms = {u"path", u"file", u"directory", u"folder", u"filepath"};
constexpr Terms kGeoTerms = {u"geo", u"coordinates", u"location", u"gps"};
constexpr Terms kPhoneTerms = {u"phone", u"telephone", u"number", u"contact"};
constexpr Terms kMoneyTerms = {u"currency", u"money", u"price", u"amount", u"cost"};
constexpr Terms kPercentTerms = {u"percent", u"percentage"};
constexpr Terms kClockTerms = {u"time", u"clock"};
constexpr Terms kDurationTerms = {u"duration"};
constexpr Terms kMeasureTerms = {u"measurement"};

QString withoutBareDomains(const QString& text) {
    QString rest;
    qsizetype copied = 0;
    for (const TextSpan& domain : bareDomainMatches(text)) {
        rest += QStringView(text).sliced(copied, domain.start - copied);
        rest += u' ';
        copied = domain.end;
    }
    rest += QStringView(text).sliced(copied);
    return rest;
}

void addSiteTermsOf(QStringView link, OrderedNames& terms) {
    if (const auto host = hostFromUrl(link))
        for (const QString& term : siteTermsFor(*host))
            terms.add(term);
}

} // namespace

bool isHeuristicTag(QStringView tag) {
    return std::find(kHeuristicTagNames.begin(), kHeuristicTagNames.end(), tag) != kHeuristicTagNames.end();
}

QStringList detectTags(QStringView text) { return detectTags(models::trimWhite(text)); }

QStringList detectTags(const QString& text) {
    const QString full = models::trimWhite(text);
    if (full.isEmpty()) return {};
    OrderedNames tags;
    const bool singleLine = !full.contains(u'\n');
    if (singleLine) addValueTags(unwrap(full), tags);
    const DetectorGates gates(full);
    addContentTags(full, gates, tags);
    const bool isShort = singleLine && full.size() <= 48 && wordCount(full) < 8;
    if (isShort) addShortTextTags(full, tags);
    addFurtherContentTags(full, gates, tags);
    if (isShort) addShortTextFinish(full, tags);
    return tags.take();
}

QStringList inProseSearchTerms(QStringView text) {
    if (text.isEmpty()) return {};
    const Charset has = Charset::of(text);
    OrderedNames terms;

    if ((has.colon || has.dot) && p::urlInProse().test(text)) {
        terms.add(kLinkTerms);
        for (const RegexMatch& link : p::urlInProse().matchAll(text))
            addSiteTermsOf(link.text(), terms);
    }
    if (has.dot) {
        for (const TextSpan& domain : bareDomainMatches(text)) {
            terms.add(kBareDomainTerms);
            addSiteTermsOf(text.sliced(domain.start, domain.end - domain.start), terms);
        }
    }
    if (has.at && p::emailInProse().test(text)) terms.add(kEmailTerms);
    if (has.digit && has.dot && p::ipInProse().test(text)) terms.add(kIpTerms);
    if (has.dash && p::uuidInProse().test(text)) terms.add(kUuidTerms);
    if ((has.colon || has.dash) && p::macInProse().test(text)) terms.add(kMacTerms);
    if (has.digit && anyMatch(p::cardInProse(), text, [](const RegexMatch& m) { return luhnOk(m.text()); }))
        terms.add(kCardTerms);
    if ((has.backslash && p::winPathInProse().test(text)) || (has.slash && p::unixPathInProse().test(text)))
        terms.add(kPathTerms);
    if (has.digit && has.dot && has.comma && p::geoInProse().test(text)) terms.add(kGeoTerms);
    if (has.digit && (has.dash || has.dot) && p::phoneInProse().test(text)) terms.add(kPhoneTerms);
    if (has.digit) {
        if (p::currency().test(text)) terms.add(kMoneyTerms);
        if (p::percent().test(text)) terms.add(kPercentTerms);
        if (p::time().test(text)) terms.add(kClockTerms);
        if (p::duration().test(text)) terms.add(kDurationTerms);
        if (p::measureInProse().test(text)) terms.add(kMeasureTerms);
    }
    // A link or a domain with a path looks like folder/file.ext too; only what is left of the text counts.
    if (has.slash && has.dot && !terms.contains(u"path")) {
        const QString withoutLinks = p::urlInProse().replaceAll(text, u" ");
        if (hasRelativePath(withoutBareDomains(withoutLinks))) terms.add(kPathTerms);
    }
    return terms.take();
}

void warmUpInBackground() {
    QThreadPool::globalInstance()->start([] {
        static constexpr QStringView kTexts[] = {
            u"Meeting on 2024-05-01 at 10:30 with jane@example.com, call +1 415 555 0100, pay $120.50 (15%) "
            u"via https://example.com/pay?id=42 or see ~/docs/notes.md #todo @jane",
            u"def main(args):\n    for item in args:\n        print(item)  # TODO fix\n    return 0\n",
            u"{\"name\": \"tesra\", \"tags\": [\"a\", \"b\"], \"count\": 3}",
            u"# Title\n\n- [ ] item\n- [x] done\n\nSELECT * FROM items WHERE id = 1;",
        };
        for (const QStringView text : kTexts) {
            (void)detectTags(text);
            (void)inProseSearchTerms(text);
        }
        threads::globalPoolJobEnded();
    });
}

} // namespace tesra::tagging
