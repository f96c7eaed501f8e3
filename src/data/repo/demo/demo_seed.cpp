#include "data/repo/demo/demo_seed.h"

#include "data/store/tesra_db.h"

namespace tesra::repo {

const QStringList& DemoSeed::texts() {
    static const QStringList texts{
        QStringLiteral("Ship list: OAuth sign-in, polished onboarding, demo mode. ✓"),
        // The cloud vendor's documented example key id: the secret detector tags it, so the demo shows masking.
        QStringLiteral("AKIAIOSFODNN7EXAMPLE  ·  secrets like API keys are detected and masked."),
        QStringLiteral("https://tesra.app, your vault, on every device you own."),
        QStringLiteral("Try it: copy anything right now and it shows up here instantly."),
        QStringLiteral("You're exploring Tesra locally. Sign in to save & sync everywhere."),
    };
    return texts;
}

void DemoSeed::seedIfEmpty() {
    store::TesraDb* db = m_ctx.store();
    if (!db || !db->isEmpty()) return;
    m_uids.clear();
    for (const QString& text : texts()) {
        m_ctx.captureText(text);
        // The capture stores the text without its trailing blanks.
        QString stored = text;
        while (!stored.isEmpty() && stored.back().isSpace())
            stored.chop(1);
        if (const auto uid = db->uidByContent(stored)) m_uids.append(*uid);
    }
    m_ctx.refresh();
    m_ctx.notify();
}

void DemoSeed::purge() {
    store::TesraDb* db = m_ctx.store();
    if (!db) return;
    for (const QString& uid : std::as_const(m_uids))
        db->deleteItem(uid);
    m_uids.clear();
    m_ctx.refresh();
}

void DemoSeed::forget(const QStringList& uids) {
    for (const QString& uid : uids)
        m_uids.removeAll(uid);
}

} // namespace tesra::repo
