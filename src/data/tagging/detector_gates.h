#pragma once

#include <QStringView>

#include <bitset>
#include <initializer_list>

namespace tesra::tagging {

// Cheap necessary conditions for the costlier detector patterns. A pattern search pays for every start
// position it tries, so on a large paste a pattern that cannot match is best never run: each gate is true
// for every text its pattern can match (and often for others).
//
// Built once per text: one pass records which pairs of adjacent ASCII characters (lower-cased) occur, so
// most absent keywords are ruled out without searching the text for each of them.
class DetectorGates {
public:
    explicit DetectorGates(QStringView text);

    // One of the needles occurs. Case-insensitive needles must be ASCII: an ECMAScript case-insensitive
    // pattern matches ASCII letters only against ASCII letters, which this search covers.
    [[nodiscard]] bool holdsAny(std::initializer_list<QStringView> needles,
                                Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    // The keywords every alternative of the SQL pattern needs.
    [[nodiscard]] bool sql() const;
    // A traceback header, a Python frame, an "Error:"/"Exception:" line or "at name(" of a Java frame.
    [[nodiscard]] bool stack() const;
    // "$" followed by white space, sudo, or one of the command-line tools the command pattern knows.
    [[nodiscard]] bool command() const;
    // Some line (the first, or after a line feed) starts with six hexadecimal digits.
    [[nodiscard]] bool hexdump() const;
    // Some line starts, after spaces and tabs, with "export" or an upper-case name of three or more
    // characters directly followed by "=".
    [[nodiscard]] bool envVar() const;
    // A colon followed by a digit from 1 to 9 (as every port starts) whose run of host characters before it
    // holds a dot or ends in "localhost".
    [[nodiscard]] bool hostPort() const;

private:
    [[nodiscard]] bool mayContain(QStringView needle) const;

    QStringView m_text;
    std::bitset<128 * 128> m_pairs;
};

} // namespace tesra::tagging
