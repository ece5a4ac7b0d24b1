#include "TabFrame.h"

#include "Notifier.h"
#include "PlainToolTip.h"
#include "Responder.h"
#include "TabStrip.h"
#include "TabTitles.h"
#include "WindowController.h"
#include "WindowNotifications.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <utility>

namespace {

QPointer<TabFrame>& lastKeyFrame() {
    static QPointer<TabFrame> frame;
    return frame;
}

const QString EditedMark = QStringLiteral("\u25CF ");

// Pages that show a file, in every frame, by the file's name: tabs of files
// with the same name show as much of their folders as tells them apart.
QHash<QString, QList<QPointer<QWidget>>>& pagesByFileName() {
    static QHash<QString, QList<QPointer<QWidget>>> pages;
    return pages;
}
// On each such page: the file it was noted with, and the end of its folder
// that its tab shows.
const char* const TabFileProperty = "quorvelTabFile";
const char* const TabFolderProperty = "quorvelTabFolder";

QString fileNameOf(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// While a TabFrame::Batch lives: the frames whose tab bars wait to be laid
// out, and the file names whose tabs wait to be retitled.
int batchDepth = 0;
QList<QPointer<TabFrame>>& framesToLayOut() {
    static QList<QPointer<TabFrame>> frames;
    return frames;
}
QSet<QString>& namesToRetitle() {
    static QSet<QString> names;
    return names;
}

// The frame's tab widget, with the frame's own tab bar.
class FrameTabs final : public QTabWidget {
public:
    explicit FrameTabs(QWidget* parent)
        : QTabWidget(parent) {
        setTabBar(new TabStrip(this));
    }
};

// The title without the edited-mark placeholder ("[*][*]" stands for a
// literal "[*]").
QString plainTitle(const QWidget* page) {
    QString title = page->windowTitle();
    title.replace(QStringLiteral("[*][*]"), QStringLiteral("\x01"));
    title.remove(QStringLiteral("[*]"));
    title.replace(u'\x01', QStringLiteral("[*]"));
    return title;
}

// The frame's responder: the tab commands, and the selected page's commands
// when the focus is outside the page (on the tab bar, or nowhere).
class FrameResponder final : public Responder {
public:
    explicit FrameResponder(TabFrame* frame)
        : frame_(frame) {}

    bool respondsTo(CommandId command) const override {
        if (CommandTable::row(command).owner == CommandOwner::Frame)
            return true;
        if (Responder* page = pageResponder(); page && page->respondsTo(command))
            return true;
        WindowController* controller = pageController();
        return controller && controller->respondsToDocumentCommand(command);
    }

    bool validate(CommandId command, QAction* item) const override {
        switch (command) {
        case CommandId::SelectNextTab:
        case CommandId::SelectPreviousTab:
        case CommandId::MoveTabToNewWindow:
            return frame_->count() > 1;
        case CommandId::MergeAllWindows:
            return TabFrame::tabFrames().size() > 1;
        default: // the page's
            break;
        }
        if (Responder* page = pageResponder(); page && page->respondsTo(command))
            return page->validate(command, item);
        WindowController* controller = pageController();
        return controller && controller->validateDocumentCommand(command);
    }

    void perform(CommandId command, QAction* sender) override {
        switch (command) {
        case CommandId::SelectNextTab:
            frame_->selectNextTab();
            return;
        case CommandId::SelectPreviousTab:
            frame_->selectPreviousTab();
            return;
        case CommandId::MoveTabToNewWindow:
            frame_->moveTabToNewWindow(frame_->selectedWindow());
            return;
        case CommandId::MergeAllWindows:
            frame_->mergeAllWindows();
            return;
        default: // the page's
            break;
        }
        if (Responder* page = pageResponder(); page && page->respondsTo(command))
            page->perform(command, sender);
        else if (WindowController* controller = pageController())
            controller->performDocumentCommand(command);
    }

private:
    Responder* pageResponder() const {
        QWidget* page = frame_->selectedWindow();
        return page ? ResponderChain::attached(page) : nullptr;
    }
    WindowController* pageController() const {
        return WindowController::forWindow(frame_->selectedWindow());
    }
    TabFrame* frame_;
};

} // namespace

TabFrame::TabFrame(QWidget* parent)
    : Frame(parent) {
    setProperty("tabbingIdentifier", TabbingIdentifier);
    tabs_ = new FrameTabs(this);
    stack_ = tabs_->findChild<QStackedWidget*>();
    tabs_->setDocumentMode(true);
    tabs_->setMovable(true);
    // (The tab bar puts the close buttons itself.)
    tabs_->setTabBarAutoHide(true);
    tabs_->setElideMode(Qt::ElideMiddle);
    tabs_->tabBar()->setExpanding(false);
    tabs_->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    tabs_->tabBar()->installEventFilter(this);
    setCentralWidget(tabs_);

    connect(tabs_, &QTabWidget::currentChanged, this, [this](int) {
        showOnly(selectedWindow());
        syncTitle();
        if (QWidget* page = selectedWindow()) {
            page->setFocus();
            Q_EMIT selectedWindowChanged(page);
            if (isActiveWindow() && !closing_)
                Notifier::shared().post(WindowNotifications::DidBecomeKey,
                                        WindowNotifications::objectFor(page));
        }
    });
    connect(tabs_->tabBar(), &QTabBar::tabCloseRequested, this,
            [this](int index) { requestClose(tabs_->widget(index)); });
    connect(tabs_->tabBar(), &QTabBar::tabMoved, this,
            [this](int, int) { Q_EMIT windowsChanged(); });
    connect(tabs_->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { showTabMenu(position); });

    // The keys of the tab commands work on the frame; the Window menu's items
    // show none.
    auto* next = new QAction(this);
    next->setShortcuts(CommandTable::shortcuts(CommandId::SelectNextTab));
    connect(next, &QAction::triggered, this, &TabFrame::selectNextTab);
    auto* previous = new QAction(this);
    previous->setShortcuts(CommandTable::shortcuts(CommandId::SelectPreviousTab));
    connect(previous, &QAction::triggered, this, &TabFrame::selectPreviousTab);
    addActions({next, previous});

    auto* responder = new FrameResponder(this);
    ResponderChain::attach(this, responder);
    connect(this, &QObject::destroyed, [responder] { delete responder; });
    syncTitle();
}

TabFrame::~TabFrame() {
    ResponderChain::detach(this);
    // The pages go one by one: a hidden bar is not laid out again for each.
    tabs_->tabBar()->setAutoHide(false);
    tabs_->tabBar()->hide();
    // Pages still inside are deleted with the frame; let go of their filters.
    for (QWidget* page : windows()) {
        page->removeEventFilter(this);
        forgetFile(page);
    }
}

QList<TabFrame*> TabFrame::tabFrames() {
    QList<TabFrame*> out;
    for (Frame* frame : Frame::frames())
        if (auto* tabbed = qobject_cast<TabFrame*>(frame); tabbed && !tabbed->closing_)
            out.append(tabbed);
    return out;
}

TabFrame* TabFrame::frameOf(const QWidget* page) {
    if (!page)
        return nullptr;
    // Without a search through the tabs: opening a page asks this often.
    auto* frame = qobject_cast<TabFrame*>(page->window());
    return frame && page->parentWidget() == frame->stack_ && frame->pages_.contains(page) ? frame
                                                                                          : nullptr;
}

TabFrame* TabFrame::keyFrame() {
    // The frame activated or brought to the front last: the window system
    // tells of an activation later (a session restored at once, then a quit,
    // must find the frame the restore brought to the front).
    TabFrame* last = lastKeyFrame();
    if (last && !last->closing_)
        return last;
    if (auto* active = qobject_cast<TabFrame*>(QApplication::activeWindow());
        active && !active->closing_)
        return active;
    const QList<TabFrame*> open = tabFrames();
    return open.isEmpty() ? nullptr : open.last();
}

QWidget* TabFrame::keyWindow() {
    TabFrame* frame = keyFrame();
    return frame ? frame->selectedWindow() : nullptr;
}

void TabFrame::showWindow(QWidget* page) {
    if (!page)
        return;
    if (!frameOf(page)) {
        if (TabFrame* key = keyFrame())
            key->addTabbedWindow(page);
        else
            showInNewFrame(page);
    }
    bringToFrontAndKey(page);
}

TabFrame* TabFrame::showInNewFrame(QWidget* page) {
    if (!page)
        return nullptr;
    if (TabFrame* frame = frameOf(page)) {
        frame->show();
        return frame;
    }
    auto* frame = new TabFrame;
    // A page that sized itself (the editor computes its window's size from the
    // screen and its ribbon) decides the new frame's size.
    QSize content = defaultContentSize();
    if (page->testAttribute(Qt::WA_Resized))
        content = page->size();
    if (QWidget* bar = frame->menuWidget()) {
        // Measured at the width it will have: a bar measured narrower moves its
        // menus into its overflow menu, which stays connected to each menu
        // (shared by every frame) for good, a cost that grows with each frame.
        bar->resize(content.width(), bar->height());
        content.rheight() += bar->sizeHint().height();
    }
    frame->placeNewFrame(nullptr, content);
    frame->addTabbedWindow(page);
    // Not made key: where the window system honours it, the frame is not
    // activated as it shows (a session reopening many windows activates the
    // last one only).
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    frame->show();
    frame->setAttribute(Qt::WA_ShowWithoutActivating, false);
    return frame;
}

void TabFrame::bringToFront(QWidget* page) {
    TabFrame* frame = frameOf(page);
    if (!frame)
        return;
    frame->setSelectedWindow(page);
    if (frame->isMinimized())
        frame->showNormal();
    else
        frame->show();
    frame->raise();
}

void TabFrame::bringToFrontAndKey(QWidget* page) {
    TabFrame* frame = frameOf(page);
    if (!frame)
        return;
    bringToFront(page);
    frame->activateWindow();
    lastKeyFrame() = frame;
    page->setFocus();
}

QList<QWidget*> TabFrame::windows() const {
    QList<QWidget*> out;
    for (int i = 0; i < tabs_->count(); ++i)
        out.append(tabs_->widget(i));
    return out;
}

int TabFrame::count() const {
    return tabs_->count();
}

int TabFrame::indexOf(const QWidget* page) const {
    return page ? tabs_->indexOf(const_cast<QWidget*>(page)) : -1;
}

QWidget* TabFrame::selectedWindow() const {
    return tabs_->currentWidget();
}

void TabFrame::setSelectedWindow(QWidget* page) {
    if (indexOf(page) >= 0)
        tabs_->setCurrentWidget(page);
}

void TabFrame::addTabbedWindow(QWidget* page, QWidget* after) {
    if (!page || page == this)
        return;
    const int afterIndex = indexOf(after);
    if (frameOf(page) == this) {
        const int from = indexOf(page);
        int to = afterIndex < 0 ? count() - 1 : afterIndex + (afterIndex < from ? 1 : 0);
        if (from != to)
            tabs_->tabBar()->moveTab(from, to);
        setSelectedWindow(page);
        return;
    }
    if (TabFrame* old = frameOf(page))
        old->removeWindow(page);
    insertWindow(page, afterIndex < 0 ? count() : afterIndex + 1);
}

void TabFrame::insertWindow(QWidget* page, int index) {
    if (!page || frameOf(page) == this)
        return;
    if (TabFrame* old = frameOf(page))
        old->removeWindow(page);
    deferTabBarLayout();
    index = qBound(0, index, count());
    page->installEventFilter(this);
    pages_.insert(page);
    tabs_->insertTab(index, page, plainTitle(page));
    if (page != selectedWindow())
        page->setUpdatesEnabled(false);
    noteFile(page);
    updateTab(page);
    tabs_->setCurrentIndex(index);
    syncTitle();
    Q_EMIT windowsChanged();
}

void TabFrame::removeWindow(QWidget* page) {
    const int index = indexOf(page);
    if (index < 0)
        return;
    deferTabBarLayout();
    page->removeEventFilter(this);
    pages_.remove(page);
    tabs_->removeTab(index);
    forgetFile(page);
    page->hide();
    page->setParent(nullptr);
    page->setUpdatesEnabled(true);
    syncTitle();
    Q_EMIT windowsChanged();
    closeIfEmpty();
}

TabFrame* TabFrame::moveTabToNewWindow(QWidget* page) {
    if (indexOf(page) < 0 || count() < 2)
        return this;
    auto* frame = new TabFrame;
    frame->placeNewFrame(this);
    frame->addTabbedWindow(page);
    bringToFrontAndKey(page);
    return frame;
}

void TabFrame::mergeAllWindows() {
    QWidget* selected = selectedWindow();
    for (TabFrame* other : tabFrames()) {
        if (other == this)
            continue;
        for (QWidget* page : other->windows())
            addTabbedWindow(page);
    }
    if (selected)
        bringToFrontAndKey(selected);
}

void TabFrame::selectNextTab() {
    if (count() > 1)
        tabs_->setCurrentIndex((tabs_->currentIndex() + 1) % count());
}

void TabFrame::selectPreviousTab() {
    if (count() > 1)
        tabs_->setCurrentIndex((tabs_->currentIndex() + count() - 1) % count());
}

void TabFrame::requestClose(QWidget* page, std::function<void(bool)> completion) {
    if (!page) {
        if (completion)
            completion(true);
        return;
    }
    if (WindowController* controller = WindowController::forWindow(page)) {
        controller->performClose(std::move(completion));
        return;
    }
    if (TabFrame* frame = frameOf(page))
        frame->removeWindow(page);
    page->deleteLater();
    if (completion)
        completion(true);
}

namespace {
void closeNextTab(QPointer<TabFrame> frame, std::function<void(bool)> completion) {
    if (!frame || frame->isClosing() || frame->count() == 0) {
        completion(true);
        return;
    }
    QWidget* page = frame->windows().first();
    frame->setSelectedWindow(page);
    TabFrame::requestClose(page, [frame, page = QPointer<QWidget>(page), completion](bool closed) {
        // A page that says it closed but is still in the frame would loop forever.
        if (!closed || (frame && page && frame->indexOf(page) >= 0)) {
            completion(false);
            return;
        }
        closeNextTab(frame, completion);
    });
}
} // namespace

void TabFrame::closeAllTabs(std::function<void(bool)> completion) {
    if (closingTabs_) {
        if (completion)
            completion(false);
        return;
    }
    closingTabs_ = true;
    QPointer<TabFrame> self(this);
    closeNextTab(self, [self, completion = std::move(completion)](bool all) {
        if (self)
            self->closingTabs_ = false;
        if (completion)
            completion(all);
    });
}

QTabBar* TabFrame::tabBar() const {
    return tabs_->tabBar();
}

void TabFrame::closeEvent(QCloseEvent* event) {
    if (closing_ || count() == 0) {
        closing_ = true;
        event->accept();
        Frame::closeEvent(event);
        return;
    }
    // Every tab is asked in turn; the frame closes by itself when the last
    // goes. Tabs that close at once (nothing to ask) empty it right here, where
    // a nested close() would be ignored: accept this close instead.
    event->ignore();
    closeAllTabs();
    if (count() == 0) {
        closing_ = true;
        event->accept();
        Frame::closeEvent(event);
    }
}

void TabFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !closing_) {
        lastKeyFrame() = this;
        Q_EMIT didBecomeKey();
        if (QWidget* page = selectedWindow())
            Notifier::shared().post(WindowNotifications::DidBecomeKey,
                                    WindowNotifications::objectFor(page));
    }
    Frame::changeEvent(event);
}

