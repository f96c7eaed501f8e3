#pragma once

#include <QObject>

#include <utility>

namespace tesra::ui {

// The notification half of an observable value, so listeners can connect without knowing its type.
class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

// A value the shell owns and the picker watches: its counters (raised on every hide and every summon) and its
// flags (mini mode, capture paused) and device count. Setting a different value notifies; setting the same
// one does not.
template <typename T>
class Observable final : public ObservableBase {
public:
    explicit Observable(T value = {}, QObject* parent = nullptr) : ObservableBase(parent), m_value(std::move(value)) {}

    [[nodiscard]] const T& value() const { return m_value; }
    void set(T value) {
        if (value == m_value) return;
        m_value = std::move(value);
        emit changed();
    }

private:
    T m_value;
};

} // namespace tesra::ui
