#pragma once

#include "Docking/SimulatorWatcher.h"
#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/MainPanel/PanelContext.h"

#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace quorvelin {

class ElidedLabel;

// The panel's top row: logo, name and version, the booted device, the pin that docks or floats the
// panel, and the stubbing switch. Follows the model, the watcher, the placement and the text size.
// UI thread; the context must outlive the header.
class PanelHeader : public QWidget {
    Q_OBJECT

public:
    explicit PanelHeader(PanelContext context, QWidget* parent = nullptr);
    ~PanelHeader() override;

    // Places the application menu's button at the trailing end (for desktops without a tray).
    void setMenuButton(QWidget* button);

    QLabel* nameLabel() const { return m_name; }
    QLabel* deviceLabel() const;
    QToolButton* pinButton() const { return m_pin; }
    QAbstractButton* stubbingSwitch() const { return m_switch; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshDevice();
    void refreshPin();
    void refreshSwitch();
    void applyTextScale();

    PanelContext m_ctx;
    QLabel* m_logo = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_version = nullptr;
    ElidedLabel* m_device = nullptr;
    QToolButton* m_pin = nullptr;
    QAbstractButton* m_switch = nullptr;
    QHBoxLayout* m_row = nullptr;
    Signal<AppModel::Property>::Connection m_modelConnection;
    Signal<SimulatorWatcher::Property>::Connection m_watcherConnection;
    Signal<>::Connection m_placementConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
