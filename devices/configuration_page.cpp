/*
 * The Configuration List page, built on a tree widget whose last top-level item is taken to be the
 * new-project row. The constructor sets up the widgets and connects clicks, double-clicks and the
 * context menu. Each activation with a device chosen clears the list, builds the columns from the
 * opener's visible list names and fills one row per project from ListProjects, then adds the
 * new-project row. FillRows also refreshes the two new-project names that clicks and double-clicks
 * use in place of that row's text. A double-click asks the opener to save changes first, then
 * opens the chosen project file.
 */
#include "devices/configuration_page.h"

#include "devices/project_list.h"
#include "devices/project_opener.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "shell/page_layout.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QTreeWidget>

namespace {

// completeBaseName drops only the last suffix, so "a.b.efs" gives "a.b".
QString BaseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

// Project names match without regard to case, both when selecting the current project and when
// testing for a just-saved new project.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

CConfigurationPage::CConfigurationPage(AppState& state, MessageSink& sink, ProjectOpener& opener, QWidget* parent)
    : CSheetPage(parent),
      m_state(state),
      m_sink(sink),
      m_opener(opener),
      m_list(new QTreeWidget(this)),
      m_title(new QLabel(this)),
      m_selectedBox(new QGroupBox(this)),
      m_selectedName(new QLineEdit(this)),
      m_delete(new QAction(this)) {
    // The children are all parented to the page, so Qt deletes them with it.
    m_list->setObjectName(QStringLiteral("ProjectList"));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAllColumnsShowFocus(true);
    // Requests go to OnContextMenu, which offers the menu only on project rows.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only the name column exists until an activation with a device runs BuildColumns.
    m_list->setColumnCount(1);
    connect(m_list, &QTreeWidget::itemClicked, this, &CConfigurationPage::OnRowClicked);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CConfigurationPage::OnRowDoubleClicked);
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, &CConfigurationPage::OnContextMenu);

    m_title->setObjectName(QStringLiteral("ProjectListTitle"));
    m_selectedBox->setObjectName(QStringLiteral("SelectedFile"));
    m_selectedName->setObjectName(QStringLiteral("SelectedFileName"));
    m_selectedName->setReadOnly(true);
    // Keeps the line edit drawn above the group box that frames it.
    m_selectedName->raise();
    m_delete->setObjectName(QStringLiteral("DeleteProjects"));
    connect(m_delete, &QAction::triggered, this, &CConfigurationPage::DeleteSelected);

    // Placement and page size are both in dialog units of the current font; a font change repeats
    // PlaceControls in changeEvent.
    PlaceControls();
    resize(DialogUnits(fontMetrics()).Size(376, 239));
    Relabel();
    // Column 0 is widened only after Relabel has set its header text, plus kColumnTextPad.
    m_list->setColumnWidth(0, m_list->header()->sectionSizeHint(0) + kColumnTextPad);
}

void CConfigurationPage::PlaceControls() {
    const DialogUnits units(fontMetrics());
    m_title->setGeometry(units.Rect(8, 16, 72, 10));
    m_list->setGeometry(units.Rect(8, 30, 338, 142));
    m_selectedBox->setGeometry(units.Rect(7, 184, 301, 34));
    m_selectedName->setGeometry(units.Rect(15, 196, 286, 16));
}

void CConfigurationPage::Relabel() {
    m_title->setText(m_state.language.Lookup(QStringLiteral("S_P2_FileListTitle")));
    // The title was drawn for the English text; others may be longer.
    m_title->adjustSize();
    m_selectedBox->setTitle(m_state.language.Lookup(QStringLiteral("S_P2_SelectFile")));
    m_list->headerItem()->setText(0, m_state.language.Lookup(QStringLiteral("S_P2_FileName")));
    // Only the last row, the new-project row, carries translated text; the project rows show file
    // names.
    if (const int rows = m_list->topLevelItemCount())
        m_list->topLevelItem(rows - 1)->setText(0, m_state.language.Lookup(QStringLiteral("S_P2_NewFile")));
    WidenColumnsToHeaders(m_list);
    WidenColumnsToCells(m_list);
    m_delete->setText(m_state.language.Lookup(QStringLiteral("Delete")));
    // A hidden page gets its title from OnSetActive instead.
    if (isVisible())
        RenewTitle();
}

void CConfigurationPage::RenewTitle() {
    emit MainTitleRequested(m_state.language.Lookup(QStringLiteral("S_PageName1")), false);
}

void CConfigurationPage::OnSetActive() {
    m_list->setFocus();
    RenewTitle();
    // The selected name is kept when there is a current project, even if FillRows finds no row for
    // it.
    if (m_state.CurrentProjectPath.isEmpty())
        m_selectedName->clear();
    // With no device chosen the list stays as it was.
    if (m_state.CurrentDevice.isEmpty())
        return;
    // The whole list is rebuilt, so the columns follow the opener's current visible names.
    m_list->clear();
    BuildColumns();
    FillRows();
}

