#pragma once

#include "theme/tesra_colors.h"

#include <QDir>

// Pictures of the item dialogs (editor, tags sheet, bulk tag, compose, reminder, date filter) in one colour set.
bool renderDialogSheets(const QDir& out, const tesra::theme::TesraColors& colors);
