#pragma once

#include "data/account/failure_sentence.h"

namespace tesra::ui {

// The screens' words for a failure are the account layer's, where the onboarding flow makes them too.
using account::failureSentence;
using account::failureSentenceUnlogged;
using account::kUnreachable;

} // namespace tesra::ui
