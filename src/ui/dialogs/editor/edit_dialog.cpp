/*
 * Shows one stored item in a modal frame and collects edits to its title, note, text, tags and
 * attachments. The constructor builds the widgets once and seeds the fields; after that, handlers
 * change member state and call rebuild(), which derives from it what each section shows. Edits
 * stay in the dialog until save() passes them to m_onSave. refresh() takes in a newer copy of the
 * same item and overwrites a field only while the user has left it alone. The coroutines load text
 * and files and run file actions; the dialog may be destroyed while they wait, so they check a
 * QPointer before touching it again.
 */
#include "ui/dialogs/editor/edit_dialog.h"

#include "crypto/background.h"
#include "models/display_labels.h"
#include "models/files/blob_name.h"
#include "models/files/file_type.h"
#include "models/files/item_files.h"
#include "models/normalize_tag.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/editor/attachment_section.h"
#include "ui/dialogs/editor/edit_rules.h"
#include "ui/dialogs/editor/media_views.h"
#include "ui/dialogs/files/attach_pick.h"
#include "ui/dialogs/shared/bottom_notice.h"
#include "ui/dialogs/shared/clamped_text.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/dialog_parts.h"
#include "ui/dialogs/shared/field_box.h"
#include "ui/dialogs/shared/growing_text_edit.h"
#include "ui/dialogs/shared/snippet_box.h"
#include "ui/dialogs/shared/tag_box.h"
#include "ui/dialogs/shared/tag_suggestions.h"
#include "ui/dialogs/shared/tag_vocabulary.h"
#include "ui/icons/file_icons.h"
#include "ui/tiles/short_text_glyph.h"
#include "ui/tiles/thumbnail_cache.h"
#include "ui/tiles/tile.h"
#include "util/time/timer_source.h"
#include "widgets/dialog_footer.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/layout_builder.h"
#include "widgets/text_label.h"
#include "widgets/tooltip_bubble.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tesra::ui::dialogs {

using models::Kind;
using models::kSecretTag;
using models::Tesra;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::Glyph;

namespace ly = widgets::layout;

namespace {

constexpr int kGap = 20;
// The snippet switch has no flag of its own: it is on exactly while this tag is in m_tags, so
// taking the tag's chip off also turns the switch off.
const QString kSnippetTag = QStringLiteral("snippet");
constexpr QStringView kRefusal = u"Keep some text or an attachment, or delete this tesra instead.";
constexpr QStringView kCouldNotSave = u"Couldn\u2019t save: ";

// The error text of a failed file action, for the sentence after "Couldn’t save: ".
QString failureText(const std::exception& e) {
    // An ItemFileError carries its own message as a QString; for other exceptions what() is read
    // as UTF-8.
    if (const auto* file = dynamic_cast<const files::ItemFileError*>(&e)) return file->message();
    return QString::fromUtf8(e.what());
}

// Copies an attachment's file into the save folder under a free, safe name; answers the failure, if any.
std::optional<QString> copyAttachment(const QString& from, const files::BlobName& name, const QString& folder) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("couldn\u2019t read %1: %2").arg(name.fileName(), source.errorString());
    // The whole file is held in memory for the copy.
    const QByteArray bytes = source.readAll();
    // readAll() returns the bytes it got even when reading fails halfway, so without this check a
    // cut-off file would be saved as if it were complete.
    if (source.error() != QFileDevice::NoError)
        return QStringLiteral("couldn\u2019t read %1: %2").arg(name.fileName(), source.errorString());
    // Only an ItemFileError becomes an answer here; any other exception leaves the function.
    try {
        (void)files::saveUnderFreeName(folder, name, bytes);
    } catch (const files::ItemFileError& e) {
        return e.message();
    }
    return std::nullopt;
}

// The "Attachments" label over `inner`, `kGap` below what comes before.
QWidget* attachmentBlock(QWidget* inner, QWidget* body) {
    // The gap is a margin inside the block, so hiding the block takes the label and the gap away
    // together.
    auto* block = new QWidget(body);
    QWidget* label = fieldLabel(QStringLiteral("Attachments"), block);
    // The callers create `inner` without a parent; from here on the block owns it.
    inner->setParent(block);
    return ly::Column{ly::Margins{0, kGap, 0, 0}, ly::Spacing{8}, label, inner}.attachTo(block);
}

// Built in an ordinary function: GCC 12 miscompiles lambdas that capture a coroutine's parameters.
QFuture<crypto::BackgroundOutcome<std::optional<QString>>> copyInBackground(QString from, files::BlobName name,
                                                                            QString folder) {
    // The job owns its three strings and names by value and touches nothing of the dialog, so it
    // can run on after the dialog is closed.
    return crypto::startInBackground([from = std::move(from), name = std::move(name), folder = std::move(folder)] {
        return copyAttachment(from, name, folder);
    });
}

} // namespace

// The header's leading icon: a glyph, or the wave of a short text.
class HeaderIcon final : public QWidget {
public:
    explicit HeaderIcon(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("editorHeaderIcon"));
        setFixedSize(15, 15);
    }
    // The colour is a pointer to a member of TesraColors, not a colour value: paintEvent() looks
    // it up in the theme at hand, so a repaint after a theme change picks up the new shade.
    void set(std::optional<Glyph> glyph, QColor TesraColors::*color) {
        m_glyph = glyph;
        m_color = color;
        update();
    }
    [[nodiscard]] std::optional<Glyph> glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor color = TesraTheme::lookup(this).*m_color;
        QPainter p(this);
        if (m_glyph)
            widgets::paintGlyph(p, rect(), *m_glyph, 15, color);
        else
            paintShortTextGlyph(p, rect(), color);
    }

private:
    // Empty stands for the wave of a short text, not for "no icon".
    std::optional<Glyph> m_glyph;
    QColor TesraColors::*m_color = &TesraColors::textSecondary;
};

