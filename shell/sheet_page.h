#pragma once
// A page of the main window's sheet. Pages show their models and forward the
// user's actions; the sheet tells them when they are shown, left and
// relabelled, and they ask the main window for its title through a signal.

#include <QWidget>

class CSheetPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Re-read every text after a language switch.
    virtual void Relabel() {}
    // The page has become the one shown.
    virtual void OnSetActive() { RenewTitle(); }
    // The user or a page wants another page; false keeps this one shown.
    virtual bool OnKillActive() { return true; }
    // Set the main window's title for this page's state.
    virtual void RenewTitle() { emit MainTitleRequested({}, false); }

signals:
    void MainTitleRequested(const QString& name, bool modified);
    // The page wants to be the one shown; the sheet asks the shown page to
    // leave first.
    void ActivationRequested();
};
