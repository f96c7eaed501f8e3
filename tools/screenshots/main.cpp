// Renders the design system's controls in both colour sets to PNG files:
//   tesra_screenshots [output folder]      (default: docs/screenshots)
//   tesra_screenshots --list               the file names it would write, one a line, nothing drawn
// Runs on the offscreen platform unless another is chosen, so it needs no display.
#include "account_views.h"
#include "action_views.h"
#include "dialog_sheets.h"
#include "fakes/time/manual_time.h"
#include "gallery_views.h"
#include "item_views.h"
#include "picker_views.h"
#include "settings_views.h"
#include "shell_views.h"
#include "shot_file.h"
#include "theme/embedded_fonts.h"
#include "theme/tesra_theme.h"
#include "voice_views.h"
#include "widgets/confirm_dialog.h"
#include "widgets/drill_shell.h"
#include "widgets/ghost_button.h"
#include "widgets/learn_more.h"
#include "widgets/settings_toggle_row.h"
#include "widgets/shard_painter.h"
#include "widgets/small_buttons.h"
#include "widgets/tesra_mark.h"
#include "widgets/text_label.h"
#include "widgets/toast_queue.h"
#include "widgets/toast_stack.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

using namespace tesra;
using namespace tesra::widgets;
using theme::TesraColors;
using theme::TesraTheme;

namespace {

// A page of the screenshot set: the `backdrop` colour with a themed column of sections.
class Sheet final : public QWidget {
public:
    // The theme is installed before the builders run, because some of them, such as colours() and
    // brand(), read colours with TesraTheme::of(&s) while they build. The width is fixed and the
    // height is left to save().
    Sheet(const TesraColors& colors, int width) {
        new TesraTheme(this, colors);
        setFixedWidth(width);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(28, 24, 28, 28);
        m_column->setSpacing(10);
    }
    // The gap is added only when something is above, so the first title keeps to the top margin.
    void section(const QString& title) {
        if (m_column->count() > 0) m_column->addSpacing(10);
        m_column->addWidget(new TextLabel(
            title.toUpper(), [](const TesraColors& c) { return TesraTheme::kicker(c.textFaint); }, this));
    }
    // The returned layout already belongs to the column, so callers only fill it. They close it
    // with finishRow() after the last widget.
    QHBoxLayout* row() {
        auto* r = new QHBoxLayout;
        r->setSpacing(12);
        m_column->addLayout(r);
        return r;
    }
    // Without an alignment the widget fills the column's width; with one it keeps its own
    // preferred width and is placed accordingly.
    void add(QWidget* w, Qt::Alignment align = {}) { m_column->addWidget(w, 0, align); }
    // The stretch takes up the spare width, which keeps the row's widgets together at the left. A
    // widget added after it would be pushed to the right edge.
    void finishRow(QHBoxLayout* r) { r->addStretch(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TesraTheme::of(this).backdrop);
    }

private:
    QVBoxLayout* m_column;
};

// Stands for the picker window the toasts are laid over: its background, with a hairline edge where the real
// window's edge would cut the toasts' shadows off.
class MockWindow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::of(this);
        QPainter p(this);
        p.fillRect(rect(), c.background);
        p.setPen(c.border);
        // Moves the edges in by half a pixel so the 1 px line runs through the middle of the
        // outermost pixels: at a width of 440 it goes from 0.5 to 439.5 and is not cut off.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

// Delivers an enter event directly, which works while the sheet isn't shown yet, as the builders
// need. All three positions are the same point; they are not mapped to window or screen
// coordinates.
void hover(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &e);
}

// Also called for sheets that main() has already shown to set the focus; show() then has no
// effect. Making the sheet the active window before the events are handled keeps a focus ring in
// the picture. "buttons" in the dark set becomes buttons-dark.png.
bool save(QWidget& sheet, const QDir& out, const QString& name, bool dark) {
    sheet.adjustSize();
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    QApplication::processEvents();
    const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(name, dark ? "dark" : "light"));
    const bool ok = screenshots::writeShot(sheet, file);
    sheet.hide();
    return ok;
}

