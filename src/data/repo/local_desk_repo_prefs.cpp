// The one-time hints of the repository's interface, written through the preference settings.
#include "data/repo/local_desk_repo.h"

namespace tesra::repo {

QCoro::Task<void> LocalDeskRepo::markKeepHintShown() {
    m_settings.markKeepHintShown();
    co_return;
}

QCoro::Task<void> LocalDeskRepo::markCoachMarksSeen() {
    m_settings.markCoachMarksSeen();
    co_return;
}

QCoro::Task<void> LocalDeskRepo::markAddPhoneNudgeShown() {
    m_settings.markAddPhoneNudgeShown();
    co_return;
}

QCoro::Task<void> LocalDeskRepo::markSecondVaultNoticeDismissed() {
    m_settings.markSecondVaultNoticeDismissed();
    co_return;
}

QCoro::Task<void> LocalDeskRepo::snoozeSyncNudge(qint64 untilSecs) {
    m_settings.snoozeSyncNudge(untilSecs);
    co_return;
}

} // namespace tesra::repo
