#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quorvelin::json {

// The names record headers need; a .cpp file that reads or writes JSON includes Support/Json.h.
using Json = nlohmann::json;
// Keeps keys in insertion order, for documents whose key order is part of their format.
using OrderedJson = nlohmann::ordered_json;

} // namespace quorvelin::json
