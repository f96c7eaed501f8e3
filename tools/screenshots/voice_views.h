#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

namespace tesra::screenshots {

// Pictures of the settings window's Voice section in one colour set: ready, setting up, a test result and an
// unsaved dictation, and the words with a refused rule. Answers whether every picture was written.
bool renderVoiceViews(const QDir& out, const theme::TesraColors& colors);

} // namespace tesra::screenshots