bool TabFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabs_->tabBar()) {
        QTabBar* bar = tabs_->tabBar();
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                pressedPage_ = tabs_->widget(bar->tabAt(mouse->position().toPoint()));
                pressPosition_ = mouse->position().toPoint();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            // A middle click closes the tab under the pointer.
            if (mouse->button() == Qt::MiddleButton) {
                if (QPointer<QWidget> page = tabs_->widget(bar->tabAt(at)))
                    QTimer::singleShot(0, this, [page] {
                        if (page)
                            requestClose(page);
                    });
                return true;
            }
            QPointer<QWidget> page = pressedPage_;
            pressedPage_.clear();
            // Released well away from the bar (or over another frame): the tab
            // was dragged out.
            const int margin = 2 * bar->height();
            const QRect zone = bar->rect().adjusted(-margin, -margin, margin, margin);
            const QPoint globalAt = mouse->globalPosition().toPoint();
            auto* over = qobject_cast<TabFrame*>(QApplication::topLevelAt(globalAt));
            if (page && mouse->button() == Qt::LeftButton &&
                (!zone.contains(at) || (over && over != this))) {
                const QPoint global = mouse->globalPosition().toPoint();
                // Let the bar finish its own drag first.
                QTimer::singleShot(0, this, [this, page, global] {
                    if (page)
                        tearOff(page, global);
                });
            }
        }
        return Frame::eventFilter(watched, event);
    }
    if (auto* page = qobject_cast<QWidget*>(watched); page && indexOf(page) >= 0) {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange) {
            noteFile(page);
            updateTab(page);
            if (page == selectedWindow())
                syncTitle();
        }
    }
    return Frame::eventFilter(watched, event);
}

