/*
 * Shows the form for a new item and gathers its text, tags and files until "Create" hands them to
 * the onCreate callback. Snippet mode, tags, files and the vault choice are kept in members;
 * handlers change a member and then call rebuild(), which brings the widgets in line with it.
 * Title and text live in their edits instead, whose change signals also lead to rebuild(). Picking
 * files is a coroutine that can outlast the dialog, so it checks that the dialog still exists
 * before it touches any member again.
 */
#include "ui/dialogs/compose/compose_dialog.h"

#include "models/display_labels.h"
#include "models/normalize_tag.h"
#include "models/white_space.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/files/attach_pick.h"
#include "ui/dialogs/files/file_row.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "ui/dialogs/shared/field_box.h"
#include "ui/dialogs/shared/growing_text_edit.h"
#include "ui/dialogs/shared/snippet_box.h"
#include "ui/dialogs/shared/tag_box.h"
#include "ui/dialogs/shared/tag_suggestions.h"
#include "ui/dialogs/shared/tag_vocabulary.h"
#include "widgets/dialog_footer.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/layout_builder.h"
#include "widgets/text_label.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;
using namespace widgets::layout;

namespace {
const QString kSnippetTag = QStringLiteral("snippet");
} // namespace

// "Save to Vault": a box glyph and the words; the whole switch is one click target.
class VaultSwitch final : public widgets::Hoverable {
public:
    // The words are painted rather than held by a child label, so assistive tools learn them from
    // the accessible name.
    VaultSwitch(std::function<void()> onTap, QWidget* parent) : Hoverable(parent) {
        setObjectName(QStringLiteral("saveToVault"));
        setAccessibleName(label());
        setOnTap(std::move(onTap));
    }
    // A tap does not flip the switch by itself: the dialog changes its own flag, and rebuild()
    // passes the result back in here.
    void setOn(bool on) {
        m_on = on;
        update();
    }
    [[nodiscard]] bool isOn() const { return m_on; }
    [[nodiscard]] QSize sizeHint() const override {
        // Must measure with the font paintEvent() uses. The text starts at 15 + 8 = 23, and the
        // sum is rounded up: a text 80.3 px wide gives 105.3, hence 106, so the label is not cut
        // off.
        const qreal text = QFontMetricsF(TesraTheme::sans(12.5).font()).horizontalAdvance(label());
        return {int(std::ceil(15 + 8 + text + 2)), 30};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintGlyph(p, QRectF(0, (height() - 15) / 2.0, 15, 15),
                            m_on ? DialogGlyphs::tickedBox : DialogGlyphs::emptyBox, 15,
                            m_on ? c.accent : c.textSecondary);
        p.setFont(TesraTheme::sans(12.5).font());
        p.setPen(m_on ? c.text : c.textSecondary);
        p.drawText(QRectF(23, 0, width() - 23, height()), Qt::AlignLeft | Qt::AlignVCenter, label());
    }

private:
    static QString label() { return QStringLiteral("Save to Vault"); }
    bool m_on = false;
};

