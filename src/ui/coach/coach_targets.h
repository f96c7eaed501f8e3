#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tesra::ui {

// The controls a guided tour can point at, by key. A window registers its controls as it builds them; a key
// whose control is gone (or was never built, like the first row of an empty list) has no target.
class CoachTargets final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void set(const QString& key, QWidget* control) {
        m_controls.insert(key, control);
        emit changed();
    }
    void remove(const QString& key) {
        if (m_controls.remove(key)) emit changed();
    }
    [[nodiscard]] QWidget* find(const QString& key) const { return m_controls.value(key); }

signals:
    void changed();

private:
    QHash<QString, QPointer<QWidget>> m_controls;
};

} // namespace tesra::ui