void TabFrame::placeNewFrame(const TabFrame* beside, QSize size) {
    QScreen* screen = beside ? beside->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1400, 900);
    if (beside)
        size = beside->size();
    else if (size.isEmpty())
        size = defaultContentSize();
    size = size.boundedTo(
        QSize(qMax(400, available.width() - 48), qMax(300, available.height() - 48)));
    resize(size);
    QPoint position = beside ? beside->pos() + QPoint(28, 28)
                             : available.center() - QPoint(size.width() / 2, size.height() / 2);
    // Cascade frames that would sit exactly on top of each other (each place
    // looked up, not searched for: a session may reopen a thousand windows).
    QSet<quint64> taken;
    auto key = [](QPoint p) { return (quint64(quint32(p.x())) << 32) | quint32(p.y()); };
    for (TabFrame* other : tabFrames())
        if (other != this && other->isVisible())
            taken.insert(key(other->pos()));
    while (taken.contains(key(position)))
        position += QPoint(28, 28);
    move(position);
}

void TabFrame::updateTab(QWidget* page) {
    const int index = indexOf(page);
    if (index < 0)
        return;
    deferTabBarLayout();
    const bool edited = page->isWindowModified();
    const QString text =
        (edited ? EditedMark : QString()) +
        TabTitles::title(plainTitle(page), page->property(TabFolderProperty).toString());
    // Each change lays the bar out again: only real ones.
    if (tabs_->tabText(index) != text)
        tabs_->setTabText(index, text);
    const QString tip =
        plainToolTip(page->windowFilePath().isEmpty() ? plainTitle(page) : page->windowFilePath());
    if (tabs_->tabToolTip(index) != tip)
        tabs_->setTabToolTip(index, tip);
}

