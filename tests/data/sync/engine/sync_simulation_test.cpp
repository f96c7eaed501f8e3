/*
 * Plays a random schedule, drawn from one seed, on two desktops, a third device and a fake
 * account, and judges afterwards whether each change came in time. run() fills the account, binds
 * the desktops and then repeats act(), settle(), sample() and advance(). Time moves only in
 * advance(), which stops at each timer and at each end of a fault, and samples there. sample() has
 * follow() give each new change a bound for each desktop it must reach, then notes arrivals; run()
 * compares those with the deadlines at the end. Draws share one generator, so adding, dropping or
 * moving one changes the rest of a seed's schedule.
 */
#include "sync_simulation.h"

#include <QProcessEnvironment>

#include <cstdio>

namespace tesra::test::sim {

namespace {

// The index is the desk number used by Tracked::desk and by the report's arrays of two: 0 for m_a,
// 1 for m_b. follow() and the request count match these names against the device recorded with a
// change or request.
const QString kDesks[] = {QStringLiteral("desk-a"), QStringLiteral("desk-b")};

QString secs(qint64 ms) { return QString::number(double(ms) / 1'000.0, 'f', 1); }

} // namespace

// The start of time depends on the seed too: seed 3 begins 3 s after the fixed base, and the shift
// stays below a day. Both desktop clocks start level with the account's; run() sets them off
// before anything is bound.
Simulation::Simulation(Options options)
    : m_options(options), m_rng(options.seed), m_time(1'700'000'000'000 + qint64(options.seed % 86'400) * 1'000),
      m_clockA(m_time, 0), m_clockB(m_time, 0), m_server({.basePath = QStringLiteral("/api"), .clock = &m_time}),
      m_a(m_clockA, m_time, kDesks[0]), m_b(m_clockB, m_time, kDesks[1]), m_third(m_server, m_time) {
    m_report.seed = options.seed;
}

void Simulation::log(const QString& line) {
    const QString entry = QStringLiteral("%1 s: %2").arg(secs(m_time.nowMs() - m_startMs), line);
    m_report.schedule << entry;
    if (m_options.trace) std::fprintf(stderr, "sim %llu %s\n", (unsigned long long)m_options.seed, qPrintable(entry));
}

// A change that carries no known device name is taken as stamped by the account's own clock, with
// an offset of 0.
qint64 Simulation::offsetOf(const QString& device) const {
    if (device == kDesks[0]) return m_clockA.offsetMs();
    if (device == kDesks[1]) return m_clockB.offsetMs();
    if (device == u"desk-c") return m_thirdOffsetMs;
    return 0;
}

// ---- Moving time ----

bool Simulation::idle() const {
    // Idle engines alone are not enough: a nudge sent but not yet read, or a socket still opening
    // or closing, would start work after time had moved.
    return m_a.engine().idle() && m_b.engine().idle() && m_server.nudgesUnread() == 0 && m_a.engine().socketSettled() &&
           m_b.engine().socketSettled();
}

// Nudges are held back until all else has ended, then released together. They start work of their
// own, which may cause further nudges, so the wait begins again until a round ends with none held.
void Simulation::settle() {
    for (int round = 0; round < 1'000; ++round) {
        if (!waitUntil([this] { return idle(); }, 120'000)) {
            m_report.failures << QStringLiteral("a sync step never ended");
            return;
        }
        if (m_server.nudgesHeld() == 0) return;
        m_server.releaseNudges();
    }
}

// Due times are on the account's clock, while advance() counts on the steady one and converts the
// difference.
void Simulation::later(qint64 afterMs, std::function<void()> undo) {
    m_undo.append({m_time.nowMs() + afterMs, std::move(undo)});
}

// Moves time in steps, never past the next undo. With 30 s to go and an undo due in 12 s, the
// timers of the first 12 s fire one by one, then time reaches 12 s, the undo runs, and the loop
// goes on with the other 18 s. The next stop is worked out anew after each timer, since settling
// may have set new ones.
void Simulation::advance(qint64 ms) {
    const qint64 end = m_time.steadyMs() + ms;
    for (;;) {
        // What was to end by now ends before the timers due later fire.
        qint64 until = end;
        // An undo already overdue counts as due now; without the floor of 0 the step would be
        // negative.
        for (const auto& [at, undo] : m_undo)
            until = std::min(until, m_time.steadyMs() + std::max<qint64>(0, at - m_time.nowMs()));
        if (m_time.fireNext(until - m_time.steadyMs())) {
            settle();
            sample();
            continue;
        }
        m_time.advance(until - m_time.steadyMs());
        bool undone = false;
        for (qsizetype i = 0; i < m_undo.size(); ++i) {
            if (m_undo[i].first > m_time.nowMs()) continue;
            // Taken out of the list before it is called, so it runs once. Stepping i back keeps
            // the entry that slides into its place from being skipped.
            const auto undo = m_undo.takeAt(i--).second;
            undo();
            undone = true;
        }
        if (undone) {
            settle();
            sample();
        }
        if (m_time.steadyMs() >= end) break;
    }
    settle();
    sample();
}

// ---- Following each change ----

std::optional<qint64> Simulation::failingUntil(qint64 fromMs, qint64 toMs) const {
    std::optional<qint64> until;
    for (const auto& [from, to] : m_failing) {
        // A stretch that ended up to 5 s before fromMs still counts as touching. Of several that
        // touch, the latest end wins.
        if (from <= toMs && to >= fromMs - 5 * kSecondMs) until = std::max(until.value_or(to), to);
    }
    return until;
}

// m_followed only moves forward, so each change is given its bounds once, from the cursors and
// socket as they are at that moment. A change by a desktop is followed to the other one only, a
// change by the third device to both.
void Simulation::follow() {
    const QList<fake::FakeAccount::Change> changes = m_server.account().changes();
    for (; m_followed < changes.size(); ++m_followed) {
        const fake::FakeAccount::Change& change = changes[m_followed];
        bool first = true;
        // Looks through all earlier changes for the same uid. Only an item's first version can get
        // the counted bound, as a later version leaves the number of items as it was.
        for (qsizetype i = 0; i < m_followed; ++i)
            first = first && changes[i].uid != change.uid;
        const QSet<QString> nudged = m_server.nudgedFor(m_followed);
        for (int desk = 0; desk < 2; ++desk) {
            if (change.device == kDesks[desk]) continue;
            Desktop& d = desk == 0 ? m_a : m_b;
            Tracked t{.change = m_followed, .what = change, .desk = desk};
            // Stamped by its device's clock as it was pushed, or before (queued while the server failed, an old
            // import, a clock set since).
            const bool fresh = change.stamp * 1'000 >= change.atMs + offsetOf(change.device) - 10 * kSecondMs;
            // Items and deletions are listed from cursors of their own. A change stamped before
            // its cursor is not promised by a poll, however fresh it is.
            const sync::SyncCursors cursors = d.engine().cursors();
            const qint64 cursor = change.deleted ? cursors.tombstone : cursors.item;
            // Freshness allows for the sender's clock: a device one hour slow stamps 3,600 s
            // before atMs and its change is still fresh, with 10 s of slack that also takes up the
            // rounding to whole seconds.
            if (fresh && nudged.contains(kDesks[desk])) {
                t.bound = Bound::nudged;
                t.deadlineMs = change.atMs + 5 * kSecondMs;
            } else if (fresh && change.stamp >= cursor) {
                t.bound = Bound::polled;
                // That makes 47 s with the socket connected and 10 s without it, as the socket
                // stands when the change is followed.
                t.deadlineMs = change.atMs + (d.engine().socketConnected() ? 45 : 8) * kSecondMs + 2 * kSecondMs;
            } else if (first && !change.deleted && !m_noisyCount) {
                // Within minutes once the count shows it missing (see sample()).
                t.bound = Bound::counted;
            }
            // A change that fitted no branch keeps a deadline of 0: it may come at any time, but
            // must have come by the end.
            m_tracked << t;
        }
    }
}

// Judged by what the desktop's database holds, not by what it was sent, so a newer version covers
// the older ones it replaced.
bool Simulation::arrived(const Tracked& t) const {
    const Desktop& d = t.desk == 0 ? m_a : m_b;
    const auto local = d.db().getByUid(t.what.uid);
    const QList<fake::FakeAccount::Change> changes = const_cast<fake::FakeAccountServer&>(m_server).account().changes();
    const auto deletedLater = [&] {
        // An item the desktop lacks may have been deleted on the account since. The desktop then
        // need never have held this version, and it counts as arrived.
        for (qsizetype i = t.change + 1; i < changes.size(); ++i) {
            if (changes[i].uid == t.what.uid && changes[i].deleted) return true;
        }
        return false;
    };
    if (!t.what.deleted) return (local && local->updatedAt >= t.what.stamp) || (!local && deletedLater());
    // A deletion has come when the item is gone, or when a version stamped after it has taken its
    // place. A version stamped in the same second does not count.
    return !local || local->updatedAt > t.what.stamp;
}

bool Simulation::countShowsMissing(Desktop& d) {
    // Where deleted items stay in the count, a deletion cannot hide a missing item, so there is
    // nothing to weigh up.
    if (m_server.account().listing().countsDeleted) return true;
    const QStringList onAccount = m_server.account().itemUids();
    const QSet<QString> live(onAccount.begin(), onAccount.end());
    QSet<QString> held;
    for (const models::Tesra& item : d.db().allRows())
        held.insert(item.uid);
    // Three new items not yet here and three deletions not yet heard of give 3 > 3, which is
    // false: the totals agree and the count gives nothing away. A fourth new item would show.
    return (live - held).size() > (held - live).size();
}

void Simulation::sample() {
    // Comes first, so that a change stored since the last look can be noted as arrived in this
    // same pass.
    follow();
    std::optional<bool> shows[2];
    for (Tracked& t : m_tracked) {
        // Once noted, an arrival stands, even if the item is edited or deleted here later.
        if (!t.arrivedMs && arrived(t)) t.arrivedMs = m_time.nowMs();
        // The bound runs from when the count showed items missing, and starts over if it stopped showing them
        // before then (a deletion elsewhere hid as many).
        if (t.bound != Bound::counted || t.arrivedMs || (t.shownMs && m_time.nowMs() >= t.deadlineMs)) continue;
        // Worked out at most once per desktop in a pass, and only if a counted change is still
        // waiting there, because it reads every row.
        if (!shows[t.desk]) shows[t.desk] = countShowsMissing(t.desk == 0 ? m_a : m_b);
        // Shown at 100 s, the change is due by 400 s. If the count hides it at 200 s the deadline
        // goes, and showing it again at 250 s sets 550 s. A deadline that has passed is left as it
        // is, so a late change stays late.
        if (*shows[t.desk] && !t.shownMs) {
            t.shownMs = m_time.nowMs();
            t.deadlineMs = *t.shownMs + 5 * kMinuteMs;
        } else if (!*shows[t.desk]) {
            t.shownMs.reset();
            t.deadlineMs = 0;
        }
    }
}

// ---- What happens ----

std::optional<QString> Simulation::anyUid(Desktop& d) {
    const QList<models::Tesra> rows = d.db().allRows();
    // pick() needs at least one row to draw from, so the empty case must leave first.
    if (rows.isEmpty()) return std::nullopt;
    return rows[pick(int(rows.size()))].uid;
}

void Simulation::deskCopies(Desktop& d) {
    // The running number makes each text different, so no copy repeats an earlier one.
    const QString text = QStringLiteral("copy %1 on %2").arg(++m_texts).arg(d.ids.id);
    log(QStringLiteral("%1 copies").arg(d.ids.id));
    if (!d.repo->capture().captureText(text)) m_report.failures << QStringLiteral("a copy was not captured");
}

void Simulation::deskEdits(Desktop& d) {
    const auto uid = anyUid(d);
    if (!uid) return;
    const auto item = d.db().getByUid(*uid);
    if (!item) return;
    log(QStringLiteral("%1 edits %2").arg(d.ids.id, *uid));
    await(d.repo->updateMeta(*item, {.userTags = QStringList{QStringLiteral("edit %1").arg(++m_texts)}}));
}

void Simulation::deskDeletes(Desktop& d, int count) {
    log(QStringLiteral("%1 deletes %2").arg(d.ids.id).arg(count));
    for (int i = 0; i < count; ++i) {
        // Drawn anew each round from the rows still left, so fewer than the logged count are
        // deleted when the rows run out.
        const auto uid = anyUid(d);
        if (!uid) return;
        if (const auto item = d.db().getByUid(*uid)) await(d.repo->deleteItem(*item));
    }
}

void Simulation::thirdPushes(bool old, int count) {
    // Old: an import of history stamped one to five days back; else stamped by the third device's clock.
    const qint64 back = old ? range(86'400, 5 * 86'400) : 0;
    log(QStringLiteral("the third device pushes %1 items%2")
            .arg(count)
            .arg(old ? QStringLiteral(" stamped days back") : QString()));
    for (int i = 0; i < count; ++i) {
        const QString uid = QStringLiteral("third-%1").arg(++m_texts);
        // Stamps run on by a second per item: 30 items set back a day go from 86,400 to 86,371 s
        // ago. The status is not looked at, since follow() tracks only what the account lists as a
        // change.
        m_third.push(textItem(uid, thirdNowSecs() - back + i, QStringLiteral("from the third device %1").arg(uid)));
    }
}

void Simulation::thirdEdits() {
    const QStringList uids = m_server.account().itemUids();
    if (uids.isEmpty()) return;
    const QString uid = uids[pick(int(uids.size()))];
    log(QStringLiteral("the third device edits %1").arg(uid));
    // The third device's clock may be slow, so this stamp can be older than that of the version it
    // edits.
    m_third.push(textItem(uid, thirdNowSecs(), QStringLiteral("edited by the third device %1").arg(++m_texts)));
}

void Simulation::thirdDeletes(int count) {
    log(QStringLiteral("the third device deletes %1").arg(count));
    for (int i = 0; i < count; ++i) {
        const QStringList uids = m_server.account().itemUids();
        if (uids.isEmpty()) return;
        m_third.remove(uids[pick(int(uids.size()))], thirdNowSecs());
    }
}

void Simulation::clockJumps(OffsetClock& clock, int desk) {
    // Three times in ten the clock is put right, otherwise it lands anywhere within 26 h either
    // way. Only the offset changes; m_time, which drives the timers and the account, runs on.
    const qint64 to = chance(0.3) ? 0 : range(-kFarMs, kFarMs);
    log(QStringLiteral("%1's clock is set from %2 h to %3 h")
            .arg(kDesks[desk])
            .arg(double(clock.offsetMs()) / kHourMs, 0, 'f', 2)
            .arg(double(to) / kHourMs, 0, 'f', 2));
    clock.setOffsetMs(to);
}

void Simulation::serverMisbehaves() {
    using fake::Fault;
    const qint64 span = range(30 * kSecondMs, 15 * kMinuteMs);
    switch (pick(9)) {
    case 0: { // an outage, with or without a pause asked for
        Fault fault{.status = chance(0.5) ? 503 : 500};
        if (chance(0.5)) fault.retryAfter = QByteArray::number(range(10, 300));
        log(QStringLiteral("the account fails every request for %1 s (%2, Retry-After %3)")
                .arg(secs(span))
                .arg(fault.status)
                .arg(QString::fromLatin1(fault.retryAfter)));
        m_server.addFault(QStringLiteral(".*"), fault, -1);
        m_server.dropSockets();
        // Recorded as 5 minutes longer than the fault lasts, because a desktop told to wait up to
        // 300 s just before the end may still be waiting after it. A fault of 60 s thus counts as
        // failing for 360 s.
        m_failing.append({m_time.nowMs(), m_time.nowMs() + span + 5 * kMinuteMs});
        later(span, [this] {
            log(QStringLiteral("the account is back"));
            m_server.clearFaults();
        });
        break;
    }
    case 1: { // too many requests
        const QByteArray wait = QByteArray::number(range(10, 120));
        log(QStringLiteral("the account answers 429, Retry-After %1, for %2 s")
                .arg(QString::fromLatin1(wait), secs(span)));
        // The pattern leaves out the socket's route, so a socket may stay open while the other
        // requests are refused.
        m_server.addFault(QStringLiteral("^(?!GET /sync/socket).*"), Fault{.status = 429, .retryAfter = wait}, -1);
        m_failing.append({m_time.nowMs(), m_time.nowMs() + span + 5 * kMinuteMs});
        later(span, [this] { m_server.clearFaults(); });
        break;
    }
    case 2: { // one item the server fails on
        Desktop& d = chance(0.5) ? m_a : m_b;
        const auto uid = anyUid(d);
        if (!uid) return;
        log(QStringLiteral("the account fails every push of %1 for %2 s").arg(*uid, secs(span)));
        // Not recorded in m_failing: one failing item earns the other changes no extra time.
        m_server.addFault(QStringLiteral("PUT /tesra/") + *uid, Fault{.status = 500}, -1);
        later(span, [this] { m_server.clearFaults(); });
        // Edits the item at once, so that there is a push for the fault to fail.
        if (const auto item = d.db().getByUid(*uid))
            await(d.repo->updateMeta(*item, {.userTags = QStringList{QStringLiteral("held %1").arg(++m_texts)}}));
        break;
    }
    case 3:
        log(QStringLiteral("the account drops the sockets"));
        m_server.dropSockets();
        break;
    case 4: {
        // Changes to the listing, here and in the cases below, have no undo. They last until
        // another draw alters them, even through the final settling.
        fake::FakeAccount::Listing listing = m_server.account().listing();
        listing.pagesOverDeletedRows = !listing.pagesOverDeletedRows;
        log(QStringLiteral("the account %1 its pages over deleted rows")
                .arg(listing.pagesOverDeletedRows ? QStringLiteral("cuts") : QStringLiteral("no longer cuts")));
        m_server.account().setListing(listing);
        break;
    }
    case 5: {
        fake::FakeAccount::Listing listing = m_server.account().listing();
        switch (pick(4)) {
        case 0:
            listing.countOffset = range(-5, 40);
            break;
        case 1:
            listing.countsDeleted = !listing.countsDeleted;
            break;
        case 2:
            m_server.account().purgeCountedDeletions();
            break;
        case 3:
            listing.countNoise = 3;
            // Stays set for the rest of the run: with a wavering count, follow() gives no further
            // change the counted bound.
            m_noisyCount = true;
            break;
        }
        log(QStringLiteral("the account counts: offset %1, noise %2, deleted %3")
                .arg(listing.countOffset)
                .arg(listing.countNoise)
                .arg(listing.countsDeleted));
        m_server.account().setListing(listing);
        break;
    }
    case 6: {
        const double loss = chance(0.5) ? 1.0 : 0.4;
        log(QStringLiteral("the account loses %1 of its nudges for %2 s").arg(loss).arg(secs(span)));
        // The loss has a seed of its own, made from the run's seed and the time: it differs
        // between stretches, repeats in a replay and takes no draw from m_rng.
        m_server.setNudgeLoss(m_options.seed ^ quint64(m_time.nowMs()), loss);
        later(span, [this] { m_server.setNudgeLoss(1, 0); });
        break;
    }
    case 7: {
        fake::FakeAccount::Listing listing = m_server.account().listing();
        // Read as greater than, since leaves out an item stamped in that very second; read as at
        // least, it lists it again.
        listing.sinceAfter = !listing.sinceAfter;
        log(QStringLiteral("the account reads since as %1")
                .arg(listing.sinceAfter ? QStringLiteral("greater than") : QStringLiteral("at least")));
        m_server.account().setListing(listing);
        break;
    }
    case 8: {
        const int desk = pick(2);
        clockJumps(desk == 0 ? m_clockA : m_clockB, desk);
        break;
    }
    }
}

void Simulation::act() {
    // The limits add up: 35 in 100 are copies, 15 desktop edits, 8 desktop deletions, 12 single
    // pushes, 5 old imports, 7 edits and 5 deletions by the third device, 3 clock jumps and 10
    // server trouble. The desktop is drawn even where the action has no use for it.
    const int roll = pick(100);
    Desktop& d = chance(0.5) ? m_a : m_b;
    if (roll < 35)
        deskCopies(d);
    else if (roll < 50)
        deskEdits(d);
    else if (roll < 58)
        deskDeletes(d, chance(0.8) ? 1 : int(range(3, 20)));
    else if (roll < 70)
        thirdPushes(false, 1);
    else if (roll < 75)
        thirdPushes(true, int(range(1, 30)));
    else if (roll < 82)
        thirdEdits();
    else if (roll < 87)
        thirdDeletes(chance(0.8) ? 1 : int(range(3, 30)));
    else if (roll < 90)
        clockJumps(&d == &m_a ? m_clockA : m_clockB, &d == &m_a ? 0 : 1);
    else
        serverMisbehaves();
}

// ---- The run ----

Report Simulation::run() {
    const auto offset = [this] { return chance(0.4) ? 0 : range(-kFarMs, kFarMs); };
    m_clockA.setOffsetMs(offset());
    m_clockB.setOffsetMs(offset());
    m_thirdOffsetMs = offset();
    // Must come before the desktops are bound, so that settle() decides from the start when nudges
    // go out.
    m_server.holdNudges(true);
    // The account's history: a few hundred items over the last day, or stamped a week back.
    const bool weekOld = chance(0.5);
    const int held = int(range(20, 300));
    const crypto::SecretBytes key(kDesktopKeyBytes);
    for (int i = 0; i < held; ++i) {
        // The old history is spaced by a minute: 300 items cover 5 hours, a week ago. The recent
        // one is spaced by 200 s and ends 200 s ago, so 300 items reach back 16 h 40 min.
        const qint64 stamp = weekOld ? m_time.nowSecs() - 7 * 86'400 + i * 60 : m_time.nowSecs() - (held - i) * 200;
        m_server.account().putItem(
            sealedEnvelope(textItem(QStringLiteral("held-%1").arg(i), stamp, QStringLiteral("held %1").arg(i)), key));
    }
    // Must be set before the first log(), which counts its times from here.
    m_startMs = m_time.nowMs();
    log(QStringLiteral("clocks: a %1 h, b %2 h, the third device %3 h; %4 items held")
            .arg(double(m_clockA.offsetMs()) / kHourMs, 0, 'f', 2)
            .arg(double(m_clockB.offsetMs()) / kHourMs, 0, 'f', 2)
            .arg(double(m_thirdOffsetMs) / kHourMs, 0, 'f', 2)
            .arg(held));
    bindTo(m_a, m_server);
    settle();
    advance(range(1, 20) * kSecondMs);
    bindTo(m_b, m_server);
    settle();
    advance(30 * kSecondMs);
    m_followed = m_server.account().changes().size();
    // Requests and bytes are counted from here on, so the first pulls of both desktops do not
    // weigh on the hourly rate.
    m_server.clearRequests();
    const qint64 bytesBefore = m_server.bytesAnswered();
    const qint64 measuredFrom = m_time.nowMs();

    for (int i = 0; i < m_options.actions; ++i) {
        act();
        settle();
        // Sampled before time moves, so that a change that came during settle() is noted at the
        // moment it came, and new changes are bound before later timers move the cursors.
        sample();
        advance(range(1, 40) * kSecondMs);
    }
    // Whatever the account did, it is well again, and everything settles.
    log(QStringLiteral("the account is well again"));
    // The ends still waiting are dropped, as the next two calls end the faults and the nudge loss
    // at once. m_failing is kept, since the deadlines are still to be weighed against it.
    m_undo.clear();
    m_server.clearFaults();
    m_server.setNudgeLoss(1, 0);
    // Each desktop copies once more: a change whose nudge was lost, stamped before where the polls list from (by a
    // clock behind), comes with the next nudge. Then long enough for what waits for an hour (a count that may hide
    // items), not for the walk of everything.
    advance(kMinuteMs);
    deskCopies(m_a);
    deskCopies(m_b);
    advance(2 * kHourMs);

    m_report.hours = double(m_time.nowMs() - measuredFrom) / kHourMs;
    const QList<fake::FakeAccountServer::Recorded> requests = m_server.requests();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const auto& request : requests) {
        const QByteArray device = request.headers.value("x-tesra-device");
        for (int desk = 0; desk < 2; ++desk) {
            // The third device's requests count for neither desktop, but they do go into the
            // digest below.
            if (device != kDesks[desk].toUtf8()) continue;
            ++m_report.requests[desk];
            m_report.listed[desk] += request.listed;
        }
        digest.addData(request.method + ' ' + request.path + '?' + request.query.toString().toUtf8() + ' ' + device +
                       ' ' + QByteArray::number(request.atMs) + '\n');
    }
    m_report.digest = digest.result().toHex();
    for (int desk = 0; desk < 2; ++desk) {
        // A run of 2.4 simulated hours allows each desktop 2,304 requests. The tiny minimum avoids
        // a division by zero.
        if (m_report.requests[desk] / std::max(m_report.hours, 1e-9) > kRequestsAnHour)
            m_report.failures << QStringLiteral("%1 made %2 requests in %3 h, over %4 an hour")
                                     .arg(kDesks[desk])
                                     .arg(m_report.requests[desk])
                                     .arg(m_report.hours, 0, 'f', 2)
                                     .arg(kRequestsAnHour);
    }
    m_report.answeredBytes = m_server.bytesAnswered() - bytesBefore;

    // Each change on each desktop within its bound, and by the end.
    for (const Tracked& t : std::as_const(m_tracked)) {
        const QString what =
            QStringLiteral("%1 %2 by %3 (stamped %4 s from the account's clock, stored at %5 s) on %6")
                .arg(t.what.deleted ? QStringLiteral("the deletion of") : QStringLiteral("the version of"), t.what.uid,
                     t.what.device.isEmpty() ? QStringLiteral("the account") : t.what.device)
                .arg(t.what.stamp - t.what.atMs / 1'000)
                .arg(secs(t.what.atMs - m_startMs), kDesks[t.desk]);
        if (!t.arrivedMs) {
            m_report.failures << QStringLiteral("never came: ") + what;
            continue;
        }
        // Measured from when the account stored the change, for counted ones too. Their bound
        // starts only once the count shows them, so they may take longer than 5 minutes and still
        // be in time.
        const qint64 took = *t.arrivedMs - t.what.atMs;
        // While the account fails or asks for a pause, nothing comes: the bound starts again once it is back, and
        // again after a stretch that began before that.
        qint64 deadline = t.deadlineMs;
        // Take a change stored at 0 s and due at 47 s, with the account failing from 30 to 400 s:
        // it is now due at 580 s. A second stretch from 500 to 900 s then falls inside and moves
        // that to 1,080 s. The loop ends when no stretch pushes further; a deadline of 0 skips it.
        while (deadline > 0) {
            const auto failing = failingUntil(t.what.atMs, deadline);
            if (!failing || *failing + 3 * kMinuteMs <= deadline) break;
            deadline = *failing + 3 * kMinuteMs;
        }
        if (deadline > 0 && *t.arrivedMs > deadline)
            m_report.failures << QStringLiteral("late by %1 s (bound %2 s after it was stored): %3")
                                     .arg(secs(*t.arrivedMs - deadline), secs(deadline - t.what.atMs), what);
        // Late changes are listed as well, so the longest times printed include them.
        switch (t.bound) {
        case Bound::nudged:
            m_report.nudged << took;
            break;
        case Bound::polled:
            m_report.polled << took;
            break;
        case Bound::counted:
            m_report.counted << took;
            break;
        case Bound::unbound:
            m_report.unbound << took;
            break;
        }
    }
    // Both desktops hold what the account holds, at its versions, and nothing is left queued.
    const QStringList onAccount = m_server.account().itemUids();
    for (Desktop* d : {&m_a, &m_b}) {
        QStringList held;
        for (const models::Tesra& item : d->db().allRows()) {
            held << item.uid;
            // An item the account no longer has is passed over here, as the comparison of uids
            // below reports it.
            const auto there = m_server.account().item(item.uid);
            if (there && there->value(QStringLiteral("updated_at")).intOr(0) != item.updatedAt)
                m_report.failures
                    << QStringLiteral("%1 holds %2 at another version than the account").arg(d->ids.id, item.uid);
        }
        // Both lists are sorted because only their contents must agree, not the order of the rows.
        held.sort();
        QStringList account = onAccount;
        account.sort();
        if (held != account)
            m_report.failures << QStringLiteral("%1 holds %2 items, the account %3")
                                     .arg(d->ids.id)
                                     .arg(held.size())
                                     .arg(account.size());
        if (d->db().pendingCount() > 0)
            m_report.failures
                << QStringLiteral("%1 has %2 operations queued").arg(d->ids.id).arg(d->db().pendingCount());
    }
    return m_report;
}

namespace {

// The seeds a run takes: "TESRA_SYNC_SIM_SEEDS" = "first-last" (scripts/sync-sim), else the few CI runs.
std::pair<quint64, quint64> seedRange() {
    const QString asked = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TESRA_SYNC_SIM_SEEDS"));
    const QStringList bounds = asked.split(u'-');
    // "5-9" runs seeds 5 to 9. A single number, or no variable at all, gives 1 to 3, and a part
    // that is not a number reads as 0.
    if (bounds.size() == 2) return {bounds[0].toULongLong(), bounds[1].toULongLong()};
    return {1, 3};
}

// Works on a copy, so sorting leaves the report as it was. Of an even number of values it takes
// the upper middle one: 1,000 and 3,000 ms give 3 s.
double median(QList<qint64> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    return double(values[values.size() / 2]) / 1'000.0;
}

double longest(const QList<qint64>& values) {
    return values.isEmpty() ? 0 : double(*std::max_element(values.begin(), values.end())) / 1'000.0;
}

TEST(SyncSimulation, EveryChangeArrivesWithinItsBoundAndTheDesktopsEndAsTheAccount) {
    // Being set is what counts: any value turns the trace on, even 0.
    const bool trace = qEnvironmentVariableIsSet("TESRA_SYNC_SIM_TRACE");
    const auto [first, last] = seedRange();
    for (quint64 seed = first; seed <= last; ++seed) {
        // Built afresh for each seed, so nothing carries over and a seed replayed alone meets the
        // same start.
        Simulation simulation({.seed = seed, .trace = trace});
        const Report report = simulation.run();
        const double hours = std::max(report.hours, 1e-9);
        std::printf(
            "seed %llu: %s; arrival after its nudge median %.1f s, longest %.1f s (%lld); within a poll longest "
            "%.1f s (%lld); counted longest %.1f s (%lld); other longest %.1f s (%lld); requests an hour "
            "a %.0f b %.0f\n",
            (unsigned long long)seed, report.failures.isEmpty() ? "clean" : "FAILED", median(report.nudged),
            longest(report.nudged), (long long)report.nudged.size(), longest(report.polled),
            (long long)report.polled.size(), longest(report.counted), (long long)report.counted.size(),
            longest(report.unbound), (long long)report.unbound.size(), report.requests[0] / hours,
            report.requests[1] / hours);
        std::fflush(stdout);
        EXPECT_TRUE(report.failures.isEmpty()) << "seed " << seed << " (replay: TESRA_SYNC_SIM_SEEDS=" << seed << "-"
                                               << seed << " TESRA_SYNC_SIM_TRACE=1)\n"
                                               << qPrintable(report.failures.join(u'\n')) << "\nschedule:\n"
                                               << qPrintable(report.schedule.join(u'\n'));
    }
}

} // namespace

} // namespace tesra::test::sim
