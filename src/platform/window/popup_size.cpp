/*
 * Maps each popup size to its stored name, its caption and its window dimensions. Reading a name
 * back compares it with name() for each entry of kPopupSizes, so a new size must be added to that
 * array as well as to the switches.
 */
#include "platform/window/popup_size.h"

namespace tesra::platform {

QString name(PopupSize size) {
    switch (size) {
    case PopupSize::mini:
        return QStringLiteral("mini");
    case PopupSize::small:
        return QStringLiteral("small");
    case PopupSize::standard:
        return QStringLiteral("standard");
    }
    return {};
}

QString caption(PopupSize size) {
    switch (size) {
    case PopupSize::mini:
        return QStringLiteral("Mini");
    case PopupSize::small:
        return QStringLiteral("Small");
    case PopupSize::standard:
        return QStringLiteral("Standard");
    }
    return {};
}

QSize windowSize(PopupSize size) {
    switch (size) {
    case PopupSize::mini:
        return {380, 420};
    case PopupSize::small:
        return {440, 540};
    case PopupSize::standard:
        return {520, 680};
    }
    return {};
}

PopupSize popupSizeByName(const std::optional<QString>& text) {
    for (PopupSize size : kPopupSizes) {
        // "small" matches on the second pass, while the caption spelling "Small" matches nothing
        // and falls through to the default.
        if (text == name(size)) return size;
    }
    return kDefaultPopupSize;
}

QString toString(PopupSize size) { return QStringLiteral("PopupSize.") + name(size); }

} // namespace tesra::platform
