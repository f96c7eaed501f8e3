#include "data/tagging/detector_patterns.h"

#include <QString>

namespace tesra::tagging::patterns {
namespace {

constexpr EcmaRegex::Flags kPlain = EcmaRegex::Flag::None;
constexpr EcmaRegex::Flags kIgnoreCase = EcmaRegex::Flag::IgnoreCase;
constexpr EcmaRegex::Flags kMultiLine = EcmaRegex::Flag::MultiLine;

// ECMAScript white space without the line terminators.
constexpr QStringView kLineSpace = u"[\\t\\u000b\\u000c \\u00a0\\u1680\\u2000-\\u200a\\u202f\\u205f\\u3000\\ufeff]";

// "(^|\n)\s*X" in multi-line mode rescans a run of blank lines from every line break in it, which is
// quadratic on a paste of many empty lines. A match of it needs a white-space run before X that starts the
// text or holds a line terminator, and multi-line "^" just after the last terminator of that run sees the
// same match with only same-line space in between, so "^[space]*X" matches exactly the same texts.
QString atLineStart(QStringView rest) {
    return QStringLiteral("^") + kLineSpace.toString() + QStringLiteral("*") + rest.toString();
}

} // namespace

// The table: one row per pattern, its accessor's name, source and flags. Each row defines the accessor the
// header declares, with the pattern compiled on first use into a function-local static.
#define PATTERN(name, source, flags)                                                                                   \
    const EcmaRegex& name() {                                                                                          \
        static const EcmaRegex re(source, flags);                                                                      \
        return re;                                                                                                     \
    }

// ---- Whole-value tests ----------------------------------------------------------------------------------------------

PATTERN(url, uR"(^[a-z][a-z0-9+.-]*://\S+$)", kIgnoreCase)
PATTERN(email, uR"(^[\w.+-]+@[\w-]+(\.[\w-]+)+$)", kPlain)
PATTERN(ipv4, uR"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$)", kPlain)
PATTERN(color, uR"(^#([0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$)", kPlain)
PATTERN(uuidRe, uR"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)", kPlain)
PATTERN(isoDate, uR"(^\d{4}-\d{2}-\d{2}([ T]\d{2}:\d{2}(:\d{2})?(\.\d+)?(Z|[+-]\d{2}:?\d{2})?)?$)", kPlain)
PATTERN(version, uR"(^v?\d+\.\d+(\.\d+)?([-+][0-9A-Za-z.]+)?$)", kPlain)
PATTERN(winPath, uR"(^([a-zA-Z]:\\|\\\\)[^\n]+$)", kPlain)
PATTERN(unixPath, uR"(^(/|~/|\./)[^\n ]+$)", kPlain)
PATTERN(relPath, uR"(^[\w.-]+(/[\w.-]+)+\.[A-Za-z0-9]{1,8}$)", kPlain)
PATTERN(mac, uR"(^([0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}$)", kPlain)
PATTERN(hashHex, uR"(^([0-9a-f]{32}|[0-9a-f]{40}|[0-9a-f]{64})$)", kPlain)
PATTERN(geo, uR"(^[-+]?\d{1,2}\.\d+,\s?[-+]?\d{1,3}\.\d+$)", kPlain)
PATTERN(card, uR"(^\d{4}[ -]?\d{4}[ -]?\d{4}[ -]?\d{4}$)", kPlain)
PATTERN(iban, uR"(^[A-Z]{2}\d{2}[A-Z0-9 ]{11,32}$)", kPlain)
PATTERN(vin, uR"(^[A-HJ-NPR-Za-hj-npr-z0-9]{17}$)", kPlain)
PATTERN(postUk, uR"(^[A-Za-z]{1,2}\d[A-Za-z\d]?\s?\d[A-Za-z]{2}$)", kPlain)
PATTERN(postCa, uR"(^[A-CEGHJ-NPR-TVXYa-ceghj-npr-tvxy]\d[A-Za-z]\s?\d[A-Za-z]\d$)", kPlain)
PATTERN(base64, uR"(^[A-Za-z0-9+/]{64,}={0,2}$)", kPlain)
PATTERN(nonHex, uR"([G-Zg-z+/=])", kPlain)
PATTERN(ssn, uR"(^(?!000|666|9\d\d)\d{3}-(?!00)\d{2}-(?!0000)\d{4}$)", kPlain)
PATTERN(phone, uR"(^\+?[\d(][\d\s().-]{6,}$)", kPlain)
PATTERN(dottedQuad, uR"(^(\d{1,3}\.){3}\d{1,3}$)", kPlain)

// ---- Content tests --------------------------------------------------------------------------------------------------

PATTERN(jwt, uR"(^eyJ[\w-]+\.[\w-]+\.[\w-]*$)", kPlain)
// An AWS long-term access key id.
PATTERN(awsKey, uR"(\bAKIA[0-9A-Z]{16}\b)", kPlain)
// Stripe secret, publishable and restricted keys.
PATTERN(skKey, uR"(\b(?:sk|pk|rk)_(?:(?:live|test|prod)_)?[A-Za-z0-9]{16,}\b)", kPlain)
// Vendor tokens, one pattern per form so that each is tried only where its own prefix occurs and a slow
// search for one form never hides another. The older OpenAI keys (a Base64 marker inside) are found by
// hasLegacyOpenAiKey.
// GitHub classic tokens: personal, OAuth, user-to-server, server-to-server and refresh.
PATTERN(githubToken, uR"(\bgh[pousr]_[A-Za-z0-9]{20,}\b)", kPlain)
// GitHub fine-grained personal access tokens.
PATTERN(githubPat, uR"(\bgithub_pat_[A-Za-z0-9_]{20,}\b)", kPlain)
PATTERN(slackToken, uR"(\bxox[abprs]-[A-Za-z0-9-]{10,}\b)", kPlain)
PATTERN(googleApiKey, uR"(\bAIza[0-9A-Za-z_-]{35}\b)", kPlain)
// GitLab personal access tokens.
PATTERN(gitlabToken, uR"(\bglpat-[\w-]{20,}\b)", kPlain)
PATTERN(npmToken, uR"(\bnpm_[A-Za-z0-9]{36}\b)", kPlain)
// OpenAI project, service-account and admin keys.
PATTERN(openAiKey, uR"(\bsk-(?:proj|svcacct|admin)-[A-Za-z0-9_-]{40,})", kPlain)
PATTERN(anthropicKey, uR"(\bsk-ant-[A-Za-z0-9_-]{20,})", kPlain)
// Headings and code fences; links are found by hasMarkdownLink.
PATTERN(mdHeadingOrFence, uR"((^|\n)#{1,6}\s|```)", kMultiLine)
PATTERN(codeHint,
        atLineStart(uR"((import |from |def |class |function |public |private |const |let |var |#include|)"
                    uR"(package |func |fn |return |</?[a-z][\w-]*>)|=>|;)") +
            kLineSpace.toString() + QStringLiteral("*$"),
        kMultiLine)
PATTERN(todo, atLineStart(uR"([-*]\s\[[ xX]\]\s)"), kMultiLine)
// After "from" and a name, a clause keyword may stand up to 160 characters past any end of the name, so
// written directly ("[\w."`]+[\s\S]{0,160}?") every shorter end of a long name is tried with 160 gaps.
// The keyword can only begin inside the name just after a ".", quote or backtick (a word boundary), or at
// most 160 characters past the name's whole length, which is read once (a lookahead holds no choices).
PATTERN(sql,
        uR"re(\b(insert\s+into|delete\s+from|create\s+(table|index|database)|alter\s+table|)re"
        uR"re(drop\s+(table|index|database))\b|\bselect\s+\*\s+from\b|^\s*select\b[\s\S]{1,400}?\bfrom\s+[\w."`(]|)re"
        uR"re(\bselect\b[\s\S]{1,160}?\bfrom\s+(?:(?:\w*[."`])+?|(?=(?<name>[\w."`]+))\k<name>[\s\S]{0,160}?))re"
        uR"re((\bwhere\b|\bjoin\b|\border\s+by\b|\bgroup\s+by\b|\blimit\b|;)|)re"
        uR"re(\bupdate\s+[\w."`]+\s+set\s+[\w"`]+\s*=)re",
        kIgnoreCase)
