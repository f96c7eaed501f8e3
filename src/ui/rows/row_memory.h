#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

namespace tesra::ui {

// What the rows of one window remember between binds, keyed by item uid rather than by row position: which
// secrets are shown, and the last plain click (for the double click). A row rebound to another item never
// inherits either, so a secret that takes the place of a shown one arrives masked. Everything is forgotten when
// the watched window hides.
class RowMemory final : public QObject {
    Q_OBJECT
public:
    explicit RowMemory(QObject* parent = nullptr) : QObject(parent) {}

    // Forget everything whenever `window` hides.
    void forgetOnHide(QWidget* window);
    void forgetAll();

    [[nodiscard]] bool isRevealed(const QString& uid) const { return m_revealed.contains(uid); }
    void toggleReveal(const QString& uid);

    struct Tap {
        QString uid;
        qint64 atMs = 0;
    };
    [[nodiscard]] const std::optional<Tap>& lastTap() const { return m_lastTap; }
    void setLastTap(Tap tap) { m_lastTap = std::move(tap); }
    void forgetTap() { m_lastTap.reset(); }

signals:
    void revealsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<QString> m_revealed;
    std::optional<Tap> m_lastTap;
    QPointer<QWidget> m_window;
};

} // namespace tesra::ui
