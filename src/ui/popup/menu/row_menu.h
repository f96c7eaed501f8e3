#pragma once

#include "models/tesra.h"
#include "models/text_transform.h"
#include "ui/popup/layers/overlay_layer.h"

#include <QList>

#include <functional>

namespace tesra::ui {

class MenuRow;

// The entries of a row's menu, in the order they are listed.
enum class MenuEntry { copy, edit, keep, share, copyAs, remind, retrySync, remove };

// What the menu offers for `item`: copy and delete only when opened at the pointer (the row's own buttons do
// both), "Copy as" only for text that is not a secret, reminders while they are on, a retry only for an item
// the server refused.
[[nodiscard]] QList<MenuEntry> rowMenuEntries(const models::Tesra& item, bool atPointer, bool remindersOn,
                                              bool syncBlocked);
// The height the card is placed by: 12 px of padding and 30 px a row; the "Copy as" page has its five forms,
// "Back" and a 22 px header.
[[nodiscard]] int rowMenuHeight(int entries, bool copyAsPage);
// The forms of the "Copy as" page, in their order.
[[nodiscard]] QList<models::TextTransform> copyAsForms();

// The card of a row's menu on one of its two pages: the entries, or the "Copy as" forms under their header. It is
// kMenuWidth wide, or wider when an entry's label needs it.
class RowMenu final : public FloatingCard {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;
    static constexpr int kHeaderHeight = 22;

    struct Actions {
        std::function<void(MenuEntry)> onEntry;
        std::function<void(models::TextTransform)> onCopyAs;
        std::function<void()> onBack;
    };

    RowMenu(const models::Tesra& item, const QList<MenuEntry>& entries, bool copyAsPage, Actions actions,
            QWidget* parent = nullptr);

    [[nodiscard]] QList<MenuRow*> rows() const;
    [[nodiscard]] QStringList labels() const;
    [[nodiscard]] bool copyAsPage() const { return m_copyAsPage; }

private:
    void fitWidth();

    bool m_copyAsPage;
};

} // namespace tesra::ui