PATTERN(xml, uR"(^\s*<\?xml|<\w+:\w+[ >])", kPlain)
PATTERN(stack,
        atLineStart(uR"((Traceback \(most recent call last\)|at [\w.$]+\([\w.]+:\d+\)|)"
                    uR"(File ".+", line \d+|[\w.]+(Error|Exception):))"),
        kMultiLine)
PATTERN(command,
        atLineStart(uR"((\$\s+([^\d\s]|\d\w*\s+\S)|sudo\s+\S|)"
                    uR"((git|npm|pnpm|yarn|docker|kubectl|brew|apt|pip|curl|ssh|cargo)\s+\w))"),
        kMultiLine)
PATTERN(track, uR"(\b1Z[0-9A-Z]{16}\b)", kPlain)
PATTERN(trackKw, uR"((tracking|fedex|usps|dhl))", kIgnoreCase)
PATTERN(trackNum, uR"(\b\d{12,22}\b)", kPlain)
PATTERN(otpKw, uR"((verification|one[- ]?time|security|login|auth)\s+code|code\s+is\s+\d{4,8}|\b\d{4,8}\b\s+is\s+your)",
        kIgnoreCase)
PATTERN(otpNum, uR"(\b\d{4,8}\b)", kPlain)
// "\s*:?\s*" would split one long run of spaces between its two stars in every possible way;
// "\s*(?::\s*)?" accepts the same texts.
PATTERN(receipt, uR"((total|subtotal|amount due|grand total)\s*(?::\s*)?[\$€£]\s?\d[\d,]*\.\d{2})", kIgnoreCase)
PATTERN(address,
        uR"(\d{1,6}\s+([A-Z][a-z]+\s){1,3}(St|Street|Ave|Avenue|Blvd|Rd|Road|Dr|Drive|)"
        uR"(Ln|Lane|Ct|Way|Pl|Place)\b[\s\S]{0,80}?,\s*[A-Z]{2}\s+\d{5}(-\d{4})?)",
        kPlain)
