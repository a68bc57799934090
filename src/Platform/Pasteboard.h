#pragma once

#include <string>

namespace quorvelin {

// The system's clipboard, for plain text only. UI thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Replaces whatever the clipboard held with this UTF-8 text.
    virtual void setString(const std::string& text) = 0;
};

} // namespace quorvelin
