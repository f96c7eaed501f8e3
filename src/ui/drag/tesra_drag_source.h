#pragma once

#include "models/tesra.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QDrag;

namespace tesra::repo {
class TesraRepo;
}

namespace tesra::ui {

class DragTracker;
class ResultRow;

// Makes a result row draggable into other applications: copy only, one item per drag, its data produced by
// TesraMimeData. The drag starts wherever the row itself takes the press (never on its buttons and chips).
// Secret rows (the picker passes `enabled` false) cannot be dragged, and nothing is fetched or written for them.
// Tests pass their own `exec`, so no real drag ever blocks them.
class TesraDragSource final : public QObject {
    Q_OBJECT
public:
    // Runs the drag with the actions it allows and answers when it has finished; QDrag::exec unless a test
    // stands in for it.
    using ExecDrag = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)>;

    TesraDragSource(ResultRow* child, repo::TesraRepo& repo, DragTracker& tracker, ExecDrag exec = {});

    void bind(models::Tesra item, bool enabled);
    [[nodiscard]] bool isDraggable() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();

    QPointer<ResultRow> m_child;
    QPointer<repo::TesraRepo> m_repo;
    DragTracker& m_tracker;
    ExecDrag m_exec;
    models::Tesra m_item;
    bool m_enabled = false;
    bool m_armed = false;
    QPoint m_pressAt;
};

} // namespace tesra::ui
