#pragma once

#include "models/scope.h"
#include "widgets/hoverable.h"

#include <QWidget>

#include <functional>

namespace tesra::ui {

// One segment of the scope bar, filled while it is the current scope.
class ScopeSegment final : public widgets::Hoverable {
    Q_OBJECT
public:
    ScopeSegment(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    void setCurrent(bool current);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_current = false;
};

// The All / Vault switch: a rounded track with two segments, the current one filled. A click on a segment
// reports its scope, also when it is the current one (the picker then runs the query again).
class ScopeBar final : public QWidget {
    Q_OBJECT
public:
    explicit ScopeBar(std::function<void(models::Scope)> onChange, QWidget* parent = nullptr);

    void setScope(models::Scope scope);
    [[nodiscard]] models::Scope scope() const { return m_scope; }
    [[nodiscard]] ScopeSegment* segment(models::Scope scope) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    models::Scope m_scope = models::Scope::all;
    ScopeSegment* m_all;
    ScopeSegment* m_vault;
};

} // namespace tesra::ui
