#pragma once

#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <functional>

namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {

// The call-to-action pill of the notice banners: fully rounded, a diagonal yellow-to-amber gradient, a dark
// label.
class BannerPill final : public widgets::Hoverable {
    Q_OBJECT
public:
    BannerPill(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

// One notice between the header and the search field: a full-width strip in `chip` with a hairline below, the
// glyph in `accent`, the text in `textSecondary` and a pill. With `wholeStrip` a click anywhere on it runs the
// action (and the pointer says so); otherwise only the pill does, and `onHide` adds a close button.
class NoticeBanner final : public widgets::Hoverable {
    Q_OBJECT
public:
    struct Options {
        widgets::Glyph glyph = 0;
        QString text;
        QString pillLabel;
        bool wholeStrip = false;
        std::function<void()> onAction;
        std::function<void()> onHide; // absent: no close button
    };
    explicit NoticeBanner(Options options, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] QString text() const;
    [[nodiscard]] BannerPill* pill() const { return m_pill; }
    [[nodiscard]] widgets::GhostButton* hideButton() const { return m_hide; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    widgets::TextLabel* m_text;
    BannerPill* m_pill;
    widgets::GhostButton* m_hide = nullptr;
};

// The capture-paused banner: `warningBg`, the pause glyph in `warning`, the text and "Resume" when the shell
// can resume.
class PausedBanner final : public QWidget {
    Q_OBJECT
public:
    explicit PausedBanner(QWidget* parent = nullptr);
    void setFields(const QString& text, std::function<void()> onResume);
    [[nodiscard]] QString text() const;
    [[nodiscard]] widgets::GhostButton* resumeButton() const { return m_resume; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    widgets::TextLabel* m_text;
    widgets::GhostButton* m_resume;
};

} // namespace tesra::ui
