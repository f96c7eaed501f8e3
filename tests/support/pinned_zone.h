#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tesra::test {

// Pins the process time zone for one test and restores the previous one after it. Date code must hold in a zone
// with daylight saving, so tests of local days run in one (America/New_York).
class PinnedZone {
public:
    explicit PinnedZone(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~PinnedZone() {
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    PinnedZone(const PinnedZone&) = delete;
    PinnedZone& operator=(const PinnedZone&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace tesra::test