// The tag members copy from m_item because o.item has been moved from by then, so m_item must stay
// declared ahead of them in the class. The repository is kept as a plain pointer and is not owned:
// it has to outlive the dialog or be replaced through refresh().
EditDialog::EditDialog(Options o, DialogServices services, QWidget* parent)
    : ModalFrame(parent), m_item(std::move(o.item)), m_repo(&o.repo), m_onClose(std::move(o.onClose)),
      m_onCopy(std::move(o.onCopy)), m_onDelete(std::move(o.onDelete)), m_onShare(std::move(o.onShare)),
      m_onSave(std::move(o.onSave)), m_autofocus(o.autofocus), m_services(std::move(services)), m_machine(m_item.tags),
      m_tags(m_item.userTags), m_seedMachine(m_item.tags), m_thumbs(new ThumbnailCache(this)) {
    setObjectName(QStringLiteral("editDialog"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_headerIcon = new HeaderIcon(this);
    // The header gets a lambda that reads m_onClose at the moment of the tap, not a copy of the
    // handler, so a handler swapped in by refresh() takes effect without touching the header.
    m_header = new widgets::DialogHeader(
        m_headerIcon, m_item.safeTitle(), [this] { m_onClose(); }, this);
    column->addWidget(m_header);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);
    // The order sets the page numbers: buildBody() adds page 0 and buildExpanded() page 1, and
    // rebuildBody() switches by those indexes. All three must run before the fields are seeded and
    // before rebuild(), which uses their widgets without null checks.
    buildBody();
    buildExpanded();
    buildFooter();

    m_title->setText(edit_rules::initialTitle(m_item));
    // The seeds are read back from the fields rather than taken from the item, because a field may
    // change what it is given. A text edit turns "a\r\nb" into "a\nb", for example; compared with
    // the raw string, an untouched field would look edited and refresh() would stop updating it.
    m_seedTitle = m_title->text();
    m_note->setPlainText(m_item.note.value_or(QString()));
    m_body->setPlainText(m_item.content.value_or(QString()));
    m_seedBody = m_body->toPlainText();

    // The first rebuild shows what is already known; loadContent() and fetchBlob() rebuild again
    // when their results arrive.
    rebuild();
    (void)loadContent();
    (void)fetchBlob();
}

EditDialog::~EditDialog() = default;

// ---- Building ----

void EditDialog::buildBody() {
    m_scroll = scrollingMiddle(this, m_pages);
    m_scroll->setObjectName(QStringLiteral("editorScroll"));
    QWidget* body = m_scroll->widget();
    body->setObjectName(QStringLiteral("editorBody"));
    // Each section that can hide carries the gap below it, so a hidden one leaves no gap behind.
    ly::Column{
        ly::Margins{kGap},
        ly::Spacing{0},
        m_mediaSection = gapped(buildMedia(), kGap, body),
        m_extractedSection = gapped(buildExtracted(), kGap, body),
        m_contentSection = gapped(buildContent(), kGap, body),
        gapped(buildTitle(), kGap, body),
        gapped(buildNote(), kGap, body),
        fieldLabel(QStringLiteral("Tags"), body),
        ly::Space{8},
        m_tagBox = new TagBox([this](const QString& typed) { addTypedTag(typed); }, body),
        buildSuggestions(body),
        // The attachments, editable or read-only; rebuild() shows the one that applies.
        m_attachEditSection = buildAttachEdit(body),
        m_attachTilesSection = buildAttachTiles(body),
        ly::Space{kGap},
        m_snippetBox = new SnippetBox(
            QStringLiteral("Type its title in the picker and it jumps to the top."), true, [this] { toggleSnippet(); },
            body),
        ly::Space{16},
        m_metaLine = ly::named(new widgets::TextLabel(
                                   {}, [](const TesraColors& c) { return TesraTheme::mono(10, c.hint); }, body),
                               "metaLine"),
        ly::Space{8},
        ly::Row{
            ly::Spacing{6},
            ly::Cell{.widget = new widgets::GlyphView(DialogGlyphs::info, 12, theme::token(&TesraColors::hint), body),
                     .align = Qt::AlignTop},
            ly::Cell{.widget = new widgets::TextLabel(
                         QStringLiteral("Title, note and tags are all searchable. Type a tag and press Enter."),
                         [](const TesraColors& c) { return TesraTheme::sans(11, c.hint); }, body),
                     .stretch = 1}},
        ly::Stretch{},
    }
        .attachTo(body);
    // The line holds a device name or a MIME type of any length, so it is cut with an ellipsis
    // when it does not fit.
    m_metaLine->setOverflow(widgets::TextLabel::Overflow::elide);
    m_pages->addWidget(m_scroll);
}

// A secret's mask or its revealed text, a photo or a file: whichever the item has shows.
QWidget* EditDialog::buildMedia() {
    // All four views are created here and stay alive; rebuildMedia() makes at most one of them
    // visible.
    auto* media = new QWidget;
    return ly::Column{ly::noMargin,
                      ly::Spacing{0},
                      m_secretMasked = new SecretMasked(
                          [this] {
                              // Revealing is view state only and is not part of what save() hands
                              // over. refresh() leaves it as it is, so a revealed secret stays
                              // open when the store changes.
                              m_revealed = true;
                              rebuild();
                          },
                          media),
                      m_secretRevealed = new SecretRevealed(
                          [this] {
                              m_revealed = false;
                              rebuild();
                          },
                          media),
                      m_imageWell = new ImageWell(*m_thumbs, media),
                      m_fileCard = new FileCard(media)}
        .attachTo(media);
}

// The text found in a photo or file.
QWidget* EditDialog::buildExtracted() {
    auto* extracted = new QWidget;
    // This button and its twin on the expanded page share copyExtracted() and the
    // m_extractedCopied flag, so both show the check mark after either is tapped.
    m_copyExtracted = ly::named(
        new widgets::GhostIconButton(
            {.icon = DialogGlyphs::copyText, .onTap = [this] { copyExtracted(); }, .size = 26, .iconSize = 13},
            nullptr),
        "copyExtracted");
    auto* expand = ly::named(new widgets::GhostIconButton({.icon = DialogGlyphs::expand,
                                                           .onTap = [this] { setExpanded(Expanded::extracted); },
                                                           .size = 26,
                                                           .iconSize = 13},
                                                          nullptr),
                             "expandExtracted");
    QWidget* label = labelRow(QStringLiteral("Extracted text"), {m_copyExtracted, expand}, extracted);
    auto* box =
        new FieldBox({.fill = theme::token(&TesraColors::inset), .edge = std::nullopt, .radius = 18}, extracted);
    // Holds the shortened form; the complete text goes into m_extractedFull on the expanded page.
    m_extractedClamp =
        ly::named(new ClampedText(
                      {}, [](const TesraColors& c) { return TesraTheme::mono(12.5, c.textSecondary, 1.6); }, 6, box),
                  "extractedText");
    ly::Column{ly::Margins{14, 12, 14, 12}, m_extractedClamp}.attachTo(box);
    return ly::Column{ly::noMargin, ly::Spacing{8}, label, box}.attachTo(extracted);
}

// The item's text; the field moves to the expanded page and back through its slot.
QWidget* EditDialog::buildContent() {
    auto* content = new QWidget;
    auto* showAll = ly::named(
        sectionButton(
            DialogGlyphs::expand, QStringLiteral("Show all"), 26, [this] { setExpanded(Expanded::content); }, nullptr),
        "showAll");
    QWidget* label = labelRow(QStringLiteral("Content"), {showAll}, content);
    // The slot is a layout of its own, holding nothing but the field, so that rebuildBody() can
    // take the field out and later put it back at index 0 below the label.
    m_contentSlot =
        ly::Column{ly::noMargin, m_body = ly::named(new GrowingTextEdit(60, 6, content), "contentField")}.release();
    return ly::Column{ly::noMargin, ly::Spacing{8}, label, m_contentSlot}.attachTo(content);
}

QWidget* EditDialog::buildTitle() {
    auto* title = new QWidget;
    QWidget* label = fieldLabel(QStringLiteral("Title"), title);
    // Left empty here; the constructor fills it and then records m_seedTitle, by which refresh()
    // tells an untouched title from an edited one.
    m_title = ly::named(new QLineEdit(title), "titleField");
    m_title->setFont(TesraTheme::sans(13.5).font());
    return ly::Column{ly::noMargin, ly::Spacing{8}, label, m_title}.attachTo(title);
}

QWidget* EditDialog::buildNote() {
    auto* note = new QWidget;
    QWidget* label = fieldLabel(QStringLiteral("Note"), note);
    // refresh() does not write to the note, so no seed is kept for it.
    m_note = ly::named(new GrowingTextEdit(60, 4, note), "noteField");
    m_note->setFont(TesraTheme::sans(13.5).font());
    return ly::Column{ly::noMargin, ly::Spacing{8}, label, m_note}.attachTo(note);
}

QWidget* EditDialog::buildSuggestions(QWidget* body) {
    m_suggestions = new TagSuggestions(
        QStringLiteral("YOUR TAGS \u00b7 TAP TO ADD"),
        [this](const QString& tag) {
            // A tag that appendTag() turns down changes nothing, so no rebuild is needed. The tag
            // is added as it stands, while a typed one goes through normalizeTag() first.
            if (appendTag(m_tags, tag)) rebuild();
        },
        body);
    // This wrapper carries the 12 pixel gap above the suggestions. rebuildTags() hides it through
    // m_suggestions->parentWidget(), so the suggestions must stay its direct child, or something
    // else would be hidden.
    auto* box = new QWidget(body);
    return ly::Column{ly::Margins{0, 12, 0, 0}, m_suggestions}.attachTo(box);
}

QWidget* EditDialog::buildAttachEdit(QWidget* body) {
    m_attachSection = new AttachmentSection({.toggleRemoved =
                                                 [this](const QString& id) {
                                                     // QSet::remove() answers whether the id was there.
                                                     // The first tap finds nothing and inserts the id,
                                                     // the second removes it, which keeps the attachment.
                                                     // The stored list itself is not changed here.
                                                     if (!m_removedIds.remove(id)) m_removedIds.insert(id);
                                                     rebuild();
                                                 },
                                             .removeAdded =
                                                 [this](int index) {
                                                     // The index comes from a row and is checked against
                                                     // the list as it is now, because removeAt() requires
                                                     // a valid position.
                                                     if (index < 0 || index >= m_added.size()) return;
                                                     m_added.removeAt(index);
                                                     // The message belongs to the last pick and is
                                                     // dropped once the list of added files changes by
                                                     // hand.
                                                     m_attachMsg.reset();
                                                     rebuild();
                                                 },
                                             .addFiles = [this] { (void)pickAttachFiles(); }},
                                            nullptr);
    return attachmentBlock(m_attachSection, body);
}

QWidget* EditDialog::buildAttachTiles(QWidget* body) {
    // The tiles share the dialog's thumbnail cache with the image well.
    m_attachTiles = new AttachmentTiles(*m_thumbs,
                                        {.open = [this](const models::Attachment& a) { openAttachment(a); },
                                         .save = [this](const models::Attachment& a) { (void)saveAttachment(a); }},
                                        nullptr);
    return attachmentBlock(m_attachTiles, body);
}

// Builds the one page that serves both expanded forms. The extracted text's panel stays in
// m_expandedSlot for good and is shown or hidden, while the content field is a visitor that
// rebuildBody() inserts at index 0, above the hidden panel, and moves back on collapse.
void EditDialog::buildExpanded() {
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("editorExpanded"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kGap, 16, kGap, kGap);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_expandedLabel = fieldLabel(QStringLiteral("Content"), page);
    row->addWidget(m_expandedLabel, 1);
    // Shown only while the page holds extracted text, since copyExtracted() copies nothing else.
    m_copyExpanded = new widgets::GhostIconButton(
        {.icon = DialogGlyphs::copyText, .onTap = [this] { copyExtracted(); }, .size = 26, .iconSize = 13}, page);
    m_copyExpanded->setObjectName(QStringLiteral("copyExtractedExpanded"));
    row->addWidget(m_copyExpanded);
    auto* collapse = sectionButton(
        DialogGlyphs::collapse, QStringLiteral("Collapse"), 26, [this] { setExpanded(Expanded::none); }, page);
    collapse->setObjectName(QStringLiteral("collapse"));
    row->addWidget(collapse);
    column->addLayout(row);
    m_expandedSlot = new QVBoxLayout;
    m_expandedSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_expandedSlot, 1);
    m_extractedPanel =
        new FieldBox({.fill = theme::token(&TesraColors::inset), .edge = std::nullopt, .radius = 18}, page);
    auto* inside = new QVBoxLayout(m_extractedPanel);
    inside->setContentsMargins(14, 12, 14, 12);
    m_extractedFull = readOnlyText(12.5, theme::token(&TesraColors::textSecondary), m_extractedPanel);
    m_extractedFull->setObjectName(QStringLiteral("extractedFull"));
    inside->addWidget(m_extractedFull);
    m_expandedSlot->addWidget(m_extractedPanel);
    m_pages->addWidget(page);
}

