/*
 * Finds snippets for a typed query by reducing query and labels to one normal form, keeping the
 * labels that start with the query, and sorting what is left.
 */
#include "data/repo/results/snippet_pins.h"

#include <algorithm>

namespace tesra::repo {

QString triggerNorm(QStringView text) {
    const QString lowered = text.trimmed().toString().toLower();
    qsizetype start = 0;
    while (start < lowered.size()) {
        const QChar c = lowered.at(start);
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) break;
        ++start;
    }
    return lowered.mid(start);
}

QStringList snippetPins(const QString& query, const QList<store::SnippetTrigger>& triggers) {
    const QString wanted = triggerNorm(query);
    // Each label starts with the empty string, so a query such as "/" would otherwise pin every
    // snippet with a usable label.
    if (wanted.isEmpty()) return {};
    struct Pin {
        bool exact;
        qsizetype length;
        QString uid;
    };
    QList<Pin> pins;
    for (const store::SnippetTrigger& trigger : triggers) {
        const QString norm = triggerNorm(trigger.label);
        if (norm.isEmpty() || !norm.startsWith(wanted)) continue;
        pins.append(Pin{norm == wanted, norm.size(), trigger.uid});
    }
    // For "add", the label "add" comes first, then "addr" (4), then "address" (7); equal lengths
    // keep the caller's order because the sort is stable.
    std::stable_sort(pins.begin(), pins.end(), [](const Pin& a, const Pin& b) {
        if (a.exact != b.exact) return a.exact;
        return a.length < b.length;
    });
    QStringList uids;
    for (const Pin& pin : pins)
        uids.append(pin.uid);
    return uids;
}

} // namespace tesra::repo
