#pragma once

#include "Platform/Pasteboard.h"

namespace quorvelin {

// The clipboard of the running QGuiApplication.
class QtPasteboard : public Pasteboard {
public:
    void setString(const std::string& text) override;
};

} // namespace quorvelin
