#include "data/search/search_tuning.h"

#include "util/files/atomic_write.h"
#include "util/json/json_value.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace tesra::search {
namespace {

template <typename Overrides>
auto findKnob(Overrides& overrides, const QString& knob) {
    return std::find_if(overrides.begin(), overrides.end(), [&](const auto& entry) { return entry.first == knob; });
}

} // namespace

SearchTuning::SearchTuning(QString dataDir, QObject* parent)
    : QObject(parent), m_dataDir(std::move(dataDir)),
      m_enabled(qgetenv("TESRA_SEARCH_TUNING") == QByteArrayLiteral("1")) {}

void SearchTuning::load() {
    if (!m_enabled) return;
    m_file = QDir(m_dataDir).filePath(QString::fromLatin1(kFileName));
    m_overrides.clear();
    QFile file(*m_file);
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto parsed = json::tryParse(file.readAll());
    if (!parsed || !parsed->isObject()) return;
    for (const auto& [knob, value] : parsed->toObject().entries()) {
        if (value.isNumber()) m_overrides.append({knob, value.toDouble()});
    }
}

double SearchTuning::value(const QString& knob, double fallback) const {
    if (!m_enabled) return fallback;
    const auto it = findKnob(m_overrides, knob);
    return it == m_overrides.end() ? fallback : it->second;
}

void SearchTuning::set(const QString& knob, double value) {
    if (auto it = findKnob(m_overrides, knob); it != m_overrides.end()) {
        it->second = value;
    } else {
        m_overrides.append({knob, value});
    }
    save();
    emit changed();
}

void SearchTuning::reset(const std::optional<QString>& knob) {
    if (knob) {
        if (auto it = findKnob(m_overrides, *knob); it != m_overrides.end()) m_overrides.erase(it);
    } else {
        m_overrides.clear();
    }
    save();
    emit changed();
}

// Written through a temporary file and renamed over the old one, so a crash or a full disk mid-write leaves
// the previous tuning instead of a truncated file. A failure is ignored: the values in memory stay in force
// and the next change tries again.
void SearchTuning::save() const {
    if (!m_file) return;
    json::Object object;
    for (const auto& [knob, value] : m_overrides)
        object.set(knob, value);
    (void)files::writeFileAtomically(*m_file, json::writeIndented(object, 2).toUtf8());
}

} // namespace tesra::search