// Creates the widgets, lays them out, connects the edits and only then calls rebuild(), which uses
// nearly all of them. Labels made with an empty text here get their wording from that first call.
ComposeDialog::ComposeDialog(const repo::ItemEditing& items, const repo::ScreenPreferences& limits,
                             std::function<void()> onClose, CreateFn onCreate, DialogServices services, QWidget* parent)
    : ModalFrame(parent), m_items(items), m_limits(limits), m_onClose(std::move(onClose)),
      m_onCreate(std::move(onCreate)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("composeDialog"));
    setFixedWidth(kWidth);
    m_headerGlyph = new widgets::GlyphView(DialogGlyphs::plus, 15, theme::token(&TesraColors::textSecondary));
    m_header = new widgets::DialogHeader(
        m_headerGlyph, QStringLiteral("New tesra"), [this] { m_onClose(); }, this);

    // The fields are children of the scroll area's inner widget, so they scroll while header and
    // footer stay in place.
    m_scroll = scrollingMiddle(this, this);
    QWidget* body = m_scroll->widget();
    m_snippetBox = new SnippetBox(
        QStringLiteral("Type its trigger in the picker and it jumps to the top."), false,
        [this] {
            m_snippet = !m_snippet;
            rebuild();
        },
        body);

    m_titleLabel = fieldLabel(QString(), body);
    m_title = named(new QLineEdit(body), "composeTitle");
    m_title->setFont(TesraTheme::sans(13.5).font());

    m_bodyLabel = fieldLabel(QString(), body);
    // The text's box always wears the accent edge: it is where the dialog's writing happens.
    auto* bodyBox = new FieldBox({.accentEdge = true}, body);
    m_body = named(new GrowingTextEdit(84 - 16, 8, bodyBox), "composeBody");
    m_body->setFont(TesraTheme::sans(13.5).font());
    makeBare(m_body);
    Column{Margins{12, 8, 8, 8}, m_body}.attachTo(bodyBox);

    auto* tagsLabel = fieldLabel(QStringLiteral("Tags"), body);
    m_tagBox = new TagBox([this](const QString& typed) { addTypedTag(typed); }, body);
    m_suggestions = new TagSuggestions(
        std::nullopt,
        [this](const QString& tag) {
            // A suggestion is added as it stands, while a typed tag is normalised first in
            // addTypedTag(). Both rebuild only when appendTag() answers true.
            if (appendTag(m_tags, tag)) rebuild();
        },
        body);

    auto* attachmentsLabel = fieldLabel(QStringLiteral("Attachments"), body);
    // Starts empty and is kept by pointer, because rebuild() adds and removes the file rows long
    // after the surrounding layout is built.
    m_fileRows = Column{Spacing{6}}.release();
    // The returned task can be dropped: a QCoro coroutine starts at once and carries on without
    // its task object.
    m_addFiles = named(new widgets::GhostButton({.icon = DialogGlyphs::attach,
                                                 .label = QStringLiteral("Add files"),
                                                 .size = 30,
                                                 .onTap = [this] { (void)pickFiles(); },
                                                 .iconSize = 13},
                                                body),
                       "composeAddFiles");
    m_sizeLine = named(new widgets::TextLabel(
                           {}, [](const TesraColors& c) { return TesraTheme::mono(10.5, c.textFaint); }, body),
                       "composeSize");
    m_error = named(new widgets::TextLabel(
                        {}, [](const TesraColors& c) { return TesraTheme::sans(11, c.warning); }, body),
                    "composeAttachError");
    Column{Margins{20, 20, 20, 20},
           Spacing{8},
           m_snippetBox,
           Space{12},
           m_titleLabel,
           m_title,
           Space{12},
           m_bodyLabel,
           bodyBox,
           Space{12},
           tagsLabel,
           m_tagBox,
           m_suggestions,
           Space{12},
           attachmentsLabel,
           m_fileRows,
           Row{Spacing{12}, m_addFiles, Cell{.widget = m_sizeLine, .stretch = 1}},
           m_error,
           Stretch{}}
        .attachTo(body);

    auto* footer = new widgets::DialogFooter(this);
    m_vaultSwitch = new VaultSwitch(
        [this] {
            m_toVault = !m_toVault;
            rebuild();
        },
        footer);
    footer->row()->addWidget(m_vaultSwitch);
    // Always clickable; without text or files it is dimmed and does nothing.
    m_createButton = footer
                         ->addButtons({.cancelName = QStringLiteral("composeCancel"),
                                       .onCancel = [this] { m_onClose(); },
                                       .actionName = QStringLiteral("composeCreate"),
                                       .actionLabel = QStringLiteral("Create"),
                                       .onAction = [this] { create(); },
                                       .actionIcon = DialogGlyphs::check})
                         .primary;
    // Only the middle has a stretch, so it takes up the height that header and footer leave.
    Column{noMargin, Spacing{0}, m_header, Cell{.widget = m_scroll, .stretch = 1}, footer}.attachTo(this);

    // Each edit of the title or text runs a full rebuild(). That is why rebuild() must not write
    // to these two edits: it could call itself again through these signals.
    connect(m_title, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] { rebuild(); });
    rebuild();
}

QSize ComposeDialog::sizeHint() const { return {kWidth, naturalModalHeight(this, m_scroll, kWidth, kMaxHeight)}; }

// A title or tags alone are not enough. Text made only of white space counts as empty, while one
// attached file suffices, whatever its size.
bool ComposeDialog::canCreate() const { return !models::isBlank(m_body->toPlainText()) || !m_files.isEmpty(); }

// Summed anew on each call, so there is no running total to keep in step with m_files. The size
// line and the limit passed to the file picker both rest on it.
qint64 ComposeDialog::attachedBytes() const {
    qint64 total = 0;
    for (const repo::PickedFile& f : m_files)
        total += f.bytes.size();
    return total;
}

