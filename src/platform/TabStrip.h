#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTabBar>

class QAbstractButton;

// The tab bar of a TabFrame. A tab bar lays every tab out again after each
// change, so what that costs per tab decides how a window of many tabs
// keeps up: each title's size is measured once and remembered, and only the
// selected tab and the one under the pointer carry a close button (a button
// on every tab would be moved on every layout). Every tab keeps room for its
// button, so no tab changes width as the pointer moves over the bar.
class TabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    // The tabs that show a close button now (the selected one, the one under
    // the pointer).
    QList<int> tabsWithCloseButtons() const;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Gives the close buttons to the tabs that should have them.
    void placeCloseButtons();
    int indexOfButton(const QAbstractButton* button) const;
    ButtonPosition closeSide() const;
    // The width a close button takes in a tab, with its margin.
    int closeButtonRoom() const;
    void forgetSizes();

    int hovered_ = -1;
    QList<QPointer<QAbstractButton>> buttons_;
    bool placing_ = false;
    mutable QHash<QString, QSize> sizes_;
    mutable QHash<QString, QSize> minimumSizes_;
};