void EditDialog::buildFooter() {
    auto* footer = ly::named(new widgets::DialogFooter(this, 16), "editorFooter");
    QHBoxLayout* row = footer->row();
    row->addWidget(ly::named(new widgets::GhostButton({.icon = DialogGlyphs::trash,
                                                       .size = 30,
                                                       .style = widgets::GhostStyle::danger,
                                                       .onTap = [this] { m_onDelete(); },
                                                       .tooltip = QStringLiteral("Delete"),
                                                       .iconSize = 14},
                                                      footer),
                             "editorDelete"));
    m_refusal = ly::named(
        new widgets::TextLabel(
            kRefusal.toString(), [](const TesraColors& c) { return TesraTheme::sans(11.5, c.warning, 1.3); }, footer),
        "editorRefusal");
    row->addWidget(m_refusal, 1);
    // The actions and the refusal take turns in the free width.
    row->addWidget(itemActions(footer), 1);

    // The button keeps its handler while refused: a press checks again with the text as it is now.
    m_saveButton = footer
                       ->addButtons({.cancelName = QStringLiteral("editorCancel"),
                                     .onCancel = [this] { m_onClose(); },
                                     .actionName = QStringLiteral("editorSave"),
                                     .actionLabel = QStringLiteral("Save"),
                                     .onAction = [this] { save(); },
                                     .pushToEnd = false})
                       .primary;
    layout()->addWidget(footer);
}

