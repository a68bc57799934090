#pragma once

#include "UI/Common/WindowOpener.h"

namespace quorvelin {

class AppModel;

// The application's windows besides the docked panel, one per WindowId, made on first opening with
// the one model. UI thread; the model must outlive the scenes.
class WindowScenes : public WindowOpener {
public:
    explicit WindowScenes(AppModel& model);
    WindowScenes(const WindowScenes&) = delete;
    WindowScenes& operator=(const WindowScenes&) = delete;

    // No window has its content yet, so nothing opens.
    void open(WindowId id) override;
    // Raises and activates every visible top-level window of the application.
    void activate() override;

private:
    AppModel& m_model;
};

} // namespace quorvelin
