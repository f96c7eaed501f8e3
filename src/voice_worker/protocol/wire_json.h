#pragma once

#include "util/json/json_value.h"

#include <QByteArray>

namespace tesra::voice {

// The worker's line form of a JSON value: ", " and ": " separators, every character outside printable
// ASCII written as a lower-case \uXXXX escape (characters above U+FFFF as their UTF-16 surrogate pair), and
// doubles in their shortest round-trip form with an exponent only below 1e-4 or from 1e16 on. The app's
// reader was written against exactly this form, so every line stays pure ASCII.
[[nodiscard]] QByteArray writeWireJson(const json::Value& value);

// A double in that shortest form ("0.0", "0.12", "1e-05", "1e+16").
[[nodiscard]] QByteArray wireDouble(double value);

} // namespace tesra::voice
