#include "data/repo/output/output_parts.h"

namespace tesra::repo {

OutputParts::OutputParts(OutputContext context)
    : m_pickScene(std::move(context.pickScene)),
      m_ownToolkit(context.toolkit ? nullptr : std::make_unique<QtToolkitClipboard>()), m_clipboard(context.host),
      m_picks(context.store, context.prefs, context.clock),
      m_pasteboard(m_clipboard, context.toolkit ? *context.toolkit : *m_ownToolkit, context.timers, context.prefs,
                   PasteboardOutputDeps{
                       .ensureBlob = std::move(context.ensureBlob),
                       .blobFile = std::move(context.blobFile),
                       .rememberText = std::move(context.rememberText),
                       .rememberBlob = std::move(context.rememberBlob),
                       .recordPick =
                           [this](const models::Tesra& item) {
                               const PickScene scene = m_pickScene ? m_pickScene() : PickScene{};
                               m_picks.record(item, scene.queryText, scene.app);
                           },
                       .outgoingFolder =
                           context.outgoingFolder ? *context.outgoingFolder : PasteboardOutput::privateOutgoingFolder(),
                   }),
      m_stack(std::move(context.stackChanged)),
      m_reminders(context.store, context.prefs, context.clock, context.timers, context.remindersDue) {}

OutputParts::~OutputParts() = default;

} // namespace tesra::repo