// Share, open, save to the device and copy: icon buttons; open and save show their progress in the icon.
QWidget* EditDialog::itemActions(QWidget* footer) {
    // The buttons share this parent so that rebuildFooter() can hide them all at once when the
    // refusal takes their place.
    m_actions = new QWidget(footer);
    // A painter is optional. It answers true when it has drawn the icon itself and false to leave
    // the usual icon in place.
    const auto iconButton = [this](Glyph icon, const QString& tooltip, const char* name, std::function<void()> tap,
                                   widgets::IconPainter painter = {}) {
        return ly::named(new widgets::GhostButton({.icon = icon,
                                                   .iconBuilder = std::move(painter),
                                                   .size = 30,
                                                   .onTap = std::move(tap),
                                                   .tooltip = tooltip,
                                                   .iconSize = 14},
                                                  m_actions),
                         name);
    };
    ly::Row{ly::noMargin,
            ly::Spacing{8},
            iconButton(DialogGlyphs::share, QStringLiteral("Share"), "editorShare", [this] { m_onShare(); }),
            m_openLink = iconButton(DialogGlyphs::openExternal, QStringLiteral("Open link"), "editorOpenLink",
                                    [this] { openLink(); }),
            m_openFile = iconButton(
                DialogGlyphs::openExternal, QStringLiteral("Open file"), "editorOpenFile", [this] { (void)openFile(); },
                [this](QPainter& p, const QRectF& box, const QColor&) {
                    // The flag is read while painting, so a change shows only after the button is
                    // told to update, which rebuildFooter() does.
                    if (!m_opening) return false;
                    widgets::paintGlyph(p, box, DialogGlyphs::openExternal, box.width(),
                                        TesraTheme::lookup(this).textFaint);
                    return true;
                }),
            m_saveToDisk = iconButton(
                DialogGlyphs::download, QStringLiteral("Save to device"), "editorSaveToDevice",
                [this] { (void)saveToDevice(); },
                [this](QPainter& p, const QRectF& box, const QColor&) { return paintSaveIcon(p, box); }),
            iconButton(DialogGlyphs::copy, QStringLiteral("Copy"), "editorCopy", [this] { m_onCopy(); }),
            ly::Stretch{}}
        .attachTo(m_actions);
    return m_actions;
}

bool EditDialog::paintSaveIcon(QPainter& p, const QRectF& box) const {
    const auto& c = TesraTheme::lookup(this);
    // The order decides what is seen when several flags could apply: failure first, then done,
    // then running. saveToDevice() clears the old error before it starts, so a second try shows
    // the faint running icon and not the last failure. rebuildFooter() picks the tooltip in the
    // same order.
    if (m_saveError) {
        widgets::paintGlyph(p, box, DialogGlyphs::alert, box.width(), c.warning);
    } else if (m_savedToDisk) {
        widgets::paintGlyph(p, box, DialogGlyphs::check, box.width(), c.success);
    } else if (m_savingToDisk) {
        widgets::paintGlyph(p, box, DialogGlyphs::download, box.width(), c.textFaint);
    } else {
        return false;
    }
    return true;
}

// ---- Derived conditions ----

bool EditDialog::bodyEditable() const { return edit_rules::bodyEditable(m_item); }

