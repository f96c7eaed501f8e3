#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace tesra::ui::settings {

// A correction rule: the phrase `heard` becomes `replacement`; only in the application `app` (lower case)
// when that is not empty.
struct VoiceRule {
    QString heard;
    QString replacement;
    QString app;
    bool enabled = true;

    friend bool operator==(const VoiceRule&, const VoiceRule&) = default;
};

// The preferred spellings and correction rules the Voice pane edits as two texts, one entry a line.
struct VoiceWords {
    static constexpr int kMaxEntries = 500;
    static constexpr int kMaxSpelling = 80;
    static constexpr int kMaxPhrase = 160;

    QStringList vocabulary;
    QList<VoiceRule> corrections;

    // Reads the two fields: spellings trimmed, blank lines and exact repeats dropped; rules as
    // "heard => replacement" with an optional "| app". A field the rules refuse gives the sentence that says
    // how to write it, and nothing is taken.
    [[nodiscard]] static std::variant<VoiceWords, QString> parse(const QString& spellings, const QString& rules);

    // A rule as its line of the corrections field.
    [[nodiscard]] static QString ruleLine(const VoiceRule& rule);
    // Both fields' texts.
    [[nodiscard]] QString spellingsText() const;
    [[nodiscard]] QString rulesText() const;
};

} // namespace tesra::ui::settings
