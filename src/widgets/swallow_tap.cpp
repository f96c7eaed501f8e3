#include "widgets/swallow_tap.h"

#include <QVBoxLayout>

namespace tesra::widgets {

SwallowTap::SwallowTap(QWidget* child, std::function<void()> onTap, QWidget* parent) : Hoverable(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (child) {
        // Presses on the child land here, where they are taken.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->addWidget(child);
    }
    setKeyboardActivation(false);
    setSwallowTaps(true);
    setOnTap(std::move(onTap));
}

} // namespace tesra::widgets
