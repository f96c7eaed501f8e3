/*
 * Keeps the last icon state, tooltip and menu it was given, and turns pressLeft() and click() into
 * the signals a real press would send.
 */
#pragma once

#include "app/tray/status_item.h"

#include <QList>
#include <QString>

namespace tesra::app {

// The recording stand-in for tests.
class FakeStatusItem final : public StatusItem {
    Q_OBJECT
public:
    using StatusItem::StatusItem;

    bool shown = false;
    QString toolTip;
    QList<MenuItem> menu;
    int menuBuilds = 0;
    int toolTipSets = 0;

    void showIcon() override { shown = true; }
    void setToolTip(const QString& text) override {
        toolTip = text;
        ++toolTipSets;
    }
    void setMenu(const QList<MenuItem>& items) override {
        menu = items;
        // Counts each call, even one with an equal menu, so tests can spot needless rebuilds;
        // remove() leaves both counters alone.
        ++menuBuilds;
    }
    void remove() override {
        shown = false;
        menu.clear();
        toolTip.clear();
    }

    void pressLeft() { emit leftPressed(); }
    void click(const QString& key) { emit itemClicked(key); }
};

} // namespace tesra::app
