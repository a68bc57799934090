#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

using Date = std::chrono::system_clock::time_point;

} // namespace quorvelin

// ISO-8601 date-time text, as stored files write capture times. Pure; safe on any thread.
namespace quorvelin::isodate {

// UTC "yyyy-MM-ddTHH:mm:ssZ"; the fraction of a second is dropped (rounded down, also before 1970).
std::string format(Date date);

// Reads the form that format() writes, or the same with a numeric offset ("+hh:mm" / "-hh:mm") in
// place of "Z". Absent for anything else: fractional seconds, lower-case "t"/"z", a date that does
// not exist (Feb 29 of a common year), a time or offset out of range, or a moment Date cannot hold.
std::optional<Date> parse(std::string_view text);

} // namespace quorvelin::isodate
