#pragma once

#include <stdexcept>

namespace tesra::store {

// A store file marked by a newer version of the program than this one: its tables may mean what this version
// cannot know, so it is neither migrated nor written, and the user is told to run the newer version.
class NewerStoreError : public std::runtime_error {
public:
    NewerStoreError()
        : std::runtime_error("The history there was saved by a newer version of Tesra. Update Tesra to open it; "
                             "this version leaves it untouched.") {}
};

} // namespace tesra::store
