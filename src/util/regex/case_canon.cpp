#include "util/regex/case_canon.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace tesra::regex {
namespace {

constexpr int kUnits = 0x10000;

struct CaseTable {
    std::array<char16_t, kUnits> next{}; // rings of units sharing a canonical form
};

char16_t computeCanonical(char16_t unit) {
    // QString::toUpper applies the full mapping (ß → "SS"), which is what tells us to keep the unit as is.
    const QString upper = QString(QChar(unit)).toUpper();
    if (upper.size() != 1) return unit;
    const char16_t u = upper.at(0).unicode();
    if (unit >= 128 && u < 128) return unit;
    return u;
}

std::unique_ptr<CaseTable> buildTable() {
    auto table = std::make_unique<CaseTable>();
    std::vector<int> first(kUnits, -1);
    std::vector<int> last(kUnits, -1);
    for (int c = 0; c < kUnits; ++c) {
        const char16_t canon = computeCanonical(char16_t(c));
        if (first[canon] < 0) {
            first[canon] = c;
        } else {
            table->next[last[canon]] = char16_t(c);
        }
        last[canon] = c;
    }
    for (int k = 0; k < kUnits; ++k) {
        if (first[k] >= 0) table->next[last[k]] = char16_t(first[k]);
    }
    return table;
}

const CaseTable& table() {
    // Built on first use; function-local statics initialise once even when threads race here.
    static const std::unique_ptr<CaseTable> instance = buildTable();
    return *instance;
}

} // namespace

char16_t nextCaseVariant(char16_t unit) { return table().next[unit]; }

} // namespace tesra::regex
