/*
 * Decides which buttons fit an item: image and link are tested first, since the file button
 * applies only when neither of them does.
 */
#include "ui/rows/row_rules.h"

#include "models/files/file_type.h"

namespace tesra::ui {

RowRules RowRules::of(const models::Tesra& item) {
    RowRules rules;
    rules.image = item.kind == models::Kind::photo ||
                  (item.kind == models::Kind::file && files::isDisplayableImageFile(item.filename, item.mime));
    rules.openLink = item.hasLink();
    rules.openFile = item.hasFile() && !rules.image && !rules.openLink;
    return rules;
}

} // namespace tesra::ui
