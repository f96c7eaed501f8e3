// The demo seed: a few sample items for someone exploring Tesra before signing in.
#include "data/repo/local_desk_repo.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/store/tesra_db.h"

namespace tesra::repo {

const QStringList& LocalDeskRepo::demoTexts() {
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

void LocalDeskRepo::seedDemoIfEmpty() {
    if (!isEmpty()) return;
    m_demoUids.clear();
    for (const QString& text : demoTexts()) {
        m_capture->captureText(text);
        QString stored = text;
        while (!stored.isEmpty() && stored.back().isSpace())
            stored.chop(1);
        if (const auto uid = m_db->uidByContent(stored)) m_demoUids.append(*uid);
    }
    refreshWindow();
    notifyListeners();
}

void LocalDeskRepo::purgeDemoSeed() {
    if (!m_db) return;
    for (const QString& uid : std::as_const(m_demoUids))
        m_db->deleteItem(uid);
    m_demoUids.clear();
    refreshWindow();
}

} // namespace tesra::repo
