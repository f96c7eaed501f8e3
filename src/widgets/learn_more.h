#pragma once

#include "widgets/hoverable.h"

#include <QUrl>

#include <functional>

namespace tesra::widgets {

// How a help key becomes an open page. `urlFor` is the help table (it throws for a key it does not know);
// `launch` opens an address in the default browser.
struct HelpLinks {
    std::function<QString(const QString& key)> urlFor;
    std::function<bool(const QUrl& url)> launch = defaultLaunch;

    static bool defaultLaunch(const QUrl& url);
};

// Opens the help page of `helpKey`. Answers the launcher's result, and false for an unknown key, an address that
// does not parse or a launcher that fails; it never throws, because a broken help link must not break a screen.
bool openHelp(const QString& helpKey, const HelpLinks& links);

// The "Learn more" link: accent text, underlined while hovered, opening its help page on click.
class LearnMore : public Hoverable {
    Q_OBJECT
public:
    LearnMore(QString helpKey, HelpLinks links, QString label = QStringLiteral("Learn more"), qreal size = 11.5,
              QWidget* parent = nullptr);

    [[nodiscard]] QString helpKey() const { return m_helpKey; }
    // Points the link at another topic, in place (a tour step changes it without a new widget).
    void setHelpKey(QString helpKey) { m_helpKey = std::move(helpKey); }
    [[nodiscard]] QSize sizeHint() const override;

signals:
    // After each click, with openHelp's answer.
    void opened(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_helpKey;
    HelpLinks m_links;
    QString m_label;
    qreal m_size;
};

} // namespace tesra::widgets
