#pragma once

#include "models/tesra.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QVariantAnimation;

namespace tesra::widgets {
class TextLabel;
}

namespace tesra::ui {
class ThumbnailCache;
}

namespace tesra::ui::dialogs {

class ClampedText;

// A secret, masked: the eye-off mark, a mask that never depends on the secret's length, and "Reveal".
class SecretMasked final : public QWidget {
    Q_OBJECT
public:
    SecretMasked(std::function<void()> onReveal, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A secret, revealed: "Secret" with "Hide" over the full text, selectable, in a box of at most 140 px.
class SecretRevealed final : public QWidget {
    Q_OBJECT
public:
    SecretRevealed(std::function<void()> onHide, QWidget* parent = nullptr);
    // The item's text, or none while it is being read (shown as "…").
    void setText(const std::optional<QString>& text);

private:
    QPlainTextEdit* m_text;
};

// A photo or displayable image file: the picture fitted inside (decoded 900 px wide, off the UI thread), the
// loading ring while the file is fetched, else the placeholder.
class ImageWell final : public QWidget {
    Q_OBJECT
public:
    enum class Look { picture, loading, placeholder };

    ImageWell(ThumbnailCache& cache, QWidget* parent = nullptr);
    // The picture's path when the file is on this device; `loading` while it is fetched.
    void bind(std::optional<QString> path, bool loading);
    [[nodiscard]] Look look() const;

    static constexpr int kDecodeWidth = 900;
    static constexpr int kMaxHeight = 180;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QImage picture() const;

    ThumbnailCache& m_cache;
    std::optional<QString> m_path;
    bool m_loading = false;
    QVariantAnimation* m_spin;
};

// A file that is not a picture: its type's icon on a tile, its name over its size and capturing device.
class FileCard final : public QWidget {
    Q_OBJECT
public:
    explicit FileCard(QWidget* parent = nullptr);
    void bind(const models::Tesra& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    widgets::TextLabel* m_name;
    widgets::TextLabel* m_meta;
    std::optional<QString> m_fileName;
};

} // namespace tesra::ui::dialogs
