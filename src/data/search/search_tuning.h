#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace tesra::search {

// Developer overrides of the numbers that steer hybrid ranking ("fts", "tri", "sem", "tag", "tagIntent",
// "recency", "kept", "semFloor", "tagFloor", "tagSpread", "rrfK"). They take effect, and are read from and
// written to "search_tuning.json" in the data folder, only when TESRA_SEARCH_TUNING is exactly "1" when the
// object is created, so a stray file can never change what users see.
class SearchTuning : public QObject {
    Q_OBJECT

public:
    // Knob names with their values, in the order each knob was first set.
    using Overrides = QList<std::pair<QString, double>>;

    static constexpr const char* kFileName = "search_tuning.json";

    explicit SearchTuning(QString dataDir, QObject* parent = nullptr);

    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // Reads the tuning file once enabled; a missing, unreadable or malformed file leaves no overrides, and
    // entries that are not numbers are skipped. Disabled, it touches nothing and nothing is ever written.
    void load();

    // The override when enabled and set, otherwise the caller's own default.
    [[nodiscard]] double value(const QString& knob, double fallback) const;
    // Both save (when loaded while enabled) and emit changed(); set also stores while disabled, to no effect.
    void set(const QString& knob, double value);
    // Removes one knob's override, or every override when no knob is given.
    void reset(const std::optional<QString>& knob = std::nullopt);
    [[nodiscard]] Overrides overrides() const { return m_overrides; }

signals:
    void changed();

private:
    void save() const;

    QString m_dataDir;
    bool m_enabled = false;
    std::optional<QString> m_file;
    Overrides m_overrides;
};

} // namespace tesra::search
