/*
 * Turns one static table of tags and their search synonyms into the lookups used to widen a search
 * word and to tell which tag a word means. A single pass over the table, run at the first call,
 * fills the row list, the tag index, the set of words listed more than once, the expansion map and
 * the intent map. These live together in one shared object that is only read afterwards, and the
 * public functions are thin lookups into it. A word listed more than once is still shown among its
 * tag's synonyms but neither expands nor names a tag, unless it is itself a tag.
 */
#include "data/tagging/tag_synonyms.h"

#include <QSet>

#include <utility>

namespace tesra::tagging {
namespace {

struct RawRow {
    const char16_t* tag;
    // The first word carries extra weight: the row's other unambiguous words expand to it. A
    // doubled space would yield an empty synonym, and a list wrapped over several literals needs a
    // space before each break or two words fuse.
    const char16_t* synonyms; // separated by single spaces, in order
};

// Adding a word here can change another row. Once a word stands in two rows it becomes ambiguous
// and loses its expansion and, unless it is a tag, its intent: "gps" is under both geo and
// location, so it leads to neither. Words must be lower-case, because tagIntentOf lower-cases its
// input before the exact lookup. Common misspellings are ordinary synonyms, so "fone" finds phone.
constexpr RawRow kRawRows[] = {
    {u"number", u"numeric digits num figure integer decimal count quantity nunber nubmer"},
    {u"url", u"link website hyperlink web uri href webpage permalink weblink shortlink www wesbite hyperlnk"},
    {u"email", u"address contact mail e-mail inbox sender recipient gmail outlook cc bcc emial emai e-mial"},
    {u"phone", u"telephone mobile cell contact tel cellphone landline callback dial phne fone phon"},
    {u"ip", u"network ipv4 ipaddress ipv6 host hostname subnet gateway localhost ipadress"},
    {u"color", u"colour hex swatch rgb rgba hsl hexcode tint shade palette hue collor colur coler"},
    {u"uuid", u"guid identifier uid ulid uniqueid correlationid uudi uiid"},
    {u"date", u"day calendar timestamp deadline due schedule when datestamp isodate dtae adte"},
    {u"time", u"clock hour timestamp oclock moment hourminute tiem itme"},
    {u"duration",
     u"elapsed interval length period timespan timer runtime howlong uptime downtime leadtime span duratoin "
     u"duraton"},
    {u"version", u"semver release build revision rev patch changelog versioning verison vesion versoin"},
    {u"path", u"file directory folder location filepath filename dir pathname fullpath subfolder breadcrumb direcotry "
              u"folfer"},
    {u"mac", u"hardware macaddress macaddr physicaladdress hardwareaddress ethernet nic bssid macadress"},
    {u"hash", u"checksum digest fingerprint md5 sha sha1 sha256 sha512 crc hashsum signature hsah cheksum"},
    {u"geo", u"coordinates location latitude longitude gps coords lat long lng waypoint geolocation geotag "
             u"cordinates coordinats lattitude"},
    {u"card", u"credit creditcard payment debit visa mastercard amex discover ccn pan bankcard cardnumber crdit "
              u"creditcrad"},
    {u"jwt", u"token credential auth bearer jsonwebtoken accesstoken idtoken refreshtoken oauth jtw jwr"},
    {u"secret",
     u"password credential key token apikey passwd pwd pw creds api-key passphrase keypair privatekey sshkey "
     u"accesskey secretkey clientsecret auth passowrd crednetial pasword"},
    {u"ssn", u"social socialsecurity tin taxid"},
    {u"json", u"data object dataformat payload keyvalue dict structured apiresponse jason jsno jsom"},
    {u"markdown", u"md formatted markup readme mdown commonmark richtext markdwon mardown"},
    {u"code", u"source snippet program sourcecode script syntax programming dev codeblock function cdoe coed"},
    {u"todo", u"task checklist checkbox to-do todoitem actionitem action reminder tasklist punchlist backlog todu "
              u"tdoo"},
    {u"sql", u"query database db postgres mysql sqlite dbquery resultset squel seequel sqll"},
    {u"xml", u"markup xhtml rss soap feed xmlfile xlm mxl"},
    {u"html", u"markup webpage htm dom hypertext template htmlfile markuplanguage hmtl htlm hrml"},
    {u"error", u"exception stacktrace traceback crash bug panic fault failure err backtrace coredump errormessage "
               u"warning eror errror erorr"},
    {u"command",
     u"shell terminal cli bash cmd powershell zsh console oneliner commandline script comand commnd commmand"},
    {u"tracking", u"shipment package parcel delivery courier shipping carrier waybill consignment ups fedex usps dhl "
                  u"trackingnumber traking trackign shippment"},
    {u"otp", u"code verification twofactor onetime 2fa mfa totp passcode securitycode authcode pincode pin "
             u"verificationcode onetimepassword opt"},
    {u"receipt", u"money price cost payment purchase invoice bill order transaction checkout expense itemized "
                 u"salesreceipt proofofpurchase reciept recipt receit"},
    {u"address", u"location street mailing postal zip zipcode addr residence shippingaddress homeaddress adress addres "
                 u"adres"},
    {u"graph", u"diagram chart flowchart mermaid graphviz dot erd uml plot visualization networkdiagram "
               u"sequencediagram grpah grahp"},
    {u"currency", u"money price cost amount payment cash fee salary wage income revenue charge spend dollar euro pound "
                  u"usd eur gbp curency curreny currancy"},
    {u"percent", u"percentage rate ratio discount off pct proportion apr markup interestrate precent percnet persent"},
    {u"measurement", u"measure dimension size unit weight length distance height width volume mass metric imperial "
                     u"measurment mesurement meausrement"},
    {u"handle", u"mention username social atsign at-sign screenname alias nickname account twitter instagram handel "
                u"hanlde"},
    {u"hashtag", u"topic social trend trending keyword poundsign category hashtga hastag hashtahg"},
    {u"doi", u"paper academic citation research"},
    {u"arxiv", u"paper preprint academic research"},
    {u"orcid", u"researcher author academic identifier"},
    {u"iban", u"bank account banking payment"},
    {u"location", u"geo coordinates place gps map"},
    {u"table", u"tabular grid spreadsheet rows columns"},
    {u"isbn", u"book publication"},
    {u"book", u"isbn publication reading"},
    {u"vin", u"vehicle car automobile"},
    {u"vehicle", u"car automobile auto"},
    {u"postcode", u"postal zip zipcode address"},
    {u"swift", u"bic bank banking wire"},
    {u"commit", u"revision sha git changeset"},
    {u"port", u"socket host network endpoint"},
    {u"base64", u"encoded blob data"},
    {u"hexdump", u"hex binary dump bytes"},
    {u"env", u"config variable dotenv settings environment"},
    {u"ticket", u"issue jira bug story"},
    {u"issue", u"ticket bug problem"},
    {u"math", u"equation formula latex expression"},
    {u"csv", u"spreadsheet data tabular rows"},
    {u"routing", u"bank aba account banking"},
    {u"coupon", u"promo discount voucher offer"},
    {u"wallet", u"crypto blockchain ethereum bitcoin"},
    {u"crypto", u"wallet cryptocurrency blockchain coin web3"},
    {u"diff", u"patch changes gitdiff"},
    {u"paper", u"research academic publication article preprint"},
    {u"bank", u"banking account finance financial"},
    {u"photo", u"picture image pic snapshot photograph selfie jpeg jpg png img gif animation wallpaper avatar icon "
               u"phto phoot"},
    {u"screenshot", u"capture screen screengrab screencap snip printscreen screencapture screenshto screnshot"},
    {u"qrcode", u"qr barcode scancode upc ean matrixcode qrcdoe"},
    {u"chart", u"graph plot barchart piechart linechart infographic dashboard visualization cahrt chrat"},
    {u"diagram", u"chart flowchart schematic wireframe uml mindmap blueprint illustration diagramm digram diagam"},
    {u"chrome", u"browser web"},
    {u"edge", u"browser web"},
    {u"firefox", u"browser web"},
    {u"brave", u"browser web"},
    {u"opera", u"browser web"},
    {u"vivaldi", u"browser web"},
    {u"arc", u"browser web"},
    {u"safari", u"browser web"},
    {u"vscode", u"editor ide"},
    {u"visualstudio", u"editor ide"},
    {u"intellij", u"editor ide"},
    {u"pycharm", u"editor ide"},
    {u"webstorm", u"editor ide"},
    {u"androidstudio", u"editor ide"},
    {u"terminal", u"shell console commandline"},
    {u"slack", u"chat messaging"},
    {u"discord", u"chat messaging"},
    {u"teams", u"chat meeting"},
    {u"telegram", u"chat messaging"},
    {u"whatsapp", u"chat messaging"},
    {u"word", u"document"},
    {u"excel", u"spreadsheet"},
    {u"powerpoint", u"presentation slides deck"},
    {u"outlook", u"mail"},
    {u"notion", u"notes"},
    {u"obsidian", u"notes"},
    {u"mail", u"email message correspondence inbox"},
    {u"chat", u"conversation message messages dm thread"},
    {u"note", u"notes memo jotting"},
    {u"log", u"logs logfile output trace"},
    {u"people", u"person faces group portrait"},
    {u"meme", u"funny joke humor"},
    {u"scan", u"scanned scanner scanning"},
};

struct Derived {
    QList<TagSynonymRow> rows;
    // Positions in `rows`, not pointers, so they stay right while the list grows and when the
    // struct is moved.
    QHash<QString, qsizetype> rowOfTag;
    QSet<QString> ambiguous;
    // Keyed by synonym, with at most two words to search as well: the row's first synonym, then
    // its tag.
    QHash<QString, QStringList> expansions;
    // Keyed by lower-case tag or unambiguous synonym, giving the one tag the word stands for.
    QHash<QString, QString> intents;
};

Derived derive() {
    Derived d;
    for (const RawRow& raw : kRawRows) {
        // The size is read before the append below, so it is the index the new row is about to
        // get. Swapping the two statements would shift every lookup by one.
        d.rowOfTag.insert(QString::fromUtf16(raw.tag), d.rows.size());
        // Splitting keeps empty parts, so even an empty synonym string gives a list of one element
        // and first() further down is always valid.
        d.rows.append({QString::fromUtf16(raw.tag), QString::fromUtf16(raw.synonyms).split(u' ')});
    }

    // Needs a full pass of its own before anything is derived: "hex" appears under color near the
    // top and again under hexdump far below, and only then is it known to be ambiguous. Repeating
    // a word within one row marks it as well.
    QSet<QString> seen;
    for (const TagSynonymRow& row : std::as_const(d.rows))
        for (const QString& word : row.synonyms)
            if (seen.contains(word))
                d.ambiguous.insert(word);
            else
                seen.insert(word);

    for (const TagSynonymRow& row : std::as_const(d.rows)) {
        // The first synonym may itself be ambiguous and is still offered as an expansion: "money"
        // opens both receipt and currency, yet "invoice" expands to "money" and "receipt".
        const QString& first = row.synonyms.first();
        for (const QString& word : row.synonyms) {
            if (d.ambiguous.contains(word)) continue;
            QStringList also;
            // "mobile" gives "telephone" and "phone", while "telephone", being the first synonym,
            // gives just "phone". The two checks on the tag keep a word from expanding to itself
            // and the list from naming the tag twice.
            if (word != first) also.append(first);
            if (row.tag != word && row.tag != first) also.append(row.tag);
            if (!also.isEmpty()) d.expansions.insert(word, also);
        }
    }

    // Tags go in before any synonym and without regard to ambiguity, so a tag always means itself.
    // "bank" is a synonym in several rows and still resolves to bank.
    for (const TagSynonymRow& row : std::as_const(d.rows))
        d.intents.insert(row.tag, row.tag);
    // The contains check protects the tags entered above: "code" is a synonym of otp, but its
    // intent stays code. Its expansion to "otp" is unaffected.
    for (const TagSynonymRow& row : std::as_const(d.rows))
        for (const QString& word : row.synonyms)
            if (!d.ambiguous.contains(word) && !d.intents.contains(word)) d.intents.insert(word, row.tag);
    return d;
}

// Built once, at first use, from whichever thread gets there first.
const Derived& derived() {
    // Initialization of a local static is thread-safe: a second thread arriving early waits for
    // the first to finish. Nothing changes the object later, so lookups need no lock and
    // references handed out stay valid until static destruction at exit.
    static const Derived kDerived = derive();
    return kDerived;
}

} // namespace

const QList<TagSynonymRow>& TagSynonymTable::rows() const { return derived().rows; }

// Gives the whole row, ambiguous words included, or an empty list for an unknown tag. The match is
// exact and case-sensitive.
QStringList TagSynonymTable::synonymsOf(QStringView tag) const {
    const Derived& d = derived();
    const auto row = d.rowOfTag.constFind(tag.toString());
    return row == d.rowOfTag.constEnd() ? QStringList() : d.rows.at(*row).synonyms;
}

// Unlike tagIntentOf, this neither lower-cases the term nor strips a plural, so "Mobile" gives an
// empty list where "mobile" gives two words.
QStringList SynonymExpansions::value(QStringView term) const { return derived().expansions.value(term.toString()); }

bool SynonymExpansions::contains(QStringView term) const { return derived().expansions.contains(term.toString()); }

const QHash<QString, QStringList>& SynonymExpansions::map() const { return derived().expansions; }

const QHash<QString, QString>& tagIntents() { return derived().intents; }

// Resolves a typed word in any letter case to its tag, or to nothing when the word is unknown or
// ambiguous.
std::optional<QString> tagIntentOf(QStringView word) {
    const QString lower = word.toString().toLower();
    const QHash<QString, QString>& intents = tagIntents();
    // The exact form is tried first, so words that really end in "s" are found whole: "address" is
    // a tag and "sms"-like short words are never cut.
    if (const auto tag = intents.constFind(lower); tag != intents.constEnd()) return *tag;
    // A simple plural: "links" becomes "link" and gives url. Just one letter is dropped, so
    // "addresses" finds nothing, and the minimum of four letters leaves at least three: "urls"
    // resolves to url, but "ips" does not reach ip.
    if (lower.size() >= 4 && lower.endsWith(u's')) {
        if (const auto tag = intents.constFind(lower.chopped(1)); tag != intents.constEnd()) return *tag;
    }
    return std::nullopt;
}

} // namespace tesra::tagging