bool EditDialog::attachmentsEditable() const {
    // The repository reports a lock and the rule expects a permission, hence the negation.
    return edit_rules::attachmentsEditable(!m_repo->attachmentsLocked(), m_item);
}

bool EditDialog::isImage() const {
    // A photo counts as an image whatever its name or MIME type; a file does so only if these say
    // it can be displayed. Other files fall through to the file card.
    return m_item.kind == Kind::photo ||
           (m_item.kind == Kind::file && files::isDisplayableImageFile(m_item.filename, m_item.mime));
}

std::optional<QString> EditDialog::extractedText() const { return edit_rules::extractedText(m_fullText, m_item); }

// Measures the text in the field now, not the stored one. An empty document has a characterCount()
// of 1 and so counts as 0, and a text of exactly kMaxEditableContent characters can still be
// edited.
bool EditDialog::contentTooLong() const {
    // characterCount counts the closing paragraph mark too.
    return m_body->document()->characterCount() - 1 > kMaxEditableContent;
}

bool EditDialog::wouldBeEmpty() const {
    // When the text cannot be edited here, the field says nothing about what the item will keep,
    // so the stored content is judged instead.
    const QString text = bodyEditable() ? m_body->toPlainText() : m_item.content.value_or(QString());
    // The rule gets the numbers of stored, removed and added attachments. With two stored, both
    // marked for removal and no new ones, it receives 2, 2 and 0.
    return edit_rules::wouldBeEmpty(attachmentsEditable(), text, int(m_item.attachments.size()),
                                    int(m_removedIds.size()), int(m_added.size()));
}

std::optional<Glyph> EditDialog::headerGlyph() const { return m_headerIcon->glyph(); }

QSize EditDialog::sizeHint() const {
    // Expanded, the content or the extracted text takes all the height the slot gives.
    if (m_expanded != Expanded::none) return {kWidth, kMaxHeight};
    // The height follows the visible sections up to kMaxHeight, so it is out of date after
    // sections change until updateGeometry() makes the layout ask again.
    return {kWidth, naturalModalHeight(this, m_scroll, kWidth, kMaxHeight)};
}

// ---- Rebuild ----

void EditDialog::rebuild() {
    // Pushes the whole member state into the widgets. It runs after nearly every tap, so the steps
    // must be harmless to repeat and must not overwrite the title or the note, which live only in
    // their fields until saving.
    rebuildHeader();
    rebuildMedia();
    rebuildBody();
    rebuildTags();
    rebuildAttachments();
    rebuildFooter();
    // Comes last because sizeHint() depends on the visibility set above and on m_expanded, which
    // rebuildBody() may have reset.
    updateGeometry();
}

void EditDialog::rebuildHeader() {
    m_header->setTitle(m_item.safeTitle());
    // The kind is tested before the secret mark, so a photo or file marked secret keeps the icon
    // of its kind.
    if (m_item.kind == Kind::photo) {
        m_headerIcon->set(DialogGlyphs::image, &TesraColors::textSecondary);
    } else if (m_item.kind == Kind::file) {
        m_headerIcon->set(fileIconFor(m_item.filename), &TesraColors::textSecondary);
    } else if (m_item.isSecret()) {
        m_headerIcon->set(DialogGlyphs::secret, &TesraColors::secretIcon);
    } else {
        // textGlyph() may answer no glyph, and the icon then paints the short text's wave.
        m_headerIcon->set(textGlyph(m_item), &TesraColors::textSecondary);
    }
}

void EditDialog::rebuildMedia() {
    // The three conditions exclude each other, with the secret first. A secret photo therefore
    // shows the mask and no picture, and a file with a displayable image goes to the well and not
    // to the card.
    const bool secret = m_item.isSecret();
    const bool image = !secret && isImage();
    const bool file = !secret && !image && m_item.kind == Kind::file;
    m_secretMasked->setVisible(secret && !m_revealed);
    m_secretRevealed->setVisible(secret && m_revealed);
    // The text reaches this box only while it is revealed. m_fullText may still be empty then;
    // loadContent() rebuilds once it has the text.
    if (secret && m_revealed) m_secretRevealed->setText(m_fullText);
    m_imageWell->setVisible(image);
    // m_blobLoading lets the well tell a picture that is still being fetched from one that is not
    // there.
    if (image) m_imageWell->bind(m_repo->localImagePath(m_item), m_blobLoading);
    m_fileCard->setVisible(file);
    if (file) m_fileCard->bind(m_item);
    m_mediaSection->setVisible(secret || image || file);

    // A secret's text is shown only in the revealed box, never as extracted text.
    const auto extracted = extractedText();
    // Only photos and files have extracted text to show here; the text of other items belongs in
    // the content section.
    const bool media = m_item.kind == Kind::photo || m_item.kind == Kind::file;
    m_extractedSection->setVisible(media && !secret && extracted.has_value());
    m_extractedClamp->setText(extracted.value_or(QString()));
    const Glyph copyGlyph = m_extractedCopied ? DialogGlyphs::check : DialogGlyphs::copyText;
    m_copyExtracted->setIcon(copyGlyph);
    m_copyExpanded->setIcon(copyGlyph);
}

