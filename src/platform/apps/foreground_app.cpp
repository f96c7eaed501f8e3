/*
 * Asks the host about applications, the caret and the text around a copied selection, and turns
 * its loosely typed answers into checked values. Each request goes through tryInvoke on one
 * channel, so a failed call arrives as an empty optional and ends as none or an empty list.
 * Application answers pass through appOf and then macAppKey. A copy context passes from
 * copyContextWithin to copyContextFromAnswer, and readCopyContext finishes it with
 * mergeCopyContext.
 */
#include "platform/apps/foreground_app.h"

#include "platform/apps/app_keys.h"
#include "platform/channel/channel_call.h"

#include <algorithm>

namespace tesra::platform {

namespace {
const QString kFrontmost = QString::fromLatin1(ForegroundApp::kChannel);

// A missing key and a value that is not text both give none, while an empty string still counts as
// a value.
std::optional<QString> textAt(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    return it == map.constEnd() ? std::nullopt : answerText(*it);
}
} // namespace

// A missing or non-text name becomes an empty one and does not reject the record; runningApps
// later shows the key in its place.
std::optional<AppRecord> appOf(const QVariant& value) {
    if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = value.toMap();
    const auto bundleId = textAt(map, QStringLiteral("bundleId"));
    if (!bundleId || bundleId->isEmpty()) return std::nullopt;
    return AppRecord{*bundleId, textAt(map, QStringLiteral("name")).value_or(QString())};
}

QCoro::Task<std::optional<AppRecord>> ForegroundApp::frontmostApp() {
    const auto answer = co_await tryInvoke(m_host, kFrontmost, QStringLiteral("frontmost"));
    // This test also covers a failed call, so the dereference below is reached only with a value.
    if (isNullAnswer(answer)) co_return std::nullopt;
    co_return appOf(*answer);
}

QCoro::Task<std::optional<QString>> ForegroundApp::foregroundAppKey() {
    const auto app = co_await frontmostApp();
    if (!app) co_return std::nullopt;
    co_return macAppKey(app->bundleId, app->name);
}

QCoro::Task<std::optional<QString>> ForegroundApp::foregroundAppTag() {
    co_return foregroundAppTagFrom(co_await foregroundAppKey());
}

QCoro::Task<std::optional<QPointF>> ForegroundApp::caretScreenPoint() {
    const auto answer = co_await tryInvoke(m_host, kFrontmost, QStringLiteral("caretScreenPoint"));
    if (isNullAnswer(answer) || answer->typeId() != QMetaType::QVariantList) co_return std::nullopt;
    const QVariantList list = answer->toList();
    if (list.size() != 2) co_return std::nullopt;
    double xy[2];
    for (int i = 0; i < 2; ++i) {
        const int type = list[i].typeId();
        if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong &&
            type != QMetaType::Float) {
            co_return std::nullopt;
        }
        xy[i] = list[i].toDouble();
    }
    co_return QPointF(xy[0], xy[1]);
}

QCoro::Task<QList<AppRecord>> ForegroundApp::runningMacApps() {
    const auto answer = co_await tryInvoke(m_host, kFrontmost, QStringLiteral("runningApps"));
    QList<AppRecord> apps;
    if (isNullAnswer(answer) || answer->typeId() != QMetaType::QVariantList) co_return apps;
    for (const QVariant& entry : answer->toList()) {
        // An entry that appOf rejects is skipped, and the rest of the list is kept.
        if (auto app = appOf(entry)) apps.append(*app);
    }
    co_return apps;
}

QCoro::Task<QList<RunningApp>> ForegroundApp::runningApps() {
    QList<RunningApp> entries;
    // Duplicates are dropped before sorting, so the host's order decides which name survives for a
    // key.
    QSet<QString> seen;
    for (const AppRecord& app : co_await runningMacApps()) {
        const auto key = macAppKey(app.bundleId, app.name);
        if (!key || systemAppKeys().contains(*key) || seen.contains(*key)) continue;
        seen.insert(*key);
        entries.append(RunningApp{*key, app.name.isEmpty() ? *key : app.name});
    }
    // Character-code order, as the settings list shows it.
    std::sort(entries.begin(), entries.end(), [](const RunningApp& a, const RunningApp& b) { return a.key < b.key; });
    co_return entries;
}

// The title is kept even when the selection does not match; only the words around it depend on the
// match.
std::optional<models::CopyContext> copyContextFromAnswer(const QVariant& answer, const QString& copied) {
    if (answer.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap map = answer.toMap();
    const auto title = textAt(map, QStringLiteral("title"));
    const auto selected = textAt(map, QStringLiteral("selected"));
    models::CopyContext context{.title = title};
    // The host may report a selection other than the copied text, and the words around that one
    // would not belong to this copy.
    if (selected && models::CopyContext::sameSelection(*selected, copied)) {
        // Either key is enough to choose this branch, and "value" is then ignored. With "before"
        // set to "a " and no "after", the context gets "a " and an empty string.
        if (map.contains(QStringLiteral("before")) || map.contains(QStringLiteral("after"))) {
            context.before = textAt(map, QStringLiteral("before")).value_or(QString());
            context.after = textAt(map, QStringLiteral("after")).value_or(QString());
        } else if (const auto value = textAt(map, QStringLiteral("value"))) {
            // When the copied text cannot be split out of the whole value, before and after stay
            // unset and the title is still returned.
            if (const auto around = models::CopyContext::splitAround(*value, copied)) {
                context.before = around->before;
                context.after = around->after;
            }
        }
    }
    return context;
}

QCoro::Task<std::optional<models::CopyContext>>
ForegroundApp::copyContextWithin(QString copied, std::optional<std::chrono::milliseconds> limit) {
    // A limit that runs out surfaces as a ChannelError inside tryInvoke, so a late answer looks
    // the same here as a failed call.
    const auto answer = co_await tryInvoke(m_host, kFrontmost, QStringLiteral("copyContext"), {}, limit);
    if (isNullAnswer(answer)) co_return std::nullopt;
    co_return copyContextFromAnswer(*answer, copied);
}

QCoro::Task<std::optional<models::CopyContext>> ForegroundApp::copyContext(QString copied) {
    // Hands back the inner task directly; the text is moved into that coroutine, so nothing refers
    // to this call's parameter afterwards.
    return copyContextWithin(std::move(copied), std::nullopt);
}

QCoro::Task<std::optional<models::CopyContext>> ForegroundApp::readCopyContext(QString copied) {
    const auto context = co_await copyContextWithin(std::move(copied), kCopyContextLimit);
    co_return mergeCopyContext(context ? context->title : std::nullopt, context);
}

// The title argument is the one used, and context->title is not read. Emptiness is tested after
// trimming, so a context that trimming empties gives none.
std::optional<models::CopyContext> mergeCopyContext(const std::optional<QString>& title,
                                                    const std::optional<models::CopyContext>& context) {
    models::CopyContext merged{.title = title};
    if (context) {
        merged.before = context->before;
        merged.after = context->after;
    }
    merged = merged.trimmed();
    if (merged.isEmpty()) return std::nullopt;
    return merged;
}

} // namespace tesra::platform
