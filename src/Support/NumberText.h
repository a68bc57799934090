#pragma once

#include <string>

namespace quorvelin::number {

// `value` with `decimals` digits after a "." whatever the process's locale, rounded as printf's
// "%.Nf" rounds.
std::string fixed(double value, int decimals);

} // namespace quorvelin::number
