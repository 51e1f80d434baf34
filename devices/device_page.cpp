/*
 * The Device Selection page. The constructor reads the device records once into m_devices and
 * shows them all. The filter buttons show subsets of that vector again without reading any file.
 * Clicking a row makes that device current in the application state and clears the current
 * project. Leaving the page tells the listener, which loads the device's definitions when they
 * differ from the ones it shows.
 */
#include "devices/device_page.h"

#include "devices/device_change_listener.h"
#include "shell/app_state.h"
#include "shell/page_layout.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The filter buttons are flat and show a ring, filled when the button is the
// chosen one.
QIcon FilterIcon(const QPalette& palette) {
    auto draw = [&](bool chosen) {
        // A 14-pixel ring, with a highlighted inner dot in the On pixmap; checkable buttons show
        // the On pixmap when checked.
        QPixmap pixmap(14, 14);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette.color(QPalette::Dark), 1.2));
        painter.setBrush(palette.color(QPalette::Base));
        painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
        if (chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.color(QPalette::Highlight));
            painter.drawEllipse(QRectF(4.5, 4.5, 5, 5));
        }
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(draw(false), QIcon::Normal, QIcon::Off);
    icon.addPixmap(draw(true), QIcon::Normal, QIcon::On);
    return icon;
}

}  // namespace

CDevicePage::CDevicePage(AppState& state, CDriverCatalogue* drivers, DeviceChangeListener* listener, QWidget* parent)
    : CSheetPage(parent),
      m_state(state),
      m_drivers(drivers),
      m_listener(listener),
      m_list(new QTreeWidget(this)),
      m_selectedBox(new QGroupBox(this)),
      m_selectedName(new QLineEdit(this)) {
    struct FilterSpec {
        const char* name;
        const char* textKey;
        int mask;
    };
    const FilterSpec specs[] = {{"FilterAll", "S_P1_Filter0", kFilterAll},
                                {"FilterTransmitters", "S_P1_Filter1", kFilterTransmitters},
                                {"FilterReceivers", "S_P1_Filter2", kFilterReceivers},
                                {"FilterTransceivers", "S_P1_Filter3", kFilterTransceivers}};
    // A QButtonGroup is exclusive by default, so one filter button stays checked.
    auto* group = new QButtonGroup(this);
    const QIcon icon = FilterIcon(palette());
    for (const FilterSpec& filter : specs) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(filter.name));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        group->addButton(button);
        // Clicked, not toggled: a click on the chosen button filters again.
        connect(button, &QToolButton::clicked, this, [this, mask = filter.mask] { OnFilter(mask); });
        // The text key is kept so Relabel can translate the button again.
        m_filters.push_back({button, filter.textKey});
    }

    m_list->setObjectName(QStringLiteral("DeviceList"));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The device name is the text of column 0.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnRowClicked(item->text(0)); });

    m_selectedBox->setObjectName(QStringLiteral("SelectedDevice"));
    m_selectedName->setObjectName(QStringLiteral("SelectedDeviceName"));
    m_selectedName->setReadOnly(true);
    m_selectedName->raise();

    PlaceControls();
    resize(DialogUnits(fontMetrics()).Size(408, 243));

    // Columns come first, since ListDevices needs the keys; with no keys nothing is read and the
    // list stays empty.
    BuildColumns();
    if (!m_columnKeys.isEmpty()) {
        m_devices = ListDevices(m_state.folders.DeviceFolders, m_columnKeys, m_drivers);
        // The first list shows every device, whatever its class.
        std::vector<const CICInfo*> all;
        for (const CICInfo& device : m_devices)
            all.push_back(&device);
        ShowDevices(all);
    }
    // "All" is checked without a click, so the unfiltered first list stays and class 0 devices
    // remain visible until a filter is clicked.
    m_filters.front().button->setChecked(true);
    Relabel();
}

