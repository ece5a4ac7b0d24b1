#include "AppDelegate.h"

#include "MainMenu.h"
#include "ThemeController.h"

#include "platform/Frame.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace {
AppDelegate* sharedDelegate = nullptr;

const QStringList& delegateActions() {
    static const QStringList list{
        QStringLiteral("orderFrontStandardAboutPanel:"),
        QStringLiteral("hide:"),
        QStringLiteral("terminate:"),
        QStringLiteral("performMiniaturize:"),
        QStringLiteral("performZoom:"),
        QStringLiteral("arrangeInFront:"),
    };
    return list;
}

QWidget* activeFrame() {
    QWidget* w = QApplication::activeWindow();
    return w ? w->window() : nullptr;
}
} // namespace

AppDelegate::AppDelegate() {
    sharedDelegate = this;
    ResponderChain::setApplicationResponder(this);
}

AppDelegate::~AppDelegate() {
    Frame::setDecorator({});
    ResponderChain::setApplicationResponder(nullptr);
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate* AppDelegate::shared() { return sharedDelegate; }

void AppDelegate::buildMainMenu() {
    if (menu_)
        return;
    menu_ = std::make_unique<MainMenu>();
    themeMenu_ = menu_->themeMenu();
    auto* themes = new ThemeController(this);
    themes->setThemeMenu(themeMenu_);
    themes->rebuildThemeMenu();
    Frame::setDecorator([this](Frame* frame) { menu_->installInto(frame); });
    for (Frame* frame : Frame::frames())
        menu_->installInto(frame);
}

void AppDelegate::applicationDidFinishLaunching() {
    // Until documents exist, the program shows one empty window.
    if (Frame::frames().isEmpty()) {
        auto* frame = new Frame;
        frame->setWindowTitle(QStringLiteral("Quorvel+"));
        frame->resize(900, 640);
        frame->show();
    }
}

bool AppDelegate::respondsTo(const QString& action) const { return delegateActions().contains(action); }

bool AppDelegate::validate(const QString& action, QAction*) const {
    if (action == u"performMiniaturize:" || action == u"performZoom:")
        return activeFrame() != nullptr;
    if (action == u"arrangeInFront:")
        return !Frame::frames().isEmpty();
    return true;
}

void AppDelegate::perform(const QString& action, QAction*) {
    if (action == u"orderFrontStandardAboutPanel:") {
        showAbout();
    } else if (action == u"hide:") {
        hideApplication();
    } else if (action == u"terminate:") {
        terminate();
    } else if (action == u"performMiniaturize:") {
        if (QWidget* w = activeFrame())
            w->showMinimized();
    } else if (action == u"performZoom:") {
        if (QWidget* w = activeFrame())
            w->isMaximized() ? w->showNormal() : w->showMaximized();
    } else if (action == u"arrangeInFront:") {
        for (Frame* frame : Frame::frames()) {
            if (frame->isMinimized())
                frame->showNormal();
            frame->raise();
        }
        if (QWidget* w = activeFrame())
            w->activateWindow();
    }
}

void AppDelegate::showAbout() {
    QMessageBox::about(activeFrame(), QStringLiteral("About Quorvel+"),
                       QStringLiteral("<h3>Quorvel+</h3><p>Version %1</p>"
                                      "<p>A text and code editor.</p>")
                           .arg(QApplication::applicationVersion()));
}

void AppDelegate::hideApplication() {
    for (Frame* frame : Frame::frames())
        frame->showMinimized();
}

void AppDelegate::terminate() {
    // Each frame may refuse to close (an edited document's question is cancelled).
    for (Frame* frame : Frame::frames())
        if (!frame->close())
            return;
    QApplication::quit();
}