void TabFrame::windowFileChanged(QWidget* page) {
    TabFrame* frame = frameOf(page);
    if (!frame)
        return;
    noteFile(page);
    frame->updateTab(page);
}

void TabFrame::noteFile(QWidget* page) {
    const QString path = page->windowFilePath();
    const QVariant noted = page->property(TabFileProperty);
    if (noted.isValid() && noted.toString() == path)
        return;
    forgetFile(page);
    page->setProperty(TabFileProperty, path);
    const QString name = fileNameOf(path);
    if (name.isEmpty())
        return;
    pagesByFileName()[name].append(page);
    retitleSoon(name);
}

TabFrame::Batch::Batch() {
    ++batchDepth;
}

TabFrame::Batch::~Batch() {
    if (--batchDepth > 0)
        return;
    for (const QString& name : std::exchange(namesToRetitle(), {}))
        retitleFilesNamed(name);
    for (const QPointer<TabFrame>& frame : std::exchange(framesToLayOut(), {}))
        if (frame)
            frame->layOutTabBar();
}

void TabFrame::deferTabBarLayout() {
    if (batchDepth == 0 || tabBarDeferred_)
        return;
    tabBarDeferred_ = true;
    framesToLayOut().append(this);
    // A hidden bar only notes that it needs a layout. (Without auto-hiding,
    // a bar hidden for having one tab shows first: one tab is quick to lay out.)
    QTabBar* bar = tabs_->tabBar();
    bar->setAutoHide(false);
    bar->hide();
}

