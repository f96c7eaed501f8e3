/*
 * Writes the text extracted from attachments and lists the items that still lack text. Every
 * change goes through one private method that updates the column and then the full-text index
 * inside a savepoint. NULL in the column is what puts an item on the backlog, so storing any text,
 * even an empty one, takes it off and clearing puts it back.
 */
#include "data/store/ai/attachment_text_store.h"

#include "data/sqlite/statement.h"
#include "data/store/item_list.h"
#include "data/store/savepoint.h"
#include "data/store/tesra_db.h"

namespace tesra::store {
namespace {

constexpr int kTextBacklog = 500;

} // namespace

AttachmentTextStore::AttachmentTextStore(TesraDb& store) : m_store(store), m_sql(store.connection()) {}

// The update comes first so that the index is rebuilt from the new text. An exception from either
// step skips release(), and neither change stays. An absent `text` binds NULL.
void AttachmentTextStore::writeAndReindex(const QString& uid, const std::optional<QString>& text) {
    Savepoint write(m_sql.db());
    m_sql("UPDATE tesras SET attachment_text = ?1 WHERE uid = ?2")->bind(1, text).bind(2, uid).run();
    m_store.reindexFts(uid);
    write.release();
}

void AttachmentTextStore::setAttachmentText(const QString& uid, const QString& text) {
    // A null QString binds as the empty text: "extracted, nothing found".
    writeAndReindex(uid, text);
}

bool AttachmentTextStore::applyAttachmentText(const QString& uid, const QString& text) {
    auto st = m_sql("SELECT attachment_text IS NULL FROM tesras WHERE uid = ?1");
    st->bind(1, uid);
    // No row means no such item. An empty stored text is not NULL, so an extraction that found
    // nothing is kept as well.
    if (!st->step() || !st->boolean(0)) return false;
    writeAndReindex(uid, text);
    return true;
}

void AttachmentTextStore::clearAttachmentText(const QString& uid) { writeAndReindex(uid, std::nullopt); }

// Both backlog reads state the conditions of their partial index (schema) term for term: changed on one side
// only, SQLite walks every item again.
QStringList AttachmentTextStore::attachmentsNeedingText() {
    auto st = m_sql("SELECT uid FROM tesras WHERE held_by IS NULL AND attachments IS NOT NULL "
                    "AND attachments NOT IN ('', '[]') AND attachment_text IS NULL ORDER BY created_at DESC LIMIT ?1");
    st->bind(1, kTextBacklog);
    return textsOf(*st);
}

QList<models::Tesra> AttachmentTextStore::filesNeedingText() {
    static const QByteArray sql = selectItemsSql("WHERE kind = 'file' AND have_blob = 1 AND held_by IS NULL "
                                                 "AND (content IS NULL OR content = '') ORDER BY created_at DESC "
                                                 "LIMIT ?1");
    auto st = m_sql(sql.constData());
    st->bind(1, kTextBacklog);
    return itemsOf(*st);
}

} // namespace tesra::store