void EditDialog::rebuildBody() {
    // refresh() can bring an item whose text may no longer be edited, or one that has become a
    // secret, while its expanded page is open. Both cases fall back to the normal page before
    // anything below reads m_expanded.
    if (m_expanded == Expanded::content && !bodyEditable()) m_expanded = Expanded::none;
    if (m_expanded == Expanded::extracted && m_item.isSecret()) m_expanded = Expanded::none;
    m_contentSection->setVisible(bodyEditable());
    const bool expandedContent = m_expanded == Expanded::content;
    // One content field for both forms, moved between them, so its text, cursor and undo carry over.
    QVBoxLayout* slot = expandedContent ? m_expandedSlot : m_contentSlot;
    // The field moves only if it is not in the wanted slot yet. Moving it on every rebuild would
    // disturb it each time a tag or attachment is tapped.
    if (m_body->parentWidget() != slot->parentWidget() || slot->indexOf(m_body) < 0) {
        // Must be read before the move: inserting the field into the other layout gives it a new
        // parent, which hides it and takes its focus. That is also why show() and setFocus()
        // follow.
        const bool focused = m_body->hasFocus();
        slot->insertWidget(0, m_body);
        m_body->show();
        if (focused) m_body->setFocus();
    }
    const bool longText = contentTooLong();
    m_body->setReadOnly(longText);
    // Has to come after setReadOnly(), which sets interaction flags of its own and would leave out
    // selection by keyboard. A text too long to edit can thus still be selected and copied.
    m_body->setTextInteractionFlags(longText ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                             : Qt::TextEditorInteraction);
    // The proportional font is used in one case only: a text short enough to edit, on the expanded
    // page.
    m_body->setFont(longText || !expandedContent ? TesraTheme::mono(12.5).font() : TesraTheme::sans(13.5).font());
    if (expandedContent) {
        // Expanded, the slot decides the height: the field's own wish is ignored and it fills the
        // page.
        m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        // The upper limit is meant to be out of reach: INT_MAX / 64 is 33,554,431, which can still
        // be multiplied by up to 64 without overflowing an int.
        m_body->setLimits(0, std::numeric_limits<int>::max() / 64);
        m_body->setMaxBoxHeight(std::nullopt);
    } else {
        m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // An editable text gets back the limits it was created with, 60 and 6. A long one has no
        // minimum and is held by the box height of 160 instead.
        m_body->setLimits(longText ? 0 : 60, 6);
        m_body->setMaxBoxHeight(longText ? std::optional(160) : std::nullopt);
    }

    const bool extractedPage = m_expanded == Expanded::extracted;
    m_extractedPanel->setVisible(extractedPage);
    if (extractedPage) {
        const QString text = extractedText().value_or(QString());
        // Setting the text again would reset the scroll position and the selection, so an
        // unrelated rebuild leaves an equal text alone.
        if (m_extractedFull->toPlainText() != text) m_extractedFull->setPlainText(text);
    }
    m_expandedLabel->setText(extractedPage ? QStringLiteral("EXTRACTED TEXT") : QStringLiteral("CONTENT"));
    m_copyExpanded->setVisible(extractedPage);
    // Page 0 is the normal body and page 1 the expanded one, in the order the constructor added
    // them.
    m_pages->setCurrentIndex(m_expanded == Expanded::none ? 0 : 1);

    m_snippetBox->setOn(m_tags.contains(kSnippetTag));
    QString meta;
    // Text items and items without a blob are described by length and device, the rest by type and
    // size. A loaded text of 12 characters from a device named "desk" gives "12 chars · desk";
    // before loading it reads 0. The length counts UTF-16 units, so most emoji count as 2.
    if (!m_item.blobKey || m_item.kind == Kind::string) {
        meta = QStringLiteral("%1 chars \u00b7 %2")
                   .arg(m_fullText ? m_fullText->size() : 0)
                   .arg(m_item.device.value_or(QString()));
    } else {
        meta = m_item.mime.value_or(QStringLiteral("PNG")) + QStringLiteral(" \u00b7 ") +
               models::humanBytes(m_item.byteSize);
    }
    m_metaLine->setText(meta);
}

void EditDialog::rebuildTags() {
    QList<TagBox::Chip> chips;
    for (const QString& tag : std::as_const(m_machine)) {
        if (tag == kSecretTag) {
            // The secret mark cannot be taken off here.
            chips.append({tag, DialogGlyphs::lock, {}});
        } else {
            // The tag is captured by value, because the handler runs long after the loop variable
            // is gone. Removing a machine tag makes m_machine differ from m_seedMachine, which
            // stops refresh() from bringing the tag back.
            chips.append({tag, DialogGlyphs::remove, [this, tag] {
                              m_machine.removeAll(tag);
                              rebuild();
                          }});
        }
    }
    for (const QString& tag : std::as_const(m_tags)) {
        chips.append({tag, DialogGlyphs::remove, [this, tag] {
                          m_tags.removeAll(tag);
                          rebuild();
                      }});
    }
    m_tagBox->setChips(chips);
    // The vocabulary is gathered once, on the first rebuild, and then kept for the life of the
    // dialog, so later rebuilds do not go through the repository again.
    if (!m_allUserTags) m_allUserTags = userTagVocabulary(*m_repo);
    m_suggestions->setTags(tagSuggestions(*m_allUserTags, m_tags, kSuggestions));
    // Hides the wrapper and not just the suggestions, so that the gap above them goes too.
    m_suggestions->parentWidget()->setVisible(!m_suggestions->tags().isEmpty());
}

void EditDialog::rebuildAttachments() {
    const bool editable = attachmentsEditable();
    // The editable section shows even without attachments, since it is where the first one is
    // added. The tiles have nothing to offer then and stay hidden.
    m_attachEditSection->setVisible(editable);
    m_attachTilesSection->setVisible(!editable && m_item.hasAttachments());
    if (editable) {
        m_attachSection->bind({.existing = m_item.attachments,
                               .removedIds = m_removedIds,
                               .added = m_added,
                               .adding = m_adding,
                               .message = m_attachMsg,
                               .limit = m_repo->maxItemBytes()});
    } else if (m_item.hasAttachments()) {
        // Binding asks for the paths again, so the rebuild at the end of fetchBlob() is what lets
        // the tiles notice files that have just arrived.
        m_attachTiles->bind(*m_repo, m_item);
    }
}