void CDevicePage::PlaceControls() {
    const DialogUnits units(fontMetrics());
    int x = 8;
    for (const FilterButton& filter : m_filters) {
        filter.button->setGeometry(units.Rect(x, 18, 61, 17));
        // Each button starts 76 dialog units after the previous one.
        x += 76;
    }
    m_list->setGeometry(units.Rect(8, 43, 299, 141));
    m_selectedBox->setGeometry(units.Rect(8, 199, 301, 34));
    m_selectedName->setGeometry(units.Rect(16, 211, 286, 16));
}

void CDevicePage::BuildColumns() {
    m_columnKeys = ReadColumnKeys(m_state.folders.SettingsFile);
    m_list->setColumnCount(int(m_columnKeys.size()));
    QStringList headers;
    for (const QString& key : m_columnKeys)
        headers.append(m_state.language.Lookup(key));
    m_list->setHeaderLabels(headers);
    for (int column = 0; column < headers.size(); ++column)
        m_list->setColumnWidth(column, m_list->header()->sectionSizeHint(column) + kColumnTextPad);
}

void CDevicePage::ShowDevices(const std::vector<const CICInfo*>& devices) {
    // Clearing deletes the old items.
    m_list->clear();
    QList<QTreeWidgetItem*> rows;
    for (const CICInfo* device : devices)
        rows.append(new QTreeWidgetItem(device->texts));
    m_list->addTopLevelItems(rows);
    // Columns are widened to their cells only when there are rows.
    if (!rows.isEmpty())
        WidenColumns();
}

void CDevicePage::WidenColumns() { WidenColumnsToCells(m_list); }

void CDevicePage::WidenHeaders() { WidenColumnsToHeaders(m_list); }

void CDevicePage::OnFilter(int mask) {
    std::vector<const CICInfo*> shown;
    for (const CICInfo& device : m_devices)
        if (PassesFilter(device, mask))
            shown.push_back(&device);
    ShowDevices(shown);
}

void CDevicePage::OnRowClicked(const QString& name) {
    // Clicking the current device again, in any case, keeps its project.
    if (name.compare(m_state.CurrentDevice, Qt::CaseInsensitive) == 0)
        return;
    m_state.CurrentDevice = name;
    // A project belongs to its device, so choosing another device drops the current project.
    m_state.CurrentProjectPath.clear();
    m_selectedName->setText(name);
}

void CDevicePage::Relabel() {
    for (const FilterButton& filter : m_filters)
        filter.button->setText(m_state.language.Lookup(QLatin1String(filter.textKey)));
    for (int column = 0; column < m_columnKeys.size(); ++column)
        m_list->headerItem()->setText(column, m_state.language.Lookup(m_columnKeys[column]));
    WidenHeaders();
    m_selectedBox->setTitle(m_state.language.Lookup(QStringLiteral("S_P1_SD")));
}

void CDevicePage::RenewTitle() {
    emit MainTitleRequested(m_state.language.Lookup(QStringLiteral("S_PageName0")), false);
}

void CDevicePage::OnSetActive() {
    m_list->setFocus();
    RenewTitle();
    if (!m_state.CurrentDevice.isEmpty())
        m_selectedName->setText(m_state.CurrentDevice);
}

bool CDevicePage::OnKillActive() {
    // The listener is told each time the page is left with a device chosen, even when it did not
    // change; the listener compares. Returning true always lets the page be left.
    if (!m_state.CurrentDevice.isEmpty() && m_listener)
        m_listener->OnDeviceChange();
    return true;
}

// The page takes the main window's larger font when the sheet adopts it:
// the controls are placed again in the new dialog units, and texts that grew
// get the room they need.
void CDevicePage::changeEvent(QEvent* event) {
    CSheetPage::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    PlaceControls();
    // The controls are stretched to the page's current size before the column widths are
    // recomputed.
    StretchControls(size());
    WidenHeaders();
    WidenColumns();
}

void CDevicePage::resizeEvent(QResizeEvent* event) {
    CSheetPage::resizeEvent(event);
    StretchControls(event->size());
}

void CDevicePage::StretchControls(const QSize& page) { StretchListPage(m_list, m_selectedBox, m_selectedName, page); }