void CConfigurationPage::BuildColumns() {
    const QStringList names = m_opener.VisibleListNames();
    // Column 0 holds the project name, columns 1 to n one name each; three names give four
    // columns.
    m_list->setColumnCount(int(names.size()) + 1);
    for (int column = 1; column <= names.size(); ++column) {
        m_list->headerItem()->setText(column, names[column - 1]);
        m_list->setColumnWidth(column, m_list->header()->sectionSizeHint(column) + kColumnTextPad);
    }
}

void CConfigurationPage::FillRows() {
    // The header texts of columns 1 onward are the names whose stored values ListProjects reads.
    QStringList columns;
    for (int column = 1; column < m_list->columnCount(); ++column)
        columns << m_list->headerItem()->text(column);
    const ProjectListing listing =
        ListProjects(m_state.folders.ProjectFolder, m_state.folders.ProgramFolder, m_state.CurrentDevice, columns);
    // Each project file that could not be decoded is reported as S_Err53 with its path; listing
    // goes on with the rest.
    for (const QString& path : listing.undecodable)
        m_sink.Show({QStringLiteral("S_Err53"), {path}});

    // The project of the current data is selected, unless that data came
    // from a program file.
    const QString current = m_state.ProgramFileLoaded ? QString() : BaseName(m_state.CurrentProjectPath);
    QTreeWidgetItem* currentRow = nullptr;
    for (const ProjectRow& row : listing.rows) {
        auto* item = new QTreeWidgetItem(m_list, QStringList{row.name} + row.cells);
        // Only the first matching row is selected.
        if (!currentRow && !current.isEmpty() && SameName(row.name, current))
            currentRow = item;
    }
    // Added after every project, which keeps it last for IsNewProjectRow.
    new QTreeWidgetItem(m_list, {m_state.language.Lookup(QStringLiteral("S_P2_NewFile"))});
    if (currentRow) {
        m_list->setCurrentItem(currentRow);
        m_list->scrollToItem(currentRow);
        m_selectedName->setText(currentRow->text(0));
    }
    WidenColumnsToCells(m_list);

    // The previous second name goes in with the taken names; both results are kept for the row
    // handlers.
    const NewNames names = NewProjectNames(m_state.CurrentDevice, listing.taken, m_newName2);
    m_newName1 = names.first;
    m_newName2 = names.second;
}

bool CConfigurationPage::IsNewProjectRow(const QTreeWidgetItem* item) const {
    const int rows = m_list->topLevelItemCount();
    // An empty list has no new-project row, so the answer is false.
    return rows > 0 && item == m_list->topLevelItem(rows - 1);
}

void CConfigurationPage::OnRowClicked(QTreeWidgetItem* item) {
    m_selectedName->setText(IsNewProjectRow(item) ? m_newName1 : item->text(0));
}

void CConfigurationPage::OnRowDoubleClicked(QTreeWidgetItem* item) {
    const QString chosen = IsNewProjectRow(item) ? m_newName1 : item->text(0);
    m_selectedName->setText(chosen);

    const SaveFirst saveFirst = m_opener.AskToSaveChanges();
    // On Failed nothing is opened, though the selected name already shows the choice.
    if (saveFirst == SaveFirst::Failed)
        return;
    const bool saved = saveFirst == SaveFirst::Saved;
    // Saving the unsaved new project has just used the new-project name.
    const bool nameUsed =
        saved && SameName(chosen, BaseName(m_state.CurrentProjectPath)) && SameName(chosen, m_newName1);
    const QString name = nameUsed ? m_newName2 : chosen;
    // The sheet shows the parameters page now; coming back here fills the
    // list again, so nothing of it is used after this.
    if (!m_opener.OpenProject(QDir(m_state.folders.ProjectFolder).filePath(name + QStringLiteral(".efs"))))
        emit ActivationRequested();
}

void CConfigurationPage::OnContextMenu(const QPoint& position) {
    QTreeWidgetItem* item = m_list->itemAt(position);
    // Empty space and the new-project row get no menu.
    if (!item || IsNewProjectRow(item))
        return;
    QMenu menu(this);
    menu.addAction(m_delete);
    // The position comes in viewport coordinates and is mapped to global ones for exec.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void CConfigurationPage::DeleteSelected() {
    // The new-project row names no file.
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        // The new-project row is skipped, so it stays last.
        if (IsNewProjectRow(item))
            continue;
        DeleteProjectFiles(m_state.folders.ProjectFolder, item->text(0));
        // Deleting the item also takes it out of the tree.
        delete item;
    }
}

// The page takes the main window's larger font when the sheet adopts it.
void CConfigurationPage::changeEvent(QEvent* event) {
    // The base class handles the event first.
    CSheetPage::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    // Layout is redone in the new dialog units, then stretched to the current page size before the
    // columns are widened.
    PlaceControls();
    m_title->adjustSize();
    StretchListPage(m_list, m_selectedBox, m_selectedName, size());
    WidenColumnsToHeaders(m_list);
    WidenColumnsToCells(m_list);
}

void CConfigurationPage::resizeEvent(QResizeEvent* event) {
    CSheetPage::resizeEvent(event);
    // The new size from the event drives the stretch.
    StretchListPage(m_list, m_selectedBox, m_selectedName, event->size());
}
