/*
 * Keeps a queue whose front is the next item to paste: pushes join the back and pop() takes the
 * front. An edit notifies after the list is updated, so the callback sees the new state, and one
 * with nothing to do stays silent.
 */
#include "data/repo/output/paste_stack.h"

#include <algorithm>

namespace tesra::repo {

void PasteStack::push(const models::Tesra& item) {
    m_items.append(item);
    changed();
}

void PasteStack::pushAll(const QList<models::Tesra>& items) {
    if (items.isEmpty()) return;
    m_items.append(items);
    changed();
}

std::optional<models::Tesra> PasteStack::pop() {
    if (m_items.isEmpty()) return std::nullopt;
    models::Tesra first = m_items.takeFirst();
    changed();
    return first;
}

std::optional<models::Tesra> PasteStack::peek() const {
    if (m_items.isEmpty()) return std::nullopt;
    return m_items.first();
}

void PasteStack::remove(const QString& uid) {
    // Drops every entry with this uid, not just the first, and notifies once.
    if (m_items.removeIf([&uid](const models::Tesra& item) { return item.uid == uid; }) > 0) changed();
}

void PasteStack::reverse() {
    if (m_items.size() < 2) return;
    std::reverse(m_items.begin(), m_items.end());
    changed();
}

void PasteStack::clear() {
    if (m_items.isEmpty()) return;
    m_items.clear();
    changed();
}

} // namespace tesra::repo
