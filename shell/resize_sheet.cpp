/*
 * Builds the main window's sheet from a tab bar, a framed panel behind the pages and a Help button
 * with its menu (language, firmware update, user guide, about), and positions all of them itself.
 * Pages are reparented and hidden when added, and every switch goes through SetActivePage, which
 * lets the shown page refuse before ShowPage hides it, moves the tab bar with its signals blocked,
 * lays out and tells the new page. LayoutSheet derives every rectangle from fixed offsets and runs
 * on resize, on each switch and after relabelling. Menu choices become the sheet's signals; a
 * language choice first sets the language table.
 */
#include "shell/resize_sheet.h"

#include "shell/language_table.h"

#include <QActionGroup>
#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QResizeEvent>
#include <QTabBar>
#include <QToolButton>

namespace {
// Pixel offsets from the sheet's corner: tabs and frame start 6 in, the page 10 in and 30 down, so
// the tab bar is 30 - 6 - 1 = 23 high.
constexpr int kTabRowTop = 6;
constexpr int kPageLeft = 10;
constexpr int kPageTop = 30;
}  // namespace

CResizeSheet::CResizeSheet(CLanguageTable& language, QWidget* parent)
    : QWidget(parent),
      m_language(language),
      m_tabs(new QTabBar(this)),
      m_frame(new QFrame(this)),
      m_helpButton(new QToolButton(this)),
      m_helpMenu(new QMenu(this)) {
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // The pages start 30 pixels down: the tabs keep the desktop's font, which
    // fits there whatever the main window's larger font is.
    m_tabs->setFont(QApplication::font());
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->lower();
    m_helpButton->setObjectName(QStringLiteral("HelpButton"));
    m_helpButton->setText(QStringLiteral("Help"));
    m_helpButton->setAutoRaise(true);
    BuildHelpMenu();
    connect(m_helpButton, &QToolButton::clicked, this, &CResizeSheet::ShowHelpMenu);
    // By the time currentChanged arrives the tab bar has already moved, so a refused switch moves
    // it back to m_active with signals blocked, which keeps this handler from running again.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index != m_active && !SetActivePage(index)) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_active);
        }
    });
}

void CResizeSheet::BuildHelpMenu() {
    m_languageMenu = m_helpMenu->addMenu(QStringLiteral("Language"));
    // A QActionGroup is exclusive by default, so checking one language unchecks the other two.
    auto* group = new QActionGroup(this);
    auto addLanguage = [&](const char* name) {
        QAction* action = m_languageMenu->addAction(QString::fromLatin1(name));
        action->setCheckable(true);
        group->addAction(action);
        // The lambda keeps `name`, a string literal with static storage, so the pointer is still
        // valid when the action fires.
        connect(action, &QAction::triggered, this, [this, name] {
            m_language.SetLanguage(QString::fromLatin1(name));
            emit LanguageChanged();
        });
        return action;
    };
    m_english = addLanguage("En");
    m_traditional = addLanguage("Tran");
    m_simplified = addLanguage("Simp");
    m_updateFirmware =
        m_helpMenu->addAction(QStringLiteral("Update Firmware"), this, &CResizeSheet::UpdateFirmwareChosen);
    m_userGuide = m_helpMenu->addAction(QStringLiteral("User Guide"), this, &CResizeSheet::UserGuideChosen);
    m_about = m_helpMenu->addAction(QStringLiteral("About"), this, &CResizeSheet::AboutChosen);
    // Check marks and the Update Firmware state are set each time the menu opens rather than kept
    // in step with every change.
    connect(m_helpMenu, &QMenu::aboutToShow, this, &CResizeSheet::PrepareHelpMenu);
}

void CResizeSheet::PrepareHelpMenu() {
    const bool english = m_language.IsEnglish();
    const bool simplified = m_language.IsSimplified();
    m_english->setChecked(english);
    m_simplified->setChecked(simplified);
    // Any language that is neither shows as traditional, as it always has.
    m_traditional->setChecked(!english && !simplified);
    m_updateFirmware->setEnabled(m_firmwareAvailable());
    m_userGuide->setEnabled(false);
}

void CResizeSheet::ShowHelpMenu() {
    // Opens the menu one pixel below the button's bottom-left corner, in screen coordinates.
    m_helpMenu->popup(m_helpButton->mapToGlobal(QPoint(0, m_helpButton->height() + 1)));
}

