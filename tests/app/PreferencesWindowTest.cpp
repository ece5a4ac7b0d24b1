/*
 * Exercises the preferences window against Defaults and against open editor windows. The tests
 * check what its controls show for stored, corrupt and missing values, and that each control
 * change is written through SourceSettings and applied to editors already open and opened later.
 * They also check that the application delegate keeps a single window and shows it again on
 * request. Documents are opened through the PlainDocumentWindowTest fixture, and editor fonts are
 * read with textFont.
 */
#include "editor/DocumentWindowFixture.h"

#include "app/AppDelegate.h"
#include "app/PreferencesWindow.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "editor/CodeEditing.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"
#include "editor/SourceSettings.h"
#include "platform/Defaults.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {

class PreferencesWindowTest : public PlainDocumentWindowTest {
protected:
    // Reads the character format at the end of the document, so the result is the font the editor
    // applied to its text.
    static QFont textFont(EditorController* controller) {
        QTextCursor cursor(controller->text());
        cursor.movePosition(QTextCursor::End);
        return cursor.charFormat().font();
    }
};

TEST_F(PreferencesWindowTest, ShowsTheStoredChoicesAndACorruptOneAsTheDefault) {
    Defaults& defaults = Defaults::standard();
    // A font size that is not a number makes the spin box show 14. Indentation entries take the
    // form language=kind width, and Ruby's width here is not a number.
    defaults.setObject(SourceSettings::FontSizeKey, QStringLiteral("huge"));
    defaults.setObject(SourceSettings::WrappingKey, false);
    defaults.setObject(SourceSettings::IndentationKey,
                       QStringList{"Python=tabs 2", "Ruby=spaces x"});
    PreferencesWindow window;
    EXPECT_EQ(window.fontFamily()->currentIndex(), 0); // System Monospace
    EXPECT_EQ(window.fontSize()->value(), 14);
    EXPECT_FALSE(window.wrapping()->isChecked());
    EXPECT_EQ(window.language()->currentText(), QStringLiteral("Python"));
    EXPECT_EQ(window.indentKind()->currentText(), QStringLiteral("Tabs"));
    EXPECT_EQ(window.indentWidth()->value(), 2);
    // Looking at another language shows its indentation and stores nothing.
    window.language()->setCurrentText(QStringLiteral("Ruby"));
    // Ruby keeps its stored kind but shows width 4 for its unreadable width; Go has no entry and
    // shows Tabs.
    EXPECT_EQ(window.indentKind()->currentText(), QStringLiteral("Spaces"));
    EXPECT_EQ(window.indentWidth()->value(), 4);
    window.language()->setCurrentText(QStringLiteral("Go"));
    EXPECT_EQ(window.indentKind()->currentText(), QStringLiteral("Tabs"));
    // Opening the window and browsing languages wrote nothing: both stored entries and the corrupt
    // size are unchanged.
    EXPECT_EQ(defaults.arrayForKey(SourceSettings::IndentationKey).size(), 2);
    EXPECT_EQ(defaults.stringForKey(SourceSettings::FontSizeKey), QStringLiteral("huge"));
}

TEST_F(PreferencesWindowTest, EveryChangeIsStoredAndReachesAnOpenWindowAtOnce) {
    EditorController* controller = open("def f():\n    pass\n", QStringLiteral("a.py"));
    PreferencesWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.fontSize()->setValue(22);
    EXPECT_EQ(SourceSettings::fontSize(), 22.0);
    const QFont sized = textFont(controller);
    // The editor may express the size in pixels or in points, so whichever one is set is compared.
    EXPECT_EQ(sized.pixelSize() > 0 ? double(sized.pixelSize()) : sized.pointSizeF(), 22.0);

    window.fontFamily()->setFocus();
    // Moving down one entry from index 0 selects item 1, and that family must be both stored and
    // used by the open editor.
    QTest::keyClick(window.fontFamily(), Qt::Key_Down);
    const QString family = window.fontFamily()->itemText(1);
    EXPECT_EQ(SourceSettings::fontFamily(), family);
    EXPECT_EQ(textFont(controller).families().value(0), family);

    // Wrapping starts on, so the click turns it off both in the settings and in the open editor.
    ASSERT_TRUE(controller->textView()->wrapping());
    window.wrapping()->click();
    EXPECT_EQ(SourceSettings::wrapping(), false);
    EXPECT_FALSE(controller->textView()->wrapping());

    // The file indents by four spaces itself: it keeps them; a tab width
    // chosen for its language still shows.
    window.indentKind()->setCurrentText(QStringLiteral("Tabs"));
    window.indentWidth()->setValue(8);
    EXPECT_EQ(SourceSettings::indentation(QStringLiteral("Python")), (Indentation{true, 8}));
    // The Python setting becomes tabs of width 8, yet a.py keeps the four spaces found in its own
    // text.
    EXPECT_EQ(controller->codeEditing()->indentation(), (Indentation{false, 4}));
    EditorController* unindented = open("x = 1\n", QStringLiteral("b.py"));
    EXPECT_EQ(unindented->codeEditing()->indentation(), (Indentation{true, 8}));
    // A file with no indentation of its own takes the setting. Its tab stops are eight space
    // advances, measured with the editor font on the layout's paint device.
    EXPECT_DOUBLE_EQ(
        unindented->textView()->tabStopDistance(),
        8 * QFontMetricsF(textFont(unindented), unindented->text()->documentLayout()->paintDevice())
                .horizontalAdvance(u' '));
    EXPECT_FALSE(unindented->textView()->wrapping());
}

TEST_F(PreferencesWindowTest, SettingsOpensOneWindowAndBringsItBack) {
    AppDelegate delegate;
    EditorController* controller = open("package main\n", QStringLiteral("main.go"));
    controller->window()->show();
    QApplication::setActiveWindow(controller->window());
    controller->textView()->setFocus();
    // The editor must hold focus before the request, so that the delegate sees the Go window as
    // the one in front.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == controller->textView(); }));
    ASSERT_TRUE(delegate.respondsToNamed(QStringLiteral("showPreferences")));
    delegate.performNamed(QStringLiteral("showPreferences"), nullptr);
    PreferencesWindow* first = delegate.showPreferences();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // It shows the indentation of the language of the window in front.
    EXPECT_EQ(first->language()->currentText(), QStringLiteral("Go"));
    first->hide();
    // After the window is hidden, the same request shows the same window again instead of creating
    // another.
    delegate.performNamed(QStringLiteral("showPreferences"), nullptr);
    EXPECT_EQ(delegate.showPreferences(), first);
    EXPECT_TRUE(first->isVisible());
    // The test deletes the window it was handed before the delegate goes out of scope.
    delete first;
}

} // namespace
