#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace tesra::widgets {
class TextLabel;
}

namespace tesra::ui::dialogs {

class AddTagChip;
class FlowLayout;

// Suggested tags under a tags box: an optional kicker over a wrap of chips, each adding its tag when tapped.
// Hidden while there is nothing to suggest.
class TagSuggestions final : public QWidget {
    Q_OBJECT
public:
    TagSuggestions(std::optional<QString> kicker, std::function<void(const QString& tag)> onTap,
                   QWidget* parent = nullptr);

    void setTags(const QStringList& tags);
    [[nodiscard]] QList<AddTagChip*> chips() const { return m_chips; }
    [[nodiscard]] QStringList tags() const;

private:
    std::function<void(const QString&)> m_onTap;
    FlowLayout* m_flow;
    QList<AddTagChip*> m_chips;
};

} // namespace tesra::ui::dialogs