void CResizeSheet::AddPage(CSheetPage* page) {
    page->setParent(this);
    page->hide();
    m_pages.push_back(page);
    // The captured index is the page's slot in m_pages, which only ever grows, and the request
    // goes through SetActivePage so the shown page can still refuse.
    connect(page, &CSheetPage::ActivationRequested, this, [this, index = PageCount() - 1] { SetActivePage(index); });
    // Adding the first tab makes it current and emits currentChanged; blocking stops the handler
    // from showing a page. Tab text stays empty until RelabelAll.
    const QSignalBlocker block(m_tabs);
    m_tabs->addTab(QString());
}

bool CResizeSheet::SetActivePage(int index) {
    // Refuses -1 and any index past the last page.
    if (index < 0 || index >= PageCount())
        return false;
    // Re-selecting the shown page succeeds without asking it to leave.
    if (index == m_active)
        return true;
    // Before any page is shown, m_active is -1 and the leave check is skipped.
    if (ActivePage() && !ActivePage()->OnKillActive())
        return false;
    ShowPage(index);
    return true;
}

void CResizeSheet::ShowPage(int index) {
    if (CSheetPage* previous = ActivePage())
        previous->hide();
    m_active = index;
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    // LayoutSheet places only the active page, so it must run after m_active changes and before
    // the page appears.
    LayoutSheet(rect());
    CSheetPage* page = ActivePage();
    page->show();
    page->OnSetActive();
}

void CResizeSheet::RelabelAll() {
    for (int i = 0; i < PageCount(); ++i)
        m_tabs->setTabText(i, m_language.Lookup(QStringLiteral("S_PageName%1").arg(i)));
    m_helpButton->setText(m_language.Lookup(QStringLiteral("S_HelpMenu")));
    m_languageMenu->setTitle(m_language.Lookup(QStringLiteral("S_HelpMenu0")));
    m_updateFirmware->setText(m_language.Lookup(QStringLiteral("S_HelpMenu1")));
    m_about->setText(m_language.Lookup(QStringLiteral("S_HelpMenu2")));
    m_english->setText(m_language.Lookup(QStringLiteral("S_Lang_En")));
    m_traditional->setText(m_language.Lookup(QStringLiteral("S_Lang_Tran")));
    m_simplified->setText(m_language.Lookup(QStringLiteral("S_Lang_Simp")));
    m_userGuide->setText(m_language.Lookup(QStringLiteral("S_USERGUIDE")));
    for (CSheetPage* page : m_pages)
        page->Relabel();
    // Only the shown page renews the title, since the window has a single caption.
    if (CSheetPage* page = ActivePage())
        page->RenewTitle();
    // New texts change the Help button's size hint, so the layout is recomputed.
    LayoutSheet(rect());
}

void CResizeSheet::LayoutSheet(const QRect& area) {
    // One past the last pixel: for an area at the origin these are its width and height.
    const int right = area.right() + 1;
    const int bottom = area.bottom() + 1;
    // With a 960x600 area and a 40-pixel hint: help is 50 wide at (900,6), 22 high; tabs at (6,6),
    // 888x23; frame at (6,29), 948x565; page at (10,30), 940x562. qMax keeps tiny windows from
    // giving negative sizes.
    const QSize help = m_helpButton->sizeHint() + QSize(10, 0);
    m_helpButton->setGeometry(right - 10 - help.width(), area.top() + kTabRowTop, help.width(),
                              kPageTop - kTabRowTop - 2);
    const int tabHeight = kPageTop - kTabRowTop - 1;
    m_tabs->setGeometry(area.left() + kTabRowTop, area.top() + kTabRowTop, qMax(0, right - 12 - help.width() - 10),
                        tabHeight);
    m_frame->setGeometry(area.left() + kTabRowTop, area.top() + kTabRowTop + tabHeight, qMax(0, right - 12),
                         qMax(0, bottom - 12 - tabHeight));
    if (CSheetPage* page = ActivePage())
        page->setGeometry(area.left() + kPageLeft, area.top() + kPageTop, qMax(0, right - 20), qMax(0, bottom - 38));
}

void CResizeSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The event's size is laid out from (0,0) because children are placed in the sheet's own
    // coordinates.
    LayoutSheet(QRect(QPoint(0, 0), event->size()));
}
