#pragma once

#include "Frame.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>

class QStackedWidget;
class QTabBar;
class QTabWidget;

// A window tab group: a top-level frame that holds document windows ("pages",
// plain widgets) behind a tab bar. Frames share the tabbing identifier
// "QuorvelEditor": a page that is shown without a frame joins the key frame as
// a new tab. The frame's title is the selected page's title, with the edited
// mark when the page is modified ("name[*]" and isWindowModified, as pages
// set them). Tabs can be reordered, closed, moved to a new window (also by
// dragging them out of the bar) and merged back.
class TabFrame : public Frame {
    Q_OBJECT
public:
    static inline const QString TabbingIdentifier = QStringLiteral("QuorvelEditor");

    explicit TabFrame(QWidget* parent = nullptr);
    ~TabFrame() override;

    // While one lives, tab bars that change are laid out, and the titles of
    // tabs of files with the same name worked out, once, when the last one
    // ends (a tab bar lays out all of its tabs after every change): opening
    // many pages at once costs the same per page however many are open. The
    // bars that wait are hidden meanwhile; end it before the event loop runs.
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

    // Open tab frames, oldest first (frames that are closing are left out).
    static QList<TabFrame*> tabFrames();
    // The frame that holds `page`, or null.
    static TabFrame* frameOf(const QWidget* page);
    // The tab frame that was activated or brought to the front last (the
    // active one, once the window system has told); without one, the active
    // tab frame. Null when no tab frame is open.
    static TabFrame* keyFrame();
    // The key window: the selected page of the key frame, or null.
    static QWidget* keyWindow();
    // Shows `page`: where it already is, else as a new last tab of the key
    // frame, else in a new frame; then brings it to the front and makes it key.
    static void showWindow(QWidget* page);
    // Shows `page` in a frame of its own (a new one unless it has one already),
    // without making it key.
    static TabFrame* showInNewFrame(QWidget* page);
    // Selects the page's tab and raises its frame, without activating it
    // (each activation makes Qt look at every widget of the application).
    static void bringToFront(QWidget* page);
    // Selects the page's tab, raises and activates its frame and focuses the page.
    static void bringToFrontAndKey(QWidget* page);
    // The content size a new frame starts with, before the screen limits it.
    static QSize defaultContentSize() { return {1060, 720}; }

    // The pages in tab order.
    QList<QWidget*> windows() const;
    int count() const;
    int indexOf(const QWidget* page) const;
    QWidget* selectedWindow() const;
    void setSelectedWindow(QWidget* page);

    // Adds `page` as a tab right after `after` (at the end when `after` is null
    // or not in this frame), taking it out of any other frame, and selects it.
    void addTabbedWindow(QWidget* page, QWidget* after = nullptr);
    void insertWindow(QWidget* page, int index);
    // Takes `page` out of the frame (it is hidden and has no parent then); the
    // frame closes when its last page leaves.
    void removeWindow(QWidget* page);
    // Moves `page` into a new frame beside this one and returns that frame.
    // A frame's only page stays where it is (the frame itself is returned).
    TabFrame* moveTabToNewWindow(QWidget* page);
    // Every page of the other tab frames joins this frame, in frame order.
    void mergeAllWindows();
    void selectNextTab();
    void selectPreviousTab();

    // Asks the page's window controller to close it (which may ask about
    // unsaved changes); a page without one is closed at once.
    static void requestClose(QWidget* page, std::function<void(bool closed)> completion = {});
    // Closes the tabs one after another, left to right; stops at the first that
    // refuses (the user cancelled). Completion gets whether all closed.
    void closeAllTabs(std::function<void(bool allClosed)> completion = {});

    // The page's file (its windowFilePath) changed: its tab, and the tabs of
    // other files with the same name, show as much of the folders as tells
    // them apart ("hello.py \u2014 a", "hello.py \u2014 b"); the tooltip is the path.
    static void windowFileChanged(QWidget* page);

    QTabBar* tabBar() const;
    bool isClosing() const { return closing_; }
    // True while closeAllTabs goes through the tabs (the frame is being closed).
    bool isClosingTabs() const { return closingTabs_; }

Q_SIGNALS:
    void selectedWindowChanged(QWidget* page);
    void windowsChanged();
    // The frame became the active window (its selected page is the key window).
    void didBecomeKey();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeNewFrame(const TabFrame* beside, QSize size = {});
    void updateTab(QWidget* page);
    static void noteFile(QWidget* page);
    static void forgetFile(QWidget* page);
    static void retitleSoon(const QString& name);
    static void retitleFilesNamed(const QString& name);
    void deferTabBarLayout();
    void layOutTabBar();
    // Makes `page` the one page of the frame that takes updates.
    void showOnly(QWidget* page);
    void syncTitle();
    void showTabMenu(const QPoint& position);
    void tearOff(QWidget* page, const QPoint& globalPosition);
    void closeIfEmpty();

    QTabWidget* tabs_ = nullptr;
    // The tab widget's stack of pages, and the pages in it.
    QStackedWidget* stack_ = nullptr;
    QSet<const QWidget*> pages_;
    QPointer<QWidget> shownPage_;
    bool tabBarDeferred_ = false;
    bool closing_ = false;
    bool closingTabs_ = false;
    QPointer<QWidget> pressedPage_;
    QPoint pressPosition_;
};
