#pragma once

#include "models/tesra.h"

#include <QList>

#include <functional>
#include <optional>

namespace tesra::repo {

// The items the shell pastes one after another, first in first out until reversed. In memory only, empty at
// start; the same item may be on it more than once. Every change calls `notify`.
class PasteStack {
public:
    explicit PasteStack(std::function<void()> notify) : m_notify(std::move(notify)) {}

    void push(const models::Tesra& item);
    void pushAll(const QList<models::Tesra>& items);
    std::optional<models::Tesra> pop();
    [[nodiscard]] std::optional<models::Tesra> peek() const;
    void remove(const QString& uid);
    void reverse();
    void clear();
    [[nodiscard]] QList<models::Tesra> items() const { return m_items; }

private:
    void changed() const {
        if (m_notify) m_notify();
    }

    std::function<void()> m_notify;
    QList<models::Tesra> m_items;
};

} // namespace tesra::repo
