#include "data/repo/edit/caption_rule.h"

#include "models/ai_merge.h"
#include "models/white_space.h"

namespace tesra::repo {

bool shouldRequeueForLabel(const models::Tesra& item, bool bulk, bool describeItems) {
    if (!item.promoted || !describeItems) return false;
    if (item.kind == models::Kind::photo)
        return models::isPlaceholderTitle(item.content, item.filename, item.kind, item.title);
    if (item.kind == models::Kind::string) return (!item.title || models::isBlank(*item.title)) && !bulk;
    return false;
}

} // namespace tesra::repo