// The DOT form's "\s+[\w"]*\s*" is written "\s+(?:[\w"]+\s*)?" for the same reason as in receipt().
PATTERN(graph,
        atLineStart(uR"((graph\s+(TB|TD|BT|RL|LR)\b|flowchart\s+(TB|TD|BT|RL|LR)\b|)"
                    uR"(sequenceDiagram\b|classDiagram\b|stateDiagram(-v2)?\b|erDiagram\b|)"
                    uR"(gantt\b|journey\b|(strict\s+)?(di)?graph\s+(?:[\w"]+\s*)?\{))"),
        kMultiLine)
PATTERN(graphql, atLineStart(uR"((query|mutation|subscription)\s+(\w+\s*)?[({])"), kMultiLine)

// ---- Short-text tests -----------------------------------------------------------------------------------------------

// An amount before a currency word: "\b\d[\d,]*(\.\d+)?\s?(USD|...)\b" and the same with "zł". Written so,
// a run such as "1,1,1,..." is rescanned from each of its digits. Nothing after the digits can begin with a
// digit or comma, so only the end of the whole run can meet the currency word, and its earliest start
// reaches that end as well as any later one: the run is entered once, from its first character, when one of
// its digits starts at a word boundary.
PATTERN(currency,
        uR"([$€£¥₹₩₽฿₺₪₴₦₨﷼]\s?\d[\d,]*(\.\d+)?|\bR\$\s?\d[\d,]*(\.\d+)?|)"
        uR"((?<![\d,])(?=(?<!\w)\d|[\d,]*?,\d)[\d,]*(\.\d+)?\s?(?:(USD|EUR|GBP|JPY|CAD|AUD|CHF|CNY|INR|KRW|BRL|)"
        uR"(RUB|MXN|SEK|NOK|DKK|PLN|ZAR|SGD|HKD|NZD|TRY|dollars?|euros?|pounds?|kr|Rs)\b|zł)|)"
        uR"(\b(USD|EUR|GBP|JPY|CAD|AUD|CHF|CNY|INR|KRW|BRL|RUB|MXN)\s?\d[\d,]*(\.\d+)?)",
        kPlain)
PATTERN(percent, uR"(\b\d{1,3}(\.\d+)?\s?%|\b\d+(\.\d+)?\s?percent\b)", kIgnoreCase)
PATTERN(duration, uR"(\b\d+(\.\d+)?\s?(sec(?:ond)?s?|min(?:ute)?s?|h(?:ou)?rs?|days?|weeks?|months?|years?|yrs?)\b)",
        kIgnoreCase)
PATTERN(time, uR"(\b([01]?\d|2[0-3]):[0-5]\d(:[0-5]\d)?\s?([AaPp][Mm])?\b|\b\d{1,2}\s?[AaPp][Mm]\b)", kPlain)
PATTERN(measure,
        uR"(\b\d+(\.\d+)?\s?(mm|cm|km|kg|mg|ml|kb|mb|gb|tb|hz|khz|mhz|ghz|px|pt|kph|mph|)"
        uR"(fps|m|g|l|in|ft|yd|mi|lb|lbs|oz)\b|\b\d+(\.\d+)?\s?°[CF]?)",
        kIgnoreCase)
