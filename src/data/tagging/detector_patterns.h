#pragma once

#include "util/regex/ecma_regex.h"

// The compiled patterns shared by the tag detectors, the in-prose index terms and the validators. Each is
// compiled the first time it is asked for (function-local statics, so two threads arriving together build it
// once) and kept for the process; EcmaRegex keeps every match's state outside the shared object.
namespace tesra::tagging::patterns {

// Whole-value tests.
const EcmaRegex& url();
const EcmaRegex& email();
const EcmaRegex& ipv4();
const EcmaRegex& color();
const EcmaRegex& uuidRe();
const EcmaRegex& isoDate();
const EcmaRegex& version();
const EcmaRegex& winPath();
const EcmaRegex& unixPath();
const EcmaRegex& relPath();
const EcmaRegex& mac();
const EcmaRegex& hashHex();
const EcmaRegex& geo();
const EcmaRegex& card();
const EcmaRegex& iban();
const EcmaRegex& vin();
const EcmaRegex& postUk();
const EcmaRegex& postCa();
const EcmaRegex& base64();
const EcmaRegex& nonHex();
const EcmaRegex& ssn();
const EcmaRegex& phone();
const EcmaRegex& dottedQuad();

// Content tests.
const EcmaRegex& jwt();
const EcmaRegex& awsKey();
const EcmaRegex& skKey();
const EcmaRegex& githubToken();
const EcmaRegex& githubPat();
const EcmaRegex& slackToken();
const EcmaRegex& googleApiKey();
const EcmaRegex& gitlabToken();
const EcmaRegex& npmToken();
const EcmaRegex& openAiKey();
const EcmaRegex& anthropicKey();
const EcmaRegex& mdHeadingOrFence();
const EcmaRegex& codeHint();
const EcmaRegex& todo();
const EcmaRegex& sql();
const EcmaRegex& xml();
const EcmaRegex& stack();
const EcmaRegex& command();
const EcmaRegex& track();
const EcmaRegex& trackKw();
const EcmaRegex& trackNum();
const EcmaRegex& otpKw();
const EcmaRegex& otpNum();
const EcmaRegex& receipt();
const EcmaRegex& address();
const EcmaRegex& graph();
const EcmaRegex& graphql();

// Short-text tests; currency, percent, duration and time are shared with the in-prose terms.
const EcmaRegex& currency();
const EcmaRegex& percent();
const EcmaRegex& duration();
const EcmaRegex& time();
const EcmaRegex& measure();
const EcmaRegex& handle();
const EcmaRegex& hashtag();
const EcmaRegex& colorAdj();

// Further content tests.
const EcmaRegex& doi();
const EcmaRegex& arxiv();
const EcmaRegex& orcid();
const EcmaRegex& dms();
const EcmaRegex& plusCode();
const EcmaRegex& mdTable();
const EcmaRegex& isbnKw();
const EcmaRegex& isbnNum();
const EcmaRegex& swift();
const EcmaRegex& gitKw();
const EcmaRegex& shaHex();
const EcmaRegex& hostPort();
const EcmaRegex& codeFileHost();
const EcmaRegex& hexdump();
const EcmaRegex& envVar();
const EcmaRegex& math();
const EcmaRegex& winPathInProse();
const EcmaRegex& ticket();
const EcmaRegex& routingKw();
const EcmaRegex& routingNum();
const EcmaRegex& couponKw();
const EcmaRegex& couponCode();
const EcmaRegex& ethAddr();
const EcmaRegex& btcAddr();
const EcmaRegex& diff();

// In-prose index terms.
const EcmaRegex& urlInProse();
const EcmaRegex& emailInProse();
const EcmaRegex& ipInProse();
const EcmaRegex& uuidInProse();
const EcmaRegex& macInProse();
const EcmaRegex& cardInProse();
const EcmaRegex& unixPathInProse();
const EcmaRegex& geoInProse();
const EcmaRegex& phoneInProse();
const EcmaRegex& measureInProse();

// Validators.
const EcmaRegex& bareDomainValue();

} // namespace tesra::tagging::patterns
