#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tesra::repo {

// The UI toolkit's own pasteboard: the typed writer that puts a PNG flavour there, the plain-text fallback for
// when the host's writes fail (neither carries the sensitive marker), and reading back the plain text.
class ToolkitClipboard {
public:
    virtual ~ToolkitClipboard() = default;
    virtual void setText(const QString& text) = 0;
    // One pasteboard item with the PNG flavour ("image/png", "public.png" on macOS).
    virtual void setPng(const QByteArray& png) = 0;
    // The plain text the pasteboard holds now; none when it holds no text.
    [[nodiscard]] virtual std::optional<QString> text() const = 0;
};

// The application's clipboard through QGuiApplication.
class QtToolkitClipboard final : public ToolkitClipboard {
public:
    void setText(const QString& text) override;
    void setPng(const QByteArray& png) override;
    [[nodiscard]] std::optional<QString> text() const override;
};

} // namespace tesra::repo
