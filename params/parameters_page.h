#pragma once
// The Chip Parameters Setting page: a view over the parameter set. It makes
// one view per visible parameter, lays them out in a flowing grid inside the
// "Parameter Settings" group, keeps the buttons' states, and answers the main
// window's close check. Everything about values, orders and images is the
// parameter set's; the page only shows it and forwards the user's actions.

#include "devices/device_change_listener.h"
#include "devices/project_opener.h"
#include "params/parameter_views.h"
#include "printing/approval_sheet.h"
#include "shell/sheet_page.h"
#include "shell/window_contracts.h"

#include <functional>
#include <memory>
#include <vector>

struct AppState;
class MessageSink;
class CDeviceSession;
class CParameterSet;
class QGroupBox;
class QPushButton;

// What a save dialog is asked for; the answer is the chosen path, empty
// when the user cancelled.
struct SaveFileRequest {
    QString caption;
    QString folder;
    QString filter;
    QString defaultSuffix;
};
using SaveFileChooser = std::function<QString(QWidget* parent, const SaveFileRequest& request)>;

class CParametersPage : public CSheetPage, public ProjectOpener, public DeviceChangeListener {
    Q_OBJECT
public:
    // The flowing grid in pixels of the 8-point dialog font; the layout
    // scales them to the page's font (DialogUnits::DesignX, DesignY).
    static constexpr int kOriginX = 25;
    static constexpr int kOriginY = 60;
    static constexpr int kColumnWidth = 130;
    static constexpr int kColumnGap = 20;
    static constexpr int kRowGap = 20;

    CParametersPage(AppState& state, MessageSink& sink, CDeviceSession& session, QWidget* parent = nullptr);
    ~CParametersPage() override;

    void Relabel() override;
    void OnSetActive() override;
    bool OnKillActive() override;
    void RenewTitle() override;

    bool AllEntriesValid() const override;
    SaveFirst AskToSaveChanges() override;
    void DrawApprovalSheet(QPainter& painter, const QRect& page) override;
    QStringList VisibleListNames() const override;
    bool OpenProject(const QString& path) override;

    void OnDeviceChange() override;
    // Save As, Export asm file and the print preview's PDF ask through this;
    // a file dialog unless replaced.
    void SetSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }

    // Places the visible controls; the bottom of the last row plus the row
    // gap, or -1 when nothing is visible.
    int LayoutControls();
    const std::vector<std::unique_ptr<CParamView>>& Views() const { return m_views; }
    QGroupBox* Group() const { return m_group; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* SaveAsButton() const { return m_saveAs; }
    QPushButton* PrintButton() const { return m_print; }
    QPushButton* ExportButton() const { return m_export; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SyncViews();
    void RefreshViews();
    void PlaceButtons();
    void UpdateButtons();
    // Under a wait cursor; the set tells the user how it went.
    bool SaveProject(const QString& path);
    void OnSave();
    void OnSaveAs();
    void OnPrint();
    void OnExport();

    AppState& m_state;
    MessageSink& m_sink;
    CDeviceSession& m_session;
    CParameterSet& m_set;
    QGroupBox* m_group;
    QPushButton* m_export;
    QPushButton* m_print;
    QPushButton* m_save;
    QPushButton* m_saveAs;
    std::vector<std::unique_ptr<CParamView>> m_views;
    std::vector<const CPSCtrl*> m_viewedControls;
    bool m_relayoutPending = false;
    SaveFileChooser m_chooseFile;
    // What the last Print took from the parameters; the preview draws it.
    ApprovalSheetData m_sheetData;
};