PATTERN(handle, uR"((^|\s)@[A-Za-z0-9_]{2,}\b)", kPlain)
PATTERN(hashtag, uR"((^|\s)#[A-Za-z][A-Za-z0-9_]+\b)", kPlain)
PATTERN(colorAdj,
        uR"(\b(?:colou?rs?|background|foreground|shade|hue|swatch|palette|hex|rgba?|paint|fill|stroke|theme)\b)"
        uR"([\s:=(-]+([a-z]{3,20})\b|\b([a-z]{3,20})[\s:=)-]+)"
        uR"((?:colou?rs?|background|foreground|shade|hue|swatch|palette|hex|rgba?|paint|fill|stroke|theme)\b)",
        kIgnoreCase)

// ---- Further content tests ------------------------------------------------------------------------------------------

PATTERN(doi, uR"(\b10\.\d{4,9}/[-._;()/:A-Za-z0-9]+)", kPlain)
PATTERN(arxiv, uR"(\barxiv[:\s/]\s*(?:\d{4}\.\d{4,5}(?:v\d+)?|[a-z-]+(?:\.[A-Z]{2})?/\d{7}))", kIgnoreCase)
// "orcid.org/" or colons and spaces, then the identifier. "[:\s]+\s*" is written "[:\s]+": the same texts
// without the quadratic split of a long space run.
PATTERN(orcid, uR"(\borcid(?:\.org/\s*|[:\s]+)\d{4}-\d{4}-\d{4}-\d{3}[\dX]\b)", kIgnoreCase)
PATTERN(dms, uR"(\d{1,3}\s?°\s?\d{1,2}\s?['′]\s?(?:\d{1,2}(?:\.\d+)?\s?["″])?\s?[NSEWnsew]\b)", kPlain)
PATTERN(plusCode,
        uR"(\b(?=[23456789CFGHJMPQRVWX]*[CFGHJMPQRVWX])[23456789CFGHJMPQRVWX]{4,8}\+[23456789CFGHJMPQRVWX]{2,3}\b)",
        kPlain)
// "[ \t]*\|?[ \t]*" is written "[ \t]*(?:\|[ \t]*)?" (the same texts, no quadratic split of a space run).
PATTERN(mdTable, uR"((^|\n)[ \t]*(?:\|[ \t]*)?:?-{3,}:?[ \t]*\|[ \t]*:?-{3,}:?)", kPlain)
PATTERN(isbnKw, uR"(\bISBN(?:[-\s]?1[03])?\b)", kIgnoreCase)
PATTERN(isbnNum, uR"(\b(?:97[89][-\s]?)?(?:\d[-\s]?){9}[\dxX]\b)", kPlain)
PATTERN(swift,
        uR"((?:SWIFT|Swift|swift|BIC|Bic|bic)(?:\s+[Cc]ode)?\s*:\s*)"
        uR"(([A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?)\b|)"
        uR"((?:SWIFT|Swift|swift|BIC|Bic|bic)\s+[Cc]ode\s+([A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?)\b)",
        kPlain)
PATTERN(gitKw, uR"(\b(commit|sha\d*|revision|cherry-pick|rebase|git\s+\w+)\b)", kIgnoreCase)
PATTERN(shaHex, uR"(\b(?=[0-9a-f]*[a-f])(?=[0-9a-f]*\d)[0-9a-f]{7,40}\b)", kPlain)
PATTERN(hostPort,
        uR"(\b(localhost|(?:\d{1,3}\.){3}\d{1,3}|[a-z0-9-]+(?:\.[a-z0-9-]+)+):)"
        uR"((?:6553[0-5]|655[0-2]\d|65[0-4]\d\d|6[0-4]\d{3}|[1-9]\d{0,3})\b)",
        kIgnoreCase)
PATTERN(codeFileHost,
        uR"(\.(rs|py|ts|tsx|js|jsx|mjs|go|dart|cs|java|kt|kts|cpp|cc|c|h|hpp|rb|php|swift|)"
        uR"(scala|sh|ps1|vue|svelte|sql|yml|yaml|toml|json|xml|html|css|md|log|txt|csv|lock|)"
        uR"(conf|cfg|ini|ex|exs|erl|lua|jl|zig|tf)$)",
        kPlain)
PATTERN(hexdump, uR"((^|\n)[0-9a-fA-F]{6,8}[:\s]\s+(?:[0-9a-fA-F]{2}\s){4,})", kPlain)
PATTERN(envVar, uR"((?:^|\n)[ \t]*(?:export\s+)?([A-Z][A-Z0-9_]{2,})=\S)", kPlain)
PATTERN(math,
        uR"(\\(?:frac|sqrt|sum|int|prod|lim|alpha|beta|gamma|delta|theta|lambda|sigma|pi|)"
        uR"(infty|partial|nabla|cdot|times|leq|geq|neq|approx|begin|end)\b|)"
        uR"(\\\[|\\\]|\\\(|\\\)|\$\$[^$]+\$\$)",
        kPlain)
