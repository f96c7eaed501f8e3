#include "ui/popup/picker_dialogs.h"

#include "data/search/temporal_parse.h"
#include "ui/dialogs/editor/edit_dialog.h"
#include "util/time/clock.h"
#include "widgets/ghost_button.h"
#include "widgets/modal_frame.h"

#include <QVBoxLayout>

namespace tesra::ui {

namespace {

using widgets::GhostButton;

// A dialog whose real screen is not built yet: its title, its close button, and one button per action it can
// already take.
QWidget* standIn(const QString& title, const std::function<void()>& onClose,
                 const QList<QPair<QString, std::function<void()>>>& actions = {}) {
    auto* frame = new widgets::ModalFrame;
    frame->setObjectName(QStringLiteral("standInDialog"));
    frame->setFixedWidth(360);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new widgets::DialogHeader(nullptr, title, onClose, frame));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 16);
    body->setSpacing(4);
    for (const auto& [label, action] : actions) {
        auto* button = new GhostButton({.label = label, .size = 32, .onTap = action}, frame);
        button->setObjectName(QStringLiteral("standInAction"));
        body->addWidget(button);
    }
    column->addLayout(body);
    return frame;
}

QWidget* standInDateFilter(const Clock& clock, DateFilterArgs args) {
    static const QList<QPair<QString, QString>> kPresets = {
        {QStringLiteral("Today"), QStringLiteral("today")},
        {QStringLiteral("This week"), QStringLiteral("this week")},
        {QStringLiteral("Last 30 days"), QStringLiteral("last 30 days")},
        {QStringLiteral("This year"), QStringLiteral("this year")},
    };
    QList<QPair<QString, std::function<void()>>> actions;
    for (const auto& [label, phrase] : kPresets) {
        actions.append({label, [&clock, onPick = args.onPick, label, phrase] {
                            onPick(search::parseTemporal(phrase, clock.nowLocal()).range, label);
                        }});
    }
    actions.append(
        {QStringLiteral("Clear date filter"), [onPick = args.onPick] { onPick(std::nullopt, std::nullopt); }});
    return standIn(QStringLiteral("Filter by date"), args.onClose, actions);
}

QWidget* editDialog(const dialogs::DialogServices& services, EditorArgs a) {
    return new dialogs::EditDialog({.item = std::move(a.item),
                                    .repo = *a.repo,
                                    .onClose = std::move(a.onClose),
                                    .onCopy = std::move(a.onCopy),
                                    .onDelete = std::move(a.onDelete),
                                    .onShare = std::move(a.onShare),
                                    .onSave = std::move(a.onSave),
                                    .autofocus = a.autofocus},
                                   services);
}

} // namespace

PickerDialogs PickerDialogs::make(dialogs::DialogServices services) {
    const Clock& clock = services.clock;
    return {
        .dateFilter = [&clock](DateFilterArgs a) { return standInDateFilter(clock, std::move(a)); },
        .editor = [services](EditorArgs a) { return editDialog(services, std::move(a)); },
        .share = [](ShareArgs a) { return standIn(QStringLiteral("Share"), a.onClose); },
        .compose = [](ComposeArgs a) { return standIn(QStringLiteral("New note"), a.onClose); },
        .tagsSheet = [](TagsSheetArgs a) { return standIn(QStringLiteral("Tags"), a.onClose); },
        .bulkTag = [](BulkTagArgs a) { return standIn(QStringLiteral("Tag items"), a.onClose); },
        .remind = [](RemindArgs a) { return standIn(QStringLiteral("Remind me"), a.onClose); },
    };
}

} // namespace tesra::ui
