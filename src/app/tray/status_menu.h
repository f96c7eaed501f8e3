#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tesra::app {

// One entry of the status item's menu. A click reports the entry's key, which chooses the command.
struct MenuItem {
    enum class Type { normal, separator, submenu };
    QString key; // empty for separators and for the pause submenu's own entry
    QString label;
    Type type = Type::normal;
    bool disabled = false;
    QList<MenuItem> submenu;

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// The voice controller's state as far as the menu shows it.
struct VoiceMenuState {
    bool ready = false;
    bool recording = false;
    bool processing = false;
    bool launching = false;
    bool pendingResult = false;

    [[nodiscard]] bool busy() const { return recording || processing || launching; }
    // "ready/busy/recording/pending": the menu's voice items depend on exactly these four.
    [[nodiscard]] QString key() const;
    friend bool operator==(const VoiceMenuState&, const VoiceMenuState&) = default;
};

// Everything the menu is built from.
struct StatusMenuInputs {
    VoiceMenuState voice;
    bool paused = false;
    bool pasteStackOn = false;
    int stackCount = 0;
    bool connected = false;                 // a vault key is held
    std::optional<QString> availableUpdate; // the version offered
    QString updateNote;
};

// The whole menu, in order.
[[nodiscard]] QList<MenuItem> statusMenu(const StatusMenuInputs& in);

// "Tesra: paused" or "Tesra: capturing", and " · stack N" while the paste stack is on and holds N items.
[[nodiscard]] QString trayTooltip(bool paused, bool pasteStackOn, int stackCount);

} // namespace tesra::app