PATTERN(winPathInProse, uR"((?<![\w])(?:[a-zA-Z]:\\|\\\\)[^\s"<>|]+)", kPlain)
PATTERN(ticket, uR"(\b([A-Z]{2,10})-(\d{2,})\b)", kPlain)
PATTERN(routingKw, uR"(\b(routing|aba|rtn)\b)", kIgnoreCase)
PATTERN(routingNum, uR"(\b\d{9}\b)", kPlain)
PATTERN(couponKw, uR"(\b(coupon|promo(?:\s?code)?|voucher|discount|use\s+code)\b)", kIgnoreCase)
PATTERN(couponCode, uR"(\b(?=[A-Z0-9]*[A-Z])(?=[A-Z0-9]*\d)[A-Z0-9]{4,15}\b)", kPlain)
PATTERN(ethAddr, uR"(\b0x[a-fA-F0-9]{40}\b)", kPlain)
PATTERN(btcAddr, uR"(\bbc1[a-z0-9]{25,62}\b)", kPlain)
PATTERN(diff, uR"((^|\n)(diff --git |@@ -\d+(,\d+)? \+\d+(,\d+)? @@|index [0-9a-f]{7,}\.\.))", kPlain)

// ---- In-prose index terms -------------------------------------------------------------------------------------------

PATTERN(urlInProse, uR"((https?://|www\.)\S+)", kIgnoreCase)
// "[\w.+-]+@[\w-]+\.[\w.-]+" entered only at the start of a run of name characters: from any later start
// the run reaches the same "@", so the answer is the same, and a long run before no address is read once.
PATTERN(emailInProse, uR"((?<![\w.+-])[\w.+-]+@[\w-]+\.[\w.-]+)", kPlain)
PATTERN(ipInProse, uR"((?<![\w.])(?:(?:25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(?:25[0-5]|2[0-4]\d|1?\d?\d)(?![\w.]))", kPlain)
PATTERN(uuidInProse,
        uR"((?<![0-9a-fA-F-])[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-)"
        uR"([0-9a-fA-F]{12}(?![0-9a-fA-F-]))",
        kPlain)
PATTERN(macInProse, uR"((?<![0-9A-Fa-f:-])(?:[0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}(?![0-9A-Fa-f:-]))", kPlain)
PATTERN(cardInProse, uR"((?<!\d)\d{4}[ -]?\d{4}[ -]?\d{4}[ -]?\d{4}(?!\d))", kPlain)
PATTERN(unixPathInProse, uR"((?<![\w:/~.])[~.]?(?:/[\w.-]+){2,}/?(?![\w]))", kPlain)
PATTERN(geoInProse, uR"((?<![\d.])[-+]?\d{1,2}\.\d{4,},\s?[-+]?\d{1,3}\.\d{4,}(?![\d.]))", kPlain)
PATTERN(phoneInProse, uR"((?<![\w.])(?:\+\d{1,3}[ .-]?)?\(?\d{3}\)?[ .-]\d{3}[.-]\d{4}(?!\d))", kPlain)
// Unlike measure(), the one-letter units and "in" must touch the number, so "5 in the box" is no measure.
PATTERN(measureInProse,
        uR"(\b\d+(\.\d+)?\s?(mm|cm|km|kg|mg|ml|kb|mb|gb|tb|hz|khz|mhz|ghz|px|pt|kph|mph|)"
        uR"(fps|ft|yd|mi|lb|lbs|oz)\b|\b\d+(\.\d+)?(in|m|g|l)\b|\b\d+(\.\d+)?\s?°[CF]?)",
        kIgnoreCase)

// ---- Validators -----------------------------------------------------------------------------------------------------

PATTERN(bareDomainValue,
        uR"(^(?:www\.)?(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+)"
        uR"((?:com|org|net|io|co|dev|app|ai|edu|gov|info|xyz|uk|ca|de|fr|jp|au|nl|eu|at|in|ch|fm|me|tv|to|ly|)"
        uR"(gg|be|us|se|no|it|es|pl|br|sh|st|is|cc|ee)(?:/\S*)?$)",
        kIgnoreCase)

#undef PATTERN

} // namespace tesra::tagging::patterns
