#pragma once

#include <QPalette>

namespace quorvelin::testing {

// The system's light and dark appearances, for tests and screenshots that must not depend on the
// desktop they run on.
QPalette lightPalette();
QPalette darkPalette();

} // namespace quorvelin::testing
