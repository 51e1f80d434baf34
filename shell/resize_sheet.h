#pragma once
// The page sheet that fills the main window: a row of tabs, the Help button
// at the tab row's right with its menu, and the four pages, one shown at a
// time. The sheet places them itself (LayoutSheet) so that a page sits at the
// same place whatever the style's tab metrics are.

#include "shell/sheet_page.h"

#include <QWidget>

#include <functional>
#include <vector>

class CLanguageTable;
class QAction;
class QActionGroup;
class QFrame;
class QMenu;
class QTabBar;
class QToolButton;

class CResizeSheet : public QWidget {
    Q_OBJECT
public:
    CResizeSheet(CLanguageTable& language, QWidget* parent);

    void AddPage(CSheetPage* page);
    int PageCount() const { return int(m_pages.size()); }
    CSheetPage* GetPage(int index) const { return m_pages.at(size_t(index)); }
    int ActiveIndex() const { return m_active; }
    CSheetPage* ActivePage() const { return m_active < 0 ? nullptr : GetPage(m_active); }
    // Asks the shown page to leave first; false when it refuses.
    bool SetActivePage(int index);

    void RelabelAll();
    void LayoutSheet(const QRect& area);
    // Whether Update Firmware may be chosen when the menu opens.
    void SetFirmwareUpdateAvailable(std::function<bool()> available) { m_firmwareAvailable = std::move(available); }

    QToolButton* HelpButton() const { return m_helpButton; }
    QMenu* HelpMenu() const { return m_helpMenu; }
    QTabBar* Tabs() const { return m_tabs; }

signals:
    void UpdateFirmwareChosen();
    void UserGuideChosen();
    void AboutChosen();
    void LanguageChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildHelpMenu();
    void PrepareHelpMenu();
    void ShowHelpMenu();
    void ShowPage(int index);

    CLanguageTable& m_language;
    QTabBar* m_tabs;
    QFrame* m_frame;
    QToolButton* m_helpButton;
    QMenu* m_helpMenu;
    QMenu* m_languageMenu = nullptr;
    QAction* m_english = nullptr;
    QAction* m_traditional = nullptr;
    QAction* m_simplified = nullptr;
    QAction* m_updateFirmware = nullptr;
    QAction* m_userGuide = nullptr;
    QAction* m_about = nullptr;
    std::function<bool()> m_firmwareAvailable = [] { return false; };
    std::vector<CSheetPage*> m_pages;
    int m_active = -1;
};