void TabFrame::layOutTabBar() {
    if (!tabBarDeferred_)
        return;
    tabBarDeferred_ = false;
    // Shows the bar again (when there are two tabs or more), laid out once.
    tabs_->tabBar()->setAutoHide(true);
}

void TabFrame::showOnly(QWidget* page) {
    // Hidden pages take no updates: switching tabs turns the updates of the
    // whole stack off and on again, which would visit every widget of every
    // page each time.
    if (shownPage_ && shownPage_ != page && frameOf(shownPage_) == this)
        shownPage_->setUpdatesEnabled(false);
    shownPage_ = page;
    if (page)
        page->setUpdatesEnabled(true);
}

void TabFrame::forgetFile(QWidget* page) {
    const QVariant noted = page->property(TabFileProperty);
    if (!noted.isValid())
        return;
    page->setProperty(TabFileProperty, QVariant());
    page->setProperty(TabFolderProperty, QVariant());
    const QString name = fileNameOf(noted.toString());
    auto found = pagesByFileName().find(name);
    if (name.isEmpty() || found == pagesByFileName().end())
        return;
    found->removeAll(page);
    retitleSoon(name);
}

void TabFrame::retitleSoon(const QString& name) {
    if (batchDepth > 0)
        namesToRetitle().insert(name);
    else
        retitleFilesNamed(name);
}

