#pragma once

#include "data/repo/output/toolkit_clipboard.h"

#include <QList>

#include <optional>

namespace tesra::repo {

// Records what was put on the toolkit's pasteboard, for tests.
class FakeToolkitClipboard final : public ToolkitClipboard {
public:
    void setText(const QString& text) override {
        texts.append(text);
        png.reset();
        current = text;
    }
    void setPng(const QByteArray& bytes) override {
        png = bytes;
        current.reset();
    }
    [[nodiscard]] std::optional<QString> text() const override { return current; }

    QList<QString> texts;
    std::optional<QByteArray> png;
    // What reading the pasteboard's text answers; tests set it to stand for writes made elsewhere.
    std::optional<QString> current;
};

} // namespace tesra::repo
