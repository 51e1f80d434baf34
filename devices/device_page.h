#pragma once
// The Device Selection page: lists every device description file with the
// columns the settings file names, narrows the list by device class, and
// sets `CurrentDevice` when a row is clicked. Building the list also fills
// the driver catalogue, once, when the page is made. Leaving the page with a
// device chosen tells the parameters page. UI thread only.

#include "devices/device_list.h"
#include "shell/sheet_page.h"

#include <vector>

struct AppState;
class CDriverCatalogue;
class DeviceChangeListener;
class QAbstractButton;
class QGroupBox;
class QLineEdit;
class QTreeWidget;

class CDevicePage : public CSheetPage {
    Q_OBJECT
public:
    // The listener may be null (no parameters page).
    // `drivers` learns each listed device's driver section; may be null.
    CDevicePage(AppState& state, CDriverCatalogue* drivers, DeviceChangeListener* listener, QWidget* parent = nullptr);

    void Relabel() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void RenewTitle() override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FilterButton {
        QAbstractButton* button;
        const char* textKey;
    };

    void PlaceControls();
    void StretchControls(const QSize& page);
    void BuildColumns();
    void ShowDevices(const std::vector<const CICInfo*>& devices);
    void WidenColumns();
    void WidenHeaders();
    void OnFilter(int mask);
    void OnRowClicked(const QString& name);

    AppState& m_state;
    CDriverCatalogue* m_drivers;
    DeviceChangeListener* m_listener;
    QStringList m_columnKeys;
    std::vector<CICInfo> m_devices;
    std::vector<FilterButton> m_filters;
    QTreeWidget* m_list;
    QGroupBox* m_selectedBox;
    QLineEdit* m_selectedName;
};
