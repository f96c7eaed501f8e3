#pragma once

#include "data/store/cached_statements.h"
#include "models/tesra.h"

#include <QList>
#include <QString>

namespace tesra::store {

class TesraDb;

// One stored embedding of an item: chunk 0 is the whole item, 1, 2, ... its text chunks in the sidecar's
// order. The values are a copy: they never share memory with the database row.
struct StoredVector {
    int chunk = 0;
    QString uid;
    QList<float> values;

    friend bool operator==(const StoredVector&, const StoredVector&) = default;
};

// The item embeddings the semantic search ranks by. Local only: never synced or exported. All vectors are
// taken to come from the one embedding model in use; a model change clears them all.
class VectorStore {
public:
    // The store must outlive this object and stay where it is.
    explicit VectorStore(TesraDb& store);

    // Replaces every vector of the item at once, so it never keeps half of an old and half of a new set. An
    // empty list keeps the old vectors. Errors roll back and pass on (sql::SqlError).
    void upsertVectors(const QString& uid, const QList<QList<double>>& vectors);
    // Every stored vector, ordered by uid, then chunk.
    [[nodiscard]] QList<StoredVector> allVectors();
    // Unheld items analysed to level 3 (the level that brings embeddings) or beyond whose text is not blank
    // and that have no vector yet, newest first.
    [[nodiscard]] QList<models::Tesra> needingVectors(int limit);
    [[nodiscard]] int countNeedingVectors();
    void clearVectors();

private:
    CachedStatements m_sql;
};

} // namespace tesra::store
