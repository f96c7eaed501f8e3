#pragma once

#include <QByteArray>
#include <QString>

namespace tesra::repo {

// The UI toolkit's own pasteboard: the typed writer that puts a PNG flavour there, and the plain-text fallback
// for when the host's writes fail. Neither carries the sensitive marker.
class ToolkitClipboard {
public:
    virtual ~ToolkitClipboard() = default;
    virtual void setText(const QString& text) = 0;
    // One pasteboard item with the PNG flavour ("image/png", "public.png" on macOS).
    virtual void setPng(const QByteArray& png) = 0;
};

// The application's clipboard through QGuiApplication.
class QtToolkitClipboard final : public ToolkitClipboard {
public:
    void setText(const QString& text) override;
    void setPng(const QByteArray& png) override;
};

} // namespace tesra::repo
