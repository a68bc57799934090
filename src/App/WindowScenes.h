#pragma once

#include "UI/Common/WindowOpener.h"
#include "UI/Composer/NetworkComposerSender.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <map>

namespace quorvelin {

class AppModel;
class Dispatcher;
class TextScale;

// The application's windows besides the docked panel, one per WindowId, made on first opening with
// the one model and deleted when closed, so a reopened window starts afresh. UI thread; the services
// must outlive the scenes.
class WindowScenes : public WindowOpener {
public:
    struct Services {
        AppModel& model;
        TextScale& textScale;
        // Delivers the composer's sends on the UI thread.
        Dispatcher& dispatcher;
    };

    explicit WindowScenes(Services services);
    WindowScenes(const WindowScenes&) = delete;
    WindowScenes& operator=(const WindowScenes&) = delete;

    // Shows the window of `id`, or brings it forward when it is open; ids without content yet do
    // nothing.
    void open(WindowId id) override;
    // Raises and activates every visible top-level window of the application.
    void activate() override;

    // The open window of `id`, or null.
    QWidget* window(WindowId id) const;

private:
    struct Scene {
        const char* title;
        QSize defaultSize;
    };
    static Scene scene(WindowId id);
    QWidget* makeContent(WindowId id);

    AppModel& m_model;
    TextScale& m_textScale;
    NetworkComposerSender m_composerSender;
    std::map<WindowId, QPointer<QWidget>> m_windows;
};

} // namespace quorvelin