void EditDialog::rebuildFooter() {
    const bool refused = wouldBeEmpty();
    m_refusal->setVisible(refused);
    m_actions->setVisible(!refused);
    m_openLink->setVisible(m_item.kind == Kind::string && m_item.firstUrl().has_value());
    m_openFile->setVisible(m_item.hasFile());
    // Attachments are saved one by one from their tiles, so this button is only for an item with a
    // single file of its own.
    m_saveToDisk->setVisible(m_item.blobKey.has_value() && !m_item.hasAttachments());
    const QString saveTip = m_saveError     ? kCouldNotSave.toString() + *m_saveError
                            : m_savedToDisk ? QStringLiteral("Saved")
                                            : QStringLiteral("Save to device");
    // The bubble is looked up among the button's children and may be missing. The accessible
    // description carries the same text either way.
    if (auto* bubble = m_saveToDisk->findChild<widgets::TooltipBubble*>()) bubble->setText(saveTip);
    m_saveToDisk->setAccessibleDescription(saveTip);
    // The icon painters read m_opening and the save flags while painting, and changing a flag does
    // not repaint anything by itself.
    m_openFile->update();
    m_saveToDisk->update();
    // The button is only dimmed, not disabled; save() does the refusing.
    m_saveButton->setOpacity(refused ? 0.4 : 1.0);
}

// ---- Refresh from the store ----

void EditDialog::refresh(Options o) {
    // Options for another item are ignored as a whole, handlers included.
    if (o.item.uid != m_item.uid) return;
    // The old copy is needed after m_item is replaced, to find out whether the store really
    // changed.
    const Tesra old = m_item;
    m_item = std::move(o.item);
    // The repository and the handlers are replaced even when the item is the same. The buttons
    // call through these members and so use the new ones from the next tap on.
    m_repo = &o.repo;
    m_onClose = std::move(o.onClose);
    m_onCopy = std::move(o.onCopy);
    m_onDelete = std::move(o.onDelete);
    m_onShare = std::move(o.onShare);
    m_onSave = std::move(o.onSave);
    if (!edit_rules::storeChanged(old, m_item)) {
        // Even with an unchanged item the repository may answer differently, for instance about
        // the attachment lock or a file's path, so the widgets are still brought up to date.
        rebuild();
        return;
    }
    (void)loadContent();
    // The stored title is taken over only if the field still holds its seed and is not being typed
    // in. With seed "A" and a new stored title "B", a field reading "A" becomes "B", while one
    // reading "Ax" stays. An empty stored title does not clear the field.
    if (m_item.title && !m_item.title->isEmpty() && *m_item.title != m_title->text() &&
        m_title->text() == m_seedTitle && !m_title->hasFocus()) {
        m_title->setText(*m_item.title);
        // The seed moves along with the field; otherwise the next refresh would take this update
        // for an edit by the user.
        m_seedTitle = *m_item.title;
    }
    // Machine tags follow the store only until the user removes one, since from then on the list
    // differs from its seed.
    if (m_machine == m_seedMachine && m_machine != m_item.tags) {
        m_machine = edit_rules::refreshedMachineTags(m_machine, m_item.tags);
        m_seedMachine = m_machine;
    }
    // Follows the same rule as the title. The focus check matters even for an unedited text,
    // because setPlainText() would throw away the cursor position and the undo history under the
    // user's hands.
    if (bodyEditable() && m_item.content && *m_item.content != m_body->toPlainText() &&
        m_body->toPlainText() == m_seedBody && !m_body->hasFocus()) {
        m_body->setPlainText(*m_item.content);
        m_seedBody = *m_item.content;
    }
    rebuild();
}

// ---- Actions ----

void EditDialog::save() {
    if (wouldBeEmpty()) return;
    // The text is passed as nullopt when it could not be edited here, which is different from an
    // empty text that the user has cleared. The dialog does not close itself; what happens next is
    // up to the handler.
    m_onSave(m_title->text(), m_note->toPlainText(), m_tags, m_machine,
             bodyEditable() ? std::optional(m_body->toPlainText()) : std::nullopt, m_added, m_removedIds);
}

void EditDialog::setExpanded(Expanded expanded) {
    m_expanded = expanded;
    rebuild();
}

void EditDialog::addTypedTag(const QString& typed) {
    // The typed text is normalised before it goes into the list; if appendTag() does not take it,
    // nothing is rebuilt.
    if (appendTag(m_tags, models::normalizeTag(typed))) rebuild();
}

void EditDialog::toggleSnippet() {
    if (m_tags.contains(kSnippetTag))
        m_tags.removeAll(kSnippetTag);
    else
        m_tags.append(kSnippetTag);
    rebuild();
}

void EditDialog::copyExtracted() {
    const auto text = extractedText();
    if (!text) return;
    QGuiApplication::clipboard()->setText(*text);
    // Set before the rebuild so that both copy buttons change to the check mark at once.
    m_extractedCopied = true;
    rebuild();
    QPointer<EditDialog> self(this);
    // After kCopiedMs the copy icon returns. The dialog may be closed before that, so the callback
    // holds a QPointer and not `this`.
    m_copiedTimer = m_services.timers.singleShot(std::chrono::milliseconds(kCopiedMs), [self] {
        if (!self) return;
        self->m_extractedCopied = false;
        self->rebuild();
    });
}

void EditDialog::openLink() {
    const auto url = m_item.firstUrl();
    // The host may provide no openUrl service; the tap then does nothing.
    if (!url || !m_services.openUrl) return;
    // Strict parsing rejects a malformed address where the tolerant mode would try to repair it,
    // and a rejected link is not opened.
    const QUrl parsed(*url, QUrl::StrictMode);
    if (parsed.isValid()) (void)m_services.openUrl(parsed);
}

QCoro::Task<void> EditDialog::loadContent() {
    QPointer<EditDialog> self(this);
    // Noted before the wait and compared after it, so that a text loaded for one item cannot end
    // up in another.
    const QString uid = m_item.uid;
    std::optional<QString> text;
    try {
        text = co_await m_repo->textOf(m_item);
    } catch (const std::exception&) {
        co_return; // the meta line keeps counting 0 and a revealed secret shows "…"
    }
    // The pointer must be tested first: if the dialog was destroyed during the wait, reading
    // m_item would touch freed memory.
    if (!self || self->m_item.uid != uid) co_return;
    self->m_fullText = std::move(text);
    self->rebuild();
}

