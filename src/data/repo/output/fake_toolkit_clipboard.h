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
    }
    void setPng(const QByteArray& bytes) override { png = bytes; }

    QList<QString> texts;
    std::optional<QByteArray> png;
};

} // namespace tesra::repo
