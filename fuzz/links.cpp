// Links and codes from outside: the command line a desktop hands over with a "tesra:" link, a pairing code a
// user types, a self-hosted server address pasted in. A code that parses displays as a code that parses to
// the same core.
#include "app/entry/launch_options.h"
#include "data/account/binding/self_host_address.h"
#include "data/account/links/query_component.h"
#include "data/account/pairing/pairing_code.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tesra;
    if (size > 4096) return -1;
    const QString text = fuzz::text(data, size);
    (void)app::readLaunchOptions(text.split(u'\n'));
    (void)app::isAppLink(text);
    (void)account::queryComponent(text);
    try {
        const account::PairingCode code = account::PairingCode::parse(text);
        if (account::PairingCode::parse(code.display()).core() != code.core())
            fuzz::fail("a pairing code does not read back from its display", text);
    } catch (const account::PairingCodeException&) {
    }
    (void)account::plainHttpRefused(text);
    return 0;
}