void colours(Sheet& s) {
    const auto& c = TesraTheme::of(&s);
    s.section(QStringLiteral("Colour tokens"));
    const auto& tokens = theme::colorTokens();
    QHBoxLayout* r = nullptr;
    for (int i = 0; i < tokens.size(); ++i) {
        // Every fourth swatch starts a new row: 0, 4, 8 and so on. The row before is closed first;
        // at 0 there is none yet.
        if (i % 4 == 0) {
            if (r) s.finishRow(r);
            r = s.row();
        }
        auto* swatch = new QWidget(&s);
        auto* line = new QHBoxLayout(swatch);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // Each token holds a pointer to a member of TesraColors, so the same list reads its values
        // from whichever set the sheet uses.
        const QColor colour = c.*tokens[i].member;
        auto* chip = new QWidget(swatch);
        chip->setFixedSize(26, 26);
        // A plain QWidget paints no background of its own; with this flag it fills itself with the
        // palette's Window colour set below.
        chip->setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, colour);
        chip->setPalette(pal);
        line->addWidget(chip);
        // The second line is the colour in hexadecimal with alpha first, so opaque pure red reads
        // FFFF0000.
        line->addWidget(new TextLabel(
            QStringLiteral("%1\n%2").arg(tokens[i].name, QString::number(colour.rgba(), 16).toUpper()),
            [](const TesraColors& t) { return TesraTheme::mono(10, t.textSecondary); }, swatch));
        swatch->setFixedWidth(200);
        r->addWidget(swatch);
    }
    // Closes the last row, which the loop leaves open. This relies on the token list not being
    // empty, as `r` would still be null.
    s.finishRow(r);
}

void typography(Sheet& s) {
    using Style = TextLabel::StyleFn;
    // Each sample's text names the style and size its function asks for. Nothing links the two, so
    // a change to one has to be made in the other.
    const QList<QPair<QString, Style>> samples = {
        {QStringLiteral("Headline 48"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 48); }},
        {QStringLiteral("Headline 30"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 30); }},
        {QStringLiteral("Headline 15 - dialog titles"),
         [](const TesraColors& c) { return TesraTheme::headline(c.text, 15); }},
        {QStringLiteral("Sans 13 - Everything you copy, found again."),
         [](const TesraColors& c) { return TesraTheme::sans(13, c.text); }},
        {QStringLiteral("Sans 13.5 / 1.55 in textSecondary - body copy of dialogs and confirmations that wraps "
                        "onto a second line when it runs long."),
         [](const TesraColors& c) { return TesraTheme::sans(13.5, c.textSecondary, 1.55); }},
        {QStringLiteral("Mono 11 - tesra.log  1,048,576 bytes"),
         [](const TesraColors& c) { return TesraTheme::mono(11, c.textMuted); }},
        {QStringLiteral("KICKER - SECTION ABOVE"),
         [](const TesraColors& c) { return TesraTheme::kicker(c.accentText); }},
        {QStringLiteral("FIELD LABEL"), [](const TesraColors& c) { return TesraTheme::label(c.textMuted); }},
    };
    s.section(QStringLiteral("Text styles"));
    for (const auto& [text, style] : samples)
        s.add(new TextLabel(text, style, &s));
}