QCoro::Task<void> EditDialog::fetchBlob() {
    // The item is copied into the coroutine's frame because refresh() may replace m_item, or the
    // dialog may go away, while the blob is being fetched. The repository reference is taken up
    // front for the same reason.
    const Tesra item = m_item;
    repo::TesraRepo& repo = *m_repo;
    // These early exits come before m_blobLoading is set, so an item that is already here, or has
    // nothing to fetch, never shows as loading.
    if (repo.localImagePath(item)) co_return;
    // The first attachment's path stands for all of them: if it is on this device, nothing is
    // fetched.
    if (item.hasAttachments() && repo.attachmentPath(item, item.attachments.first().id)) co_return;
    if (!item.blobKey) co_return;
    if (item.kind != Kind::photo && item.kind != Kind::file && !item.hasAttachments()) co_return;
    QPointer<EditDialog> self(this);
    m_blobLoading = true;
    rebuild();
    try {
        (void)co_await repo.ensureBlob(item);
    } catch (const std::exception&) {
        // Whatever happened, the body shows what is there: the picture, or the placeholder.
    }
    // The loading flag is cleared after a failure as well, or the picture would appear to load
    // forever.
    if (!self) co_return;
    self->m_blobLoading = false;
    self->rebuild();
}

QCoro::Task<void> EditDialog::openFile() {
    // A second tap while the file is being opened is ignored.
    if (m_opening) co_return;
    QPointer<EditDialog> self(this);
    m_opening = true;
    rebuild();
    bool opened = false;
    try {
        // An answer of false and an exception are treated alike, and both lead to the same notice.
        opened = co_await files::openTesraExternally(*m_repo, m_services.fileOpener, m_item);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!self) co_return;
    self->m_opening = false;
    if (!opened)
        showBottomNotice(self, files::blobUnavailableMessage(*self->m_repo, self->m_item), self->m_services.timers);
    self->rebuild();
}

QCoro::Task<void> EditDialog::saveToDevice() {
    // Taps are ignored while a save is running and once one has succeeded. After a failure neither
    // flag is set, so the user can try again.
    if (m_savingToDisk || m_savedToDisk) co_return;
    QPointer<EditDialog> self(this);
    m_savingToDisk = true;
    m_saveError.reset();
    rebuild();
    // The outcome is kept in a local until the dialog is known to exist, since the wait may end
    // after it has been closed.
    std::optional<QString> failure;
    try {
        (void)co_await files::saveBlobToDisk(*m_repo, m_item);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self) co_return;
    self->m_savingToDisk = false;
    if (failure)
        self->m_saveError = failure;
    else
        self->m_savedToDisk = true;
    self->rebuild();
}

QCoro::Task<void> EditDialog::pickAttachFiles() {
    if (m_adding) co_return;
    QPointer<EditDialog> self(this);
    m_adding = true;
    rebuild();
    // The limit is read once, so the intake and the message about skipped files use the same
    // number.
    const qint64 limit = m_repo->maxItemBytes();
    // Counts what the item would hold if saved now. With stored files of 3 MB and 2 MB, the second
    // marked for removal, and 1 MB added, the picker starts from 4 MB.
    const qint64 total =
        AttachmentSection::totalBytes({.existing = m_item.attachments, .removedIds = m_removedIds, .added = m_added});
    const AttachPick pick = co_await pickAttachments(m_services.filePicker, this, total, limit);
    if (!self) co_return; // the files picked for a closed editor are dropped
    // Cancelling falls through both branches, so the files and the message of the previous pick
    // stay as they were.
    if (pick.failure) {
        m_attachMsg = QStringLiteral("Could not open the file picker: ") + *pick.failure;
    } else if (!pick.cancelled) {
        m_added.append(pick.intake.accepted);
        m_attachMsg = skippedFilesMessage(pick.intake.skipped, limit);
    }
    // Using members directly is fine here, because the dialog was checked above and there is no
    // further wait in between.
    m_adding = false;
    rebuild();
}

void EditDialog::openAttachment(const models::Attachment& attachment) {
    // The path is empty until the file is on this device, and the tap then does nothing.
    if (const auto path = m_repo->attachmentPath(m_item, attachment.id))
        (void)m_services.fileOpener.open(*path, attachment.mime);
}

// The attachment is taken by value so that it lives in the coroutine's frame; a reference into a
// tile's data could be gone once the coroutine waits.
QCoro::Task<void> EditDialog::saveAttachment(models::Attachment attachment) {
    const auto path = m_repo->attachmentPath(m_item, attachment.id);
    if (!path) co_return;
    QPointer<EditDialog> self(this);
    std::optional<QString> failure;
    try {
        // Finding the folder is inside the try block, so a failure there is reported like a failed
        // copy.
        const QString folder = files::desktopSaveDir(*m_repo);
        // The path, the name and the folder are all worked out before the job starts, so the
        // copying itself does not need the repository.
        auto copying = copyInBackground(*path, files::attachmentSaveName(attachment.name), folder);
        failure = co_await crypto::awaitBackground(std::move(copying));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    // Only a failure is announced, and only while the dialog is still open. If it was closed
    // during the copy, the result is dropped.
    if (self && failure) showBottomNotice(self, kCouldNotSave.toString() + *failure, self->m_services.timers);
}

void EditDialog::showEvent(QShowEvent* event) {
    ModalFrame::showEvent(event);
    // A widget can get more than one show event, so the flag keeps a later one from pulling the
    // focus away from where the user has put it.
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        QPointer<QLineEdit> title(m_title);
        // The zero timer puts the focus change off until the event loop runs again, after the show
        // has been handled. With `this` as context the call is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(0, this, [title] {
            if (title) title->setFocus(Qt::OtherFocusReason);
        });
    }
}

} // namespace tesra::ui::dialogs
