#pragma once

#include "platform/clipboard/pasteboard.h"

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <optional>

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
};

using platform::Patience;

// Reads a selection of another X client without going through Qt's clipboard, whose reads block
// the UI thread for up to five seconds when the owner is slow or hung. Each read runs on a worker thread with
// its own X connection and gives up at its deadline.
class SelectionReader {
public:
    SelectionReader();
    // The first of `wanted` (in that order) the owner offers, read within `limit` as `patience` counts it; none
    // when the owner offers none of them, does not say what it offers in time, or there is no owner. An offered
    // value that does not come whole is given up (SelectionData::givenUp).
    [[nodiscard]] QCoro::Task<std::optional<SelectionData>> read(QStringList wanted, std::chrono::milliseconds limit,
                                                                 Selection selection = Selection::clipboard,
                                                                 Patience patience = Patience::whole);

private:
    QThreadPool m_workers;
};

} // namespace tesra::platform::linux_host