void buttons(Sheet& s) {
    // Having a handler is what makes a button enabled, so even buttons that are never pressed are
    // given one that does nothing.
    auto noop = [] {};
    s.section(QStringLiteral("Ghost button styles, at rest"));
    auto* r = s.row();
    // Used for both the resting and the hovered row, so the two rows show the same styles in the
    // same order.
    const QList<QPair<GhostStyle, QString>> styles = {{GhostStyle::ghost, QStringLiteral("Ghost")},
                                                      {GhostStyle::filled, QStringLiteral("Filled")},
                                                      {GhostStyle::danger, QStringLiteral("Danger")},
                                                      {GhostStyle::dangerTint, QStringLiteral("Delete")},
                                                      {GhostStyle::active, QStringLiteral("Active")}};
    for (const auto& [style, label] : styles)
        r->addWidget(new GhostButton({.icon = Glyphs::check, .label = label, .style = style, .onTap = noop}, &s));
    s.finishRow(r);
    s.section(QStringLiteral("Hovered"));
    r = s.row();
    for (const auto& [style, label] : styles) {
        auto* b = new GhostButton({.label = label, .style = style, .onTap = noop}, &s);
        r->addWidget(b);
        // The hover is sent once, while building, and the button has to keep that state until
        // save() takes the picture.
        hover(b);
    }
    s.finishRow(r);
    s.section(QStringLiteral("Disabled (no handler); the disabled ghost keeps its hover fill"));
    r = s.row();
    // The three buttons of this row are disabled simply by leaving out onTap.
    r->addWidget(new PrimaryButton({.icon = Glyphs::check, .label = QStringLiteral("Save")}, &s));
    auto* hoveredDisabled = new GhostButton({.label = QStringLiteral("Ghost")}, &s);
    r->addWidget(hoveredDisabled);
    // Hovered as well, since the caption's claim about the hover fill can only be seen on a button
    // that has received the enter event.
    hover(hoveredDisabled);
    r->addWidget(new GhostIconButton({.icon = Glyphs::trash, .size = 30}, &s));
    s.finishRow(r);
    s.section(QStringLiteral("Icon buttons, primary button, keyboard focus ring"));
    r = s.row();
    for (auto g : {Glyphs::close, Glyphs::back, Glyphs::trash, Glyphs::eye, Glyphs::gem, Glyphs::lock})
        r->addWidget(new GhostIconButton({.icon = g, .onTap = noop, .size = 30, .iconSize = 15}, &s));
    r->addWidget(new PrimaryButton({.icon = Glyphs::check, .label = QStringLiteral("Done"), .onTap = noop}, &s));
    // Only created here. The focus itself is given in main(), which finds the button through the
    // "focusFirst" property set at the end of this function.
    auto* focused = new GhostButton({.label = QStringLiteral("Focused"), .onTap = noop}, &s);
    r->addWidget(focused);
    s.finishRow(r);
    s.section(QStringLiteral("Picker header and date-filter buttons"));
    r = s.row();
    r->addWidget(headerBtn(Glyphs::layers, noop, false, false, &s));
    r->addWidget(headerBtn(Glyphs::layers, noop, true, false, &s));
    r->addWidget(headerBtn(Glyphs::gem, noop, true, true, &s));
    r->addWidget(iconBtn(Glyphs::back, noop, &s));
    r->addWidget(iconBtn(Glyphs::chevronRight, noop, &s));
    r->addWidget(footerBtn(QStringLiteral("Clear"), false, true, noop, &s));
    r->addWidget(footerBtn(QStringLiteral("Apply"), true, true, noop, &s));
    r->addWidget(footerBtn(QStringLiteral("Apply"), true, false, noop, &s));
    s.finishRow(r);
    // Keyboard focus needs an active window, so main() gives it once the sheet is shown.
    s.setProperty("focusFirst", QVariant::fromValue<QObject*>(focused));
}

// Shows the marks at large and small sizes. The colours of the plain marks are read from the
// sheet's theme here and passed as values, so they are those of the set at the time of building.
void brand(Sheet& s) {
    s.section(QStringLiteral("Brand marks"));
    auto* r = s.row();
    r->addWidget(new TesraIcon(64, &s), 0, Qt::AlignVCenter);
    r->addWidget(new TesraMark(64, TesraTheme::of(&s).text, true, &s), 0, Qt::AlignVCenter);
    r->addWidget(new TesraMark(64, TesraTheme::of(&s).hint, false, &s), 0, Qt::AlignVCenter);
    r->addWidget(new TesraMark(12, TesraTheme::of(&s).accent, false, &s), 0, Qt::AlignVCenter);
    r->addWidget(new TesraIcon(16, &s), 0, Qt::AlignVCenter);
    s.finishRow(r);
    s.section(QStringLiteral("Wordmark"));
    s.add(new TesraWordmark(40, std::nullopt, &s));
    s.add(new TesraWordmark(18, std::nullopt, &s));
}

// The dialog is placed as an ordinary widget in the column instead of being opened, so nothing
// blocks. The horizontal alignment keeps it at its own width rather than stretched over the sheet.
void confirm(Sheet& s) {
    s.add(new ConfirmDialog({.title = QStringLiteral("Delete from Vault?"),
                             .body = QStringLiteral("This includes items saved to your Vault. You can undo for a few "
                                                    "seconds afterwards."),
                             .confirmLabel = QStringLiteral("Delete"),
                             .danger = true,
                             .onConfirm = [] {},
                             .onCancel = [] {}},
                            &s),
          Qt::AlignHCenter);
}