// Safe to call after any change of state, as it derives what is shown from the members and the two
// edits. Since it runs on every keystroke, the costlier parts are held back: the tag vocabulary is
// read once, and file rows are remade only when the list differs.
void ComposeDialog::rebuild() {
    m_headerGlyph->setGlyph(m_snippet ? DialogGlyphs::snippet : DialogGlyphs::plus);
    m_header->setTitle(m_snippet ? QStringLiteral("New snippet") : QStringLiteral("New tesra"));
    m_snippetBox->setOn(m_snippet);
    m_titleLabel->setText(m_snippet ? QStringLiteral("TRIGGER LABEL (E.G. ;WELCOME)")
                                    : QStringLiteral("TITLE (OPTIONAL)"));
    m_bodyLabel->setText(m_snippet ? QStringLiteral("SNIPPET TEXT") : QStringLiteral("TEXT"));

    QList<TagBox::Chip> chips;
    for (const QString& tag : std::as_const(m_tags)) {
        // The tag is captured by value and removed by value, so the chip does not depend on its
        // position in a list that changes.
        chips.append({tag, DialogGlyphs::remove, [this, tag] {
                          m_tags.removeAll(tag);
                          rebuild();
                      }});
    }
    m_tagBox->setChips(chips);
    // Read at the first rebuild and kept for the dialog's lifetime; tags that come into use
    // elsewhere meanwhile are not offered.
    if (!m_vocabulary) m_vocabulary = userTagVocabulary(m_items);
    m_suggestions->setTags(tagSuggestions(*m_vocabulary, m_tags, kSuggestions));

    QStringList shownFiles;
    for (const FileRow* row : std::as_const(m_rows))
        shownFiles.append(row->name());
    QStringList files;
    for (const repo::PickedFile& f : std::as_const(m_files))
        files.append(f.name);
    // Rows are replaced all together because each one holds its file's index: when file 1 of 0, 1,
    // 2 is removed, file 2 becomes 1 and its old row would point past the end. An unchanged list
    // keeps its rows, so typing does not disturb them.
    if (files != shownFiles || m_rows.size() != m_files.size()) {
        for (FileRow* row : std::as_const(m_rows)) {
            m_fileRows->removeWidget(row);
            // Deletion waits for the event loop, and outside the layout the row would stay visible
            // at its old place until then.
            row->hide();
            row->deleteLater(); // its remove button may be the caller
        }
        m_rows.clear();
        for (int i = 0; i < m_files.size(); ++i) {
            auto* row = new FileRow(
                m_files[i].name, m_files[i].bytes.size(), FileRow::Look::kept,
                [this, i] {
                    // A replaced row lives on until its deferred deletion, so a late call can
                    // carry an index that no longer exists, such as 0 after the only file was
                    // removed.
                    if (i >= m_files.size()) return;
                    m_files.removeAt(i);
                    // The message belongs to an earlier pick and may no longer fit once a file is
                    // gone.
                    m_attachError.reset();
                    rebuild();
                },
                m_addFiles->parentWidget());
            m_fileRows->addWidget(row);
            // A child created while its parent is already on screen starts out hidden.
            row->show();
            m_rows.append(row);
        }
    }
    m_addFiles->setLabel(m_adding ? QStringLiteral("Adding\u2026") : QStringLiteral("Add files"));
    m_sizeLine->setText(m_files.isEmpty() ? QString()
                                          : models::humanBytes(attachedBytes()) + QStringLiteral(" / ") +
                                                models::humanBytes(m_limits.maxItemBytes()));
    m_error->setText(m_attachError.value_or(QString()));
    m_error->setVisible(m_attachError.has_value());
    m_vaultSwitch->setOn(m_toVault);
    // Changes only the look; the click itself is turned away in create().
    m_createButton->setOpacity(canCreate() ? 1.0 : 0.4);
}

// Normalising comes first, so that appendTag() compares and stores the tag in its final form.
void ComposeDialog::addTypedTag(const QString& typed) {
    if (appendTag(m_tags, models::normalizeTag(typed))) rebuild();
}

void ComposeDialog::create() {
    // Needed because the dimmed button still reports clicks.
    if (!canCreate()) return;
    const QString title = models::trimWhite(m_title->text());
    // Works on a copy: were the snippet tag added to m_tags, it would show up as a chip and remain
    // after snippet mode is switched off. The check below keeps a tag the user already added from
    // appearing twice.
    QStringList tags = m_tags;
    if (m_snippet && !tags.contains(kSnippetTag)) tags.append(kSnippetTag);
    // A title that is blank after trimming is passed as absent, while the text goes out exactly as
    // typed. The dialog does not close itself here.
    m_onCreate(title.isEmpty() ? std::nullopt : std::optional(title), m_body->toPlainText(), tags, m_files, m_toVault);
}

QCoro::Task<void> ComposeDialog::pickFiles() {
    // The button stays clickable while it reads "Adding…", so this flag is what keeps a second
    // picker from opening.
    if (m_adding) co_return;
    // Taken before the wait, since the dialog may be deleted while the picker is open. After the
    // wait it is tested before any member is used.
    QPointer<ComposeDialog> self(this);
    m_adding = true;
    rebuild();
    // Held in a local so that the check of the picked files and the message about skipped ones use
    // the same figure.
    const qint64 limit = m_limits.maxItemBytes();
    const AttachPick pick = co_await pickAttachments(m_services.filePicker, this, attachedBytes(), limit);
    if (!self) co_return;
    // A failure leaves the files as they were and sets the message. Cancelling changes neither, so
    // an older message stays. Otherwise the accepted files join the list even if others were
    // skipped.
    if (pick.failure) {
        // This dialog's own wording, apostrophe included, differs from the editor's.
        m_attachError = QStringLiteral("Couldn\u2019t open the file picker: ") + *pick.failure;
    } else if (!pick.cancelled) {
        m_files.append(pick.intake.accepted);
        m_attachError = skippedFilesMessage(pick.intake.skipped, limit);
    }
    // Reached after all three outcomes, and cleared before rebuild(), which would otherwise leave
    // the button reading "Adding…".
    m_adding = false;
    rebuild();
}

} // namespace tesra::ui::dialogs