void TabFrame::retitleFilesNamed(const QString& name) {
    auto found = pagesByFileName().find(name);
    if (found == pagesByFileName().end())
        return;
    found->removeIf([](const QPointer<QWidget>& page) { return page.isNull(); });
    if (found->isEmpty()) {
        pagesByFileName().erase(found);
        return;
    }
    const QList<QPointer<QWidget>> pages = *found;
    QStringList paths;
    for (const QPointer<QWidget>& page : pages)
        paths.append(page->property(TabFileProperty).toString());
    const QStringList folders = TabTitles::distinguishingFolders(paths);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QWidget* page = pages[i];
        if (page->property(TabFolderProperty).toString() == folders[i])
            continue;
        page->setProperty(TabFolderProperty, folders[i]);
        if (TabFrame* frame = frameOf(page))
            frame->updateTab(page);
    }
}

void TabFrame::syncTitle() {
    QWidget* page = selectedWindow();
    if (!page) {
        setWindowTitle(QApplication::applicationDisplayName());
        setWindowModified(false);
        return;
    }
    setWindowFilePath(page->windowFilePath());
    setWindowTitle(page->windowTitle());
    setWindowModified(page->isWindowModified() &&
                      page->windowTitle().contains(QStringLiteral("[*]")));
}

void TabFrame::showTabMenu(const QPoint& position) {
    QWidget* page = tabs_->widget(tabBar()->tabAt(position));
    if (!page)
        return;
    QPointer<QWidget> target(page);
    QMenu menu(this);
    menu.addAction(QStringLiteral("Close Tab"), this, [target] {
        if (target)
            requestClose(target);
    });
    QAction* move = menu.addAction(QStringLiteral("Move Tab to New Window"), this, [this, target] {
        if (target)
            moveTabToNewWindow(target);
    });
    move->setEnabled(count() > 1);
    QAction* merge =
        menu.addAction(QStringLiteral("Merge All Windows"), this, [this] { mergeAllWindows(); });
    merge->setEnabled(tabFrames().size() > 1);
    menu.exec(tabBar()->mapToGlobal(position));
}

void TabFrame::tearOff(QWidget* page, const QPoint& globalPosition) {
    if (indexOf(page) < 0)
        return;
    auto* over = qobject_cast<TabFrame*>(QApplication::topLevelAt(globalPosition));
    if (over && over != this && !over->closing_) {
        // Dropped on another frame: the tab joins it.
        over->addTabbedWindow(page);
        bringToFrontAndKey(page);
        return;
    }
    // Dropped anywhere else, its own frame included: a new window there.
    if (count() < 2)
        return;
    TabFrame* frame = moveTabToNewWindow(page);
    frame->move(globalPosition - QPoint(frame->width() / 4, 12));
}

void TabFrame::closeIfEmpty() {
    if (count() > 0 || closing_)
        return;
    closing_ = true;
    if (lastKeyFrame() == this)
        lastKeyFrame().clear();
    // close() rather than hide(): the last window closing ends the program.
    // The frame itself is deleted later (it deletes itself on close).
    close();
}
