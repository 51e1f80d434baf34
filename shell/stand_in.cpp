#include "shell/stand_in.h"

#include <QEvent>
#include <QWidget>

#include <functional>

namespace {

// Watches the stand-in for the hide that closing it brings. A minimized
// window's hide comes from the window system and is left alone.
class HideWatch : public QObject {
public:
    HideWatch(QWidget& standIn, std::function<void()> onHide) : QObject(&standIn), m_onHide(std::move(onHide)) {
        standIn.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            m_onHide();
        return false;
    }

private:
    std::function<void()> m_onHide;
};

}  // namespace

void ShowInPlaceOfMainWindow(QWidget& mainWindow, QWidget* standIn) {
    standIn->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the stand-in while the main window is hidden must not count as
    // closing the program's last window.
    standIn->setAttribute(Qt::WA_QuitOnClose, false);
    const auto bringBack = [main = &mainWindow] {
        main->show();
        main->raise();
        main->activateWindow();
    };
    new HideWatch(*standIn, bringBack);
    QObject::connect(standIn, &QObject::destroyed, &mainWindow, bringBack);
    standIn->show();
    // The main window is a dialog whose exec() is the program's main loop,
    // and hiding a dialog ends its exec(): it is hidden as a plain window.
    mainWindow.QWidget::setVisible(false);
}