void settings(Sheet& s) {
    // Toggle rows report their new value, so this handler takes a bool, unlike the ones for
    // buttons.
    auto noop = [](bool) {};
    s.section(QStringLiteral("Settings rows"));
    auto* group = new QWidget(&s);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    // Rows follow each other without a gap, so each row's hairline is the only thing that
    // separates it from the next.
    column->setSpacing(0);
    column->addWidget(new SettingsToggleRow({.label = QStringLiteral("Paste after choosing an item"),
                                             .value = true,
                                             .recommended = true,
                                             .onChanged = noop,
                                             .sub = QStringLiteral("Tesra pastes into the app you came from."),
                                             .leading = Glyphs::layers},
                                            group));
    column->addWidget(new SettingsToggleRow(
        {.label = QStringLiteral("Keep formatting"), .leadingTx = true, .onChanged = noop}, group));
    // No onChanged, which is how a toggle row becomes disabled. The value is still on, so the
    // picture shows a switched-on row in its faded state.
    column->addWidget(new SettingsToggleRow({.label = QStringLiteral("Capture copy context (unavailable)"),
                                             .value = true,
                                             .sub = QStringLiteral("Disabled: no handler, drawn at 45 %.")},
                                            group));
    // `last` drops the hairline, so it belongs on the final row of a group and has to move if a
    // row is added below.
    column->addWidget(new SettingsToggleRow(
        {.label = QStringLiteral("Last row of the group, no hairline"), .last = true, .onChanged = noop}, group));
    s.add(group);
    s.section(QStringLiteral("Help link"));
    s.add(new LearnMore(QStringLiteral("sync.addDevice"), HelpLinks{}, QStringLiteral("Learn more"), 11.5, &s));
}

// The fields get no style here; they look the way the sheet's theme makes them look. The third one
// gets keyboard focus later, in the same way as the button in buttons().
void inputs(Sheet& s) {
    s.section(QStringLiteral("Text inputs: at rest, with a placeholder, focused"));
    auto* rest = new QLineEdit(QStringLiteral("invoice march"), &s);
    auto* empty = new QLineEdit(&s);
    empty->setPlaceholderText(QStringLiteral("Search your history"));
    auto* focused = new QLineEdit(QStringLiteral("Focused: 1.5 px accent outline"), &s);
    for (auto* field : {rest, empty, focused})
        s.add(field);
    s.section(QStringLiteral("Multi-line input"));
    auto* note = new QPlainTextEdit(QStringLiteral("A note that runs onto a second line and keeps its padding."), &s);
    // Two lines of 13 px text would leave the box partly empty at any larger height; the fixed 72
    // px override the tall default of a QPlainTextEdit.
    note->setFixedHeight(72);
    s.add(note);
    s.setProperty("focusFirst", QVariant::fromValue<QObject*>(focused));
}

void drill(Sheet& s) {
    // Created without a parent and handed to the DrillShell below as its content. The button
    // further down has no parent either, until addWidget() makes it a child of the body.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TextLabel(
        QStringLiteral("Scan this code on your other device."),
        [](const TesraColors& c) { return TesraTheme::headline(c.text, 22); }, body));
    column->addWidget(new TextLabel(
        QStringLiteral("Both devices must be signed in to the same account. The code expires after a few minutes."),
        [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.55); }, body));
    column->addWidget(new PrimaryButton({.label = QStringLiteral("Show code"), .onTap = [] {}}), 0, Qt::AlignLeft);
    auto* shell = new DrillShell({.title = QStringLiteral("Add a device"),
                                  .actions = {new LearnMore(QStringLiteral("sync.addDevice"), HelpLinks{})},
                                  .body = body,
                                  .center = true},
                                 &s);
    // Gives the shell more height than its content needs, so that the effect of `center` can be
    // seen.
    shell->setFixedHeight(340);
    s.add(shell);
}

