#pragma once
// The Configuration List page: the projects of the chosen device in the
// project folder, one row each with the stored value of every visible
// parameter, and a last row for a new project. Double-clicking a row opens
// that project (or a new, automatically named one) on the parameters page;
// the context menu deletes projects with their side files. Reading the
// folder is ListProjects' (project_list.h); the page shows and forwards.
// UI thread only.

#include "shell/sheet_page.h"

#include <QString>

struct AppState;
class MessageSink;
class ProjectOpener;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CConfigurationPage : public CSheetPage {
    Q_OBJECT
public:
    CConfigurationPage(AppState& state, MessageSink& sink, ProjectOpener& opener, QWidget* parent = nullptr);

    void Relabel() override;
    void OnSetActive() override;
    void RenewTitle() override;

    // The names a new project gets: the first when the new-project row is
    // opened, the second when the first has just been used by a save.
    const QString& NewName1() const { return m_newName1; }
    const QString& NewName2() const { return m_newName2; }
    QTreeWidget* List() const { return m_list; }
    QLineEdit* SelectedName() const { return m_selectedName; }
    // Deletes the selected projects; the context menu's only command.
    QAction* DeleteAction() const { return m_delete; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();
    void BuildColumns();
    void FillRows();
    bool IsNewProjectRow(const QTreeWidgetItem* item) const;
    void OnRowClicked(QTreeWidgetItem* item);
    void OnRowDoubleClicked(QTreeWidgetItem* item);
    void OnContextMenu(const QPoint& position);
    void DeleteSelected();

    AppState& m_state;
    MessageSink& m_sink;
    ProjectOpener& m_opener;
    QString m_newName1;
    QString m_newName2;
    QTreeWidget* m_list;
    QLabel* m_title;
    QGroupBox* m_selectedBox;
    QLineEdit* m_selectedName;
    QAction* m_delete;
};
