#pragma once

// The access codes of the operator and service menus: digits in base 36 ("0"-"9", then "a"-"z"),
// entered with the encoders and stored in their settings as the number they make.
namespace AccessCode {

constexpr int base = 36;

} // namespace AccessCode
