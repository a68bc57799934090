#pragma once

#include "UI/Common/WindowOpener.h"
#include "UI/Composer/NetworkComposerSender.h"

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <map>
#include <string_view>

namespace quorvelin {

class AppModel;
class Dispatcher;
class Pasteboard;
class TextScale;

// The application's windows besides the docked panel, one per WindowId: made on first opening with the
// one model, shown or brought forward on every later one, and destroyed when closed, so that the next
// opening starts afresh. UI thread; the services must outlive the scenes.
class WindowScenes : public WindowOpener {
public:
    struct Services {
        AppModel& model;
        TextScale& textScale;
        Pasteboard& pasteboard;
        // Delivers the composer's sends on the UI thread.
        Dispatcher& dispatcher;
    };

    explicit WindowScenes(Services services);
    ~WindowScenes() override;
    WindowScenes(const WindowScenes&) = delete;
    WindowScenes& operator=(const WindowScenes&) = delete;

    // An id whose window has no content yet opens nothing.
    void open(WindowId id) override;
    // Raises and activates every visible top-level window of the application.
    void activate() override;

    // The open window of `id`, or nullptr.
    QWidget* window(WindowId id) const;

private:
    struct Scene {
        WindowId id;
        std::string_view title;
        QSize defaultSize;
        QWidget* (WindowScenes::*make)();
    };
    static const Scene* scene(WindowId id);

    QWidget* makeRuleEditor();
    QWidget* makeComposer();
    QWidget* makeBodyEditor();
    QWidget* makeAbout();

    Services m_services;
    NetworkComposerSender m_composerSender;
    std::map<WindowId, QPointer<QWidget>> m_windows;
};

} // namespace quorvelin