// Queues five toasts of different severity on a mock window. The queue gets the fake clock, and
// nothing here moves it forward, so no toast can run out of time before the picture is taken.
void toasts(Sheet& s, ManualTime& time) {
    auto* window = new MockWindow(&s);
    window->setFixedSize(440, 420);
    auto* queue = new ToastQueue(time, window);
    // The pointer isn't kept: the window owns the stack, and the stack takes its toasts from the
    // queue.
    new ToastStack(*queue, window);
    queue->show(ToastMsg{.text = QStringLiteral("Copied to clipboard"),
                         .severity = ToastSeverity::success,
                         .icon = Glyphs::circleCheck});
    queue->show(ToastMsg{.text = QStringLiteral("Saved to your Vault. It syncs to all your devices."),
                         .severity = ToastSeverity::accent,
                         .iconBuilder =
                             [](QPainter& p, const QRectF& box, const QColor& colour) {
                                 // The mark is painted from the origin, so the painter is moved to
                                 // the icon's box first. save() and restore() undo that move;
                                 // otherwise whatever is drawn next with this painter would be
                                 // shifted too.
                                 p.save();
                                 p.translate(box.topLeft());
                                 shard::paint(p, box.size(), colour, true);
                                 p.restore();
                                 return true;
                             },
                         .actionLabel = QStringLiteral("Learn more"),
                         .onAction = [] {}});
    // Sets no severity, which shows the default look.
    queue->show(ToastMsg{.text = QStringLiteral("Only text items can merge"), .icon = Glyphs::info});
    queue->show(ToastMsg{
        .text = QStringLiteral("Storage almost full"), .severity = ToastSeverity::warning, .icon = Glyphs::warning});
    queue->show(ToastMsg{.text = QStringLiteral("Deleted"),
                         .severity = ToastSeverity::danger,
                         .icon = Glyphs::trash,
                         .actionLabel = QStringLiteral("Undo"),
                         .onAction = [] {}});
    // The title may come this late because its place depends on the order of the calls that fill
    // the column, and the window is added after it.
    s.section(QStringLiteral("Toast stack, oldest at the top"));
    s.add(window);
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is constructed, since that is when Qt picks its
    // platform plugin. A value that is set but empty counts as no choice.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Needs the QApplication above. Without the fonts the run ends with exit code 1 before
    // anything is drawn, rather than producing pictures in some other typeface.
    if (!theme::registerEmbeddedFonts()) return 1;
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // listingOnly() returns a reference to a shared flag, set here once before the first picture
    // is handled.
    screenshots::listingOnly() = first == QLatin1String("--list");
    // The condition covers both tests: with no argument or with --list the default folder is used,
    // so the listed names are those of a default run. Any other argument is taken as the folder,
    // so "shots" writes to shots.
    const QDir out(first.isEmpty() || screenshots::listingOnly() ? QStringLiteral("docs/screenshots") : first);
    // mkpath() creates missing parent folders too and succeeds if the folder exists. A listing run
    // creates nothing.
    if (!screenshots::listingOnly() && !QDir().mkpath(out.path())) return 1;
    ManualTime time;
    bool ok = true;
    // Goes through pointers, so the sets aren't copied. The whole collection is made for the dark
    // set first, then for the light one.
    for (const auto* set : {&TesraColors::dark(), &TesraColors::light()}) {
        const bool dark = set->isDark;
        // File name, sheet width and builder. toasts() needs the clock as well, so a lambda
        // supplies it and gives it the same shape as the others.
        const QList<std::tuple<QString, int, std::function<void(Sheet&)>>> sheets = {
            {QStringLiteral("colors"), 880, colours},
            {QStringLiteral("typography"), 640, typography},
            {QStringLiteral("buttons"), 640, buttons},
            {QStringLiteral("brand"), 480, brand},
            {QStringLiteral("confirm-dialog"), 460, confirm},
            {QStringLiteral("settings"), 560, settings},
            {QStringLiteral("inputs"), 480, inputs},
            {QStringLiteral("drill-shell"), 560, drill},
            {QStringLiteral("toasts"), 500, [&time](Sheet& s) { toasts(s, time); }},
        };
        for (const auto& [name, width, build] : sheets) {
            // Lives for one turn only; its destructor frees all the widgets the builder put on it.
            Sheet sheet(*set, width);
            build(sheet);
            // The property is set by buttons() and inputs(); for the other sheets the value is a
            // null pointer and the block is skipped.
            if (auto* first = sheet.property("focusFirst").value<QObject*>()) {
                sheet.adjustSize();
                sheet.show();
                QApplication::setActiveWindow(&sheet);
                // The reason is given as Tab so that the widget treats it as keyboard focus, which
                // is what the ring stands for. The cast relies on the builders storing nothing but
                // widgets in the property.
                static_cast<QWidget*>(first)->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
            }
            ok = save(sheet, out, name, dark) && ok;
        }
        // Here and below the call comes before `&& ok`, so every group is drawn even after an
        // earlier one has failed.
        ok = renderDialogSheets(out, *set) && ok;
        ok = screenshots::renderItemViews(out, *set) && ok;
        ok = screenshots::renderPickerViews(out, *set) && ok;
        ok = screenshots::renderShellViews(out, *set) && ok;
        ok = screenshots::renderSettingsViews(out, *set) && ok;
        ok = screenshots::renderVoiceViews(out, *set) && ok;
        ok = screenshots::renderActionViews(out, *set) && ok;
        ok = screenshots::renderAccountViews(out, *set) && ok;
        ok = screenshots::renderGalleryViews(out, *set) && ok;
        ok = screenshots::renderGallerySurfaces(out, *set) && ok;
    }
    // The exit code is 0 only if all the pictures of both colour sets succeeded, so a calling
    // script can rely on it.
    return ok ? 0 : 1;
}
