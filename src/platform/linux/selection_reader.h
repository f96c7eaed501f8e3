#pragma once

#include "platform/clipboard/pasteboard.h"
#include "platform/linux/x11_session.h"

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;
struct xcb_connection_t;

namespace tesra::platform::linux_host {

// The two selections X clients copy through: CLIPBOARD, set by a copy command, and PRIMARY, set by selecting text.
enum class Selection { clipboard, primary };

// One flavour read from a selection: its MIME type and bytes.
struct SelectionData {
    QString type;
    QByteArray bytes;
    // The owner offered `type` but its value never came whole: it refused it, fell silent past the limit, or went
    // away in the middle. `bytes` is then empty.
    bool givenUp = false;
    // Read from an owner that replaced the one asked: the copy asked for was gone before it could be read, and this
    // is its successor's.
    bool replaced = false;
    // Given up (`givenUp` is set too) once it grew longer than the longest value this process takes.
    bool tooLarge = false;
};

using platform::Patience;

// Reads a selection of another X client without going through Qt's clipboard, whose reads block
// the UI thread for up to five seconds when the owner is slow or hung. Each read runs on a worker thread with
// its own X connection and gives up at its deadline.
class SelectionReader {
public:
    SelectionReader();
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // The first of `wanted` (in that order) the owner offers, read within `limit` as `patience` counts it; none
    // when the owner offers none of them, does not say what it offers in time, or there is no owner. An offered
    // value that does not come whole is given up (SelectionData::givenUp).
    [[nodiscard]] QCoro::Task<std::optional<SelectionData>> read(QStringList wanted, std::chrono::milliseconds limit,
                                                                 Selection selection = Selection::clipboard,
                                                                 Patience patience = Patience::whole);

    // Hears of each new owner of CLIPBOARD on a connection and thread of its own and starts the reads named by
    // readOnEachChange from there at once, then calls `changed` on `context`'s thread. An owner may hold a copy
    // only briefly, and the thread that calls `changed` may be busy: a read started from there found the next
    // owner's copy in its place. Windows of the connection `own` are this process's: their copies are not
    // reported. False when the server cannot report new owners (no XFIXES).
    bool watch(QObject* context, std::function<void()> changed, xcb_connection_t* own);

    // Reads `wanted` as `read` does the moment each change is heard of; a `read` of the same list from `changed`
    // answers with what was read then. The lists are read in the order they were named; a value that `endsReads`
    // accepts ends the change's reads there, and the lists named after it answer none without being asked for.
    void readOnEachChange(QStringList wanted, std::chrono::milliseconds limit, Patience patience,
                          std::function<bool(const QByteArray&)> endsReads = {});

    // While paused, nothing is read when a change is heard of: its owner is asked nothing until someone reads it.
    void pauseReadsOnEachChange(bool paused);

    // A value longer than `bytes` is read no further and given up as too large (SelectionData::tooLarge): an owner
    // that keeps sending would otherwise hold a worker and grow the process without end. Unbounded until set.
    void setLongestValue(qint64 bytes);

    // While `changed` runs: the read of `wanted` made when that change was heard of, if `wanted` is one of the
    // lists readOnEachChange named.
    [[nodiscard]] std::optional<QFuture<std::optional<SelectionData>>> readOfChange(const QStringList& wanted) const;

private:
    struct EachChange {
        QStringList wanted;
        std::chrono::milliseconds limit;
        Patience patience;
        std::function<bool(const QByteArray&)> endsReads;
    };
    struct Change;

    void watchLoop(QObject* context, const std::function<void()>& changed, quint32 ownBase, quint32 ownMask);
    void heard(QObject* context, const std::function<void()>& changed, quint32 time);

    QThreadPool m_workers;
    mutable std::mutex m_mutex;
    QList<EachChange> m_eachChange;
    bool m_paused = false;
    std::atomic<qint64> m_longest{std::numeric_limits<qint64>::max()};
    // The change whose `changed` runs now.
    std::shared_ptr<Change> m_current;
    XcbConnection m_watching;
    quint8 m_notifyEvent = 0;
    // Written to end the watcher's wait.
    int m_stop[2] = {-1, -1};
    std::thread m_watcher;
};

} // namespace tesra::platform::linux_host
